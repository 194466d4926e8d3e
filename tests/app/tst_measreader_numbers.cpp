// Numbers in the rows of a table: each text gives the value QString's own C-locale conversion
// gives, to the last bit, whether the reader's quick path or the general one reads it, and
// whether its row is read from its bytes or, holding other than ASCII, as text.

#include "measreader.h"
#include "meastable.h"

#include <QBuffer>
#include <QtTest>

#include <cmath>
#include <cstring>

class tst_measreader_numbers : public QObject
{
    Q_OBJECT

private slots:
    void valueTexts_data();
    void valueTexts();
    void timeTexts();
    void bothRowForms_data();
    void bothRowForms();
    void manyDecimals();
    void rowShapesReadAlike_data();
    void rowShapesReadAlike();
};

namespace {

QByteArray tableWith(const QByteArray &time, const QByteArray &value)
{
    return QByteArray(
               "\xc4\xe0\xf2\xe0: 05.03.2024 12:34:56;\r\n\r\nN;t;ch1;\r\n ;[c];[\xb0\xd1];\r\n") +
           "1;" + time + ';' + value + ";\r\n";
}

// The bits of a double: QCOMPARE on doubles forgives the last digits.
quint64 bits(double v)
{
    quint64 b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// What a value field holds by QString's own conversion, read with a decimal comma where the
// comma does not part the fields; false when it holds no number.
bool qtValue(const QByteArray &text, char separator, double *value)
{
    bool ok = false;
    *value = QString::fromLatin1(text).toDouble(&ok);
    if (ok && std::isfinite(*value))
        return true;
    if (separator == ',' || text.count(',') != 1 || text.contains('.'))
        return false;
    QString dotted = QString::fromLatin1(text);
    dotted.replace(QLatin1Char(','), QLatin1Char('.'));
    *value = dotted.toDouble(&ok);
    return ok && std::isfinite(*value);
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
    QTest::newRow("thousands comma") << QByteArray("1,234.5") << false << 0.0;
    QTest::newRow("two commas") << QByteArray("1,234,5") << false << 0.0;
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

namespace {

// Awkward number texts: signs, exponents, the limits of an exact decimal, many digits, commas
// and the texts of no number.
const char *const kAwkwardTexts[] = {"20.1234",
                                     "-21.3456",
                                     "-1300.0000",
                                     "0",
                                     "-0",
                                     "-0.0",
                                     "0.1",
                                     "0.3",
                                     "1.0000000000000002",
                                     "9007199254740992",
                                     "9007199254740993",
                                     "-9007199254740993",
                                     "9007199254740992.5",
                                     "1234567890123456789",
                                     "12345678901234567890",
                                     "0.0000000000000000000001",
                                     "0.00000000000000000000001",
                                     "123456.7890123456789",
                                     "00012.50",
                                     "1.5e3",
                                     "1E-2",
                                     "-2.5e-7",
                                     "4.9e-324",
                                     "1.7976931348623157e308",
                                     "1e400",
                                     "1e-400",
                                     "+5",
                                     " 7.5",
                                     "7.5 ",
                                     ".5",
                                     "5.",
                                     "-",
                                     "-.5",
                                     "1.2.3",
                                     "nan",
                                     "-inf",
                                     "0x10",
                                     "12.5abc",
                                     "",
                                     "--",
                                     "21,3456",
                                     "-0,5",
                                     "1,",
                                     ",5",
                                     "1,5e3",
                                     "1,234.5",
                                     "0.123456789012345678901234567890123456"};

} // namespace

void tst_measreader_numbers::bothRowForms_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<char>("separator");
    for (const char separator : {';', '\t', ',', ' ', ':'}) {
        for (const char *text : kAwkwardTexts) {
            const QByteArray t(text);
            // A separator inside the text parts it into other fields, a test of its own.
            if (t.contains(separator))
                continue;
            QTest::newRow(qPrintable(QStringLiteral("'%1' %2").arg(QChar(separator), text)))
                << t << separator;
        }
    }
}

void tst_measreader_numbers::bothRowForms()
{
    QFETCH(QByteArray, text);
    QFETCH(char, separator);
    const auto line = [separator](const QList<QByteArray> &fields) {
        return fields.join(separator) + separator + "\r\n";
    };
    // The first field, the row number, is not read: a Cyrillic letter there makes the reader
    // take the second row as text.
    const QByteArray bytes =
        line({"\xc4\xe0\xf2\xe0: 05.03.2024 12:34:56"}) + "\r\n" + line({"N", "t", "ch1", "ch2"}) +
        line({" ", "[c]", "[\xb0\xd1]", "[V]"}) + line({"1", text, text, text}) +
        line({"2\xe6", text, text, text}) + line({"3", "9", "1", text});
    measTable table;
    QVERIFY(readTable(bytes, &table));
    double expected = 0.0;
    const bool number = qtValue(text, separator, &expected);
    double time = 0.0;
    bool ok = false;
    time = QString::fromLatin1(text).toDouble(&ok);
    const bool timed = ok && std::isfinite(time);
    // Rows whose time is the text are there when it is a number; the last row always is.
    QCOMPARE(table.rowCount(), timed ? 3 : 1);
    for (int r = 0; r < table.rowCount(); ++r) {
        const bool last = r + 1 == table.rowCount();
        if (!last)
            QCOMPARE(bits(table.times.at(r)), bits(time));
        for (int c = last ? 1 : 0; c < 2; ++c) {
            QCOMPARE(table.hasValue(r, c), number);
            if (number)
                QCOMPARE(bits(table.value(r, c)), bits(expected));
        }
    }
}

void tst_measreader_numbers::manyDecimals()
{
    // Decimals of every length up to and past what a double holds exactly, from a fixed
    // sequence, each read to the same bits as QString's own conversion gives.
    QByteArray bytes("x 05.03.2024 12:00:00;\r\n\r\nN;t;a;\r\n ;[c];[V];\r\n");
    QVector<QByteArray> texts;
    quint64 state = 88172645463325252ULL;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int k = 0; k < 20000; ++k) {
        const int whole = 1 + int(next() % 19);
        const int decimals = int(next() % 25);
        QByteArray t = next() % 3 == 0 ? "-" : "";
        for (int i = 0; i < whole + decimals; ++i) {
            if (i == whole)
                t += '.';
            t += char('0' + next() % 10);
        }
        texts << t;
        bytes += QByteArray::number(k + 1) + ';' + t + ';' + t + ";\r\n";
    }
    measTable table;
    QVERIFY(readTable(bytes, &table));
    QCOMPARE(table.rowCount(), texts.size());
    for (int k = 0; k < texts.size(); ++k) {
        bool ok = false;
        const double expected = QString::fromLatin1(texts.at(k)).toDouble(&ok);
        QVERIFY(ok);
        if (bits(table.times.at(k)) != bits(expected) || bits(table.value(k, 0)) != bits(expected))
            QFAIL(qPrintable(QStringLiteral("%1 read as %2, %3 instead of %4")
                                 .arg(QString::fromLatin1(texts.at(k)))
                                 .arg(table.times.at(k), 0, 'g', 17)
                                 .arg(table.value(k, 0), 0, 'g', 17)
                                 .arg(expected, 0, 'g', 17)));
    }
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

void tst_measreader_numbers::rowShapesReadAlike_data()
{
    QTest::addColumn<QList<QByteArray>>("fields");
    QTest::addColumn<char>("separator");
    const QList<QList<QByteArray>> rows = {
        {"2.5", "20.1", "21.2"},
        {"2.5"},                          // no values
        {"2.5", "", "21.2"},              // an empty value
        {},                               // the row number alone
        {"x", "20.1"},                    // no time
        {"x", "20", "21", "junk", "5"},   // no time, and wider than the head
        {"3", "20", "21", "junk"},        // a named column without a unit
        {"3", "20", "21", "", " ", "\t"}, // blanks past the columns
        {"3", "20", "21", "", "", "7"},   // a value past the columns
        {"3", "20,5", "-0"},
        {"3", "1e3", "+5"},
        {"3 ", " 20", "21 "},
        {"-", "-.5", "5."},
        {"1.5.", "5-5", "-5-"},
        {"12345678901234567890", "0.12345678901234567890", "9007199254740993"},
    };
    // Separators that may stand inside a number as well as the usual ones.
    for (const char separator : {';', ',', ' ', '\t', '.', '-', '5'}) {
        for (int r = 0; r < rows.size(); ++r) {
            QTest::newRow(qPrintable(QStringLiteral("'%1' row %2").arg(QChar(separator)).arg(r)))
                << rows.at(r) << separator;
        }
    }
}

// A row of ASCII is read from its bytes, any other row as text: the two give the same result,
// the same rows and the same values to the bit, whatever the row holds.
void tst_measreader_numbers::rowShapesReadAlike()
{
    QFETCH(QList<QByteArray>, fields);
    QFETCH(char, separator);
    const auto line = [separator](const QList<QByteArray> &f) {
        return f.join(separator) + separator + "\r\n";
    };
    // Three named columns, two with units: the third may hold anything, what follows nothing.
    const QByteArray head = line({"\xc4\xe0\xf2\xe0: 05.03.2024 12:34:56"}) + "\r\n" +
                            line({"N", "t", "a", "b", "c"}) + line({" ", "[c]", "[V]", "[V]"});
    const auto read = [&](const QByteArray &number, measTable *table) {
        QBuffer buffer;
        buffer.setData(head + line(QList<QByteArray>{number} + fields) + line({number, "9", "1"}));
        buffer.open(QIODevice::ReadOnly);
        return measReader().read(&buffer, table);
    };
    measTable bytes, text;
    const measReader::Result fromBytes = read("1", &bytes);
    QCOMPARE(read("1\xe6", &text), fromBytes); // a Cyrillic letter: the rows are read as text
    if (fromBytes != measReader::Read)
        return;
    QCOMPARE(bytes.chCount(), 2);
    QCOMPARE(bytes.rowCount(), text.rowCount());
    for (int r = 0; r < bytes.rowCount(); ++r) {
        QCOMPARE(bits(bytes.times.at(r)), bits(text.times.at(r)));
        for (int c = 0; c < 2; ++c) {
            QCOMPARE(bytes.hasValue(r, c), text.hasValue(r, c));
            if (text.hasValue(r, c))
                QCOMPARE(bits(bytes.value(r, c)), bits(text.value(r, c)));
        }
    }
}

QTEST_MAIN(tst_measreader_numbers)
#include "tst_measreader_numbers.moc"
