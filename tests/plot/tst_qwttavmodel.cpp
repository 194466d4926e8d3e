// Instrument and channel records: handles, addressing, channel count, main instrument and
// channel, visibility and colours.

#include "qwttav.h"
#include "qwttavscaledraw.h"
#include "signalrecorder.h"

#include <QThread>
#include <QtTest>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>

namespace {

// Checks the instrument and channel records behind a QwtTAV plot through its public calls, with no
// window shown. The tests build their own plot, so no state passes from one to the next. Most
// attach a signalRecorder once the setup is done, make a call, and compare the recorded signal
// texts, whose order is part of what is checked, along with getters and curve visibility. Two
// tests are table driven: their rows are addresses of an instrument and a channel, valid and
// invalid, which the test then resolves on a small plot.
const QString kUnit = QStringLiteral("°C");

// Builds the expected log entries from the highest channel down, both ends included:
// range("onAddCh", 0, 19, 16) gives the entries for 19, 18, 17 and 16. If from is below downTo the
// list is empty.
QStringList range(const char *name, int q, int from, int downTo)
{
    QStringList out;
    for (int c = from; c >= downTo; --c)
        out << QStringLiteral("%1(%2,%3)").arg(QLatin1String(name)).arg(q).arg(c);
    return out;
}

// Visible flags of (curve, curveAver) of every channel of an instrument, as "10 11 00 ...".
QString visibility(const QwtTAV &plot, int q)
{
    // The result of getDev(q) is dereferenced without a check, so q must be a handle that is on
    // the plot. The order of the pairs is the order of the channels.
    QStringList out;
    for (const QwtTAV::_ch &c : plot.getDev(q)->channels)
        out << QStringLiteral("%1%2")
                   .arg(int(c.curve->isVisible()))
                   .arg(int(c.curveAver->isVisible()));
    return out.join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs the private slots as test functions in the order declared here. A slot ending in
// _data is not a test itself: it fills the table for the slot of the same name, which then runs
// once per row.
class tst_QwtTAVModel : public QObject
{
    Q_OBJECT

private slots:
    void firstInstrumentSignalsAndColours();
    void handlesAreReusedAndStartsShared();
    void fullPlotRefusesTheNextInstrument();
    void addressing_data();
    void addressing();
    void neutralResults_data();
    void neutralResults();
    void channelCountGrowsAndShrinks();
    void channelCountLimits();
    void shrinkAndRemovalDropDifferenceReferences();
    void mainInstrumentHandOver();
    void setChMainShowsOnlyTheTarget();
    void setChMainOfOtherInstrumentKeepsTimeAxis();
    void visibilityAndColours();
    void timesAndSteps();
};

void tst_QwtTAVModel::firstInstrumentSignalsAndColours()
{
    QwtTAV plot;
    signalRecorder s(&plot);
    QCOMPARE(plot.addDev(8), 0);

    // The recorder is attached before addDev, so creation itself is logged. The eight channels are
    // announced from 7 down to 0, and only then do the main channel and the main instrument
    // change.
    QCOMPARE(s.of({"onAddCh", "onChMainChange", "onDevChange"}), range("onAddCh", 0, 7, 0)
                                                                     << "onChMainChange(0,0)"
                                                                     << "onDevChange(0)");
    // setChCount's onChange comes right after the channels, the main hand-over's last.
    QCOMPARE(s.log.at(8), QStringLiteral("onChange(0)"));
    QCOMPARE(s.log.last(), QStringLiteral("onChange(0)"));
    QCOMPARE(plot.getMainDev(), 0);

    const QList<QColor> expected = {Qt::red,           Qt::blue,     Qt::green,       Qt::darkGray,
                                    QColor("#c6c600"), Qt::darkCyan, Qt::darkMagenta, Qt::black};
    for (int c = 0; c < 8; ++c)
        QCOMPARE(plot.getChColor(0, uchar(c)), expected.at(c));
    // The average curve is told from the measured one by its pen, 2 wide against 1.
    QCOMPARE(plot.getDev(0)->channels.at(0).curveAver->pen().widthF(), 2.0);
    QCOMPARE(plot.getDev(0)->channels.at(0).curve->pen().widthF(), 1.0);
    QVERIFY(plot.getDev(0)->show);
    QCOMPARE(visibility(plot, 0), QStringLiteral("11 11 11 11 11 11 11 11"));
}

void tst_QwtTAVModel::handlesAreReusedAndStartsShared()
{
    QwtTAV plot;
    QCOMPARE(plot.addDev(8), 0);
    // Without the pause both records could get the same creation time, and a start copied from
    // instrument 0 would look just like one of its own.
    QThread::msleep(5);
    signalRecorder s(&plot);
    QCOMPARE(plot.addDev(4), 1);
    QCOMPARE(plot.getDev(1)->start, plot.getDev(0)->start);
    QCOMPARE(s.of({"onChange", "onDevChange"}).last(), QStringLiteral("onChange(1)"));
    // Only the first instrument becomes main by being added. A later one leaves the main index
    // alone and starts with its curves hidden.
    QVERIFY(s.of("onDevChange").isEmpty());
    QCOMPARE(plot.getMainDev(), 0);
    QCOMPARE(visibility(plot, 1), QStringLiteral("00 00 00 00"));

    QCOMPARE(plot.addDev(4), 2);
    plot.rmDev(1);
    // A new instrument takes the lowest free handle: with 0 and 2 in use it gets 1, not 3.
    QCOMPARE(plot.addDev(2), 1);

    plot.rmDev(0);
    // Removing the main instrument does not promote another one, though 1 and 2 are still on the
    // plot.
    QCOMPARE(plot.getMainDev(), -1);
    // This second pause makes the strict comparison of the start times below hold.
    QThread::msleep(5);
    const QDateTime before = QDateTime::currentDateTime();
    QCOMPARE(plot.addDev(8), 0);
    // Record 0 now has the smallest key, so it keeps its own creation time.
    QVERIFY(plot.getDev(0)->start >= before);
    QVERIFY(plot.getDev(0)->start > plot.getDev(1)->start);
    QCOMPARE(plot.getDevKeys(), (QList<int>{0, 1, 2}));
}

void tst_QwtTAVModel::fullPlotRefusesTheNextInstrument()
{
    QwtTAV plot;
    // Handles run from 0 to 254, which fills the plot.
    for (int i = 0; i < 255; ++i)
        QCOMPARE(plot.addDev(0), i);
    signalRecorder s(&plot);
    QCOMPARE(plot.addDev(8), -1);
    // A refused addDev still reports, with -1 in place of a handle, and emits nothing else.
    QCOMPARE(s.log, QStringList{"onChange(-1)"});
    QCOMPARE(plot.getDevKeys().size(), 255);

    // Freeing a handle in the middle makes room for exactly one more, so 100 is given out again
    // and the call after it is refused.
    plot.rmDev(100);
    QCOMPARE(plot.addDev(0), 100);
    QCOMPARE(plot.addDev(0), -1);
}

void tst_QwtTAVModel::addressing_data()
{
    QTest::addColumn<int>("qwtIndex");
    QTest::addColumn<int>("ch");
    QTest::addColumn<int>("key"); // -1: nothing addressed
    QTest::addColumn<int>("channel");

    // Instrument 0: main, 8 channels, main channel 2; 1: 4 channels; 2: no channels.
    QTest::newRow("main instrument, main channel") << -1 << 255 << 0 << 2;
    QTest::newRow("any negative index is the main one") << -5 << 3 << 0 << 3;
    QTest::newRow("255 is the main channel") << 0 << 255 << 0 << 2;
    QTest::newRow("main channel of another") << 1 << 255 << 1 << 0;
    QTest::newRow("last channel") << 1 << 3 << 1 << 3;
    // Valid channels are 0 to count - 1, so 4 is the first one beyond an instrument with 4
    // channels.
    QTest::newRow("channel at the count") << 1 << 4 << -1 << -1;
    QTest::newRow("channel 254") << 0 << 254 << -1 << -1;
    // 255 stands for the main channel, but an instrument without channels has none to resolve it
    // to.
    QTest::newRow("instrument without channels") << 2 << 255 << -1 << -1;
    QTest::newRow("missing instrument") << 7 << 0 << -1 << -1;
}

void tst_QwtTAVModel::addressing()
{
    QFETCH(int, qwtIndex);
    QFETCH(int, ch);
    QFETCH(int, key);
    QFETCH(int, channel);

    QwtTAV plot;
    plot.addDev(8);
    plot.addDev(4);
    plot.addDev(0);
    // The main channel is moved off 0 so that 255 resolving to the main channel can be told from a
    // fallback to the first one.
    plot.setChMain(2, 0);
    signalRecorder s(&plot);
    // setChColor serves as the probe because its signal carries the resolved instrument and
    // channel. For the row -1, 255 the log reads onChange(0), then onChColorChange(0,2,#123456).
    plot.setChColor(QColor("#123456"), qwtIndex, uchar(ch));
    // An address that resolves to nothing must leave the call without any signal, onChange
    // included.
    if (key < 0) {
        QVERIFY(s.log.isEmpty());
        return;
    }
    QCOMPARE(s.log,
             (QStringList{QStringLiteral("onChange(%1)").arg(key),
                          QStringLiteral("onChColorChange(%1,%2,#123456)").arg(key).arg(channel)}));
    QCOMPARE(plot.getChColor(key, uchar(channel)), QColor("#123456"));
}

void tst_QwtTAVModel::neutralResults_data()
{
    QTest::addColumn<int>("qwtIndex");
    QTest::addColumn<int>("ch");
    QTest::addColumn<bool>("instrumentHasChannels");
    QTest::newRow("missing instrument") << 9 << 0 << false;
    QTest::newRow("instrument without channels") << 1 << 0 << false;
    // The instrument has channels 0 to 3, so this row fails on the channel alone.
    QTest::newRow("channel beyond the count") << 0 << 4 << true;
}

void tst_QwtTAVModel::neutralResults()
{
    QFETCH(int, qwtIndex);
    QFETCH(int, ch);
    QFETCH(bool, instrumentHasChannels);

    QwtTAV plot;
    plot.addDev(4);
    plot.addDev(0);
    // The first and last channel get real values, 10 to 12 at times 0 to 2, so a getter that
    // slipped to a neighbouring channel would show up as a result that is not neutral.
    for (int i = 0; i < 3; ++i) {
        plot.addPoint(10.0 + i, i, kUnit, 0, 0);
        plot.addPoint(10.0 + i, i, kUnit, 0, 3);
    }
    signalRecorder s(&plot);
    const uchar c = uchar(ch);

    QCOMPARE(plot.getChMeasCount(qwtIndex, c, false), 0);
    QCOMPARE(plot.getChDim(qwtIndex, c), QStringLiteral("-"));
    QCOMPARE(plot.getChTime(qwtIndex, c, -1, false), 0.0);
    QCOMPARE(plot.getChModeX(qwtIndex, c), QwtTAV::Seconds);
    QCOMPARE(plot.getChColor(qwtIndex, c), QColor("white"));
    QCOMPARE(plot.getChDXStr(qwtIndex, c), QString());
    QCOMPARE(plot.getChDYStr(qwtIndex, c), QString());
    QCOMPARE(plot.getChShow(qwtIndex, c), false);
    QCOMPARE(plot.getChMeas(qwtIndex, c), 0.0);
    QCOMPARE(plot.getChMeasStr(qwtIndex, c), QStringLiteral("--"));
    QCOMPARE(plot.getChAverStr(qwtIndex, c), QString());
    QCOMPARE(plot.getChTimeStr(qwtIndex, c, -1), QString());
    // The third row addresses an instrument that exists and has channels, so its main channel and
    // count are real values and are left out here.
    if (!instrumentHasChannels) {
        QCOMPARE(plot.getChMain(qwtIndex), -1);
        QCOMPARE(plot.getChCount(qwtIndex), uchar(0));
    }

    // The setters must ignore the same addresses. On failure the whole log is printed, not just
    // the signals filtered for.
    plot.setChColor(Qt::cyan, qwtIndex, c);
    plot.setChShow(false, qwtIndex, c);
    plot.setChMain(c, qwtIndex);
    plot.setChModeX(QwtTAV::Relative, qwtIndex, c);
    plot.setChScaleX(3, qwtIndex, c);
    plot.setChScaleY(3, qwtIndex, c);
    QVERIFY2(s.of({"onChange", "onChColorChange", "onChShowChange", "onChMainChange",
                   "onChModeXChange", "onChScaleXChange", "onChScaleYChange"})
                 .isEmpty(),
             qPrintable(s.log.join(' ')));
}

void tst_QwtTAVModel::channelCountGrowsAndShrinks()
{
    QwtTAV plot;
    plot.addDev(16);
    signalRecorder s(&plot);
    plot.setChCount(20, 0);
    // Growing announces only the channels added, from the top down, and leaves the existing 16
    // alone.
    QCOMPARE(s.log, range("onAddCh", 0, 19, 16) << "onChange(0)");
    // Channels 16 to 19 do not run through the colours again: 17 is red, where a repeat of the
    // list would make it blue.
    for (int c = 16; c < 20; ++c)
        QCOMPARE(plot.getChColor(0, uchar(c)), QColor(Qt::red));
    QCOMPARE(plot.getChColor(0, 15), QColor(Qt::lightGray));
    QCOMPARE(plot.getChColor(0, 11), QColor("#00c6c6"));

    s.log.clear();
    plot.setChCount(20, 0);
    // Setting the count it already has adds no channel but still reports the change.
    QCOMPARE(s.log, QStringList{"onChange(0)"});

    plot.setChMain(10, 0);
    // The main channel 10 is cut off here, so channel 0 takes over.
    plot.setChCount(8, 0);
    QCOMPARE(plot.getChCount(0), uchar(8));
    QCOMPARE(plot.getChMain(0), 0);

    // The boundary case: 7 is the last of 8 channels and the first one lost when 7 remain.
    plot.setChMain(8 - 1, 0);
    plot.setChCount(7, 0);
    QCOMPARE(plot.getChMain(0), 0);

    plot.setChCount(4, 0);
    plot.setChMain(3, 0);
    // Growing keeps the main channel, as it is still in range.
    plot.setChCount(5, 0);
    QCOMPARE(plot.getChMain(0), 3);
}

void tst_QwtTAVModel::channelCountLimits()
{
    QwtTAV plot;
    plot.addDev(0);
    signalRecorder s(&plot);
    // 255 is taken as the address of the main channel, so the count ends at 254. The larger value
    // is refused outright, without a signal, rather than cut down to the limit.
    plot.setChCount(255, 0);
    QVERIFY(s.log.isEmpty());
    QCOMPARE(plot.getChCount(0), uchar(0));

    plot.setChCount(254, 0);
    QCOMPARE(plot.getChCount(0), uchar(254));
    QCOMPARE(s.of("onAddCh").size(), 254);

    plot.setChCount(3, 9); // no such instrument
    QCOMPARE(plot.getChCount(0), uchar(254));
}

void tst_QwtTAVModel::shrinkAndRemovalDropDifferenceReferences()
{
    QwtTAV plot;
    plot.addDev(8);
    plot.addDev(8);
    // The reference comes first, then the channel that uses it: channel 1 of instrument 0 is set
    // against channel 6 of instrument 0.
    plot.setChDiff(6, 0, 0, 1); // same instrument
    plot.setChDiff(6, 0, 1, 2); // other instrument
    plot.setChDiff(2, 0, 1, 3); // a channel that stays

    uchar refCh = 0;
    int refDev = 0;
    plot.getChDiff(&refCh, &refDev, 1, 2);
    QCOMPARE(refCh, uchar(6));
    QCOMPARE(refDev, 0);

    // Channels 4 to 7 go, and with them the references to channel 6 from both instruments. The one
    // to channel 2 survives. 255 and -1 together mean that no reference is set.
    plot.setChCount(4, 0);
    plot.getChDiff(&refCh, &refDev, 0, 1);
    QCOMPARE(refCh, uchar(255));
    QCOMPARE(refDev, -1);
    plot.getChDiff(&refCh, &refDev, 1, 2);
    QCOMPARE(refCh, uchar(255));
    QCOMPARE(refDev, -1);
    plot.getChDiff(&refCh, &refDev, 1, 3);
    QCOMPARE(refCh, uchar(2));
    QCOMPARE(refDev, 0);

    // Removing the whole instrument drops the reference that the shrink had left.
    plot.rmDev(0);
    QCOMPARE(plot.getMainDev(), -1);
    plot.getChDiff(&refCh, &refDev, 1, 3);
    QCOMPARE(refCh, uchar(255));
    QCOMPARE(refDev, -1);
    // Read from the record itself, to show that the stored reference is cleared and not merely
    // hidden by getChDiff.
    QCOMPARE(plot.getDev(1)->channels.at(3).diffDev, -1);
}

void tst_QwtTAVModel::mainInstrumentHandOver()
{
    QwtTAV plot;
    plot.addDev(2);
    plot.addDev(3);
    signalRecorder s(&plot);

    // The hand-over hides the old main instrument's curves, clears its show flag and shows the new
    // one, with onChange closing the sequence.
    plot.setDevMain(1);
    QCOMPARE(plot.getMainDev(), 1);
    QCOMPARE(visibility(plot, 0), QStringLiteral("00 00"));
    QCOMPARE(visibility(plot, 1), QStringLiteral("11 11 11"));
    QVERIFY(!plot.getDev(0)->show);
    QCOMPARE(s.of({"onChMainChange", "onDevChange"}),
             (QStringList{"onChMainChange(1,0)", "onDevChange(1)"}));
    QCOMPARE(s.log.last(), QStringLiteral("onChange(1)"));

    // A key that is not on the plot hides everything and keeps the main index.
    s.log.clear();
    plot.setDevMain(7);
    QCOMPARE(plot.getMainDev(), 1);
    QCOMPARE(visibility(plot, 1), QStringLiteral("00 00 00"));
    QCOMPARE(s.log, (QStringList{"onDevChange(1)", "onChange(1)"}));

    plot.rmDev(1);
    QCOMPARE(plot.getMainDev(), -1);
    s.log.clear();
    // Instrument 0 is still on the plot, yet with no main instrument -1 resolves to nothing and is
    // reported as it is.
    plot.setDevMain(-1);
    QCOMPARE(s.log, (QStringList{"onDevChange(-1)", "onChange(-1)"}));
    // With no main instrument there is nothing to toggle, and the answer is true, as for curves
    // that are shown.
    QCOMPARE(plot.toggleAverShow(), true);
    QCOMPARE(plot.getAverShow(), true);
    QCOMPARE(plot.getMeasShow(), true);
}

void tst_QwtTAVModel::setChMainShowsOnlyTheTarget()
{
    QwtTAV plot;
    plot.addDev(4);
    signalRecorder s(&plot);
    plot.setChMain(3, 0);
    QCOMPARE(visibility(plot, 0), QStringLiteral("00 00 00 11"));
    QCOMPARE(s.of("onChMainChange"), QStringList{"onChMainChange(0,3)"});
    QCOMPARE(s.log.last(), QStringLiteral("onChange(0)"));
    QCOMPARE(plot.getChMain(-1), 3);

    // setChShow adds channel 1 beside the main channel, which keeps its role.
    plot.setChShow(true, 0, 1);
    QCOMPARE(visibility(plot, 0), QStringLiteral("00 11 00 11"));
    // Without arguments the current main channel, 3, is selected again, which hides the other
    // channels.
    plot.setChMain();
    QCOMPARE(visibility(plot, 0), QStringLiteral("00 00 00 11"));

    s.log.clear();
    plot.setChMain(4, 0);
    QVERIFY(s.log.isEmpty());
}

void tst_QwtTAVModel::setChMainOfOtherInstrumentKeepsTimeAxis()
{
    QwtTAV plot;
    plot.addDev(4);
    plot.addDev(4);
    // Only the record of channel 2 changes, as instrument 1 is not main. The class of the scale
    // draw tells which time mode the axis is in.
    plot.setChModeX(QwtTAV::Relative, 1, 2);
    QVERIFY(dynamic_cast<QwtTAVScaleXDrawMode0 *>(plot.axisScaleDraw(QwtPlot::xBottom)));

    // The time axis belongs to the main instrument; another one's main channel leaves it.
    plot.setChMain(2, 1);
    QVERIFY(dynamic_cast<QwtTAVScaleXDrawMode0 *>(plot.axisScaleDraw(QwtPlot::xBottom)));
    QCOMPARE(visibility(plot, 1), QStringLiteral("00 00 00 00"));

    // The hand-over applies the mode of the new main instrument's main channel, which is channel 2
    // with Relative.
    plot.setDevMain(1);
    QVERIFY(dynamic_cast<QwtTAVScaleXDrawMode1 *>(plot.axisScaleDraw(QwtPlot::xBottom)));
    // On the main instrument a change of main channel does reach the axis: channel 0 was never
    // switched to Relative.
    plot.setChMain(0, 1);
    QVERIFY(dynamic_cast<QwtTAVScaleXDrawMode0 *>(plot.axisScaleDraw(QwtPlot::xBottom)));
}

void tst_QwtTAVModel::visibilityAndColours()
{
    QwtTAV plot;
    plot.addDev(2);
    plot.addDev(2);
    signalRecorder s(&plot);

    plot.setAverShow(false);
    QCOMPARE(s.log, (QStringList{"onChange(0)", "onAverShowChange(0,0)"}));
    QCOMPARE(visibility(plot, 0), QStringLiteral("10 10"));
    QCOMPARE(plot.toggleAverShow(), true);
    QCOMPARE(visibility(plot, 0), QStringLiteral("11 11"));

    s.log.clear();
    plot.setMeasShow(false, 0);
    QCOMPARE(s.log, (QStringList{"onChange(0)", "onMeasShowChange(0,0)"}));
    QCOMPARE(visibility(plot, 0), QStringLiteral("01 01"));
    // The toggles return the new state. Three calls from shown go through hidden twice at most, so
    // the result is checked at every step: true, false, true.
    QCOMPARE(plot.toggleMeasShow(0), true);
    QCOMPARE(plot.toggleMeasShow(0), false);
    QCOMPARE(plot.toggleMeasShow(0), true);
    QCOMPARE(visibility(plot, 0), QStringLiteral("11 11"));
    QCOMPARE(plot.toggleMeasShow(5), true);

    // Hiding a channel of an instrument that is not shown shows the instrument.
    s.log.clear();
    plot.setChShow(false, 1, 0);
    QVERIFY(plot.getDev(1)->show);
    QCOMPARE(visibility(plot, 1), QStringLiteral("00 00"));
    QCOMPARE(s.log, (QStringList{"onChange(1)", "onChShowChange(1,0,0)"}));
    QCOMPARE(plot.getChShow(1, 0), false);
    s.log.clear();
    plot.setChShow(false, 1, 0);
    // Unlike setChColor below, setChShow reports only when something changes.
    QVERIFY(s.log.isEmpty());
    plot.setChShow(true, 1, 1);
    QVERIFY(s.log.isEmpty()); // already shown on a shown instrument
    QCOMPARE(plot.getChShow(1, 1), true);

    plot.setDevShow(false, 1);
    // Channel 1 was shown a moment ago, so getChShow needs both the channel and its instrument to
    // be shown.
    QCOMPARE(plot.getChShow(1, 1), false);

    s.log.clear();
    plot.setChColor(Qt::red, 0, 0); // same colour again still reports
    QCOMPARE(s.log, (QStringList{"onChange(0)", "onChColorChange(0,0,#ff0000)"}));
    plot.setChColor(QColor("#336699"), 0, 1);
    // The colour reaches the average curve too, and its pen must keep its width of 2.
    QCOMPARE(plot.getDev(0)->channels.at(1).curveAver->pen().color(), QColor("#336699"));
    QCOMPARE(plot.getDev(0)->channels.at(1).curveAver->pen().widthF(), 2.0);
}

void tst_QwtTAVModel::timesAndSteps()
{
    QwtTAV plot;
    plot.addDev(2);
    QCOMPARE(plot.getChTime(0, 1, -1, false), 0.0);
    QCOMPARE(plot.getChDXStr(0, 1), QString());

    plot.addPoint(10.0, 0.0, kUnit, 0, 1);
    plot.addPoint(10.0, 1.5, kUnit, 0, 1);
    // Two equal values give a step of zero, which is a real result and is printed, unlike the
    // empty text before there are points.
    QCOMPARE(plot.getChDYStr(0, 1), QStringLiteral("0.00"));
    plot.addPoint(10.3, 4.0, kUnit, 0, 1);
    // An index below zero or past the end gives the newest point, at 4.0, while 1 gives the
    // second, at 1.5.
    QCOMPARE(plot.getChTime(0, 1, -5, false), 4.0);
    QCOMPARE(plot.getChTime(0, 1, 1000000, false), 4.0);
    QCOMPARE(plot.getChTime(0, 1, 1, false), 1.5);
    // The step is taken between the last two points: 4.0 - 1.5 = 2.5 in time and 10.3 - 10.0 = 0.3
    // in value.
    QCOMPARE(plot.getChDXStr(0, 1), QStringLiteral("2.5"));
    QCOMPARE(plot.getChDim(0, 1), kUnit);
    // A channel that exists but has no points has an empty unit, not the dash returned for an
    // address that resolves to nothing.
    QCOMPARE(plot.getChDim(0, 0), QString());

    // Without decimals of its own a channel uses the main channel's, else two.
    QCOMPARE(plot.getChDYStr(0, 1), QStringLiteral("0.30"));
    // This gives three decimals to channel 0, the main one, and channel 1 borrows them.
    plot.calcPrecision(10, 0, 0);
    QCOMPARE(plot.getChDYStr(0, 1), QStringLiteral("0.300"));
    // Now channel 1 has its own setting of one decimal, which goes before the main channel's.
    plot.calcPrecision(16, 0, 1);
    QCOMPARE(plot.getChDYStr(0, 1), QStringLiteral("0.3"));
}

// The plot is a widget and needs the application object that this main function creates. The class
// is declared in a source file, so its moc output has to be included after it.
QTEST_MAIN(tst_QwtTAVModel)
#include "tst_qwttavmodel.moc"
