#include "fsizelimit.h"
#include "measexport.h"
#include "measreader.h"
#include "meastestdata.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using meastest::channel;

// The export as a whole: what it writes, what it leaves alone when it cannot write, and that
// what it writes reads back.
class tst_measexport : public QObject
{
    Q_OBJECT

private slots:
    void nothingToWriteTouchesNoFile();
    void headOnlyWithoutPoints();
    void failedOpenReported();
    void failedWriteKeepsOldFile();
    void exportReadsBack_data();
    void exportReadsBack();
    void timesPastAMillionSeconds();
    void sameFile();
};

namespace {
const QByteArray kOld = "old contents\r\n";

measVectorSource threeChannels()
{
    measVectorSource src;
    src.start = QDateTime(QDate(2024, 3, 5), QTime(12, 34, 56));
    src.channels = {channel(QStringLiteral("°С"), {0, 10}, {21.5, 22.5}),
                    channel(QStringLiteral("Ω"), {0, 10}, {100.0, 101.0}),
                    channel(QStringLiteral("мВ"), {0, 10}, {1.0, 2.0})};
    return src;
}
} // namespace

void tst_measexport::nothingToWriteTouchesNoFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("old.csv"));
    QVERIFY(meastest::writeAll(file, kOld));
    QString why;
    QCOMPARE(measExport::save(file, measVectorSource(), measFormat(), &why),
             measExport::NoChannels);
    QVERIFY(!why.isEmpty());
    QCOMPARE(meastest::readAll(file), kOld);

    QCOMPARE(measExport::save(QString(), threeChannels(), measFormat(), &why),
             measExport::NoFileName);
    QVERIFY(!why.isEmpty());
    const QString fresh = dir.filePath(QStringLiteral("fresh.csv"));
    QCOMPARE(measExport::save(fresh, measVectorSource(), measFormat()), measExport::NoChannels);
    QVERIFY(!QFile::exists(fresh));
}

void tst_measexport::headOnlyWithoutPoints()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("old.csv"));
    QVERIFY(meastest::writeAll(file, kOld));
    measVectorSource src = threeChannels();
    for (measChannel &c : src.channels) {
        c.times.clear();
        c.values.clear();
    }
    QCOMPARE(measExport::save(file, src, measFormat()), measExport::Saved);
    const QList<QByteArray> lines = meastest::lines(meastest::readAll(file));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(2), QByteArray("\xB9;dT;\xCA\xE0\xED\xE0\xEB 1;\xCA\xE0\xED\xE0\xEB 2;"
                                     "\xCA\xE0\xED\xE0\xEB 3;"));
}

void tst_measexport::failedOpenReported()
{
    QTemporaryDir dir;
    QString why;
    const QString file = dir.filePath(QStringLiteral("missing/dir/out.csv"));
    QCOMPARE(measExport::save(file, threeChannels(), measFormat(), &why), measExport::OpenFailed);
    QVERIFY(why.contains(QDir::toNativeSeparators(file)));
    QCOMPARE(measExport::save(dir.path(), threeChannels(), measFormat(), &why),
             measExport::OpenFailed);
}

// A write that fails half way (a full disk) leaves the old file as it was and no stray file.
void tst_measexport::failedWriteKeepsOldFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("old.csv"));
    QVERIFY(meastest::writeAll(file, kOld));
    measVectorSource src = threeChannels();
    for (int i = 2; i < 20000; ++i) {
        for (measChannel &c : src.channels) {
            c.times << i * 10.0;
            c.values << i * 0.5;
        }
    }
    QString why;
    measExport::Result result = measExport::Saved;
    {
        const fsizeLimit limit(100 * 1024);
        QVERIFY(limit.isActive());
        result = measExport::save(file, src, measFormat(), &why);
    }
    QCOMPARE(result, measExport::WriteFailed);
    QVERIFY(!why.isEmpty());
    QCOMPARE(meastest::readAll(file), kOld);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.csv")});

    // With room again the same export replaces the file.
    QCOMPARE(measExport::save(file, src, measFormat()), measExport::Saved);
    QCOMPARE(meastest::lines(meastest::readAll(file)).size(), 4 + 20000);
}

void tst_measexport::exportReadsBack_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("point");
    QTest::addColumn<int>("decimals");
    QTest::newRow("semicolon") << ";"
                               << "" << 4;
    QTest::newRow("semicolon, decimal comma") << ";"
                                              << "," << 3;
    QTest::newRow("tab, decimal comma") << "\t"
                                        << "," << 7;
    QTest::newRow("comma with the dot") << ","
                                        << "." << 2;
    QTest::newRow("space") << " "
                           << "" << 5;
    QTest::newRow("colon") << ":"
                           << "." << 4;
}

