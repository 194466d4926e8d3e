#include "measreader.h"
#include "meastestdata.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>

// Reading tables back: what each kind of file gives, and the refusal of files that are not
// tables, which leaves the caller's data as it was.
class tst_measreader : public QObject
{
    Q_OBJECT

private slots:
    void threeChannels();
    void separatorsAndDecimalComma();
    void startFromLineOne_data();
    void startFromLineOne();
    void rowsTheTableAllows();
    void unitsOfLineFour();
    void cutLastRowIsRead();
    void brokenFilesAreRefused_data();
    void brokenFilesAreRefused();
    void tooManyChannelsRefused();
    void missingFileRefused();
    void progressIsReported();
    void longLines_data();
    void longLines();
    void readTrickled();
    void largeFilesReadInParts_data();
    void largeFilesReadInParts();

private:
    static measTable readFixture(const QString &name,
                                 measReader::Result expected = measReader::Read);
};

namespace {
// Rows of a table as (time, values...) for compact comparisons; NaN compares as "none".
QString rowText(const measTable &t, int r)
{
    QStringList parts{QString::number(t.times.at(r), 'g', 10)};
    for (int c = 0; c < t.chCount(); ++c)
        parts << (t.hasValue(r, c) ? QString::number(t.value(r, c), 'g', 10) : QStringLiteral("-"));
    return parts.join(QLatin1Char(' '));
}

QStringList allRows(const measTable &t)
{
    QStringList rows;
    for (int r = 0; r < t.rowCount(); ++r)
        rows << rowText(t, r);
    return rows;
}

// A device that hands out at most a few bytes at a time, as a pipe or a slow disk may.
class tricklingDevice : public QIODevice
{
public:
    explicit tricklingDevice(const QByteArray &bytes) : data(bytes) {}
    qint64 size() const override { return data.size(); }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = std::min({max, qint64(data.size()) - at, qint64(1 + at % 7)});
        std::memcpy(out, data.constData() + at, size_t(n));
        at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray data;
    qint64 at = 0;
};
// A device read as a stream, as a pipe is: the reader takes its lines one after another.
class streamDevice : public QIODevice
{
public:
    explicit streamDevice(const QByteArray &bytes) : data(bytes) {}
    bool isSequential() const override { return true; }
    qint64 size() const override { return data.size(); }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = std::min(max, qint64(data.size()) - at);
        std::memcpy(out, data.constData() + at, size_t(n));
        at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray data;
    qint64 at = 0;
};
} // namespace

measTable tst_measreader::readFixture(const QString &name, measReader::Result expected)
{
    measTable table;
    measReader reader;
    reader.setNow(QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5, 600)));
    QString why;
    const QString path = QFINDTESTDATA(QStringLiteral("data/") + name);
    if (path.isEmpty())
        qWarning("fixture %s is missing", qPrintable(name));
    const measReader::Result result = reader.readFile(path, &table, &why);
    if (result != expected)
        qWarning("%s: %d %s", qPrintable(name), int(result), qPrintable(why));
    return table;
}

void tst_measreader::threeChannels()
{
    const measTable t = readFixture(QStringLiteral("csv_three_channels.csv"));
    QCOMPARE(t.start, QDateTime(QDate(2024, 3, 5), QTime(12, 34, 56)));
    QCOMPARE(t.separator, QLatin1Char(';'));
    QCOMPARE(t.dims,
             (QStringList{QStringLiteral("°С"), QStringLiteral("Ω"), QStringLiteral("мВ")}));
    QCOMPARE(allRows(t), (QStringList{"0 21.3457 - -", "10 21.5 - 1.5", "20 0 100 2.25",
                                      "30 1234.5679 - 2.0313"}));
    QCOMPARE(t.pointCount(0), 4);
    QCOMPARE(t.pointCount(1), 1);
    QCOMPARE(t.pointCount(2), 3);
}

void tst_measreader::separatorsAndDecimalComma()
{
    const measTable tab = readFixture(QStringLiteral("csv_tab_separator.csv"));
    QCOMPARE(tab.separator, QLatin1Char('\t'));
    QCOMPARE(tab.dims, (QStringList{QStringLiteral("мВ"), QStringLiteral("°С")}));
    QCOMPARE(allRows(tab), (QStringList{"0 1.25 -", "15 1.5 20.75"}));

    // The export writes a decimal comma when asked to; with ";" between fields such values
    // are read back instead of being lost.
    const measTable comma = readFixture(QStringLiteral("csv_comma_decimal.csv"));
    QCOMPARE(comma.separator, QLatin1Char(';'));
    QCOMPARE(allRows(comma), (QStringList{"0 21.3456 100", "10 21.5 -", "1500000 -0.125 99.9"}));
}

