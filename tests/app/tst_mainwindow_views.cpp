// The main window's views on the real instrument list and plot: plot entries and the main
// instrument, the instrument and channel tables with the large displays, the per-reading
// tints and the limit alarm, the stored plot settings, and a simulated instrument's readings.

#include "appidentity.h"
#include "mainwindow.h"
#include "mainwindowrig.h"
#include "qlabelclick.h"
#include "qwttav.h"
#include "tavlist.h"
#include "tavplotcanvas.h"
#include "tavserialport.h"
#include "tavsimulator.h"
#include "tavsound.h"
#include "tavsql.h"
#include "ui_mainwindow.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>
#include <qwt_plot_curve.h>
#include <qwt_plot_picker.h>

#include <memory>

// Reaches the window's own objects, as the window's handlers do.
class viewsProbe
{
public:
    explicit viewsProbe(MainWindow *window) : w(window) {}
    tavList *list() const { return w->devList; }
    QwtTAV *plot() const { return w->qwt; }
    tavSql *sql() const { return w->sql; }
    TAVSerialPort *port() const { return w->port; }
    int mainIndex() const { return w->mainIndex; }
    QTableWidget *devTable() const { return w->ui->devTable; }
    QTableWidget *chTable() const { return w->ui->chTable; }
    QString groupTitle() const { return w->ui->lcdGroupBox->title(); }
    QLabelClick *lcdMeas() const { return w->lcdMeas; }
    QLabelClick *lcdAver() const { return w->lcdAver; }
    QLabelClick *lcdMeasDim() const { return w->lcdMeasDim; }
    // What a press on an instrument row does to the main instrument.
    void makeMain(int tavIndex) const
    {
        w->mainIndex = tavIndex;
        w->qwt->setDevMain(w->devList->getQWTIndex(tavIndex));
        w->updUI();
    }
    void setTrackMode(int mode) const { w->setTrackMode(mode); }
    // Every point is shown when it comes instead of with the next frame.
    void showEveryPoint() const { w->frameMs = 0; }
    int frameMs() const { return w->frameMs; }
    bool framePending() const { return !w->framePoints.isEmpty() || w->frameTimer->isActive(); }
    // A reading of a device that no port opened, as the serial link hands it over.
    void reading(int devIndex, double value, uchar ch) const
    {
        emit w->port->readyDevMeas(devIndex, value, ch, 'C');
    }
    void showProgress(int devIndex, int progress, int maxProgress) const
    {
        w->showProgress(devIndex, progress, maxProgress, 0);
    }

    // An entry without a connection, as the "без подключния" entry makes it.
    int addOffline(uint type = 0, ushort number = 0) const
    {
        tavList::_tav *t = w->devList->newTav(-1, true);
        if (!t)
            return -1;
        if (number)
            t->options->setDevNumber(number);
        if (type)
            t->options->setDevType(type);
        return t->tavIndex;
    }

private:
    MainWindow *w;
};

namespace {

const QString kUnit = QStringLiteral("°C");
const QColor kMainRow(173, 216, 230);
const QColor kLastRow(144, 238, 144, 128);

QString text(QTableWidget *t, int r, int c)
{
    QTableWidgetItem *item = t->item(r, c);
    return item ? item->text() : QStringLiteral("<none>");
}

QColor background(QTableWidget *t, int r, int c)
{
    QTableWidgetItem *item = t->item(r, c);
    if (!item || item->background().style() == Qt::NoBrush)
        return QColor();
    return item->background().color();
}

QColor foreground(QTableWidget *t, int r, int c)
{
    QTableWidgetItem *item = t->item(r, c);
    return item ? item->foreground().color() : QColor();
}

// Rows of chTable whose columns 1 to 5 carry the newest-reading tint.
QList<int> greenRows(QTableWidget *t)
{
    QList<int> rows;
    for (int r = 1; r < t->rowCount(); ++r) {
        bool all = true;
        for (int c = 1; c <= 5; ++c)
            all = all && background(t, r, c) == kLastRow;
        if (all)
            rows << r;
    }
    return rows;
}

void pickLimit(QwtTAV *plot, double y)
{
    auto *picker = plot->findChild<QwtPlotPicker *>("limitPicker");
    QVERIFY(picker);
    QVERIFY(QMetaObject::invokeMethod(picker, "selected", Qt::DirectConnection,
                                      Q_ARG(QPointF, QPointF(5.0, y))));
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QTest::qWait(10);
}

} // namespace

class tst_mainwindow_views : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void plotEntries_data();
    void plotEntries();
    void droppedDifferenceLinks();
    void coloursAndTexts();
    void unitFontSize_data();
    void unitFontSize();
    void readingSequence();
    void limitAlarm();
    void uncreatedCellsNeverCrash();
    void progressAndFailure();
    void recorderKeepsLiveTimesValid();
    void settingsSurviveRestart();
    void simulatedInstrument();
    void framesShowWhatEveryPointShows();
    void framesBoundTheRefresh();
    void framesKeepRecorderAndAlarmAtOnce();
    void framesBoundThePaints();
    void framesRedrawThePlotWithTheLastPoint();

private:
    // Per-point cell checks see each point shown at once; framed windows keep the frame.
    void newWindow(bool everyPoint = true);
    void playScript(const QString &script, int frameMs, QList<QStringList> *shots);
    testPorts ports;
    std::unique_ptr<appHome> home;
    std::unique_ptr<MainWindow> w;
};

void tst_mainwindow_views::initTestCase()
{
    setAppIdentity();
}

void tst_mainwindow_views::cleanup()
{
    w.reset();
    home.reset();
    ports.set({});
}

void tst_mainwindow_views::newWindow(bool everyPoint)
{
    home = std::make_unique<appHome>();
    QVERIFY(home->setProperties({{QStringLiteral("autoconnect"), false}}));
    w = std::make_unique<MainWindow>();
    if (everyPoint)
        viewsProbe(w.get()).showEveryPoint();
}