// Eight channels read at slightly different moments of each sweep, some starting late, one
// stopping early and one in error: the table read back has every row and every value the file
// shows, at its row's time.
void tst_measexport::exportReadsBack()
{
    QFETCH(QString, separator);
    QFETCH(QString, point);
    QFETCH(int, decimals);
    measFormat format;
    format.separator = separator;
    format.decimalPoint = point;
    format.decimals = decimals;

    QRandomGenerator random(7);
    measVectorSource src;
    src.start = QDateTime(QDate(2024, 6, 1), QTime(0, 0, 0));
    const int sweeps = 500;
    for (int c = 0; c < 8; ++c) {
        measChannel ch;
        ch.dim = c % 2 ? QStringLiteral("Ω") : QStringLiteral("°С");
        const int first = c == 3 ? 40 : 0;
        const int last = c == 5 ? 300 : sweeps;
        for (int s = first; s < last; ++s) {
            ch.times << s * 2.0 + c * 0.05;
            ch.values << (random.generateDouble() - 0.3) * 500.0;
        }
        ch.error = c == 7;
        src.channels << ch;
    }

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.csv"));
    QCOMPARE(measExport::save(file, src, format), measExport::Saved);
    measTable table;
    QString why;
    QCOMPARE(measReader().readFile(file, &table, &why), measReader::Read);
    QCOMPARE(table.start, src.start);
    QCOMPARE(table.separator, separator.at(0));
    QCOMPARE(table.chCount(), 8);
    QCOMPARE(table.dims.at(1), QStringLiteral("Ω"));
    QCOMPARE(table.rowCount(), sweeps);

    const int shown = qMax(decimals, 2);
    for (int r = 0; r < sweeps; ++r) {
        QCOMPARE(table.times.at(r), std::round(r * 2.0));
        for (int c = 0; c < 8; ++c) {
            const measChannel &ch = src.channels.at(c);
            // The row time is channel 0's point r. A channel read later in the sweep holds its
            // previous sweep's value, and its own last point shows in no row.
            const int first = c == 3 ? 40 : 0;
            const int k = c == 0 ? r : r - 1 - first;
            const bool has = !ch.error && k >= 0 && (c == 0 || k <= ch.values.size() - 2);
            QVERIFY2(table.hasValue(r, c) == has,
                     qPrintable(QStringLiteral("row %1 channel %2").arg(r).arg(c)));
            if (has) {
                const double expected = QString::number(ch.values.at(k), 'f', shown).toDouble();
                QCOMPARE(table.value(r, c), expected);
            }
        }
    }
    QCOMPARE(table.pointCount(0), sweeps);
    QCOMPARE(table.pointCount(3), sweeps - 41);
    QCOMPARE(table.pointCount(5), 299);
    QCOMPARE(table.pointCount(7), 0);
}

// From 11.6 days into a recording on, rows one second apart keep times of their own, in the
// file and read back.
void tst_measexport::timesPastAMillionSeconds()
{
    measVectorSource src;
    src.start = QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0));
    src.channels = {channel(QStringLiteral("°С"), {}, {}), channel(QStringLiteral("Ω"), {}, {})};
    QStringList expected;
    for (int t = 999998; t <= 1000010; ++t) {
        for (int c = 0; c < 2; ++c) {
            src.channels[c].times << t + c * 0.1;
            src.channels[c].values << t - 999990 + c * 100.0;
        }
        expected << QString::number(t);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.csv"));
    QCOMPARE(measExport::save(file, src, measFormat()), measExport::Saved);
    const QList<QByteArray> lines = meastest::lines(meastest::readAll(file));
    QCOMPARE(lines.size(), 4 + expected.size());
    QStringList written;
    for (int i = 4; i < lines.size(); ++i)
        written << QString::fromLatin1(lines.at(i).split(';').at(1));
    QCOMPARE(written, expected);

    measTable table;
    QCOMPARE(measReader().readFile(file, &table), measReader::Read);
    QCOMPARE(table.rowCount(), expected.size());
    for (int r = 0; r < table.rowCount(); ++r) {
        QCOMPARE(table.times.at(r), expected.at(r).toDouble());
        QCOMPARE(table.value(r, 0), double(r + 8));
    }
}

void tst_measexport::sameFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.csv"));
    QVERIFY(meastest::writeAll(file, kOld));
    QVERIFY(QFile::link(file, dir.filePath(QStringLiteral("link.csv"))));
    QVERIFY(measExport::isSameFile(file, dir.filePath(QStringLiteral("link.csv"))));
    QVERIFY(measExport::isSameFile(file, dir.filePath(QStringLiteral("x/../a.csv"))));
    QVERIFY(measExport::isSameFile(dir.filePath(QStringLiteral("new.csv")),
                                   dir.filePath(QStringLiteral("./new.csv"))));
    QVERIFY(!measExport::isSameFile(file, dir.filePath(QStringLiteral("new.csv"))));
    QVERIFY(!measExport::isSameFile(QString(), QString()));
}

QTEST_GUILESS_MAIN(tst_measexport)
#include "tst_measexport.moc"
