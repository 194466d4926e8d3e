// Numbers in the rows of a table: each text gives the value QString's own C-locale conversion
// gives, whether the reader's quick path or the general one reads it.

#include "measreader.h"
#include "meastable.h"

#include <QBuffer>
#include <QtTest>

#include <cmath>

class tst_measreader_numbers : public QObject
{
    Q_OBJECT

private slots:
    void valueTexts_data();
    void valueTexts();
    void timeTexts();
};

namespace {

QByteArray tableWith(const QByteArray &time, const QByteArray &value)
{
    return QByteArray(
               "\xc4\xe0\xf2\xe0: 05.03.2024 12:34:56;\r\n\r\nN;t;ch1;\r\n ;[c];[\xb0\xd1];\r\n") +
           "1;" + time + ';' + value + ";\r\n";
}

bool readTable(const QByteArray &bytes, measTable *table)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    measReader reader;
    return reader.read(&buffer, table) == measReader::Read;
}

} // namespace

void tst_measreader_numbers::valueTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<double>("value");

    QTest::newRow("plain") << QByteArray("20.1234") << true << 20.1234;
    QTest::newRow("no value mark") << QByteArray("-1300.0000") << true << -1300.0;
    QTest::newRow("integer") << QByteArray("42") << true << 42.0;
    QTest::newRow("exponent") << QByteArray("1.5e3") << true << 1500.0;
    QTest::newRow("upper exponent") << QByteArray("1E-2") << true << 0.01;
    QTest::newRow("decimal comma") << QByteArray("21,3456") << true << 21.3456;
    QTest::newRow("many digits") << QByteArray("0.12345678901234567890123456789012345") << true
                                 << 0.12345678901234567890123456789012345;
    QTest::newRow("beyond double") << QByteArray("1e400") << false << 0.0;
    QTest::newRow("nan text") << QByteArray("nan") << false << 0.0;
    QTest::newRow("inf text") << QByteArray("inf") << false << 0.0;
    QTest::newRow("hex") << QByteArray("0x10") << false << 0.0;
    QTest::newRow("word") << QByteArray("abc") << false << 0.0;
    QTest::newRow("empty") << QByteArray("") << false << 0.0;
    QTest::newRow("trailing word") << QByteArray("12.5abc") << false << 0.0;
    // Forms the quick path leaves to QString: the same value either way.
    for (const char *text : {"+5", " 7.5", "7.5 ", ".5", "5.", "-0", "00012.50"}) {
        bool ok = false;
        const double v = QString::fromLatin1(text).toDouble(&ok);
        QTest::newRow(text) << QByteArray(text) << (ok && std::isfinite(v)) << v;
    }
}

void tst_measreader_numbers::valueTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, number);
    QFETCH(double, value);
    measTable table;
    QVERIFY(readTable(tableWith("3.5", text), &table));
    QCOMPARE(table.rowCount(), 1);
    QCOMPARE(table.hasValue(0, 0), number);
    if (number)
        QCOMPARE(table.value(0, 0), value);
}

void tst_measreader_numbers::timeTexts()
{
    // Times to the millisecond read back exactly as the same text converted by QString.
    for (const char *text : {"0", "1.001", "999999.999", "1000000", "1000001", "86400.5"}) {
        measTable table;
        QVERIFY(readTable(tableWith(text, "20.0"), &table));
        QCOMPARE(table.rowCount(), 1);
        QCOMPARE(table.times.at(0), QString::fromLatin1(text).toDouble());
    }
    measTable table;
    QVERIFY(readTable(tableWith("x", "20.0"), &table));
    QCOMPARE(table.rowCount(), 0); // a row without a time is no row
}

QTEST_MAIN(tst_measreader_numbers)
#include "tst_measreader_numbers.moc"