// Script words: "a" an entry of type 0, "a8"/"a16" one of an 8-/16-channel type, "rN" removes
// list index N, "mN" makes list index N the main instrument.
void tst_mainwindow_views::plotEntries_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("plotIndexes"); // list index:plot index, ascending list index
    QTest::addColumn<int>("main");
    QTest::addColumn<int>("chRows");

    QTest::newRow("freed index reused") << "a8 a8 a8 r1 a8"
                                        << "0:0 2:2 3:1" << 3 << 9;
    QTest::newRow("only one removed, one added") << "a8 r0 a8"
                                                 << "0:0" << 0 << 9;
    QTest::newRow("hand-over to the largest") << "a a a a a a r1 r2 r4 m0 r0"
                                              << "3:3 5:5" << 5 << 1;
    QTest::newRow("hand-over skips a non-main removal") << "a8 a8 a8 m1 r2"
                                                        << "0:0 1:1" << 1 << 9;
    QTest::newRow("last removed") << "a8 r0"
                                  << "" << -1 << 1;
    QTest::newRow("16 after 8") << "a8 a16"
                                << "0:0 1:1" << 1 << 17;
    QTest::newRow("back to 8") << "a8 a16 m0"
                               << "0:0 1:1" << 0 << 9;
    QTest::newRow("type change 8 to 16") << "a8 t0:65"
                                         << "0:0" << 0 << 17;
    QTest::newRow("type change 16 to 8") << "a16 t0:33"
                                         << "0:0" << 0 << 9;
}

void tst_mainwindow_views::plotEntries()
{
    QFETCH(QString, script);
    QFETCH(QString, plotIndexes);
    QFETCH(int, main);
    QFETCH(int, chRows);
    newWindow();
    viewsProbe p(w.get());

    QMap<int, QDateTime> starts;
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    for (const QString &word : script.split(' ')) {
        if (word.startsWith('a')) {
            const uint type = word == "a8" ? 33 : word == "a16" ? 65 : 0;
            const int index = p.addOffline(type);
            QVERIFY(index >= 0);
            if (word != "a")
                QCOMPARE(int(p.plot()->getChCount(p.list()->getQWTIndex(index))),
                         type == 65 ? 16 : 8);
            QTest::qWait(2); // distinct clocks for distinct starts
        } else if (word.startsWith('r')) {
            p.list()->rmByIndex(word.mid(1).toInt());
        } else if (word.startsWith('m')) {
            p.makeMain(word.mid(1).toInt());
        } else if (word.startsWith('t')) {
            const QStringList parts = word.mid(1).split(':');
            p.list()->getTavByIndex(parts[0].toInt())->options->setDevType(parts[1].toUInt());
        }
    }

    QStringList got;
    for (int index : p.list()->keys())
        got << QStringLiteral("%1:%2").arg(index).arg(p.list()->getQWTIndex(index));
    QCOMPARE(got.join(' '), plotIndexes);
    QCOMPARE(p.mainIndex(), main);
    QCOMPARE(p.devTable()->rowCount(), p.list()->count() + 1);
    QCOMPARE(p.chTable()->rowCount(), chRows);

    // Every plot entry shares the time origin of the lowest one.
    const QList<int> keys = p.plot()->getDevKeys();
    for (int q : keys)
        QCOMPARE(p.plot()->getStartDateTime(q), p.plot()->getStartDateTime(keys.first()));
    if (!keys.isEmpty())
        QVERIFY(p.plot()->getStartDateTime(keys.first()) >= before);

    if (main >= 0) {
        QCOMPARE(p.plot()->getMainDev(), p.list()->getQWTIndex(main));
        const int row = p.list()->keys().indexOf(main) + 1;
        QCOMPARE(text(p.devTable(), row, 6), QStringLiteral("<"));
        QCOMPARE(background(p.devTable(), row, 6), kMainRow);
        QCOMPARE(p.devTable()->currentRow(), row);
    } else {
        QCOMPARE(p.groupTitle(), QStringLiteral("-"));
        QCOMPARE(p.plot()->getMainDev(), -1);
    }
}

void tst_mainwindow_views::droppedDifferenceLinks()
{
    newWindow();
    viewsProbe p(w.get());
    const int ref = p.addOffline(34, 42); // ТАВ 8.К6Д № 0042
    const int own = p.addOffline(33, 7);
    const int qRef = p.list()->getQWTIndex(ref);
    const int qOwn = p.list()->getQWTIndex(own);
    QCOMPARE(p.mainIndex(), own);
    p.plot()->setChDiff(3, qRef, qOwn, 1);
    QMetaObject::invokeMethod(w.get(), "updUI");

    QTableWidget *ch = p.chTable();
    QCOMPARE(text(ch, 2, 5), QStringLiteral("4"));
    QCOMPARE(ch->item(2, 5)->toolTip(), QStringLiteral("Разность с ТАВ 8.К6Д №0042, канал №4"));
    QCOMPARE(text(ch, 1, 5), QStringLiteral("-"));
    QCOMPARE(ch->item(1, 5)->toolTip(), QStringLiteral("Измерение разности выключено"));

    p.list()->rmByIndex(ref);
    uchar refCh = 255;
    int refIndex = -1;
    p.plot()->getChDiff(&refCh, &refIndex, qOwn, 1);
    QCOMPARE(int(refCh), 255);
    QCOMPARE(refIndex, -1);
    QCOMPARE(text(ch, 2, 5), QStringLiteral("-"));
    QCOMPARE(ch->item(2, 5)->toolTip(), QStringLiteral("Измерение разности выключено"));
    QCOMPARE(p.mainIndex(), own);
}

