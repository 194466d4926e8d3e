/*
 * Checks one sensor characteristic in both directions: entered texts through setFeature into a
 * 492-byte block, and a block through setData back into texts and numbers. Most tests encode one
 * object, decode the bytes into a second one and compare the two, so encoder and decoder are held
 * to the same layout. Others count onChange signals to show that a refused entry or a block of the
 * wrong size leaves the object as it was. The resistance formula and published Pt100 values give
 * an independent measure for the fitted polynomial.
 */
#include "featuretav8.h"
#include "testcommon.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

QStringList repeated(int n, const QString &text)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << text;
    return out;
}

// The offsets follow from each other. The name length is at 4 and up to 39 name bytes run from 5
// to 43, so numbers start at 44. Ten 4-byte coefficients end at 84, and ten 20-byte text entries
// end at 284. A table uses the room from 44 on for 112 numbers instead: 44 + 112 * 4 = 492.
constexpr int kName = 5;
constexpr int kRatio = 44;
constexpr int kStrings = 84;
constexpr int kEntry = 20;

// getData hands over a new array that the caller must delete; the unique_ptr does that even when a
// failed check leaves the test early.
std::unique_ptr<QByteArray> blockOf(const featureTAV8 &f)
{
    return std::unique_ptr<QByteArray>(f.getData());
}

QStringList split(const char *csv)
{
    return QString::fromLatin1(csv).split(QLatin1Char(','));
}

// T = C0 + C1 R + ... + C9 R^9 with the stored single-precision coefficients.
double polynomial(const QVector<float> &c, double r)
{
    double t = 0;
    // Horner's scheme from C9 down to C0, so c needs at least ten entries. It runs in double to
    // keep rounding in the check itself out of the result.
    for (int k = 9; k >= 0; --k)
        t = t * r + double(c[k]);
    return t;
}

// IEC 60751 resistance of a Pt100 with the standard coefficients.
double pt100(double t)
{
    const double r0 = 100, a = 3.9083e-3, b = -5.775e-7, c = -4.183e-12;
    double r = r0 * (1 + a * t + b * t * t);
    // The cubic term counts below 0 °C only. At -200 the first part gives 100 * (1 - 0.78166 -
    // 0.0231) = 19.524 and this term takes off 1.0039, which leaves the published 18.5201.
    if (t < 0)
        r += r0 * c * (t - 100) * t * t * t;
    return r;
}

} // namespace

class tst_featureTAV8 : public QObject
{
    Q_OBJECT
private slots:
    void defaults()
    {
        featureTAV8 f;
        QCOMPARE(quint32(f.indType), quint32(2));
        QVERIFY(f.name.isEmpty());
        QVERIFY(f.ratioStr.isEmpty());
        QCOMPARE(f.getRatio(), QVector<float>(112, 0.0f));
        QCOMPARE(f.typeStr, featureTAV8::getFeatureTypeStr());
        QCOMPARE(featureTAV8::getFeatureTypeStr(),
                 QStringList({QString::fromUtf8("T=f(R); Полином 9 степени.  Коэфф. C0-C9"),
                              QString::fromUtf8("R=f(T); Каллендар-Ван Дюзен. Коэфф. R0, A, B, C"),
                              QString::fromUtf8("МТШ-90 от 54.3584 К до 961.78 °C"),
                              QString::fromUtf8("Таблица T от U (для термопар)")}));
        // An index past the 112 numbers yields an empty string rather than an access out of range.
        QCOMPARE(f.getRatioStr(200), QString());
    }