void tst_measreader::startFromLineOne_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QDateTime>("start");
    QTest::newRow("slashes in the date")
        << "csv_slash_date.csv" << QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10));
    QTest::newRow("date without time of day")
        << "csv_date_without_time.csv" << QDateTime(QDate(2024, 3, 5), QTime(3, 4, 5, 600));
    QTest::newRow("no date") << "csv_no_date.csv"
                             << QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5, 600));
}

void tst_measreader::startFromLineOne()
{
    QFETCH(QString, fixture);
    QFETCH(QDateTime, start);
    const measTable t = readFixture(fixture);
    QCOMPARE(t.start, start);
    QCOMPARE(allRows(t), QStringList{"0 1"});
}

void tst_measreader::rowsTheTableAllows()
{
    const measTable t = readFixture(QStringLiteral("csv_gaps_and_exponent.csv"));
    QCOMPARE(t.dims.size(), 3);
    QCOMPARE(allRows(t), (QStringList{"0 1 - 3", "1500000 - 2.5 -", "1500010 4 5 6"}));

    // A spreadsheet's empty fields after the last column change nothing.
    const measTable extra = readFixture(QStringLiteral("csv_extra_empty_fields.csv"));
    QCOMPARE(extra.dims, (QStringList{QStringLiteral("°С"), QStringLiteral("мВ")}));
    QCOMPARE(allRows(extra), (QStringList{"0 1 2", "10 3 4"}));
}

void tst_measreader::unitsOfLineFour()
{
    // A part without brackets adds no unit: the third column has none and is not read.
    const measTable t = readFixture(QStringLiteral("csv_unit_without_brackets.csv"));
    QCOMPARE(t.dims, (QStringList{QStringLiteral("°С"), QStringLiteral("Ω")}));
    QCOMPARE(allRows(t), QStringList{"0 1 2"});
}

void tst_measreader::cutLastRowIsRead()
{
    const measTable t = readFixture(QStringLiteral("csv_cut_row.csv"));
    QCOMPARE(allRows(t), (QStringList{"0 1 2", "10 3 4"}));
}

void tst_measreader::brokenFilesAreRefused_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("result");
    QTest::newRow("line 3 with one field")
        << "csv_bad_head_short_line3.csv" << int(measReader::BadHead);
    QTest::newRow("no units in line 4") << "csv_bad_head_no_units.csv" << int(measReader::BadHead);
    QTest::newRow("two lines only") << "csv_bad_head_two_lines.csv" << int(measReader::BadHead);
    QTest::newRow("31 February") << "csv_bad_head_invalid_date.csv" << int(measReader::BadHead);
    QTest::newRow("a row wider than the head")
        << "csv_too_many_fields.csv" << int(measReader::TooManyFields);
    QTest::newRow("binary") << "csv_binary.csv" << int(measReader::NotText);
    QTest::newRow("binary after good rows") << "csv_binary_in_rows.csv" << int(measReader::NotText);
}

void tst_measreader::brokenFilesAreRefused()
{
    QFETCH(QString, fixture);
    QFETCH(int, result);
    measTable table;
    table.dims = QStringList{QStringLiteral("old")};
    table.times = {1.0};
    table.values = {2.0};
    measReader reader;
    QString why;
    QCOMPARE(int(reader.readFile(QFINDTESTDATA(QStringLiteral("data/") + fixture), &table, &why)),
             result);
    QVERIFY(!why.isEmpty());
    QCOMPARE(table.dims, QStringList{QStringLiteral("old")});
    QCOMPARE(table.times, QVector<double>{1.0});
    QCOMPARE(table.values, QVector<double>{2.0});
}

void tst_measreader::tooManyChannelsRefused()
{
    // 255 value columns: more than 8-bit channel numbers leave for a table.
    QByteArray bytes = "x 05.03.2024 12:00:00;\r\n\r\n\xB9;dT;";
    QByteArray units = " ;[c];";
    for (int k = 1; k <= 255; ++k) {
        bytes += "Channel " + QByteArray::number(k) + ';';
        units += "[V];";
    }
    bytes += "\r\n" + units + "\r\n1;0;1.0;\r\n";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    measTable table;
    QString why;
    QCOMPARE(measReader().read(&buffer, &table, &why), measReader::TooManyFields);
    QCOMPARE(table.rowCount(), 0);

    // 254 columns are the most, and read.
    bytes.replace("Channel 255;", "");
    bytes.replace("[V];\r\n1;", "\r\n1;");
    QBuffer again(&bytes);
    again.open(QIODevice::ReadOnly);
    QCOMPARE(measReader().read(&again, &table, &why), measReader::Read);
    QCOMPARE(table.chCount(), 254);
    QCOMPARE(table.rowCount(), 1);
}

