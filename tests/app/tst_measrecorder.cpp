#include "fsizelimit.h"
#include "measreader.h"
#include "measrecorder.h"
#include "meastestdata.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Live recording through the recorder: a row per sweep, the file's head, appending, the period,
// and what happens when the file cannot be reached.
class tst_measrecorder : public QObject
{
    Q_OBJECT

private slots:
    void rowPerSweepWithPreviousValues();
    void stopAndStartAppendWithoutSecondHead();
    void periodBetweenRows_data();
    void periodBetweenRows();
    void restartedTimesDoNotHoldRowsBack();
    void refusedSettings();
    void removedDirectoryResumes();
    void failedWriteTakesRowBack();
    void cutLineGetsItsEnd();
    void twoInstrumentsTwoFiles();
    void channelInErrorAndUnits();
    void timesPastAMillionSeconds();
    void tableOfAnotherLayoutIsRefused_data();
    void tableOfAnotherLayoutIsRefused();
    void tableOfTheSameLayoutIsAppended_data();
    void tableOfTheSameLayoutIsAppended();
    void fileReplacedWhileRecording();
};

namespace {

// One instrument streaming channel by channel, as the reading handler sees it: a reading whose
// channel is not above the previous one begins a new sweep, and the row of the sweep that has
// just ended is written before the new reading is stored.
class instrument
{
public:
    explicit instrument(int channels, const QString &dim = QStringLiteral("°С"))
    {
        src.start = QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0));
        for (int c = 0; c < channels; ++c)
            src.channels << meastest::channel(dim, {}, {});
    }

    void reading(int ch, double value, double time)
    {
        if (ch <= preCh && recorder.isRecording())
            results << recorder.writeRow(src);
        preCh = ch;
        src.channels[ch].times << time;
        src.channels[ch].values << value;
        src.channels[ch].error = false;
    }

    // A sweep over every channel starting at time t, one reading every 0.1 s.
    void sweep(double t, double base = 0.0)
    {
        for (int c = 0; c < src.channels.size(); ++c)
            reading(c, base + c + t / 1000.0, t + c * 0.1);
    }

    void clear()
    {
        for (measChannel &c : src.channels) {
            c.times.clear();
            c.values.clear();
        }
    }

    measVectorSource src;
    measRecorder recorder;
    QVector<measRecorder::Result> results;
    int preCh = 0;
};

QStringList dataRows(const QString &file)
{
    QStringList rows;
    const QList<QByteArray> lines = meastest::lines(meastest::readAll(file));
    for (int i = 4; i < lines.size(); ++i)
        rows << QString::fromLatin1(lines.at(i));
    return rows;
}

int headCount(const QString &file)
{
    return meastest::readAll(file).count("\xCD\xE0\xF7\xE0\xEB\xEE"); // "Начало"
}

} // namespace

void tst_measrecorder::rowPerSweepWithPreviousValues()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rec.csv"));
    instrument dev(3);
    measFormat format;
    format.decimals = 3;
    QString why;
    QVERIFY(dev.recorder.start(file, format, &why));
    QVERIFY(why.isEmpty());
    QVERIFY(!dev.recorder.isFailing());

    // The first reading counts as a new sweep: its row has no time and no values yet.
    dev.sweep(0);
    dev.sweep(10);
    dev.sweep(20);
    dev.reading(0, 99.0, 30.0);
    QCOMPARE(dev.results, (QVector<measRecorder::Result>(4, measRecorder::Written)));
    QCOMPARE(dev.recorder.rowCount(), 4);
    QCOMPARE(dev.recorder.lastRowTime(), 20.0);
    QCOMPARE(headCount(file), 1);
    const QList<QByteArray> lines = meastest::lines(meastest::readAll(file));
    QCOMPARE(lines.at(0),
             QByteArray("\xCD\xE0\xF7\xE0\xEB\xEE \xE8\xE7\xEC\xE5\xF0\xE5\xED\xE8\xE9"
                        ". \xC4\xE0\xF2\xE0 05.03.2024 \xC2\xF0\xE5\xEC\xFF 10:00:00;"));
    QCOMPARE(dataRows(file), (QStringList{"1;;--;--;--;", "2;0;0.000;1.000;2.000;",
                                          "3;10;0.010;1.010;2.010;", "4;20;0.020;1.020;2.020;"}));
    QVERIFY(meastest::readAll(file).endsWith(";\r\n"));

    measTable table;
    QCOMPARE(measReader().readFile(file, &table), measReader::Read);
    QCOMPARE(table.rowCount(), 3);
    QCOMPARE(table.value(2, 2), 2.02);
}