    // Nine values are entered but the block has ten places, so the encoder puts a "0" at index 4
    // and moves the rest up: "4" stays at index 3, "5" lands at 5 and "9.25" at 9. Decoding takes
    // the extra entry out again, and ratioStr is back to nine texts.
    void its90KeepsPlaceholderInBlockOnly()
    {
        featureTAV8 f;
        const QStringList values = split("1.5,-2,3e-3,4,5,6,7,8,9.25");
        QVERIFY(f.setFeature(featureTAV8::featureITS90, QString::fromUtf8("  ИТС  "), values));
        QCOMPARE(f.name, QString::fromUtf8("ИТС"));
        const auto block = blockOf(f);
        QCOMPARE(block->size(), 492);
        QCOMPARE(int(block->at(0)), 2);
        QCOMPARE(int(block->at(4)), 3);
        QCOMPARE(block->mid(kName, 3), QByteArray("\xC8\xD2\xD1")); // Windows-1251 "ИТС"
        // 1.5 is 0x3FC00000 in single precision, stored with the most significant byte first.
        QCOMPARE(block->mid(kRatio, 4), testcommon::fromHex("3FC00000"));
        // A text entry is a length byte followed by the characters. The literal is split because
        // "\x014" would be read as a single hex escape.
        QCOMPARE(block->mid(kStrings + 3 * kEntry, 2), QByteArray("\x01"
                                                                  "4"));
        QCOMPARE(block->mid(kStrings + 4 * kEntry, 3), QByteArray("\x01"
                                                                  "0\0",
                                                                  3));
        QCOMPARE(block->mid(kStrings + 5 * kEntry, 2), QByteArray("\x01"
                                                                  "5"));
        QCOMPARE(block->mid(kStrings + 9 * kEntry, 5), QByteArray("\x04"
                                                                  "9.25"));
        // Nothing is stored after the text entries, so the remaining 492 - 284 = 208 bytes must be
        // zero.
        QCOMPARE(block->mid(284), QByteArray(208, '\0'));

        featureTAV8 g;
        QSignalSpy changed(&g, &featureTAV8::onChange);
        g.setData(block.get());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(g.ratioStr, values);
        QCOMPARE(g.getRatio(), f.getRatio());
        QCOMPARE(*blockOf(g), *block);
    }

    void polynomialDecodeKeepsHigherEntries()
    {
        featureTAV8 f;
        QVERIFY(f.setFeature(featureTAV8::featurePolynom, "p", split("1,2,3,4,5,6,7,8,9,10")));
        const auto block = blockOf(f);
        featureTAV8 g;
        // Index 10 lies outside the ten polynomial coefficients. The preset 7 shows that decoding
        // writes indexes 0 to 9 and leaves the later ones alone.
        g.ratio[10].value = 7.0f;
        g.setData(*block);
        QCOMPARE(g.ratio[10].value, 7.0f);
        QCOMPARE(g.ratio[9].value, 10.0f);
        QCOMPARE(g.ratioStr, split("1,2,3,4,5,6,7,8,9,10"));
    }

    void loneMinusIsZero()
    {
        featureTAV8 f;
        // A lone minus and a blank both count as 0. Texts are trimmed before they are kept, so " "
        // becomes empty and " 9 " becomes "9", while the "-" itself stays as typed.
        QVERIFY(f.setFeature(featureTAV8::featurePolynom, "p", split("-, ,2,3,4,5,6,7,8, 9 ")));
        QCOMPARE(f.ratio[0].value, 0.0f);
        QCOMPARE(f.ratio[1].value, 0.0f);
        QCOMPARE(f.ratio[9].value, 9.0f);
        QCOMPARE(f.ratioStr.at(0), QStringLiteral("-"));
        QCOMPARE(f.ratioStr.at(1), QString());
        QCOMPARE(f.ratioStr.at(9), QStringLiteral("9"));
    }

    void refusedEntryChangesNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("values");
        // The result does not tell whether anything was stored: a wrong count or an unknown kind
        // returns true, a bad value returns false, and in both cases the object stays as it was.
        QTest::addColumn<bool>("result");