void tst_measreader::missingFileRefused()
{
    QTemporaryDir dir;
    measTable table;
    QString why;
    QCOMPARE(measReader().readFile(dir.filePath(QStringLiteral("none.csv")), &table, &why),
             measReader::OpenFailed);
    QVERIFY(!why.isEmpty());
    QVERIFY(meastest::writeAll(dir.filePath(QStringLiteral("empty.csv")), QByteArray()));
    QCOMPARE(measReader().readFile(dir.filePath(QStringLiteral("empty.csv")), &table, &why),
             measReader::BadHead);
}

void tst_measreader::progressIsReported()
{
    QByteArray bytes = "x 05.03.2024 12:00:00;\r\n\r\n\xB9;dT;K 1;\r\n ;[c];[V];\r\n";
    for (int r = 0; r < 3 * measReader::kProgressLines; ++r)
        bytes += QByteArray::number(r + 1) + ';' + QByteArray::number(r) + ";1.5;\r\n";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QVector<qint64> done;
    measReader reader;
    reader.setProgress([&](qint64 at, qint64 total) {
        QCOMPARE(total, qint64(bytes.size()));
        done << at;
    });
    measTable table;
    QCOMPARE(reader.read(&buffer, &table), measReader::Read);
    QCOMPARE(table.rowCount(), 3 * measReader::kProgressLines);
    QCOMPARE(done.size(), 3);
    QVERIFY(done.at(0) < done.at(1) && done.at(1) < done.at(2));
    QCOMPARE(table.value(3 * measReader::kProgressLines - 1, 0), 1.5);
}

void tst_measreader::longLines_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("read");
    QTest::newRow("longest a line may be") << measReader::kMaxLineBytes << true;
    QTest::newRow("one byte more") << measReader::kMaxLineBytes + 1 << false;
    QTest::newRow("three times as long") << 3 * measReader::kMaxLineBytes << false;
}

void tst_measreader::longLines()
{
    // A row padded with blanks to the given length, its CR included, between two plain rows.
    QFETCH(int, bytes);
    QFETCH(bool, read);
    QByteArray row = "2;5;2.5;";
    row += QByteArray(bytes - row.size() - 1, ' ') + '\r';
    const QByteArray file = "x 05.03.2024 12:00:00;\r\n\r\nN;t;a;\r\n ;[c];[V];\r\n1;0;1.5;\r\n" +
                            row + "\n3;10;3.5;\r\n";
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    measTable table;
    QString why;
    const measReader::Result result = measReader().read(&buffer, &table, &why);
    QCOMPARE(result == measReader::Read, read);
    if (read)
        QCOMPARE(allRows(table), (QStringList{"0 1.5", "5 2.5", "10 3.5"}));
    else
        QCOMPARE(result, measReader::TooManyFields);
}

void tst_measreader::readTrickled()
{
    // Lines cut anywhere between two reads of the device are read as from a whole file: a
    // table with CR LF and LF ends, rows of text, empty lines, gaps and an unterminated end.
    QByteArray bytes =
        "\xc4\xe0\xf2\xe0: 05.03.2024 12:34:56;\r\n\r\nN;t;a;b;\r\n ;[c];[\xb0\xd1];[V];\n";
    QStringList expected;
    for (int r = 0; r < 9000; ++r) {
        const QByteArray a = QByteArray::number(20.0 + r * 1e-3, 'f', 4);
        const QByteArray b = r % 5 == 0 ? QByteArray("--") : QByteArray::number(r % 97);
        bytes += (r % 11 == 0 ? QByteArray("\xe6") : QByteArray::number(r + 1)) + ';' +
                 QByteArray::number(r) + ';' + a + ';' + b + (r % 3 == 0 ? ";\n" : ";\r\n");
        if (r % 13 == 0)
            bytes += "\r\n";
        expected << QStringLiteral("%1 %2 %3")
                        .arg(r)
                        .arg(a.toDouble())
                        .arg(r % 5 == 0 ? QStringLiteral("-") : QString::number(r % 97));
    }
    bytes += "9001;9000;7,5";
    expected << QStringLiteral("9000 7.5 -");

    QVector<qint64> wholeAt;
    QVector<qint64> trickledAt;
    measReader whole;
    whole.setProgress([&](qint64 at, qint64) { wholeAt << at; });
    measReader trickled;
    trickled.setProgress([&](qint64 at, qint64) { trickledAt << at; });
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    tricklingDevice trickle(bytes);
    trickle.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    measTable fromWhole;
    measTable fromTrickle;
    QCOMPARE(whole.read(&buffer, &fromWhole), measReader::Read);
    QCOMPARE(trickled.read(&trickle, &fromTrickle), measReader::Read);
    QCOMPARE(allRows(fromWhole), expected);
    QCOMPARE(allRows(fromTrickle), expected);
    QCOMPARE(trickledAt, wholeAt);
    QVERIFY(!wholeAt.isEmpty());
}