// Stopping and starting into the same file: no second head, numbers from 1 again, and the
// first new row waits for the period after the last row.
void tst_measrecorder::stopAndStartAppendWithoutSecondHead()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rec.csv"));
    instrument dev(2);
    measFormat format;
    format.period = 1;
    dev.sweep(5);
    QVERIFY(dev.recorder.start(file, format));
    dev.sweep(15);
    dev.recorder.stop();
    QVERIFY(!dev.recorder.isRecording());
    QCOMPARE(dev.recorder.rowCount(), 0);
    dev.sweep(25);
    QVERIFY(dev.recorder.start(file, format));
    for (int t = 35; t <= 95; t += 10)
        dev.sweep(t);
    QCOMPARE(headCount(file), 1);
    QCOMPARE(dataRows(file), (QStringList{"1;5;0.0050;1.0050;", "1;75;0.0750;1.0750;"}));
}

void tst_measrecorder::periodBetweenRows_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("first point at 10 s")
        << 10 << QStringList{"1;10;0.0100;", "2;160;0.1600;", "3;310;0.3100;"};
    // A first row at time 0 (a sweep in the data's first millisecond) starts the period too.
    QTest::newRow("first point at 0 s")
        << 0 << QStringList{"1;0;0.0000;", "2;150;0.1500;", "3;300;0.3000;"};
}

void tst_measrecorder::periodBetweenRows()
{
    QFETCH(int, first);
    QFETCH(QStringList, rows);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rec.csv"));
    instrument dev(1);
    dev.sweep(first);
    measFormat format;
    format.period = 2;
    QVERIFY(dev.recorder.start(file, format));
    for (int t = first + 30; t <= first + 330; t += 30)
        dev.sweep(t);
    // Rows at the first sweep, then at the first whose time lies more than 120 s after the last
    // row's: a time exactly 120 s after it waits.
    QCOMPARE(dataRows(file), rows);
    QCOMPARE(dev.results.count(measRecorder::Waiting), 8);
}

// After a clear of the plot the times start again near 0: rows go on at once instead of
// waiting until the new times pass the old ones.
void tst_measrecorder::restartedTimesDoNotHoldRowsBack()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rec.csv"));
    instrument dev(2);
    QVERIFY(dev.recorder.start(file, measFormat()));
    for (int t = 0; t <= 500; t += 100)
        dev.sweep(t);
    dev.clear();
    dev.sweep(3);
    dev.sweep(13);
    dev.sweep(23);
    // The sweep that met the clear has nothing left to write; the next one starts the rows
    // again.
    QCOMPARE(dataRows(file).mid(5),
             (QStringList{"6;400;0.4000;1.4000;", "7;3;0.0030;1.0030;", "8;13;0.0130;1.0130;"}));

    // Told of the restart, a recorder with a period writes the next row without waiting.
    measFormat format;
    format.period = 10;
    QVERIFY(dev.recorder.start(file, format));
    dev.recorder.restartTime();
    QCOMPARE(dev.recorder.writeRow(dev.src), measRecorder::Written);
    QCOMPARE(dev.recorder.writeRow(dev.src), measRecorder::Waiting);
}

