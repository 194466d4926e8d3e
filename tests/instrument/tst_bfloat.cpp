/*
 * Checks how bFloat turns text and raw bytes into a float and back, and how bWord reads 32-bit
 * words. A table of texts drives the parsing test, which puts each text through both the static
 * parser and setFloat. The other tests use short hex blocks to pin down the byte order and the
 * refusal of reads outside the block.
 */
#include "bfloat.h"
#include "bword.h"
#include "testcommon.h"

#include <QTest>

using testcommon::fromHex;
using testcommon::hex;

class tst_bFloat : public QObject
{
    Q_OBJECT
private slots:
    void str2Float_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<float>("value");

        // Blank text and a lone minus count as a valid zero, so only the flag tells them from
        // rejected text such as "abc".
        QTest::newRow("empty") << "" << true << 0.0f;
        QTest::newRow("spaces") << "   " << true << 0.0f;
        QTest::newRow("lone minus in spaces") << "  -  " << true << 0.0f;
        QTest::newRow("point") << "1.5" << true << 1.5f;
        QTest::newRow("comma") << "12,75" << true << 12.75f;
        QTest::newRow("exponent, trimmed") << " -3.25e2 " << true << -325.0f;
        QTest::newRow("negative comma") << "-0,125" << true << -0.125f;
        // A comma is a decimal comma, never a C-locale group separator.
        QTest::newRow("comma is not grouping") << "1,500" << true << 1.5f;
        QTest::newRow("grouped with point") << "1,234.5" << false << 0.0f;
        // U+00A0 is the no-break space; it is refused inside a number just like the plain space in
        // the next row.
        QTest::newRow("russian grouping") << QString::fromUtf8("1\u00A0500") << false << 0.0f;
        QTest::newRow("space inside") << "1 500" << false << 0.0f;
        QTest::newRow("letters") << "abc" << false << 0.0f;
        QTest::newRow("trailing letters") << "1.5x" << false << 0.0f;
        QTest::newRow("two minus") << "--" << false << 0.0f;
        QTest::newRow("nan") << "nan" << false << 0.0f;
        QTest::newRow("inf") << "inf" << false << 0.0f;
        QTest::newRow("-inf") << "-inf" << false << 0.0f;
        // The largest float is about 3.4e38, so this must fail with zero instead of turning into
        // infinity.
        QTest::newRow("beyond float") << "1e40" << false << 0.0f;
    }

    void str2Float()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(float, value);
        // Starts as the opposite of the expected flag, so a parser that never writes it fails the
        // test.
        bool parsed = !ok;
        QCOMPARE(bFloat::str2Float(text, &parsed), value);
        QCOMPARE(parsed, ok);
        QCOMPARE(bFloat::str2Float(text), value); // no flag asked for

        bFloat f;
        // No row expects 99, so a value left untouched would be noticed.
        f.value = 99.0f;
        QCOMPARE(f.setFloat(text), ok);
        QCOMPARE(f.value, value); // replaced also on failure
    }

    void byteOrder()
    {
        bFloat f;
        QCOMPARE(int(f.mode), 2);
        QCOMPARE(f.value, 0.0f);
        f.value = 1.0f;
        // 1.0 is 0x3F800000. The default mode puts the lowest byte first and ReverseByte the
        // highest; changing the mode leaves the value alone.
        QCOMPARE(hex(f.getByte()), QStringLiteral("00 00 80 3F"));
        f.mode = bFloat::ReverseByte;
        QCOMPARE(hex(f.getByte()), QStringLiteral("3F 80 00 00"));
        f.value = -2.5f;
        QCOMPARE(hex(f.getByte()), QStringLiteral("C0 20 00 00"));
    }

    void blockReadStaysInside()
    {
        bFloat f(bFloat::ReverseByte);
        f.value = 7.0f;
        // Index 3 counts in four-byte floats and needs bytes 12 to 15, but this block ends at byte
        // 14. The refused read must clear the flag and keep the 7.
        const QByteArray block15 = fromHex("000000000000000000000000 3F8000");
        bool ok = true;
        f.setFloat(&block15, 3, 0, &ok);
        QVERIFY(!ok);
        QCOMPARE(f.value, 7.0f);

        const QByteArray block16 = fromHex("000000000000000000000000 3F800000");
        f.setFloat(&block16, 3, 0, &ok);
        QVERIFY(ok);
        QCOMPARE(f.value, 1.0f);

        f.value = 7.0f;
        f.setFloat(&block16, -1, 0, &ok);
        QVERIFY(!ok);
        f.setFloat(nullptr, 0, 0, &ok);
        QVERIFY(!ok);
        QCOMPARE(f.value, 7.0f);
    }

    void staticReaders()
    {
        // The third argument is an offset in bytes: index 0 with offset 2 reads 41 A4 00 00, which
        // is 20.5. Index 1 would start at byte 6 and need two bytes more than the record has.
        const QByteArray rec = fromHex("02 05 41 A4 00 00 10 00");
        QCOMPARE(bFloat::getFloat(&rec, 0, 2, bFloat::ReverseByte), 20.5f);
        QCOMPARE(bFloat::getFloat(&rec, 1, 2, bFloat::ReverseByte), 0.0f); // beyond the end
        QCOMPARE(bFloat::getFloat(&rec, 0, -1, bFloat::ReverseByte), 0.0f);

        const QByteArray word = fromHex("0F AA 50 09");
        QCOMPARE(bWord::getWord(&word, 0), quint32(0x0950AA0F));
        QCOMPARE(bWord::getWord(&word, 0, 0, bWord::ReverseByte), quint32(0x0FAA5009));
        QCOMPARE(bWord::getWord(&word, 1), quint32(0));
        // Offset 1 leaves only three bytes of the four a word needs, so the result is zero.
        QCOMPARE(bWord::getWord(&word, 0, 1), quint32(0));
    }
};

QTEST_GUILESS_MAIN(tst_bFloat)
#include "tst_bfloat.moc"