QTEST_GUILESS_MAIN(tst_measreader)
#include "tst_measreader.moc"

void tst_measreader::largeFilesReadInParts_data()
{
    QTest::addColumn<double>("where"); // of the rows, where the spoilt line stands; < 0: none
    QTest::addColumn<QByteArray>("spoilt");
    QTest::newRow("whole") << -1.0 << QByteArray();
    QTest::newRow("row too wide, early") << 0.001 << QByteArray("9;1;2;3;4;5;6;7;8");
    QTest::newRow("control byte, mid-file") << 0.5 << QByteArray("9;1;2\x01;");
    QTest::newRow("row too wide, near a part's end") << 0.3749 << QByteArray("9;1;2;3;x;y");
    QTest::newRow("line too long, late") << 0.9 << QByteArray(measReader::kMaxLineBytes + 10, ' ');
    QTest::newRow("control byte, last line") << 1.0 << QByteArray("\x02");
}

// A large file is read in parts side by side: it gives the rows, the refusals and the line
// numbers in them that reading it line after line gives, from a file or any other device.
void tst_measreader::largeFilesReadInParts()
{
    QFETCH(double, where);
    QFETCH(QByteArray, spoilt);
    // Rows of every kind: plain, without a value, with a decimal comma, of text, without a
    // time, empty; CR LF and LF ends. Made once for all cases.
    static const QList<QByteArray> made = [] {
        QList<QByteArray> rows;
        int bytes = 0;
        for (int r = 0; bytes < measReader::kPartedBytes + 4096; ++r) {
            QByteArray line = QByteArray::number(r + 1) + ';' + QByteArray::number(r * 0.5) + ';' +
                              QByteArray::number(20.0 + r * 1e-4, 'f', 4) + ';' +
                              (r % 11 ? QByteArray::number(-r) : QByteArray("--")) + ';';
            if (r % 13 == 0)
                line = QByteArray::number(r + 1) + ";" + QByteArray::number(r) + ";21,5;-0;";
            if (r % 17 == 0)
                line = "\xb9" + line;
            if (r % 19 == 0)
                line = "x;no time;1;";
            if (r % 23 == 0)
                line.clear();
            line += r % 7 ? "\r\n" : "\n";
            bytes += line.size();
            rows << line;
        }
        return rows;
    }();
    QList<QByteArray> lines = made;
    if (where >= 0) {
        const int at = qMin(int(where * lines.size()), lines.size() - 1);
        lines[at] = spoilt + (at + 1 < lines.size() ? "\r\n" : "");
    }
    const QByteArray file =
        "x 05.03.2024 12:00:00;\r\n\r\nN;t;a;b;\r\n ;[c];[V];[V];\r\n" + lines.join(QByteArray());

    streamDevice stream(file);
    stream.open(QIODevice::ReadOnly);
    measTable expected;
    QString expectedWhy;
    const measReader::Result result = measReader().read(&stream, &expected, &expectedWhy);
    QCOMPARE(result == measReader::Read, where < 0);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.csv"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(file), qint64(file.size()));
    out.close();
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    for (int way = 0; way < 2; ++way) {
        measTable table;
        QString why;
        measReader reader;
        QCOMPARE(way == 0 ? reader.readFile(path, &table, &why)
                          : reader.read(&buffer, &table, &why),
                 result);
        QCOMPARE(why, expectedWhy);
        QCOMPARE(table.rowCount(), expected.rowCount());
        QCOMPARE(table.chCount(), expected.chCount());
        QCOMPARE(table.values.size(), expected.values.size());
        for (int r = 0; r < expected.rowCount(); ++r) {
            if (std::memcmp(&table.times.at(r), &expected.times.at(r), sizeof(double)) != 0)
                QFAIL(qPrintable(QStringLiteral("time of row %1 differs").arg(r)));
        }
        for (int i = 0; i < expected.values.size(); ++i) {
            if (std::memcmp(&table.values.at(i), &expected.values.at(i), sizeof(double)) != 0)
                QFAIL(qPrintable(QStringLiteral("value %1 differs").arg(i)));
        }
    }
}