void tst_measrecorder::refusedSettings()
{
    QTemporaryDir dir;
    measRecorder recorder;
    measFormat commas;
    commas.separator = QStringLiteral(",");
    commas.decimalPoint = QStringLiteral(",");
    QString why;
    QVERIFY(!recorder.start(dir.filePath(QStringLiteral("a.csv")), commas, &why));
    QVERIFY(!why.isEmpty());
    QVERIFY(!recorder.isRecording());
    QVERIFY(!recorder.start(QString(), measFormat(), &why));
    QVERIFY(!why.isEmpty());
    QVERIFY(!recorder.isRecording());
    QCOMPARE(recorder.writeRow(measVectorSource()), measRecorder::Off);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("a.csv"))));

    // The comma between fields with the dot, and the decimal comma with other separators, are
    // fine.
    commas.decimalPoint = QStringLiteral(".");
    QVERIFY(recorder.start(dir.filePath(QStringLiteral("a.csv")), commas));
    commas.separator = QStringLiteral(";");
    commas.decimalPoint = QStringLiteral(",");
    QVERIFY(recorder.start(dir.filePath(QStringLiteral("a.csv")), commas));
    QCOMPARE(recorder.writeRow(measVectorSource()), measRecorder::NoChannels);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("a.csv"))));
}

// The record file's folder disappears and comes back: rows stop with the failure shown, and
// resume, numbered on, in a new file with its own head.
void tst_measrecorder::removedDirectoryResumes()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("rec"));
    const QString file = folder + QStringLiteral("/rec.csv");
    instrument dev(1);
    QString why;
    QVERIFY(dev.recorder.start(file, measFormat(), &why));
    QVERIFY(dev.recorder.isFailing());
    QVERIFY(why.contains(QDir::toNativeSeparators(folder)));
    dev.sweep(0);
    QCOMPARE(dev.results.last(), measRecorder::OpenFailed);
    QVERIFY(dev.recorder.isRecording());

    QVERIFY(QDir().mkpath(folder));
    dev.sweep(10);
    QCOMPARE(dev.results.last(), measRecorder::Written);
    QVERIFY(!dev.recorder.isFailing());
    QVERIFY(dev.recorder.errorString().isEmpty());

    QVERIFY(QDir(folder).removeRecursively());
    dev.sweep(20);
    dev.sweep(30);
    QCOMPARE(dev.results.mid(2, 2),
             (QVector<measRecorder::Result>{measRecorder::OpenFailed, measRecorder::OpenFailed}));
    QVERIFY(dev.recorder.isFailing());
    QVERIFY(!dev.recorder.errorString().isEmpty());
    QVERIFY(dev.recorder.isRecording());

    QVERIFY(QDir().mkpath(folder));
    dev.sweep(40);
    QCOMPARE(dev.results.last(), measRecorder::Written);
    QCOMPARE(headCount(file), 1);
    QCOMPARE(dataRows(file), QStringList{"2;30;0.0300;"});
}

// A row that does not fit on the disk is taken back whole, and the next one that fits follows
// the last whole row.
void tst_measrecorder::failedWriteTakesRowBack()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rec.csv"));
    instrument dev(16);
    QVERIFY(dev.recorder.start(file, measFormat()));
    dev.sweep(0);
    dev.sweep(10);
    const QByteArray before = meastest::readAll(file);
    {
        const fsizeLimit limit(before.size() + 40);
        QVERIFY(limit.isActive());
        dev.sweep(20);
    }
    QCOMPARE(dev.results.last(), measRecorder::WriteFailed);
    QVERIFY(dev.recorder.isFailing());
    QCOMPARE(meastest::readAll(file), before);
    dev.sweep(30);
    QCOMPARE(dev.results.last(), measRecorder::Written);
    QCOMPARE(dataRows(file).size(), 3);
    QVERIFY(dataRows(file).at(2).startsWith(QLatin1String("3;20;0.0200;1.0200;")));
}

// A file whose last row was cut when the application was killed: the next row starts on a line
// of its own.
void tst_measrecorder::cutLineGetsItsEnd()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rec.csv"));
    QVERIFY(QFile::copy(QFINDTESTDATA("data/csv_cut_row.csv"), file));
    instrument dev(2);
    dev.sweep(0);
    QVERIFY(dev.recorder.start(file, measFormat()));
    dev.sweep(10);
    QCOMPARE(headCount(file), 1);
    QCOMPARE(dataRows(file),
             (QStringList{"1;0;1.00;2.00;", "2;10;3.00;4.0", "1;0;0.0000;1.0000;"}));
}

