#include "measreader.h"
#include "meastestdata.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#ifndef MEAS_RECORD_CHILD
#error "MEAS_RECORD_CHILD names the recording child program"
#endif

// A recording application killed (SIGKILL) at random moments, again and again, into one file:
// every row it reported written is in the file and whole, the file has one head, and it reads
// back.
class tst_measrecordkill : public QObject
{
    Q_OBJECT

private slots:
    void rowsSurviveKills();
};

namespace {

constexpr int kRuns = 12;
constexpr int kChannels = 8;
constexpr int kTimeStep = 50000; // first time of run r is r * kTimeStep

double kValue(double time, int ch)
{
    return time * 0.001 + ch * 10 + 0.12345;
}

// The row the recorder writes for a sweep at `time` (empty: the row before any point).
QByteArray expectedRow(int number, const QByteArray &time)
{
    QByteArray row = QByteArray::number(number) + ';' + time + ';';
    for (int c = 0; c < kChannels; ++c)
        row += (time.isEmpty() ? QByteArray("--")
                               : QByteArray::number(kValue(time.toDouble(), c), 'f', 4)) +
               ';';
    return row;
}

} // namespace

void tst_measrecordkill::rowsSurviveKills()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rec.csv"));
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);

    QSet<QByteArray> confirmed; // "<time>" of every row a child reported written
    int confirmedEmpty = 0;
    for (int run = 0; run < kRuns; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QStringLiteral(MEAS_RECORD_CHILD), {file, QString::number(run * kTimeStep)});
        QVERIFY2(child.waitForStarted(5000), qPrintable(child.errorString()));
        QTest::qWait(int(random.bounded(20, 300)));
        child.kill();
        QVERIFY(child.waitForFinished(5000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QList<QByteArray> reports = child.readAllStandardOutput().split('\n');
        for (const QByteArray &r : reports) {
            const QList<QByteArray> parts = r.split(' ');
            if (parts.size() != 2)
                continue;
            if (parts.at(1) == "-")
                ++confirmedEmpty;
            else
                confirmed.insert(parts.at(1));
        }
    }
    QVERIFY2(confirmed.size() > kRuns, "the children wrote too few rows to tell anything");

    const QByteArray bytes = meastest::readAll(file);
    const QList<QByteArray> lines = meastest::lines(bytes);
    QVERIFY(lines.size() > 4);
    QCOMPARE(bytes.count("\xCD\xE0\xF7\xE0\xEB\xEE"), 1); // one head: "Начало"
    QVERIFY(lines.at(3).startsWith(" ;[c];"));

    // Every line is a whole row, except at most a row cut by a kill, which then ends the file
    // or is followed by the first row of the next run.
    QSet<QByteArray> whole;
    int wholeEmpty = 0;
    int cut = 0;
    for (int i = 4; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const QList<QByteArray> fields = line.split(';');
        const bool isWhole = fields.size() == 2 + kChannels + 1 &&
                             line == expectedRow(fields.at(0).toInt(), fields.at(1));
        const bool terminated = i + 1 < lines.size() || bytes.endsWith("\r\n");
        if (isWhole && terminated) {
            if (fields.at(1).isEmpty())
                ++wholeEmpty;
            else
                whole.insert(fields.at(1));
            continue;
        }
        ++cut;
        QVERIFY2(i + 1 == lines.size() || lines.at(i + 1).startsWith("1;"), line.constData());
        QVERIFY2(expectedRow(fields.at(0).toInt(), fields.value(1)).startsWith(line) ||
                     fields.size() < 2,
                 line.constData());
    }
    QVERIFY(cut <= kRuns);
    for (const QByteArray &t : qAsConst(confirmed))
        QVERIFY2(whole.contains(t), t.constData());
    QVERIFY(wholeEmpty >= confirmedEmpty);

    measTable table;
    QString why;
    QCOMPARE(measReader().readFile(file, &table, &why), measReader::Read);
    QVERIFY(table.rowCount() >= confirmed.size());
    QCOMPARE(table.chCount(), kChannels);
}

QTEST_GUILESS_MAIN(tst_measrecordkill)
#include "tst_measrecordkill.moc"