void tst_mainwindow_views::coloursAndTexts()
{
    newWindow();
    viewsProbe p(w.get());
    const int index = p.addOffline(33, 5);
    tavList::_tav *t = p.list()->getTavByIndex(index);
    const int q = t->qwtIndex;
    QTableWidget *dev = p.devTable();
    QTableWidget *ch = p.chTable();

    // Without a port: name and number light grey.
    QCOMPARE(text(dev, 1, 1), t->options->getDevName(false));
    QCOMPARE(text(dev, 1, 2), QStringLiteral("0005"));
    QCOMPARE(foreground(dev, 1, 1), QColor(Qt::lightGray));
    QCOMPARE(foreground(dev, 1, 2), QColor(Qt::lightGray));
    QCOMPARE(text(dev, 1, 3), QStringLiteral("--"));
    QCOMPARE(text(dev, 1, 5), QStringLiteral("1"));
    QCOMPARE(background(dev, 1, 0), kMainRow);
    QVERIFY(dev->item(1, 1)->textAlignment() == Qt::AlignCenter);
    QCOMPARE(p.groupTitle(), t->options->getDevTypeStr(true) + QStringLiteral(" № 0005"));

    // The row's box shows and switches the instrument's curves.
    auto *box = dev->cellWidget(1, 0)->findChild<QCheckBox *>();
    QVERIFY(box);
    QCOMPARE(box->property("tavIndex").toInt(), index);
    QVERIFY(box->isChecked());
    box->setChecked(false);
    QVERIFY(!p.plot()->getDev(q)->show);
    box->setChecked(true);
    QVERIFY(p.plot()->getDev(q)->show);

    // Channel rows: main row marked, a switched-off channel grey while processing is on.
    QCOMPARE(ch->rowCount(), 9);
    QCOMPARE(text(ch, 1, 6), QStringLiteral("<"));
    QCOMPARE(background(ch, 1, 0), kMainRow);
    QCOMPARE(background(ch, 1, 6), kMainRow);
    QCOMPARE(text(ch, 2, 6), QString());
    QCOMPARE(background(ch, 2, 6), QColor());
    t->processed = true;
    t->options->setChOnOff(2, optionsTAV8::chOff);
    QMetaObject::invokeMethod(w.get(), "updUI");
    QCOMPARE(foreground(ch, 3, 1), QColor(Qt::lightGray));
    QCOMPARE(foreground(ch, 2, 1), QColor(Qt::black));
    t->processed = false;
    QMetaObject::invokeMethod(w.get(), "updUI");
    QCOMPARE(foreground(ch, 3, 1), QColor(Qt::black));

    // Swatch in the channel's colour, empty for a hidden channel.
    p.plot()->setChColor(QColor(Qt::red), q, 0);
    QImage sw = ch->item(1, 0)->data(Qt::DecorationRole).value<QPixmap>().toImage();
    QCOMPARE(sw.size(), QSize(16, 16));
    QCOMPARE(QColor(sw.pixel(8, 8)), QColor(Qt::red));
    QCOMPARE(QColor(sw.pixel(0, 0)), QColor(Qt::white));
    p.plot()->setChShow(false, q, 0);
    QMetaObject::invokeMethod(w.get(), "updUI");
    sw = ch->item(1, 0)->data(Qt::DecorationRole).value<QPixmap>().toImage();
    QCOMPARE(qAlpha(sw.pixel(8, 8)), 0);

    // The large displays are grey while their curves are hidden.
    QCOMPARE(p.lcdMeas()->styleSheet(), QStringLiteral("color: #215767;"));
    p.plot()->setAverShow(false, q);
    QCOMPARE(p.lcdAver()->styleSheet(), QStringLiteral("color: gray;"));
    QCOMPARE(p.lcdMeas()->styleSheet(), QStringLiteral("color: #215767;"));

    // An instrument of type 0 with processing on writes its channel rows in black.
    p.list()->rmByIndex(index);
    const int zero = p.addOffline();
    p.list()->getTavByIndex(zero)->processed = true;
    QVERIFY(p.plot()->addPoint(1.0, 1.0, kUnit, p.list()->getQWTIndex(zero), 2));
    QMetaObject::invokeMethod(w.get(), "updUI");
    QCOMPARE(ch->rowCount(), 4);
    for (int r = 1; r < 4; ++r)
        QCOMPARE(foreground(ch, r, 1), QColor(Qt::black));
}

void tst_mainwindow_views::unitFontSize_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("rule");
    QTest::newRow("2 characters") << "°C"
                                  << "font: 32pt;";
    QTest::newRow("3 characters") << "Ohm"
                                  << "font: 27pt;";
    QTest::newRow("8 characters") << "abcdefgh"
                                  << "font: 22pt;";
    QTest::newRow("30 characters") << QString(30, 'x') << "font: 8pt;";
    QTest::newRow("40 characters") << QString(40, 'x') << "font: 8pt;";
}

void tst_mainwindow_views::unitFontSize()
{
    QFETCH(QString, unit);
    QFETCH(QString, rule);
    newWindow();
    viewsProbe p(w.get());
    const int index = p.addOffline(33);
    const int q = p.list()->getQWTIndex(index);
    QVERIFY(p.plot()->addPoint(21.5, 1.0, unit, q, 0));
    QCOMPARE(p.lcdMeasDim()->text(), unit);
    QCOMPARE(p.lcdMeasDim()->styleSheet(), rule);
    QCOMPARE(p.lcdMeas()->text(), p.plot()->getChMeasStr(q, 0));
    QMetaObject::invokeMethod(w.get(), "updUI");
    QCOMPARE(p.lcdMeasDim()->styleSheet(), rule);
}

