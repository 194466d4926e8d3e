// The measurement text grammar on its own: no port, no thread.
#include "tavprotocol.h"
#include "tavstreamparser.h"

#include <QtTest>

#include <cstdlib>
#include <cstring>

using tokenKind = tavStreamParser::tokenKind;

class tst_tavstreamparser : public QObject
{
    Q_OBJECT

private slots:
    void tokens_data();
    void tokens();
    void statusToken();
    void statusFields_data();
    void statusFields();
    void tokensAcrossChunks();
    void textWithoutSeparator();
    void droppedWhenNotWanted();
    void valuesAsTheCLibraryReadsThem_data();
    void valuesAsTheCLibraryReadsThem();
};

void tst_tavstreamparser::tokens_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<int>("ch"); // 0: no reading
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("dim");

    QTest::newRow("negative") << QByteArray("3:-12.5B") << 3 << -12.5 << "B";
    QTest::newRow("channel 255, exponent") << QByteArray("255:1e2C") << 255 << 100.0 << "C";
    QTest::newRow("zero") << QByteArray("1:0A") << 1 << 0.0 << "A";
    QTest::newRow("leading zeros") << QByteArray("007:+2.25A") << 7 << 2.25 << "A";
    QTest::newRow("line end before") << QByteArray("\r\n4:2B") << 4 << 2.0 << "B";
    QTest::newRow("tab and line end after") << QByteArray("5:-0.5C\t\r\n") << 5 << -0.5 << "C";
    QTest::newRow("blank inside") << QByteArray("5:-0.5\tC") << 0 << 0.0 << "";
    QTest::newRow("only line ends") << QByteArray("\r\n") << 0 << 0.0 << "";
    QTest::newRow("channel 0") << QByteArray("0:1.0A") << 0 << 0.0 << "";
    QTest::newRow("channel not a number") << QByteArray("x:1.0A") << 0 << 0.0 << "";
    QTest::newRow("empty value") << QByteArray("3:A") << 0 << 0.0 << "";
    QTest::newRow("comma") << QByteArray("3:1,5A") << 0 << 0.0 << "";
    QTest::newRow("no unit") << QByteArray("3:12.5") << 0 << 0.0 << "";
    QTest::newRow("unit D") << QByteArray("3:5.0D") << 0 << 0.0 << "";
    QTest::newRow("two units") << QByteArray("3:1.0AB") << 0 << 0.0 << "";
    QTest::newRow("channel 256") << QByteArray("256:1.0A") << 0 << 0.0 << "";
    QTest::newRow("channel 264 does not wrap") << QByteArray("264:1.0B") << 0 << 0.0 << "";
    QTest::newRow("two colons") << QByteArray("7:8:1.5A") << 0 << 0.0 << "";
    QTest::newRow("no channel") << QByteArray(":5.0A") << 0 << 0.0 << "";
    QTest::newRow("signed channel") << QByteArray("-3:1.0A") << 0 << 0.0 << "";
    QTest::newRow("nan") << QByteArray("3:nanB") << 0 << 0.0 << "";
    QTest::newRow("inf") << QByteArray("3:infB") << 0 << 0.0 << "";
    QTest::newRow("overflow") << QByteArray("3:1e999A") << 0 << 0.0 << "";
    QTest::newRow("hex") << QByteArray("3:0x10A") << 0 << 0.0 << "";
    QTest::newRow("no colon") << QByteArray("12.5A") << 0 << 0.0 << "";
    QTest::newRow("5000 bytes without a space") << QByteArray(5000, 'x') << 0 << 0.0 << "";
}

// Each token arrives with its separator: it comes back as its own source text, and as a reading
// exactly when it is one.
void tst_tavstreamparser::tokens()
{
    QFETCH(QByteArray, token);
    QFETCH(int, ch);
    QFETCH(double, value);
    QFETCH(QString, dim);

    tavStreamParser parser;
    QVector<tavStreamParser::token> out;
    QVERIFY(parser.feed(token + ' ', &out));
    QCOMPARE(out.size(), 1);
    const tavStreamParser::token &t = out.first();
    QCOMPARE(t.source, token + ' ');
    QCOMPARE(t.kind, ch == 0 ? tokenKind::other : tokenKind::reading);
    double v = 0;
    uchar c = 0;
    char d = 0;
    QCOMPARE(tavStreamParser::parseReading(token, &v, &c, &d), ch != 0);
    if (ch != 0) {
        QCOMPARE(int(t.ch), ch);
        QCOMPARE(t.value, value);
        QCOMPARE(QString(QChar(t.dim)), dim);
        QCOMPARE(int(c), ch);
        QCOMPARE(v, value);
    }
}

void tst_tavstreamparser::statusToken()
{
    const tavStreamParser::token t = tavStreamParser::parseToken("3:#1##2B");
    QCOMPARE(t.kind, tokenKind::status);
    QCOMPARE(t.status, QStringList({"1", "2"}));
    QCOMPARE(t.source, QByteArray("3:#1##2B "));
}