        QTest::newRow("not a number") << 0 << split("1,2,x,4,5,6,7,8,9,10") << false;
        QTest::newRow("nan") << 2 << split("1,2,3,4,nan,6,7,8,9") << false;
        QTest::newRow("wrong count") << 0 << split("1,2,3") << true;
        QTest::newRow("kind 4") << 4 << split("1,2,3,4,5,6,7,8,9,10") << true;
        QTest::newRow("table second T falls") << 3 << split("10,0.5,0,0,20,1.1") << false;
        // An odd count was once padded with swapped pairs; it is refused now.
        QTest::newRow("table odd count") << 3 << split("0,0,10,0.5,20") << false;
        QTest::newRow("table single pair") << 3 << split("0,0") << false;
        QTest::newRow("table three values") << 3 << split("0,0,1") << false;
        // One value is treated as a wrong count and returns true, unlike the three values above,
        // which are refused as a table.
        QTest::newRow("table one value") << 3 << split("0") << true;
        QTest::newRow("cvd R0 zero")
            << 1 << split("0,3.9083e-3,-5.775e-7,-4.183e-12,-200,850") << false;
        QTest::newRow("cvd Tmin = Tmax") << 1 << split("100,3.9083e-3,-5.775e-7,0,20,20") << false;
        // 1e30 fits into a float, whose limit is about 3.4e38, so reading the text does not stop
        // it; the refusal has to come from the calculation that follows.
        QTest::newRow("cvd overflow") << 1 << split("1e30,1,0,0,-200,850") << false;
    }

    void refusedEntryChangesNothing()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, values);
        QFETCH(bool, result);
        featureTAV8 f;
        // A valid polynomial goes in first so that a partial overwrite would show. The spy is
        // created after it, otherwise this change would be counted too.
        QVERIFY(f.setFeature(featureTAV8::featurePolynom, "old", split("1,2,3,4,5,6,7,8,9,10")));
        const auto before = blockOf(f);
        QSignalSpy changed(&f, &featureTAV8::onChange);
        QCOMPARE(f.setFeature(featureTAV8::_featureIndType(kind), "new", values), result);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(*blockOf(f), *before);
        QCOMPARE(f.name, QStringLiteral("old"));
        QCOMPARE(f.ratioStr, split("1,2,3,4,5,6,7,8,9,10"));
    }

    void tableRule_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("stored"); // the kept pairs, before the padding
        // The texts keep the positions of the entered pairs: a dropped pair in the middle leaves
        // two empty strings, while dropped pairs at the end are cut off.
        QTest::addColumn<QStringList>("texts");

        QTest::newRow("rising") << split("0,0,10,0.5,20,1.1") << true << split("0,0,10,0.5,20,1.1")
                                << split("0,0,10,0.5,20,1.1");
        QTest::newRow("falling pair in the middle")
            << split("0,0,10,0.5,5,0.3,20,1.1") << true << split("0,0,10,0.5,20,1.1")
            << split("0,0,10,0.5,,,20,1.1");
        // Compared with the last kept pair, not with its neighbour: 7 is still below 10.
        QTest::newRow("rises again below the last kept")
            << split("0,0,10,0.5,5,0.3,7,0.4,20,1.1") << true << split("0,0,10,0.5,20,1.1")
            << split("0,0,10,0.5,,,,,20,1.1");
        QTest::newRow("equal T dropped")
            << split("0,0,10,0.5,10,0.6,20,1.1") << true << split("0,0,10,0.5,20,1.1")
            << split("0,0,10,0.5,,,20,1.1");
        // A second temperature equal to the first drops that pair, whereas a second one below the
        // first refuses the whole table.
        QTest::newRow("second equal to first")
            << split("5,1,5,2,6,3") << true << split("5,1,6,3") << split("5,1,,,6,3");
        QTest::newRow("trailing 0 0 padding")
            << split("-200.5,-5.8912,25,1,100.1,4.2789,0,0,0,0,0,0") << true
            << split("-200.5,-5.8912,25,1,100.1,4.2789")
            << split("-200.5,-5.8912,25,1,100.1,4.2789");
        QTest::newRow("second below first")
            << split("10,0.5,0,0,20,1.1") << false << QStringList() << QStringList();
        QTest::newRow("odd count")
            << split("0,0,10,0.5,20") << false << QStringList() << QStringList();
        QTest::newRow("one pair") << split("0,0") << false << QStringList() << QStringList();
        // The pair 5,2 repeats the temperature 5 and 0,0 lies below it, so one pair is left, and a
        // table needs two.
        QTest::newRow("one pair kept")
            << split("5,1,5,2,0,0") << false << QStringList() << QStringList();
        QTest::newRow("not a number")
            << split("0,0,10,x") << false << QStringList() << QStringList();
    }

    void tableRule()
    {
        QFETCH(QStringList, values);
        QFETCH(bool, accepted);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, texts);

        QVector<bool> kept;
        // keptTablePairs must give the same verdict as setFeature, since an editor marks pairs by
        // the one and stores them by the other.
        QCOMPARE(featureTAV8::keptTablePairs(values, &kept), accepted);
        featureTAV8 f;
        QVERIFY(f.setFeature(featureTAV8::featurePolynom, "old", split("1,2,3,4,5,6,7,8,9,10")));
        const auto before = blockOf(f);
        QSignalSpy changed(&f, &featureTAV8::onChange);
        QCOMPARE(f.setFeature(featureTAV8::featureTable, "TC", values), accepted);
        if (!accepted) {
            QCOMPARE(changed.count(), 0);
            QCOMPARE(*blockOf(f), *before);
            return;
        }
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.ratioStr, texts);
        // The editor's flags name the pairs whose texts stay.
        for (int k = 0; k < kept.size(); ++k)
            QCOMPARE(kept.at(k), k < texts.size() / 2 && !texts.at(2 * k).isEmpty());

        // The block: the kept pairs in order, then the last kept pair again and again.
        const QVector<float> r = f.getRatio();
        const int pairs = stored.size() / 2;
        for (int k = 0; k < featureTAV8::kRatioCount / 2; ++k) {
            // With three kept pairs k = 0, 1, 2 takes its own pair and k = 3 to 55 takes pair 2
            // again, so the temperatures in the block never fall back to zero.
            const int from = qMin(k, pairs - 1);
            QCOMPARE(r[2 * k], stored.at(2 * from).toFloat());
            QCOMPARE(r[2 * k + 1], stored.at(2 * from + 1).toFloat());
        }
        // Read back from the block, the table is the kept pairs.
        featureTAV8 g;
        g.setData(blockOf(f).get());
        // Decoding drops the repeated last pair, so the text count equals that of the kept pairs,
        // without the gaps that ratioStr had after entry.
        QCOMPARE(g.ratioStr.size(), stored.size());
        QCOMPARE(g.getRatio(), r);
    }

    void shortTableWithZeroPadding()
    {
        // Ten rising pairs of a type K table (IEC 60584: 100 degC 4.096 mV, ...) padded to 56
        // pairs with "0 0", as the characteristic file writes a short table.
        const QStringList ten =
            split("0,0,100,4.096,200,8.138,300,12.209,400,16.397,500,20.644,600,24.905,"
                  "700,29.129,800,33.275,900,37.326");
        // Ten pairs and 46 zero pairs make the full 56. Being below 900, the zeros are dropped,
        // and the encoder fills their places with the last pair.
        QStringList values = ten;
        for (int k = 0; k < 46; ++k)
            values << "0"
                   << "0";
        QCOMPARE(values.size(), 112);
        featureTAV8 f;
        QVERIFY(f.setFeature(featureTAV8::featureTable, "K", values));
        QCOMPARE(f.ratioStr, ten);
        const QVector<float> r = f.getRatio();
        for (int k = 10; k < 56; ++k) {
            QCOMPARE(r[2 * k], 900.0f);
            QCOMPARE(r[2 * k + 1], 37.326f);
        }

        // An instrument's block holding the same table with zero pairs after it decodes as the
        // ten pairs and keeps its bytes.
        QByteArray block(*blockOf(f));
        // Numbers 0 to 19 are the ten pairs; from 20 on the repeated last pair is overwritten with
        // zeros.
        for (int j = 20; j < 112; ++j)
            block.replace(kRatio + 4 * j, 4, QByteArray(4, '\0'));
        featureTAV8 g;
        g.setData(&block);
        QCOMPARE(g.ratioStr.size(), 20);
        // A full table leaves no room for texts in the block, so decoding makes them from the
        // numbers: one decimal for the temperature and four for the voltage.
        QCOMPARE(g.ratioStr.at(18), QStringLiteral("900.0"));
        QCOMPARE(g.ratioStr.at(19), QStringLiteral("37.3260"));
        // The raw numbers are kept beside the shortened texts, so encoding returns the zero pairs
        // and not a repeated last pair.
        QCOMPARE(*blockOf(g), block);
    }

    void blockOfWrongSizeIsIgnored()
    {
        featureTAV8 f;
        QSignalSpy changed(&f, &featureTAV8::onChange);
        // The fill byte 1 would turn the type from 2 into 1, so even a partial decode would be
        // noticed below.
        f.setData(QByteArray(491, '\x01'));
        f.setData(QByteArray(493, '\x01'));
        f.setData(QByteArray());
        f.setData(nullptr);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(quint32(f.indType), quint32(2));
        QVERIFY(f.name.isEmpty());
    }

    void nameLengthIsCapped()
    {
        QByteArray block(492, '\0');
        // The length byte claims 50 but the field holds 39. Without the cap the name would run on
        // into the coefficients at offset 44.
        block[4] = 50;
        for (int i = 0; i < 45; ++i)
            block[5 + i] = char('A' + i % 26);
        featureTAV8 f;
        f.setData(block);
        QCOMPARE(f.name.size(), 39);
        QCOMPARE(f.name.left(3), QStringLiteral("ABC"));
    }

    void encoderStaysInsideItsFields()
    {
        featureTAV8 f;
        QVERIFY(f.setFeature(featureTAV8::featurePolynom, "p", split("1,2,3,4,5,6,7,8,9,10")));
        const auto reference = blockOf(f);
        // The fields are written directly, past the checks of setFeature, so the encoder alone has
        // to cut the 60 characters to 39.
        f.name = QString(60, QChar(0x0416)); // Ж, one Windows-1251 byte each
        // Twelve texts of 30 characters: the first ten are cut to 19 beside their length byte, and
        // the other two must not spill past offset 284.
        f.ratioStr = repeated(12, QString(30, QLatin1Char('7')));
        const auto block = blockOf(f);
        QCOMPARE(block->size(), 492);
        QCOMPARE(int(uchar(block->at(4))), 39);
        QCOMPARE(block->mid(kName, 39), QByteArray(39, '\xC6'));
        QCOMPARE(block->mid(kRatio, 40), reference->mid(kRatio, 40)); // coefficients intact
        for (int j = 0; j < 10; ++j) {
            QCOMPARE(int(block->at(kStrings + kEntry * j)), 19);
            QCOMPARE(block->mid(kStrings + kEntry * j + 1, 19), QByteArray(19, '7'));
        }
        QCOMPARE(block->mid(284), QByteArray(208, '\0'));
        featureTAV8 g;
        g.setData(block.get());
        QCOMPARE(g.name, QString(39, QChar(0x0416)));
        QCOMPARE(g.ratioStr, repeated(10, QString(19, QLatin1Char('7'))));
    }

    void callendarVanDusenPt100()
    {
        featureTAV8 f;
        const QStringList entered = split("100, 3.9083e-3 ,-5.775e-7,-4.183e-12,-200,850");
        QVERIFY(f.setFeature(featureTAV8::featureCVD, "Pt100", entered));
        QCOMPARE(quint32(f.indType), quint32(1));
        QCOMPARE(f.ratioStr, split("100,3.9083e-3,-5.775e-7,-4.183e-12,-200,850"));
        const QVector<float> c = f.getRatio();

        // Published Pt100 resistances (IEC 60751).
        const struct
        {
            double t, r;
        } published[] = {{100, 138.5055}, {-200, 18.5201}, {850, 390.4811}, {0, 100.0}};
        // The stored polynomial runs the other way from the entered formula: it takes a resistance
        // and returns the temperature, here within 0.02 degrees.
        for (const auto &p : published)
            QVERIFY2(
                std::fabs(polynomial(c, p.r) - p.t) < 0.02,
                qPrintable(QStringLiteral("%1 ohm gives %2").arg(p.r).arg(polynomial(c, p.r))));
        // The fit is checked at each whole degree of the entered range, so a swing between the
        // four published points would be found as well.
        double worst = 0;
        for (int t = -200; t <= 850; ++t)
            worst = qMax(worst, std::fabs(polynomial(c, pt100(t)) - t));
        QVERIFY2(worst < 0.02, qPrintable(QString::number(worst)));

        // The block carries the fitted coefficients and keeps the six entered texts.
        featureTAV8 g;
        g.setData(blockOf(f).get());
        QCOMPARE(g.getRatio().mid(0, 10), c.mid(0, 10));
        QCOMPARE(g.ratioStr.mid(0, 6), f.ratioStr);
        // The block has ten text places and does not record that six were used, so decoding
        // returns ten; the comparison above covers the first six.
        QCOMPARE(g.ratioStr.size(), 10);
    }
};

QTEST_GUILESS_MAIN(tst_featureTAV8)
#include "tst_featuretav8.moc"