void tst_mainwindow_views::readingSequence()
{
    newWindow();
    viewsProbe p(w.get());
    const int index = p.addOffline(33);
    const int q = p.list()->getQWTIndex(index);
    QTableWidget *dev = p.devTable();
    QTableWidget *ch = p.chTable();

    double time = 1.0;
    for (uchar c = 0; c < 3; ++c) {
        QVERIFY(p.plot()->addPoint(20.0 + c, time++, kUnit, q, c));
        QCOMPARE(greenRows(ch), QList<int>{c + 1});
        QCOMPARE(text(dev, 1, 5), QString::number(c + 1));
        QCOMPARE(text(dev, 1, 3), p.plot()->getChMeasStr(q, c));
        QCOMPARE(text(ch, c + 1, 1), p.plot()->getChMeasStr(q, c));
        QCOMPARE(text(ch, c + 1, 2), kUnit);
    }
    // The large displays follow the main channel only.
    QCOMPARE(p.lcdMeas()->text(), p.plot()->getChMeasStr(q, 0));

    // A refused point on channel 2 stays yellow while the newest tint moves on.
    QVERIFY(!p.plot()->addPoint(-1400.0, time++, kUnit, q, 1));
    QCOMPARE(background(ch, 2, 1), QColor(Qt::yellow));
    QCOMPARE(text(ch, 2, 1), QStringLiteral("--"));
    QCOMPARE(text(ch, 2, 2), QStringLiteral("-"));
    QCOMPARE(background(dev, 1, 3), QColor(Qt::yellow));
    QCOMPARE(text(dev, 1, 3), QStringLiteral("--"));
    QVERIFY(greenRows(ch).isEmpty());
    for (uchar c : {uchar(2), uchar(3)}) {
        QVERIFY(p.plot()->addPoint(22.0, time++, kUnit, q, c));
        QCOMPARE(greenRows(ch), QList<int>{c + 1});
        for (int col = 1; col <= 5; ++col)
            QCOMPARE(background(ch, 2, col), QColor(Qt::yellow));
    }
    QCOMPARE(background(dev, 1, 3), QColor());
    QVERIFY(p.plot()->addPoint(23.0, time++, kUnit, q, 1));
    QCOMPARE(greenRows(ch), QList<int>{2});
    // The tints survive a rebuild.
    QMetaObject::invokeMethod(w.get(), "updUI");
    QCOMPARE(greenRows(ch), QList<int>{2});
    // A new main instrument clears them.
    const int other = p.addOffline(33);
    QCOMPARE(p.mainIndex(), other);
    QVERIFY(greenRows(ch).isEmpty());
}

void tst_mainwindow_views::limitAlarm()
{
    newWindow();
    viewsProbe p(w.get());
    const int second = p.addOffline(33, 2);
    const int first = p.addOffline(33, 1);
    QCOMPARE(p.mainIndex(), first);
    QTableWidget *dev = p.devTable();
    QTableWidget *ch = p.chTable();
    const int qFirst = p.list()->getQWTIndex(first);
    const int qSecond = p.list()->getQWTIndex(second);

    p.setTrackMode(QwtTAV::LimitsBoth);
    pickLimit(p.plot(), 30.0);
    pickLimit(p.plot(), 10.0);
    p.plot()->changeMode(QwtTAV::Tracking);

    const int plays = tavSound::totalPlayCount();
    const double values[] = {20.0, 35.0, 25.0, 5.0, 40.0, 15.0};
    int violations = 0;
    double time = 1.0;
    for (double v : values) {
        const uchar c = uchar(int(time) % 3);
        QVERIFY(p.plot()->addPoint(v, time++, kUnit, qFirst, c));
        const bool off = v > 30.0 || v < 10.0;
        violations += off;
        const int row = 2; // first has list index 1: the second row
        QCOMPARE(text(dev, row, 5), QString::number(c + 1) + (off ? " (!)" : ""));
        QCOMPARE(foreground(dev, row, 3), QColor(off ? Qt::red : Qt::black));
        QCOMPARE(foreground(ch, c + 1, 1), QColor(off ? Qt::red : Qt::black));
        QCOMPARE(greenRows(ch), QList<int>{c + 1});
    }
    QCOMPARE(tavSound::totalPlayCount() - plays, violations);
    QCOMPARE(violations, 3);

    // Upper-limit mode: a point below the lower line raises nothing.
    p.setTrackMode(QwtTAV::LimitsUpper);
    pickLimit(p.plot(), 30.0);
    p.plot()->changeMode(QwtTAV::Tracking);
    int before = tavSound::totalPlayCount();
    QVERIFY(p.plot()->addPoint(5.0, time++, kUnit, qFirst, 0));
    QCOMPARE(tavSound::totalPlayCount(), before);
    QCOMPARE(text(dev, 2, 5), QStringLiteral("1"));
    QVERIFY(p.plot()->addPoint(31.0, time++, kUnit, qFirst, 0));
    QCOMPARE(tavSound::totalPlayCount() - before, 1);

    // The other instrument's violation touches only its own row. The plot shows only the main
    // instrument's lines, so its alarm is raised here as the plot raises it after the point.
    QVERIFY(p.plot()->addPoint(20.0, time++, kUnit, qFirst, 0));
    const QStringList chTexts = {text(ch, 1, 1), text(ch, 2, 1), text(ch, 3, 1)};
    QList<QColor> chColours;
    for (int r = 1; r < ch->rowCount(); ++r)
        chColours << foreground(ch, r, 1);
    before = tavSound::totalPlayCount();
    QVERIFY(p.plot()->addPoint(60.0, time++, kUnit, qSecond, 4));
    emit p.plot()->onPointTrackOff(qSecond, 4);
    QCOMPARE(tavSound::totalPlayCount() - before, 1);
    QCOMPARE(text(dev, 1, 5), QStringLiteral("5 (!)"));
    QCOMPARE(foreground(dev, 1, 3), QColor(Qt::red));
    QCOMPARE(text(dev, 2, 5), QStringLiteral("1"));
    QCOMPARE(foreground(dev, 2, 3), QColor(Qt::black));
    QCOMPARE((QStringList{text(ch, 1, 1), text(ch, 2, 1), text(ch, 3, 1)}), chTexts);
    QCOMPARE(greenRows(ch), QList<int>{1});
    for (int r = 1; r < ch->rowCount(); ++r)
        QCOMPARE(foreground(ch, r, 1), chColours.at(r - 1));
    // Its next stored point puts the row back to black without " (!)".
    QVERIFY(p.plot()->addPoint(20.0, time++, kUnit, qSecond, 4));
    QCOMPARE(text(dev, 1, 5), QStringLiteral("5"));
    QCOMPARE(foreground(dev, 1, 3), QColor(Qt::black));
}