void tst_measrecorder::twoInstrumentsTwoFiles()
{
    QTemporaryDir dir;
    instrument a(2);
    instrument b(3, QStringLiteral("Ω"));
    b.src.start = QDateTime(QDate(2024, 3, 6), QTime(11, 0, 0));
    measFormat slow;
    slow.period = 1;
    QVERIFY(a.recorder.start(dir.filePath(QStringLiteral("a.csv")), measFormat()));
    QVERIFY(b.recorder.start(dir.filePath(QStringLiteral("b.csv")), slow));
    // Readings of both interleave reading by reading.
    for (int t = 0; t <= 100; t += 20) {
        for (int c = 0; c < 3; ++c) {
            if (c < 2)
                a.reading(c, c + t / 1000.0, t + 5 + c * 0.1);
            b.reading(c, 10 + c + t / 1000.0, t + 5 + c * 0.1);
        }
    }
    QCOMPARE(dataRows(dir.filePath(QStringLiteral("a.csv"))).size(), 6);
    QCOMPARE(dataRows(dir.filePath(QStringLiteral("b.csv"))),
             (QStringList{"1;;--;--;--;", "2;5;10.0000;11.0000;12.0000;",
                          "3;85;10.0800;11.0800;12.0800;"}));
    const QList<QByteArray> head = meastest::lines(meastest::readAll(dir.filePath("b.csv")));
    QVERIFY(head.at(0).endsWith(" 06.03.2024 \xC2\xF0\xE5\xEC\xFF 11:00:00;"));
    QCOMPARE(head.at(3), QByteArray(" ;[c];[\xCE\xEC];[\xCE\xEC];[\xCE\xEC];"));
}

void tst_measrecorder::channelInErrorAndUnits()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rec.csv"));
    instrument dev(3);
    measFormat format;
    format.separator = QStringLiteral("\t");
    format.decimalPoint = QStringLiteral(",");
    format.decimals = 0;
    QVERIFY(dev.recorder.start(file, format));
    dev.sweep(0);
    dev.src.channels[1].error = true; // its newest reading was rejected
    dev.reading(0, 5.5, 10);
    QCOMPARE(dataRows(file), (QStringList{"1\t\t--\t--\t--\t", "2\t0\t0,00\t--\t2,00\t"}));
}

// From 11.6 days into a recording on, sweeps one second apart keep rows of their own times, in
// the file and read back.
void tst_measrecorder::timesPastAMillionSeconds()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rec.csv"));
    instrument dev(2);
    QVERIFY(dev.recorder.start(file, measFormat()));
    QStringList expected;
    for (int t = 999998; t <= 1000010; ++t) {
        dev.sweep(t);
        expected << QString::number(t);
    }
    dev.reading(0, 0.0, 1000011.0); // ends the last sweep
    QCOMPARE(dev.results.count(measRecorder::Written), expected.size() + 1);
    QStringList written;
    const QStringList rows = dataRows(file);
    for (int i = 1; i < rows.size(); ++i) // the first row comes before any point
        written << rows.at(i).section(QLatin1Char(';'), 1, 1);
    QCOMPARE(written, expected);

    measTable table;
    QCOMPARE(measReader().readFile(file, &table), measReader::Read);
    QCOMPARE(table.rowCount(), expected.size());
    for (int r = 0; r < table.rowCount(); ++r)
        QCOMPARE(table.times.at(r), expected.at(r).toDouble());
}

void tst_measrecorder::tableOfAnotherLayoutIsRefused_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("countGiven"); // the channel count is known when recording starts

    const QByteArray three = meastest::readAll(QFINDTESTDATA("data/csv_three_channels.csv"));
    QTest::newRow("3 channels, 8 known at the start") << three << ";" << true;
    QTest::newRow("3 channels, 8 found at the first row") << three << ";" << false;
    QTest::newRow("another separator") << three << "\t" << false;
    QTest::newRow("not a table") << QByteArray("shopping list\r\nmilk\r\n") << ";" << false;
    QTest::newRow("binary") << QByteArray("\x01\x02\x03\x00\x04", 5) << ";" << false;
}