void tst_tavstreamparser::statusFields_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("signs only") << QByteArray("3:##B") << QStringList();
    QTest::newRow("no colon") << QByteArray("#1#2A") << QStringList({"1", "2"});
    QTest::newRow("after the last colon") << QByteArray("1:x:4#5#C") << QStringList({"4", "5"});
    QTest::newRow("last byte is not a field") << QByteArray("2:7#8#") << QStringList({"7", "8"});
}

// The fields of a status token lie between its last colon and its last byte, parted by number
// signs; empty ones are none.
void tst_tavstreamparser::statusFields()
{
    QFETCH(QByteArray, token);
    QFETCH(QStringList, fields);

    tavStreamParser parser;
    QVector<tavStreamParser::token> out;
    QVERIFY(parser.feed(token + ' ', &out));
    QCOMPARE(out.size(), 1);
    QCOMPARE(out.at(0).kind, tokenKind::status);
    QCOMPARE(out.at(0).status, fields);
    QCOMPARE(out.at(0).source, token + ' ');
}

// The port hands over whatever arrived: a token cut between two reads is whole in the second,
// empty tokens between double blanks are none, and line ends around the rest are dropped.
void tst_tavstreamparser::tokensAcrossChunks()
{
    tavStreamParser parser;
    QVector<tavStreamParser::token> out;
    QVERIFY(!parser.feed("1:2", &out));
    QVERIFY(parser.feed(".5A  2:-1", &out));
    QCOMPARE(out.size(), 1);
    QCOMPARE(out.at(0).value, 2.5);
    QCOMPARE(parser.pending(), QByteArray("2:-1"));
    QVERIFY(parser.feed("B 3:#7B \r\n", &out));
    QCOMPARE(out.size(), 3);
    QCOMPARE(int(out.at(1).ch), 2);
    QCOMPARE(out.at(1).dim, 'B');
    QCOMPARE(out.at(2).kind, tokenKind::status);
    QCOMPARE(parser.pending(), QByteArray());
}

// Text that never brings a separator is not kept without end.
void tst_tavstreamparser::textWithoutSeparator()
{
    tavStreamParser parser;
    QVector<tavStreamParser::token> out;
    QVERIFY(!parser.feed(QByteArray(tavProtocol::kRxBufMaxBytes, 'x'), &out));
    QCOMPARE(parser.pending().size(), tavProtocol::kRxBufMaxBytes);
    QVERIFY(!parser.feed("x", &out));
    QVERIFY(parser.pending().isEmpty());
    QVERIFY(parser.feed("9:1.5A ", &out));
    QCOMPARE(out.size(), 1);
    QCOMPARE(out.at(0).kind, tokenKind::reading);

    // The same after a separator: a rest too long is dropped.
    QVERIFY(parser.feed("1:1A " + QByteArray(tavProtocol::kRxBufMaxBytes + 1, 'y'), &out));
    QCOMPARE(out.size(), 2);
    QVERIFY(parser.pending().isEmpty());
}

// While the worker does not run, the text is used up but gives nothing.
void tst_tavstreamparser::droppedWhenNotWanted()
{
    tavStreamParser parser;
    QVERIFY(parser.feed("1:1A 2:2A 3:", nullptr));
    QCOMPARE(parser.pending(), QByteArray("3:"));
    QVector<tavStreamParser::token> out;
    QVERIFY(parser.feed("3A ", &out));
    QCOMPARE(out.size(), 1);
    QCOMPARE(int(out.at(0).ch), 3);
}

QTEST_GUILESS_MAIN(tst_tavstreamparser)
void tst_tavstreamparser::valuesAsTheCLibraryReadsThem_data()
{
    QTest::addColumn<QByteArray>("text");
    const char *const texts[] = {"21.3456",
                                 "-0.0000",
                                 "0",
                                 "0.1",
                                 "4.35",
                                 "-273.15",
                                 "1234.56789",
                                 "0.000001",
                                 "9007199254740992",         // 2^53, the last mantissa taken whole
                                 "9007199254740993",         // 2^53 + 1 rounds
                                 "999999999999999999",       // 18 digits above 2^53
                                 "0.30000000000000004",      // 17 significant digits
                                 "0.0000000000000000000001", // 22 decimals
                                 "1.0000000000000000000000", // 23 digits
                                 "007.50",
                                 "-5.",
                                 ".5",
                                 "+2.25",
                                 "1e-5",
                                 "-1.5E+3"};
    for (const char *t : texts)
        QTest::newRow(t) << QByteArray(t);
}

// A reading's value is the double nearest to its text, to the last bit and the sign of zero,
// whichever way the parser takes to it.
void tst_tavstreamparser::valuesAsTheCLibraryReadsThem()
{
    QFETCH(QByteArray, text);
    const double expected = std::strtod(text.constData(), nullptr);
    double v = 0;
    uchar c = 0;
    char d = 0;
    QVERIFY(tavStreamParser::parseReading("2:" + text + 'C', &v, &c, &d));
    QVERIFY2(
        std::memcmp(&v, &expected, sizeof v) == 0,
        qPrintable(QStringLiteral("%1 against %2").arg(v, 0, 'g', 17).arg(expected, 0, 'g', 17)));
}

#include "tst_tavstreamparser.moc"