void tst_mainwindow_views::uncreatedCellsNeverCrash()
{
    newWindow();
    viewsProbe p(w.get());
    const int index = p.addOffline(33);
    const int q = p.list()->getQWTIndex(index);
    QTableWidget *dev = p.devTable();
    QTableWidget *ch = p.chTable();
    // Cells emptied behind updUI's back (as a row not yet rebuilt has them).
    for (int c = 0; c < 7; ++c) {
        delete dev->takeItem(1, c);
        for (int r = 1; r < ch->rowCount(); ++r)
            delete ch->takeItem(r, c);
    }
    QVERIFY(p.plot()->addPoint(20.0, 1.0, kUnit, q, 0));
    QCOMPARE(text(dev, 1, 3), p.plot()->getChMeasStr(q, 0));
    QCOMPARE(greenRows(ch), QList<int>{1});
    QVERIFY(!p.plot()->addPoint(-2000.0, 2.0, kUnit, q, 1));
    QCOMPARE(background(ch, 2, 1), QColor(Qt::yellow));
    p.setTrackMode(QwtTAV::LimitsUpper);
    pickLimit(p.plot(), 10.0);
    for (int c = 0; c < 7; ++c)
        delete ch->takeItem(3, c);
    QVERIFY(p.plot()->addPoint(20.0, 3.0, kUnit, q, 2));
    QCOMPARE(text(dev, 1, 5), QStringLiteral("3 (!)"));
    QCOMPARE(foreground(ch, 3, 1), QColor(Qt::red));
    // Progress for a device that no row has.
    p.showProgress(5, 1, 2);
}

void tst_mainwindow_views::progressAndFailure()
{
    newWindow();
    viewsProbe p(w.get());
    const int first = p.addOffline(34, 42);
    const int busy = p.addOffline(33, 9);
    const int third = p.addOffline(33, 10);
    p.makeMain(first);
    QTableWidget *dev = p.devTable();
    // Device numbers of the serial link that nothing opened; given back before the end.
    tavList::_tav *tFirst = p.list()->getTavByIndex(first);
    tavList::_tav *tBusy = p.list()->getTavByIndex(busy);
    tFirst->devIndex = 7;
    tBusy->devIndex = 8;

    p.showProgress(7, -1, 0);
    auto *bar = qobject_cast<QProgressBar *>(dev->cellWidget(1, 6));
    QVERIFY(bar);
    QCOMPARE(bar->width(), 50);
    QCOMPARE(bar->maximum(), 0);
    p.showProgress(7, 3, 10);
    QCOMPARE(bar->value(), 3);
    QCOMPARE(bar->maximum(), 10);
    p.showProgress(7, 0, 0);
    QVERIFY(!dev->cellWidget(1, 6));
    QCOMPARE(text(dev, 1, 6), QStringLiteral("<"));
    QCOMPARE(background(dev, 1, 6), kMainRow);

    // A failure while the main instrument's bar runs: the bar goes, the marker stays.
    p.showProgress(7, 1, 10);
    QVERIFY(dev->cellWidget(1, 6));
    boxAnswer answer(QMessageBox::Ok);
    emit p.list()->onDevError(first, 200, QStringLiteral("Обрыв связи"));
    QVERIFY(answer.answered);
    QCOMPARE(answer.title, QStringLiteral("Неисправность прибора"));
    QCOMPARE(answer.text, QStringLiteral("ОШИБКА №200\nНеисправность прибора ТАВ 8.К6Д № 0042\n"
                                         "Обрыв связи"));
    QCOMPARE(answer.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!dev->cellWidget(1, 6));
    QCOMPARE(text(dev, 1, 6), QStringLiteral("<"));
    QCOMPARE(background(dev, 1, 6), kMainRow);

    // The main instrument removed while a bar runs further down: the rows move up and the bar
    // is hidden until its next report.
    p.showProgress(8, 2, 10);
    auto *busyBar = qobject_cast<QProgressBar *>(dev->cellWidget(2, 6));
    QVERIFY(busyBar);
    tFirst->devIndex = -1;
    p.list()->rmByIndex(first);
    QCOMPARE(p.mainIndex(), third);
    QCOMPARE(dev->rowCount(), 3);
    QCOMPARE(text(dev, 1, 2), QStringLiteral("0009"));
    QCOMPARE(text(dev, 2, 2), QStringLiteral("0010"));
    QCOMPARE(dev->cellWidget(2, 6), busyBar);
    QVERIFY(busyBar->isHidden());
    // Its next report shows a bar in the instrument's own row.
    p.showProgress(8, 3, 10);
    auto *moved = qobject_cast<QProgressBar *>(dev->cellWidget(1, 6));
    QVERIFY(moved);
    QCOMPARE(moved->value(), 3);
    tBusy->devIndex = -1;
}

void tst_mainwindow_views::recorderKeepsLiveTimesValid()
{
    newWindow();
    viewsProbe p(w.get());
    const int index = p.addOffline(33);
    tavList::_tav *t = p.list()->getTavByIndex(index);
    const int q = t->qwtIndex;
    // A connected instrument whose clock runs an hour ahead of this computer's.
    t->devIndex = 7;
    QMap<quint8, QVector<optionsTAV8::_recItem>> items;
    items[3] = {{0.0f, 30.0f, kUnit}, {60.0f, 31.0f, kUnit}};
    items[0] = {{0.0f, 20.0f, kUnit}, {60.0f, 21.0f, kUnit}, {120.0f, 22.0f, kUnit}};
    const QDateTime ahead = QDateTime::currentDateTime().addSecs(3600);
    emit p.list()->onReadRec(index, items, ahead);
    QCOMPARE(p.plot()->getChMeasCount(q, 0, false), 3);
    QCOMPARE(p.plot()->getChMeasCount(q, 3, false), 2);
    QCOMPARE(p.plot()->getChTime(q, 0, 2, false), 120.0);
    QCOMPARE(greenRows(p.chTable()), QList<int>{4}); // channel 3 read last
    QVERIFY(p.plot()->getStartDateTime(q) <= QDateTime::currentDateTime());

    // The next live point is valid and comes after the recorded ones.
    QVERIFY(p.plot()->addPoint(23.0, kUnit, q, 0));
    QVERIFY(p.plot()->getChTime(q, 0, -1, false) >= 120.0);
    QCOMPARE(greenRows(p.chTable()), QList<int>{1});

    // An instrument without a connection keeps the recorder's own start.
    t->devIndex = -1;
    const QDateTime past = QDateTime::currentDateTime().addDays(-1);
    emit p.list()->onReadRec(index, items, past);
    QCOMPARE(p.plot()->getStartDateTime(q), past);
    QCOMPARE(p.plot()->getChMeasCount(q, 0, false), 3);
    t->devIndex = -1;
}