// Rows of another layout would make the whole table unreadable, its old rows too: the file
// keeps every byte and recording stops with the reason.
void tst_measrecorder::tableOfAnotherLayoutIsRefused()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, separator);
    QFETCH(bool, countGiven);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("old.csv"));
    QVERIFY(meastest::writeAll(file, contents));
    instrument dev(8);
    dev.sweep(0);
    measFormat format;
    format.separator = separator;
    QString why;
    const bool started = dev.recorder.start(file, format, &why, countGiven ? 8 : 0);
    if (started) {
        // Only the channel count was left to check: the first row finds it.
        QVERIFY(!countGiven);
        dev.sweep(10);
        QCOMPARE(dev.results.last(), measRecorder::Refused);
        QVERIFY(!dev.recorder.isRecording());
        QCOMPARE(dev.recorder.rowCount(), 0);
        why = dev.recorder.errorString();
        dev.sweep(20);
        QCOMPARE(dev.results.size(), 1); // stopped: no more rows are tried
    } else {
        QVERIFY(!dev.recorder.isRecording());
    }
    QVERIFY2(why.contains(QDir::toNativeSeparators(file)), qPrintable(why));
    QCOMPARE(meastest::readAll(file), contents);
}

void tst_measrecorder::tableOfTheSameLayoutIsAppended_data()
{
    QTest::addColumn<QString>("separator");
    QTest::newRow("semicolon") << ";";
    QTest::newRow("tab") << "\t";
    // "Канал 1" holds the separator itself: the units count the channels.
    QTest::newRow("space") << " ";
}

// A table of the same layout, written by another recording, gets the new rows after its own,
// and the whole file reads back.
void tst_measrecorder::tableOfTheSameLayoutIsAppended()
{
    QFETCH(QString, separator);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rec.csv"));
    measFormat format;
    format.separator = separator;
    {
        instrument before(8);
        before.sweep(0);
        QVERIFY(before.recorder.start(file, format, nullptr, 8));
        before.sweep(10);
        before.sweep(20);
    }
    const QByteArray old = meastest::readAll(file);
    instrument dev(8);
    dev.sweep(100);
    QString why;
    QVERIFY(dev.recorder.start(file, format, &why, 8));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    dev.sweep(110);
    dev.sweep(120);
    QCOMPARE(dev.results, (QVector<measRecorder::Result>(2, measRecorder::Written)));
    const QByteArray now = meastest::readAll(file);
    QVERIFY(now.startsWith(old));
    QCOMPARE(headCount(file), 1);

    measTable table;
    QCOMPARE(measReader().readFile(file, &table, &why), measReader::Read);
    QCOMPARE(table.chCount(), 8);
    QCOMPARE(table.times, (QVector<double>{0, 10, 100, 110}));
    QCOMPARE(table.value(3, 7), 7.11);
}

// Another program puts a table of another layout in place of the record file: the next row
// finds it and leaves it alone.
void tst_measrecorder::fileReplacedWhileRecording()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rec.csv"));
    instrument dev(8);
    dev.sweep(0);
    QVERIFY(dev.recorder.start(file, measFormat(), nullptr, 8));
    dev.sweep(10);
    QCOMPARE(dev.results.last(), measRecorder::Written);
    const QByteArray three = meastest::readAll(QFINDTESTDATA("data/csv_three_channels.csv"));
    QVERIFY(QFile::remove(file));
    QVERIFY(meastest::writeAll(file, three));
    dev.sweep(20);
    QCOMPARE(dev.results.last(), measRecorder::Refused);
    QVERIFY(!dev.recorder.isRecording());
    QCOMPARE(meastest::readAll(file), three);
}

QTEST_GUILESS_MAIN(tst_measrecorder)
#include "tst_measrecorder.moc"
