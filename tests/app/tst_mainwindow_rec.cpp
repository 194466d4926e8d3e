// The main window's reading handler with live recording, and reading measurement files back into
// the plot: readings enter through the serial link's signal as the instrument list relays them.

#include "mainwindow.h"
#include "mainwindowrig.h"
#include "measexport.h"
#include "measreader.h"
#include "meastable.h"
#include "qwtmeassource.h"
#include "qwttav.h"
#include "recmeas.h"
#include "tavlist.h"
#include "tavserialport.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

// The window's own objects, for the tests.
class mainWindowProbe
{
public:
    explicit mainWindowProbe(MainWindow &window) : w(window) {}
    tavList *list() const { return w.devList; }
    TAVSerialPort *port() const { return w.port; }
    QwtTAV *plot() const { return w.qwt; }
    recmeas *rec() const { return w.recMeas; }
    int mainIndex() const { return w.mainIndex; }
    // Sets the window's main index and the plot's main entry together, as the two have to name the
    // same instrument. The first is a list index and the second a plot index, hence the
    // translation.
    void setMain(int index)
    {
        w.mainIndex = index;
        w.qwt->setDevMain(w.devList->getQWTIndex(index));
    }
    void readFile(const QString &file) { w.readMeasFile(file); }
    void restartPlotData(int qwtIndex) { w.restartPlotData(qwtIndex); }
    bool isReadingBack(int index) const { return w.isReadingBack(index); }
    bool busy() const { return w.readingBack; }

private:
    MainWindow &w;
};