void tst_mainwindow_views::settingsSurviveRestart()
{
    home = std::make_unique<appHome>();
    QVERIFY(home->setProperties({{QStringLiteral("autoconnect"), false}}));
    int dbId = 0;
    {
        tavSql sql(home->dbPath(), nullptr);
        dbId = sql.addDev(33, 321, QString());
        QVERIFY(dbId > 0);
        sql.setDevProperty(dbId, QStringLiteral("ch_2-dim"), QStringLiteral("мВт"));
        QVERIFY(sql.setAppProperty(QStringLiteral("main_device_id"), dbId));
    }
    const QColor colour(0x12, 0xab, 0xef);

    auto known = [&](viewsProbe &p) {
        const int index = p.addOffline();
        tavList::_tav *t = p.list()->getTavByIndex(index);
        // The number arrives before the type: the entry becomes main while it has no channels,
        // which must not overwrite the stored main channel.
        t->dbId = dbId;
        t->options->setDevNumber(321);
        t->options->setDevType(33);
        emit p.list()->onIdentChange(index);
        return index;
    };

    w = std::make_unique<MainWindow>();
    {
        viewsProbe p(w.get());
        const int stranger = p.addOffline(17); // main only until the known one is applied
        Q_UNUSED(stranger)
        const int index = known(p);
        QCOMPARE(p.mainIndex(), index);
        const int q = p.list()->getQWTIndex(index);
        QCOMPARE(p.list()->getTavByIndex(index)->options->getChMeasTypeName(2),
                 QStringLiteral("мВт"));
        p.plot()->setChMain(5, q);
        p.plot()->setChColor(colour, q, 4);
        p.plot()->setChScaleX(3, q, 5);
        p.plot()->setChScaleY(7, q, 5);
        p.plot()->setChModeX(QwtTAV::Absolute, q, 6);
        p.plot()->setAverShow(false, q);
        QCOMPARE(text(p.chTable(), 6, 6), QStringLiteral("<"));
        QCOMPARE(p.sql()->getDevProperty(dbId).value("qwt_ch_4-color").toString(),
                 QStringLiteral("#12abef"));
        QCOMPARE(p.sql()->getDevProperty(dbId).value("qwt-aver_show").toString(),
                 QStringLiteral("0"));
    }
    w.reset();

    // Rebuilt on the same database: the known instrument becomes main with its settings.
    w = std::make_unique<MainWindow>();
    viewsProbe p(w.get());
    p.addOffline(17);
    const int index = known(p);
    const int q = p.list()->getQWTIndex(index);
    QCOMPARE(p.mainIndex(), index);
    QCOMPARE(p.plot()->getMainDev(), q);
    QCOMPARE(p.plot()->getChMain(q), 5);
    QCOMPARE(p.plot()->getChColor(q, 4), colour);
    QCOMPARE(int(p.plot()->getDev(q)->channels.at(5).scaleX), 3);
    QCOMPARE(int(p.plot()->getDev(q)->channels.at(5).scaleY), 7);
    QCOMPARE(p.plot()->getChModeX(q, 6), QwtTAV::Absolute);
    QVERIFY(!p.plot()->getAverShow(q));
    QVERIFY(p.plot()->getMeasShow(q));
    QCOMPARE(p.list()->getTavByIndex(index)->options->getChMeasTypeName(2), QStringLiteral("мВт"));
    QCOMPARE(text(p.chTable(), 6, 6), QStringLiteral("<"));
    QCOMPARE(text(p.devTable(), 2, 5), QStringLiteral("6"));
    QCOMPARE(text(p.chTable(), 3, 2), QStringLiteral("мВт"));
}

void tst_mainwindow_views::simulatedInstrument()
{
    tavSimulator sim;
    QVERIFY(sim.start({QStringLiteral("--stream-ms"), QStringLiteral("50")}));
    ports.set({sim.portName()});
    newWindow();
    viewsProbe p(w.get());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));

    const int devIndex = p.port()->addDev(sim.portName());
    QVERIFY(devIndex >= 0);
    p.port()->onSetDelayTime(devIndex, 10, 10, 10);
    tavList::_tav *t = p.list()->newTav(devIndex, true);
    QVERIFY(t);
    const int q = t->qwtIndex;
    QVERIFY(q >= 0);

    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 && p.plot()->getChMeasCount(q, 0, false) < 3)
        QTest::qWait(20);
    QVERIFY(p.plot()->getChMeasCount(q, 0, false) >= 3);
    settle(500);

    QTableWidget *ch = p.chTable();
    QVERIFY(ch->rowCount() > 1);
    QCOMPARE(text(ch, 1, 1), p.plot()->getChMeasStr(q, 0));
    QVERIFY(text(ch, 1, 1) != QStringLiteral("--"));
    QCOMPARE(p.lcdMeas()->text(), p.plot()->getChMeasStr(q, 255));
    QVERIFY(p.lcdMeas()->text() != QStringLiteral("--"));
    QVERIFY(!p.lcdMeasDim()->text().isEmpty());
    QCOMPARE(foreground(p.devTable(), 1, 1), QColor(Qt::black));
    QCOMPARE(greenRows(ch).size(), 1);

    const QByteArray shot = qgetenv("TAV8_VIEWS_SCREENSHOT");
    if (!shot.isEmpty()) {
        w->showMaximized();
        settle(1500);
        QVERIFY(w->grab().save(QString::fromLocal8Bit(shot)));
    }
}

namespace {

// Everything the tables and large displays show, cell by cell.
QStringList screenShot(viewsProbe &p)
{
    QStringList shot;
    for (QTableWidget *t : {p.devTable(), p.chTable()}) {
        shot << QStringLiteral("rows %1").arg(t->rowCount());
        for (int r = 1; r < t->rowCount(); ++r) {
            for (int c = 0; c < t->columnCount(); ++c)
                shot << QStringLiteral("%1,%2 %3 %4 %5")
                            .arg(r)
                            .arg(c)
                            .arg(text(t, r, c), background(t, r, c).name(QColor::HexArgb),
                                 foreground(t, r, c).name(QColor::HexArgb));
        }
    }
    shot << p.lcdMeas()->text() << p.lcdAver()->text() << p.lcdMeasDim()->text()
         << p.lcdMeasDim()->styleSheet();
    return shot;
}

} // namespace

// Script words, one point each: "iI:C=V" a point of value V on channel C of the I-th entry
// added (0-based), "mI" makes the I-th entry main, "|" ends a burst (the shot is taken when the
// frame has shown it). Limits stand at 10 and 30 on the main instrument.
void tst_mainwindow_views::playScript(const QString &script, int frameMs, QList<QStringList> *shots)
{
    newWindow(frameMs == 0);
    viewsProbe p(w.get());
    QVector<int> entries = {p.addOffline(33, 1), p.addOffline(65, 2)};
    p.makeMain(entries.at(0));
    p.setTrackMode(QwtTAV::LimitsBoth);
    pickLimit(p.plot(), 30.0);
    pickLimit(p.plot(), 10.0);
    p.plot()->changeMode(QwtTAV::Tracking);

    double time = 1.0;
    const QStringList words = script.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        if (word == QLatin1String("|")) {
            if (frameMs > 0)
                QTRY_VERIFY_WITH_TIMEOUT(!p.framePending(), 5000);
            *shots << screenShot(p);
        } else if (word.startsWith(QLatin1Char('m'))) {
            p.makeMain(entries.at(word.mid(1).toInt()));
        } else {
            const QStringList parts = word.mid(1).split(QRegularExpression(QStringLiteral("[:=]")));
            const int q = p.list()->getQWTIndex(entries.at(parts.at(0).toInt()));
            p.plot()->addPoint(parts.at(2).toDouble(), time++, kUnit, q,
                               uchar(parts.at(1).toInt()));
        }
    }
}

// The same points shown once per frame leave the tables and large displays exactly as
// showing each point at once does: values, units, channel numbers, tints, alarm marks.
void tst_mainwindow_views::framesShowWhatEveryPointShows()
{
    const QString script =
        QStringLiteral("i0:0=20 i0:1=21 i0:2=22 | "
                       "i0:0=35 i0:1=-1400 i0:2=23 i1:4=24 | " // beyond, refused, other entry
                       "i0:1=25 i0:0=15 i0:0=16 i0:3=5 i1:9=-2000 | " // refused row turns back
                       "i0:0=40 i0:2=21 i0:2=-1500 i0:5=22 | " // a refused point ends the row
                       "i0:7=23 i0:7=24 i0:0=-1700 i0:0=25 i0:6=50 | " // beyond as the newest point
                       "m1 i1:12=26 i1:15=-1900 i0:1=27 i1:3=28 | " // the main instrument changes
                       "i1:3=29 i0:0=30.5 m0 i0:4=22 i1:2=21 i0:4=-1600 |"); // and back
    QList<QStringList> every;
    playScript(script, 0, &every);
    QList<QStringList> framed;
    playScript(script, MainWindow::kFrameMs, &framed);
    QCOMPARE(framed.size(), every.size());
    for (int i = 0; i < every.size(); ++i) {
        if (framed.at(i) != every.at(i)) {
            for (int k = 0; k < every.at(i).size() && k < framed.at(i).size(); ++k)
                QCOMPARE(framed.at(i).at(k), every.at(i).at(k));
            QCOMPARE(framed.at(i).size(), every.at(i).size());
        }
    }
}