namespace {

// An entry on a serial device of the link (none is opened) with its plot entry.
tavList::_tav *addInstrument(mainWindowProbe &p, int devIndex)
{
    tavList::_tav *t = p.list()->newTav(devIndex, true);
    // A plot entry is added only when the list has not given one already; a second one would leave
    // the first without an owner in the list.
    if (t && t->qwtIndex < 0)
        t->qwtIndex = p.plot()->addDev(0);
    return t;
}

// One sweep of an instrument's channels 1..count as the stream numbers them; values base + ch.
void sweep(mainWindowProbe &p, int devIndex, int count, double base)
{
    // With base 10 and two channels the readings are 11 and 12. The stream counts channels from 1
    // and the plot from 0, so the 12 is found on plot channel 1.
    for (int ch = 1; ch <= count; ++ch)
        emit p.port()->readyDevMeas(devIndex, base + ch, uchar(ch), 'C');
    // Rows need their times to move on: the plot stamps readings to the millisecond.
    QTest::qWait(3);
}

QAbstractButton *recButton(recmeas *r)
{
    return r->findChild<QAbstractButton *>(QStringLiteral("saveBtn"));
}

// Starts or stops recording through the dialog, as the user does.
void setRecording(mainWindowProbe &p, int index, const QString &file, bool on)
{
    // The dialog works on the instrument it is bound to, and the file name has to be in the field
    // before the click that starts recording.
    QVERIFY(p.rec()->bind(index));
    p.rec()->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(file);
    // A click toggles the button, so it is clicked only when its state differs from the wanted
    // one. The check after it fails when the dialog refuses to start.
    QAbstractButton *b = recButton(p.rec());
    if (b->isChecked() != on)
        b->click();
    QCOMPARE(p.list()->getTavByIndex(index)->recording, on);
}

// A file that can not be opened gives the same empty result as an empty file, so a caller that
// compares contents first checks that there are some.
QByteArray fileBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList fileLines(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Latin-1 turns each byte into one character, so the split works whatever code page the head
    // uses. "a\r\nb\r\n" gives "a", "b" and an empty part, which is dropped and leaves two lines.
    QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The head takes four lines: date, blank line, names and units. A missing file or one with a head
// alone gives an empty list.
QStringList dataLines(const QString &file)
{
    return fileLines(file).mid(4);
}

// The fields of a data row, without the empty part after the last separator.
QStringList fields(const QString &line)
{
    // "1;0;11.0000;12.0000;" splits into five parts, the last one empty. The four left are the row
    // number, the time and two channels, so channel values start at field 2.
    QStringList f = line.split(QLatin1Char(';'));
    f.removeLast();
    return f;
}

// A table of rows x 2 channels written as the export writes it.
QString bigTable(const QTemporaryDir &dir, int rows)
{
    // The name is the same at each call and opening for writing truncates, so a later call
    // replaces the table of an earlier one. An empty name is returned when the file can not be
    // opened.
    const QString file = dir.filePath(QStringLiteral("big.csv"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    QByteArray bytes = "\xc4\xe0\xf2\xe0: 05.03.2024 12:34:56;\r\n\r\n"
                       "N;t;a;b;\r\n ;[c];[V];[V];\r\n";
    // Row r has the number r + 1 and the time r, so the first line is "1;0;1.5;2.5;".
    for (int r = 0; r < rows; ++r)
        bytes += QByteArray::number(r + 1) + ';' + QByteArray::number(r) + ";1.5;2.5;\r\n";
    f.write(bytes);
    return file;
}

QString fixture(const QString &name)
{
    // A missing file needs a path built by hand, since the test data lookup gives an empty string
    // for a file it does not find.
    if (name.startsWith(QLatin1String("no_such")))
        return QDir::temp().filePath(QStringLiteral("tav8-missing/") + name);
    return QFINDTESTDATA(QStringLiteral("data/") + name);
}

} // namespace

class tst_mainwindow_rec : public QObject
{
    Q_OBJECT

private slots:
    void oneRowPerSweepWithThePreviousSweep();
    void twoInstrumentsTwoFiles();
    void stopAndRestartAppend();
    void removedDirectoryResumes();
    void appendsOnlyToTableOfSameLayout();
    void rowsContinueAfterPlotRestart_data();
    void rowsContinueAfterPlotRestart();
    void readingWithoutPlotEntryIsDropped();
    void exportReadsBackTheSame();
    void brokenFileLeavesLiveDataUntouched_data();
    void brokenFileLeavesLiveDataUntouched();
    void readIntoEmptyListMakesOfflineEntry();
    void liveTimesValidAfterReadBack();
    void secondReadIsRefused();
    void targetRemovedDuringRead();
};

// A row is written when the next sweep begins, that is, when channel 1 comes again, and holds the
// values of the sweep just finished. The other recording tests count their rows by this rule.
void tst_mainwindow_rec::oneRowPerSweepWithThePreviousSweep()
{
    QTemporaryDir out;
    appHome home;
    MainWindow w;
    mainWindowProbe p(w);
    tavList::_tav *t = addInstrument(p, 4);
    QVERIFY(t);
    const QString file = out.filePath(QStringLiteral("rec.csv"));
    setRecording(p, t->tavIndex, file, true);

    for (int s = 1; s <= 3; ++s)
        sweep(p, 4, 8, s * 10);
    // Without this reading sweep 3 would stay unfinished and the file would hold two rows.
    emit p.port()->readyDevMeas(4, 41.0, 1, 'C'); // begins sweep 4

    // The very first reading begins a sweep, but its plot entry has no channels yet: no row.
    const QStringList rows = dataLines(file);
    QCOMPARE(rows.size(), 3);
    for (int s = 1; s <= 3; ++s) {
        const QStringList f = fields(rows.at(s - 1));
        // Row number, time and eight channels. Sweep 2 has base 20, so its third channel stands in
        // field 4 as "23.0000".
        QCOMPARE(f.size(), 10);
        QCOMPARE(f.at(0), QString::number(s));
        for (int c = 0; c < 8; ++c)
            QCOMPARE(f.at(2 + c), QString::number(s * 10 + c + 1, 'f', 4));
    }
    // Every row is in the file as it is written, and the file reads back.
    measTable table;
    QCOMPARE(measReader().readFile(file, &table), measReader::Read);
    QCOMPARE(table.rowCount(), 3);
    QCOMPARE(table.chCount(), 8);
    // Indexes count from 0: the third row and the eighth channel hold 30 + 8.
    QCOMPARE(table.value(2, 7), 38.0);
}

// Each instrument has to keep its own rows and layout although the readings arrive mixed. A
// different number of channels and sweeps for each makes a reading that lands in the wrong file
// visible.
void tst_mainwindow_rec::twoInstrumentsTwoFiles()
{
    QTemporaryDir out;
    appHome home;
    MainWindow w;
    mainWindowProbe p(w);
    tavList::_tav *a = addInstrument(p, 4);
    tavList::_tav *b = addInstrument(p, 5);
    const QString fa = out.filePath(QStringLiteral("a.csv"));
    const QString fb = out.filePath(QStringLiteral("b.csv"));
    setRecording(p, a->tavIndex, fa, true);
    setRecording(p, b->tavIndex, fb, true);

    // Interleaved readings: a has 2 channels and 4 sweeps, b 3 channels and 2 sweeps.
    for (int s = 1; s <= 4; ++s) {
        emit p.port()->readyDevMeas(4, 100 + s, 1, 'C');
        if (s <= 2)
            emit p.port()->readyDevMeas(5, 200 + s, 1, 'C');
        emit p.port()->readyDevMeas(4, 110 + s, 2, 'C');
        if (s <= 2) {
            emit p.port()->readyDevMeas(5, 210 + s, 2, 'C');
            emit p.port()->readyDevMeas(5, 220 + s, 3, 'C');
        }
        QTest::qWait(3);
    }
    // One more reading on channel 1 of each instrument finishes its last sweep and brings its row
    // into the file.
    emit p.port()->readyDevMeas(4, 0, 1, 'C');
    emit p.port()->readyDevMeas(5, 0, 1, 'C');

    const QStringList ra = dataLines(fa);
    const QStringList rb = dataLines(fb);
    QCOMPARE(ra.size(), 4);
    QCOMPARE(rb.size(), 2);
    QCOMPARE(fields(ra.at(3)).mid(2), QStringList({"104.0000", "114.0000"}));
    QCOMPARE(fields(rb.at(1)).mid(2), QStringList({"202.0000", "212.0000", "222.0000"}));
    // The line of names shows the layout fixed at the start of each file: number and time, plus
    // two channels for a and three for b.
    QCOMPARE(fields(fileLines(fa).at(2)).size(), 4);
    QCOMPARE(fields(fileLines(fb).at(2)).size(), 5);
}

void tst_mainwindow_rec::stopAndRestartAppend()
{
    QTemporaryDir out;
    appHome home;
    MainWindow w;
    mainWindowProbe p(w);
    tavList::_tav *t = addInstrument(p, 4);
    const QString file = out.filePath(QStringLiteral("rec.csv"));
    setRecording(p, t->tavIndex, file, true);
    sweep(p, 4, 2, 10);
    sweep(p, 4, 2, 20);
    setRecording(p, t->tavIndex, file, false);
    sweep(p, 4, 2, 30); // not recorded
    setRecording(p, t->tavIndex, file, true);
    // Sweep 20 is missing from the file: its row was due when sweep 30 began, and recording was
    // off then. This sweep's first reading writes the values of sweep 30, and the reading after it
    // writes those of sweep 40.
    sweep(p, 4, 2, 40);
    emit p.port()->readyDevMeas(4, 0, 1, 'C');

    // One head: its line 3 and line 4 stand once in the file.
    const QStringList lines = fileLines(file);
    // A second head after the restart would repeat these lines among the data rows.
    QCOMPARE(lines.count(lines.at(2)), 1);
    QCOMPARE(lines.count(lines.at(3)), 1);
    const QStringList rows = dataLines(file);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(fields(rows.at(0)).at(2), QStringLiteral("11.0000"));
    // Numbering starts again; the first row after the restart holds sweep 3, the last sweep 4.
    QCOMPARE(fields(rows.at(1)).at(0), QStringLiteral("1"));
    QCOMPARE(fields(rows.at(1)).at(2), QStringLiteral("31.0000"));
    QCOMPARE(fields(rows.at(2)).at(0), QStringLiteral("2"));
    QCOMPARE(fields(rows.at(2)).at(3), QStringLiteral("42.0000"));
    measTable table;
    QCOMPARE(measReader().readFile(file, &table), measReader::Read);
    QCOMPARE(table.rowCount(), 3);
}

void tst_mainwindow_rec::removedDirectoryResumes()
{
    QTemporaryDir out;
    appHome home;
    MainWindow w;
    mainWindowProbe p(w);
    tavList::_tav *t = addInstrument(p, 4);
    QDir(out.path()).mkdir(QStringLiteral("sub"));
    const QString file = out.filePath(QStringLiteral("sub/rec.csv"));
    setRecording(p, t->tavIndex, file, true);
    sweep(p, 4, 2, 10);
    sweep(p, 4, 2, 20);
    // Two sweeps give one row, since the second is still waiting for the next to begin.
    QCOMPARE(dataLines(file).size(), 1);

    QVERIFY(QDir(out.filePath(QStringLiteral("sub"))).removeRecursively());
    // These two sweeps try to write the rows of sweeps 20 and 30 into a directory that is gone.
    // Recording stays on, but the rows are not kept for later.
    sweep(p, 4, 2, 30);
    sweep(p, 4, 2, 40);
    QVERIFY(!QFile::exists(file));
    QVERIFY(t->recording);

    QVERIFY(QDir(out.path()).mkdir(QStringLiteral("sub")));
    // Writes the row of sweep 40, the first one due after the directory is back, so the new file
    // begins with 41.
    sweep(p, 4, 2, 50);
    const QStringList rows = dataLines(file);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(fields(rows.at(0)).at(2), QStringLiteral("41.0000"));
    QCOMPARE(fileLines(file).size(), 5); // a new head in the new file
}

// An 8-channel instrument is given a 3-channel table: refused, the file keeps every byte; a
// table that an earlier recording of the instrument wrote gets the new rows, and reads back.
void tst_mainwindow_rec::appendsOnlyToTableOfSameLayout()
{
    QTemporaryDir out;
    appHome home;
    MainWindow w;
    mainWindowProbe p(w);
    tavList::_tav *t = addInstrument(p, 4);
    // A sweep before the start gives the plot entry its eight channels, so the layout is known
    // when the dialog compares it with the file.
    sweep(p, 4, 8, 10);
    const QString three = out.filePath(QStringLiteral("three.csv"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("csv_three_channels.csv")), three));
    const QByteArray before = fileBytes(three);
    QVERIFY(!before.isEmpty());
    QVERIFY(p.rec()->bind(t->tavIndex));
    // The steps of setRecording() are repeated here, because that helper expects the recording to
    // start and this start must be refused.
    p.rec()->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(three);
    recButton(p.rec())->click();
    QVERIFY(!t->recording);
    QVERIFY(!recButton(p.rec())->isChecked());
    const QString status = p.rec()->findChild<QLabel *>(QStringLiteral("statusLabel"))->text();
    // The message has to give both channel counts, that of the file and that of the instrument, so
    // the user can see why it was refused.
    QVERIFY2(status.contains(QStringLiteral("(3)")) && status.contains(QStringLiteral("(8)")),
             qPrintable(status));
    sweep(p, 4, 8, 20);
    QCOMPARE(fileBytes(three), before);

    const QString eight = out.filePath(QStringLiteral("eight.csv"));
    setRecording(p, t->tavIndex, eight, true);
    // The plot already holds sweep 20, so the first reading here writes its row and sweep 40
    // writes that of sweep 30: two rows. After the restart sweeps 50 and 60 add the rows of 40 and
    // 50 in the same way, and the last value is 50 + 8 = 58.
    sweep(p, 4, 8, 30);
    sweep(p, 4, 8, 40);
    setRecording(p, t->tavIndex, eight, false);
    QCOMPARE(dataLines(eight).size(), 2);
    setRecording(p, t->tavIndex, eight, true);
    sweep(p, 4, 8, 50);
    sweep(p, 4, 8, 60);
    QCOMPARE(dataLines(eight).size(), 4);
    measTable table;
    QCOMPARE(measReader().readFile(eight, &table), measReader::Read);
    QCOMPARE(table.rowCount(), 4);
    QCOMPARE(table.chCount(), 8);
    QCOMPARE(table.value(3, 7), 58.0);
}

void tst_mainwindow_rec::rowsContinueAfterPlotRestart_data()
{
    // Selects which of three ways empties the plot entry in the middle of a recording.
    QTest::addColumn<int>("how");
    QTest::newRow("new start (clear, recorder read)") << 0;
    QTest::newRow("series emptied, start kept") << 1;
    QTest::newRow("processing switched on again") << 2;
}

// The one-minute period counts from the last row. When the plot entry starts again that wait must
// end too, or the next row would be held back although it belongs to new data.
void tst_mainwindow_rec::rowsContinueAfterPlotRestart()
{
    QFETCH(int, how);
    QTemporaryDir out;
    appHome home;
    MainWindow w;
    mainWindowProbe p(w);
    tavList::_tav *t = addInstrument(p, 4);
    t->recPeriod = 1; // one minute between rows
    const QString file = out.filePath(QStringLiteral("rec.csv"));
    setRecording(p, t->tavIndex, file, true);
    sweep(p, 4, 2, 10);
    sweep(p, 4, 2, 20);
    sweep(p, 4, 2, 30); // held back by the period
    QCOMPARE(dataLines(file).size(), 1);

    const int q = t->qwtIndex;
    if (how == 0) {
        p.plot()->prepareMeas(q, QDateTime::currentDateTime());
    } else if (how == 1) {
        // Empties the series but keeps the start time, unlike the new start in the first case.
        p.plot()->clear(q);
    } else {
        p.list()->setProccesed(t->tavIndex, false, true);
        p.list()->setProccesed(t->tavIndex, true, false);
    }
    // No empty row for the emptied data; the first sweep with points is written at once.
    sweep(p, 4, 2, 40);
    sweep(p, 4, 2, 50);
    const QStringList rows = dataLines(file);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(fields(rows.at(1)).at(2), QStringLiteral("41.0000"));
}

void tst_mainwindow_rec::readingWithoutPlotEntryIsDropped()
{
    QTemporaryDir out;
    appHome home;
    MainWindow w;
    mainWindowProbe p(w);
    tavList::_tav *main = addInstrument(p, 4);
    // The other instrument is made the main one so that a reading with plot index -1 has a place
    // to go wrong to; the last check shows that it got no channels.
    p.setMain(main->tavIndex);
    tavList::_tav *t = p.list()->newTav(5, true);
    const int q = t->qwtIndex;
    t->qwtIndex = -1;
    // Set directly in the entry, not through the dialog: the state wanted is a recording that is
    // on while the plot entry is missing.
    t->recording = true;
    t->recFile = out.filePath(QStringLiteral("rec.csv"));
    sweep(p, 5, 2, 10);
    sweep(p, 5, 2, 20);
    // The index is put back, so the list entry and its plot entry belong together again when the
    // window is destroyed.
    t->qwtIndex = q;
    QVERIFY(!QFile::exists(t->recFile));
    // Not a reading of the main instrument either.
    QCOMPARE(p.plot()->getChCount(main->qwtIndex), 0);
}

void tst_mainwindow_rec::exportReadsBackTheSame()
{
    QTemporaryDir out;
    appHome home;
    MainWindow w;
    mainWindowProbe p(w);
    tavList::_tav *src = addInstrument(p, 4);
    tavList::_tav *dst = addInstrument(p, 5);
    const int qs = src->qwtIndex;
    for (int r = 0; r < 50; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Channel 2 has no point in rows 0, 5, 10 up to 45, ten in all. Read back, nine of
            // these repeat the value before them and row 0 stays empty, which gives 49 points
            // where the source has 40.
            if (c == 2 && r % 5 == 0)
                continue; // a channel with gaps
            // The values are multiples of 1/8, which binary numbers hold exactly and three
            // decimals write in full: row 3 of channel 1 is 1.5 + 100 + 0.125 = 101.625. That
            // allows the exact comparison below.
            p.plot()->addPoint(r * 0.5 + c * 100.0 + 0.125, r * 2.0, QStringLiteral("°C"), qs,
                               uchar(c));
        }
    }
    const QString file = out.filePath(QStringLiteral("export.csv"));
    QCOMPARE(measExport::save(file, qwtMeasSource(p.plot(), qs), measFormat()), measExport::Saved);

    // The file is read into the main instrument, so the target is made main and the source stays
    // as it was for the comparison.
    p.setMain(dst->tavIndex);
    p.readFile(file);
    const int qd = dst->qwtIndex;
    QCOMPARE(p.plot()->getChCount(qd), 3);
    // Reading a file back switches processing off for the entry, so live readings do not mix with
    // the points from the file.
    QVERIFY(!dst->processed);
    // The start is compared to the second, the precision in which the table's date line gives it.
    QCOMPARE(p.plot()->getStartDateTime(qd).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
             p.plot()->getStartDateTime(qs).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    const QwtTAV::_dev *a = p.plot()->getDev(qs);
    const QwtTAV::_dev *b = p.plot()->getDev(qd);
    // Rows follow channel 0; a channel with a gap repeats its last value there.
    for (int c = 0; c < 2; ++c) {
        QCOMPARE(b->channels.at(c).values.size(), a->channels.at(c).values.size());
        for (int i = 0; i < a->channels.at(c).values.size(); ++i) {
            QCOMPARE(b->channels.at(c).values.at(i), a->channels.at(c).values.at(i));
            QCOMPARE(b->channels.at(c).times.at(i), a->channels.at(c).times.at(i));
        }
    }
    // Channel 2 has no value yet at the first row.
    QCOMPARE(b->channels.at(2).values.size(), 49);
    QCOMPARE(b->channels.at(2).dim, QStringLiteral("°C"));
}

void tst_mainwindow_rec::brokenFileLeavesLiveDataUntouched_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    QTest::newRow("short line 3") << "csv_bad_head_short_line3.csv" << true;
    QTest::newRow("no units") << "csv_bad_head_no_units.csv" << true;
    QTest::newRow("too many fields") << "csv_too_many_fields.csv" << true;
    QTest::newRow("binary") << "csv_binary.csv" << true;
    QTest::newRow("binary in rows") << "csv_binary_in_rows.csv" << true;
    QTest::newRow("missing") << "no_such_file.csv" << true;
    // Without any instrument, a file that can not be read must not leave a new entry behind in the
    // list.
    QTest::newRow("binary, empty list") << "csv_binary.csv" << false;
}

void tst_mainwindow_rec::brokenFileLeavesLiveDataUntouched()
{
    QFETCH(QString, name);
    QFETCH(bool, listed);
    appHome home;
    MainWindow w;
    mainWindowProbe p(w);
    tavList::_tav *t = nullptr;
    if (listed) {
        t = addInstrument(p, 4);
        p.setMain(t->tavIndex);
        sweep(p, 4, 2, 10);
        // One sweep with base 10 leaves a single point of 12.0 on plot channel 1. It has to be
        // there unchanged after the failed read.
        QCOMPARE(p.plot()->getChMeasCount(t->qwtIndex, 1, false), 1);
    }
    boxAnswer box(QMessageBox::Ok);
    p.readFile(fixture(name));
    // Each of these files has to be reported to the user, the missing one included.
    QVERIFY(box.answered);
    if (!listed) {
        QVERIFY(p.list()->keys().isEmpty());
        return;
    }
    QVERIFY(t->processed);
    QCOMPARE(p.plot()->getChMeasCount(t->qwtIndex, 1, false), 1);
    QCOMPARE(p.plot()->getChMeas(t->qwtIndex, 1), 12.0);
    // Live readings go on after the failure: this sweep adds a second point, which it could not do
    // if processing had been switched off.
    sweep(p, 4, 2, 20);
    QCOMPARE(p.plot()->getChMeasCount(t->qwtIndex, 1, false), 2);
}

void tst_mainwindow_rec::readIntoEmptyListMakesOfflineEntry()
{
    appHome home;
    MainWindow w;
    mainWindowProbe p(w);
    {
        boxAnswer box(QMessageBox::Ok); // a refusal must not hang the test
        p.readFile(fixture(QStringLiteral("csv_three_channels.csv")));
        QVERIFY2(!box.answered, qPrintable(box.text));
    }
    const QList<int> keys = p.list()->keys();
    QCOMPARE(keys.size(), 1);
    const tavList::_tav *t = p.list()->getTavByIndex(keys.first());
    // The new entry has no serial device behind it.
    QCOMPARE(t->devIndex, -1);
    if (t->qwtIndex < 0)
        QSKIP("the window gives new entries their plot entry elsewhere");
    QCOMPARE(p.mainIndex(), t->tavIndex);
    // The expected counts come from reading the same file directly with the reader, so they follow
    // the fixture when it is changed.
    measTable table;
    QCOMPARE(measReader().readFile(fixture(QStringLiteral("csv_three_channels.csv")), &table),
             measReader::Read);
    QCOMPARE(p.plot()->getChCount(t->qwtIndex), table.chCount());
    QCOMPARE(p.plot()->getChMeasCount(t->qwtIndex, 0, false), table.pointCount(0));

    // A second file replaces the first one's points in the same entry.
    p.readFile(fixture(QStringLiteral("csv_tab_separator.csv")));
    // The entry of the first file is used again, so the pointer taken above is still good for the
    // last check.
    QCOMPARE(p.list()->keys().size(), 1);
    measTable second;
    QCOMPARE(measReader().readFile(fixture(QStringLiteral("csv_tab_separator.csv")), &second),
             measReader::Read);
    QCOMPARE(p.plot()->getChMeasCount(t->qwtIndex, 0, false), second.pointCount(0));
}

void tst_mainwindow_rec::liveTimesValidAfterReadBack()
{
    appHome home;
    MainWindow w;
    mainWindowProbe p(w);
    tavList::_tav *t = addInstrument(p, 4);
    p.setMain(t->tavIndex);
    sweep(p, 4, 2, 10);
    {
        boxAnswer box(QMessageBox::Ok);
        p.readFile(fixture(QStringLiteral("csv_three_channels.csv")));
        QVERIFY2(!box.answered, qPrintable(box.text));
    }
    QVERIFY(!t->processed);
    sweep(p, 4, 2, 20); // dropped while processing is off
    // The start is still the one from the file, long past: neither the read nor the dropped sweep
    // has put the present time there.
    QVERIFY(p.plot()->getStartDateTime(t->qwtIndex).secsTo(QDateTime::currentDateTime()) > 60);

    // Switching processing on empties the points from the file and begins a new start time for the
    // live ones.
    p.list()->setProccesed(t->tavIndex, true, false);
    QCOMPARE(p.plot()->getChMeasCount(t->qwtIndex, 0, false), 0);
    sweep(p, 4, 2, 30);
    QCOMPARE(p.plot()->getChMeasCount(t->qwtIndex, 0, false), 1);
    QCOMPARE(p.plot()->getChMeas(t->qwtIndex, 0), 31.0);
    // The time of a point counts from the start. If the file's start were still in use, the point
    // would lie more than a minute after it, outside the five seconds allowed here.
    const double time = p.plot()->getChTime(t->qwtIndex, 0, -1, false);
    QVERIFY(time >= 0.0 && time < 5.0);
}

// The table is large enough for the reader to let events run on the way. The timer is queued
// before the read and fires within it, so the second call meets a window that is still busy.
void tst_mainwindow_rec::secondReadIsRefused()
{
    QTemporaryDir out;
    appHome home;
    MainWindow w;
    mainWindowProbe p(w);
    tavList::_tav *t = addInstrument(p, 4);
    p.setMain(t->tavIndex);
    const QString big = bigTable(out, 20000);
    bool tried = false;
    bool wasBusy = false;
    // Events run during the read: a second read started then must change nothing.
    QTimer::singleShot(0, &w, [&] {
        tried = true;
        // Noted inside the callback, because the flag is off again once the outer read has
        // returned.
        wasBusy = p.busy();
        p.readFile(fixture(QStringLiteral("csv_three_channels.csv")));
    });
    p.readFile(big);
    QVERIFY(tried);
    QVERIFY(wasBusy);
    QVERIFY(!p.busy());
    // Two channels and 20000 points are those of the large table; the refused file would have left
    // its own layout instead.
    QCOMPARE(p.plot()->getChCount(t->qwtIndex), 2);
    QCOMPARE(p.plot()->getChMeasCount(t->qwtIndex, 0, false), 20000);
    // The button is usable again after the read, whatever was tried in between.
    QVERIFY(w.findChild<QAbstractButton *>(QStringLiteral("toolButton_3"))->isEnabled());
}

// The instrument receiving the file is removed while its points are being plotted. The read has to
// notice that, end without touching the entry, and leave the window free for the next one.
void tst_mainwindow_rec::targetRemovedDuringRead()
{
    QTemporaryDir out;
    appHome home;
    MainWindow w;
    mainWindowProbe p(w);
    tavList::_tav *t = addInstrument(p, 4);
    // The index is copied because the entry behind t is gone after the removal, and from then on
    // only the index may be used.
    const int index = t->tavIndex;
    p.setMain(index);
    QTimer poll;
    bool removed = false;
    connect(&poll, &QTimer::timeout, &w, [&] {
        // The flag limits the removal to one time, and isReadingBack() delays it until the file is
        // on its way into this very entry.
        if (!removed && p.isReadingBack(index)) {
            removed = true;
            p.list()->rmByIndex(index);
        }
    });
    poll.start(1);
    // Events run during the plotting only when it lasts longer than an event round: a fast
    // machine may plot a file in one go, so the file grows until the removal could happen.
    for (int rows = 30000; !removed && rows <= 30000 * 64; rows *= 2)
        p.readFile(bigTable(out, rows));
    // The loop stops at the first size that gave the timer its chance. It tries at most seven
    // tables, from 30000 rows doubled up to 1920000.
    QVERIFY(removed);
    // Asked by index: the read must not have brought the removed entry back.
    QVERIFY(!p.list()->getTavByIndex(index));
    QVERIFY(!p.busy());
}

QTEST_MAIN(tst_mainwindow_rec)
#include "tst_mainwindow_rec.moc"