// A burst of readings changes no cell and no display text while it comes; the frame that
// follows shows the newest reading of each channel with a number of cell changes bounded by
// the cells, not by the readings.
void tst_mainwindow_views::framesBoundTheRefresh()
{
    newWindow(false);
    viewsProbe p(w.get());
    QCOMPARE(p.frameMs(), MainWindow::kFrameMs);
    QVERIFY(MainWindow::kFrameMs <= 100);
    const int index = p.addOffline(33, 5);
    const int q = p.list()->getQWTIndex(index);
    QTest::qWait(2 * MainWindow::kFrameMs);
    QSignalSpy devCells(p.devTable()->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy chCells(p.chTable()->model(), &QAbstractItemModel::dataChanged);
    const QString lcdBefore = p.lcdMeas()->text();

    constexpr int kSweeps = 250;
    double time = 1.0;
    for (int s = 0; s < kSweeps; ++s) {
        for (uchar c = 0; c < 8; ++c)
            QVERIFY(p.plot()->addPoint(20.0 + s * 0.01 + c, time++, kUnit, q, c));
    }
    QCOMPARE(devCells.count(), 0);
    QCOMPARE(chCells.count(), 0);
    QCOMPARE(p.lcdMeas()->text(), lcdBefore);

    QTRY_COMPARE_WITH_TIMEOUT(p.lcdMeas()->text(), p.plot()->getChMeasStr(q, 0), 5000);
    QVERIFY(text(p.devTable(), 1, 3) == p.plot()->getChMeasStr(q, 7));
    for (uchar c = 0; c < 8; ++c) {
        QCOMPARE(p.plot()->getChMeasCount(q, c, false), kSweeps);
        QCOMPARE(text(p.chTable(), c + 1, 1), p.plot()->getChMeasStr(q, c));
    }
    QCOMPARE(text(p.devTable(), 1, 5), QStringLiteral("8"));
    QCOMPARE(greenRows(p.chTable()), QList<int>{8});
    const int cells = 7 * (p.devTable()->rowCount() + p.chTable()->rowCount());
    QVERIFY2(devCells.count() + chCells.count() <= 3 * cells,
             qPrintable(QStringLiteral("%1 cell changes for %2 readings")
                            .arg(devCells.count() + chCells.count())
                            .arg(8 * kSweeps)));
}

// Each reading reaches the plot's points that the recorder writes from, and the limit alarm
// sounds for each violating reading, while the readings come, whatever the frame shows later.
void tst_mainwindow_views::framesKeepRecorderAndAlarmAtOnce()
{
    newWindow(false);
    viewsProbe p(w.get());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    constexpr int kDevIndex = 7;
    const int index = p.addOffline(33, 3);
    tavList::_tav *t = p.list()->getTavByIndex(index);
    QVERIFY(t && t->qwtIndex >= 0);
    t->devIndex = kDevIndex;
    t->processed = true;
    t->recording = true;
    t->recFile = dir.filePath(QStringLiteral("rec.csv"));
    p.setTrackMode(QwtTAV::LimitsUpper);
    pickLimit(p.plot(), 30.0);
    p.plot()->changeMode(QwtTAV::Tracking);

    const int plays = tavSound::totalPlayCount();
    const int rows = t->recRow;
    const int q = t->qwtIndex;
    constexpr int kSweeps = 40;
    int violations = 0;
    for (int s = 0; s < kSweeps; ++s) {
        for (uchar c = 1; c <= 3; ++c) {
            const double v = (s + c) % 4 == 0 ? 45.0 : 20.0;
            violations += v > 30.0;
            p.reading(kDevIndex, v, c);
            // The recorder's rows are taken from the plot's points: each is there at once.
            QCOMPARE(p.plot()->getChMeasCount(q, uchar(c - 1), false), s + 1);
            QCOMPARE(tavSound::totalPlayCount() - plays, violations);
        }
    }
    QVERIFY(violations > 0);
    QVERIFY(t->recRow > rows);
    QVERIFY(QFileInfo(t->recFile).size() > 0);
    t->recording = false;
    t->devIndex = -1;
}

namespace {

class paintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

// Points streaming in faster than the frame repaint the plot and the tables once per frame,
// not once per point; the last state is painted when the stream stops.
void tst_mainwindow_views::framesBoundThePaints()
{
    newWindow(false);
    viewsProbe p(w.get());
    const int index = p.addOffline(33, 6);
    const int q = p.list()->getQWTIndex(index);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    paintCounter canvas;
    paintCounter table;
    p.plot()->canvas()->installEventFilter(&canvas);
    p.chTable()->viewport()->installEventFilter(&table);

    int points = 0;
    QTimer feed;
    connect(&feed, &QTimer::timeout, &feed, [&] {
        QVERIFY(p.plot()->addPoint(20.0 + points % 7, 1.0 + points, kUnit, q, uchar(points % 8)));
        ++points;
    });
    QElapsedTimer clock;
    clock.start();
    feed.start(2);
    QTest::qWait(1500);
    feed.stop();
    const qint64 elapsed = clock.elapsed();
    const int frames = int(elapsed / MainWindow::kPaintFrameMs) + 2;
    QVERIFY2(canvas.paints <= frames && table.paints <= frames,
             qPrintable(QStringLiteral("%1 and %2 paints for %3 points in %4 ms")
                            .arg(canvas.paints)
                            .arg(table.paints)
                            .arg(points)
                            .arg(elapsed)));
    QVERIFY(points > canvas.paints);
    // A repaint held back by the frame is done when the frame is over.
    for (int i = 0; i < 3; ++i) {
        const int before = canvas.paints;
        p.plot()->canvas()->update();
        QTRY_VERIFY_WITH_TIMEOUT(canvas.paints > before, 5000);
    }
    QTRY_COMPARE(text(p.chTable(), (points - 1) % 8 + 1, 1),
                 p.plot()->getChMeasStr(q, uchar((points - 1) % 8)));
}

namespace {

// The number of points the main channel's curve held at each paint of the canvas.
class curvePaints : public QObject
{
public:
    curvePaints(const QwtTAV *plot, int qwtIndex) : plot(plot), q(qwtIndex) {}
    QVector<int> sizes;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            sizes << int(plot->getDev(q)->channels.at(0).curve->dataSize());
        return false;
    }

private:
    const QwtTAV *plot;
    int q;
};

} // namespace

// The plot is redrawn after each burst of points with every point of it, however the redraws
// are held to their frame; the window's canvas draws its picture on its own background.
void tst_mainwindow_views::framesRedrawThePlotWithTheLastPoint()
{
    newWindow(false);
    viewsProbe p(w.get());
    const int index = p.addOffline(33, 8);
    const int q = p.list()->getQWTIndex(index);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *canvas = qobject_cast<tavPlotCanvas *>(p.plot()->canvas());
    QVERIFY(canvas);
    QVERIFY(canvas->ownBackground());
    curvePaints paints(p.plot(), q);
    canvas->installEventFilter(&paints);

    constexpr int kBursts = 3;
    constexpr int kBurst = 400;
    int points = 0;
    for (int b = 0; b < kBursts; ++b) {
        paints.sizes.clear();
        for (int i = 0; i < kBurst; ++i, ++points)
            QVERIFY(p.plot()->addPoint(20.0 + (points % 13) * 0.5, 1.0 + points, kUnit, q, 0));
        QTRY_VERIFY_WITH_TIMEOUT(!paints.sizes.isEmpty() && paints.sizes.last() == points, 5000);
    }
    QCOMPARE(p.plot()->getChMeasCount(q, 0, false), points);
}

QTEST_MAIN(tst_mainwindow_views)
#include "tst_mainwindow_views.moc"
