// Limit lines: placing them with the limit picker, the limit mode, and the alarm raised by a
// value beyond an active line.

#include "qwttav.h"
#include "signalrecorder.h"

#include <QtTest>
#include <qwt_plot_marker.h>
#include <qwt_plot_picker.h>

namespace {

const QString kUnit = QStringLiteral("°C");

// A pick of the limit picker ends at p.
void pick(QwtTAV &plot, double y)
{
    auto *picker = plot.findChild<QwtPlotPicker *>("limitPicker");
    QVERIFY(QMetaObject::invokeMethod(picker, "selected", Qt::DirectConnection,
                                      Q_ARG(QPointF, QPointF(5.0, y))));
}

struct Lines
{
    bool upShown;
    double up;
    bool downShown;
    double down;
};

Lines lines(const QwtTAV &plot, int q = -1)
{
    const QwtTAV::_dev *d = plot.getDev(q);
    return Lines{d->limitUp->isVisible(), d->limitUp->yValue(), d->limitDown->isVisible(),
                 d->limitDown->yValue()};
}

} // namespace

class tst_QwtTAVLimits : public QObject
{
    Q_OBJECT

private slots:
    void alarms_data();
    void alarms();
    void placingInBothMode();
    void placingOneLine();
    void choosingAModeHidesTheLines();
    void limitsOffKeepsTheViewMode();
    void instrumentWithoutChannels();
    void newMainInstrumentShowsOnlyPlacedLines();
    void differenceChannelIsJudgedByItsDifference();
    void staleDifferenceRaisesNoAlarm();
    void everyInstrumentWithPlacedLinesAlarms();
};

void tst_QwtTAVLimits::alarms_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QVector<double>>("picks");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("alarm");

    const QVector<double> both = {10.0, 0.0}; // upper at 10, lower at 0
    QTest::newRow("off, far above") << 0 << QVector<double>{} << 100.0 << false;
    QTest::newRow("upper, above") << 2 << QVector<double>{10.0} << 10.5 << true;
    QTest::newRow("upper, on the line") << 2 << QVector<double>{10.0} << 10.0 << false;
    QTest::newRow("upper, inside") << 2 << QVector<double>{10.0} << 5.0 << false;
    QTest::newRow("upper, far below") << 2 << QVector<double>{10.0} << -50.0 << false;
    QTest::newRow("lower, below") << 3 << QVector<double>{0.0} << -0.5 << true;
    QTest::newRow("lower, on the line") << 3 << QVector<double>{0.0} << 0.0 << false;
    QTest::newRow("lower, inside") << 3 << QVector<double>{0.0} << 5.0 << false;
    QTest::newRow("lower, far above") << 3 << QVector<double>{0.0} << 50.0 << false;
    QTest::newRow("both, above") << 1 << both << 10.5 << true;
    QTest::newRow("both, below") << 1 << both << -0.5 << true;
    QTest::newRow("both, inside") << 1 << both << 5.0 << false;
    QTest::newRow("both, on the upper line") << 1 << both << 10.0 << false;
    QTest::newRow("both, on the lower line") << 1 << both << 0.0 << false;
    QTest::newRow("both, only the upper placed, below")
        << 1 << QVector<double>{10.0} << -0.5 << false;
    QTest::newRow("both, only the upper placed, above")
        << 1 << QVector<double>{10.0} << 10.5 << true;
    // Lines that were never placed are no limits, wherever the value is.
    QTest::newRow("both, never placed, above 0") << 1 << QVector<double>{} << 10.5 << false;
    QTest::newRow("both, never placed, below 0") << 1 << QVector<double>{} << -0.5 << false;
    QTest::newRow("upper, never placed") << 2 << QVector<double>{} << 10.5 << false;
    QTest::newRow("lower, never placed") << 3 << QVector<double>{} << -10.5 << false;
}

void tst_QwtTAVLimits::alarms()
{
    QFETCH(int, mode);
    QFETCH(QVector<double>, picks);
    QFETCH(double, value);
    QFETCH(bool, alarm);

    QwtTAV plot;
    plot.addDev(2);
    plot.addPoint(5.0, 0.0, kUnit, 0, 1);
    plot.setModeTrack(QwtTAV::TmcTrackingMode(mode));
    for (double y : picks)
        pick(plot, y);
    if (picks.isEmpty()) {
        QVERIFY(!lines(plot).upShown);
        QVERIFY(!lines(plot).downShown);
    }
    signalRecorder s(&plot);
    QVERIFY(plot.addPoint(value, 1.0, kUnit, 0, 1));
    QCOMPARE(s.of("onPointTrackOff"), alarm ? QStringList{"onPointTrackOff(0,1)"} : QStringList{});
    // The alarm comes after the point is reported.
    if (alarm)
        QCOMPARE(s.log.last(), QStringLiteral("onPointTrackOff(0,1)"));
}

void tst_QwtTAVLimits::placingInBothMode()
{
    QwtTAV plot;
    plot.addDev(1);
    plot.setModeTrack(QwtTAV::LimitsBoth);
    pick(plot, 5.0);
    Lines l = lines(plot);
    QVERIFY(l.upShown && !l.downShown);
    pick(plot, 2.0);
    l = lines(plot);
    QVERIFY(l.upShown && l.downShown);
    QCOMPARE(l.up, 5.0);
    QCOMPARE(l.down, 2.0);

    pick(plot, 9.0); // the third pick removes both
    l = lines(plot);
    QVERIFY(!l.upShown && !l.downShown);
    pick(plot, 2.0); // and the next starts again with the upper line
    pick(plot, 5.0); // a higher second pick takes the upper place
    l = lines(plot);
    QCOMPARE(l.up, 5.0);
    QCOMPARE(l.down, 2.0);

    pick(plot, 1.0);
    pick(plot, 3.0);
    pick(plot, 3.0); // a tie makes the new pick the lower line
    l = lines(plot);
    QVERIFY(l.upShown && l.downShown);
    QCOMPARE(l.up, 3.0);
    QCOMPARE(l.down, 3.0);
}

void tst_QwtTAVLimits::placingOneLine()
{
    QwtTAV plot;
    plot.addDev(1);
    plot.setModeTrack(QwtTAV::LimitsUpper);
    pick(plot, 7.0);
    QVERIFY(lines(plot).upShown);
    QCOMPARE(lines(plot).up, 7.0);
    pick(plot, -100.0); // the second pick takes it away wherever it is made
    QVERIFY(!lines(plot).upShown);
    QVERIFY(!lines(plot).downShown);

    plot.setModeTrack(QwtTAV::LimitsLower);
    pick(plot, -1.0);
    QVERIFY(lines(plot).downShown && !lines(plot).upShown);
    QCOMPARE(lines(plot).down, -1.0);
}

void tst_QwtTAVLimits::choosingAModeHidesTheLines()
{
    QwtTAV plot;
    plot.addDev(1);
    plot.setModeTrack(QwtTAV::LimitsBoth);
    pick(plot, 10.0);
    pick(plot, 0.0);
    signalRecorder s(&plot);
    plot.setModeTrack(QwtTAV::LimitsBoth);
    QVERIFY(!lines(plot).upShown && !lines(plot).downShown);
    QCOMPARE(lines(plot).up, 10.0); // values stay
    QCOMPARE(s.log.last(), QStringLiteral("onChange(0)"));
    QVERIFY(s.of("onChModeChange").contains("onChModeChange(0,0,5)"));
    QCOMPARE(plot.getModeTrack(-1), QwtTAV::LimitsBoth);

    // Hidden while new lines are placed, the lines last placed still count.
    s.log.clear();
    QVERIFY(plot.addPoint(50.0, 1.0, kUnit, 0, 0));
    QCOMPARE(s.of("onPointTrackOff"), QStringList{"onPointTrackOff(0,0)"});

    // Placed again and then left: Limits mode ends, the lines stay in force.
    pick(plot, 10.0);
    s.log.clear();
    plot.changeMode(QwtTAV::Tracking);
    QVERIFY(lines(plot).upShown);
    QVERIFY(plot.addPoint(50.0, 2.0, kUnit, 0, 0));
    QCOMPARE(s.of("onPointTrackOff"), QStringList{"onPointTrackOff(0,0)"});
}

void tst_QwtTAVLimits::limitsOffKeepsTheViewMode()
{
    QwtTAV plot;
    plot.addDev(1);
    plot.setModeTrack(QwtTAV::LimitsUpper);
    auto *picker = plot.findChild<QwtPlotPicker *>("limitPicker");
    QVERIFY(picker->isEnabled());
    plot.setModeTrack(QwtTAV::LimitsOff);
    QVERIFY(!picker->isEnabled());
    QCOMPARE(plot.getChMode(), QwtTAV::Limits);
    QCOMPARE(plot.getModeTrack(-1), QwtTAV::LimitsOff);

    // A pick in LimitsOff hides both and switches the picker off.
    plot.getDev(0)->limitUp->show();
    picker->setEnabled(true);
    pick(plot, 3.0);
    QVERIFY(!lines(plot).upShown);
    QVERIFY(!picker->isEnabled());
}

void tst_QwtTAVLimits::instrumentWithoutChannels()
{
    QwtTAV plot;
    plot.addDev(2);
    plot.setModeTrack(QwtTAV::LimitsUpper);
    QCOMPARE(plot.getModeTrack(0), QwtTAV::LimitsUpper);
    plot.setChCount(0, 0);
    QCOMPARE(plot.getModeTrack(0), QwtTAV::LimitsOff);
    signalRecorder s(&plot);
    plot.setModeTrack(QwtTAV::LimitsBoth); // no channels: nothing
    QVERIFY(s.log.isEmpty());
    QCOMPARE(plot.getModeTrack(9), QwtTAV::LimitsOff);
}

void tst_QwtTAVLimits::newMainInstrumentShowsOnlyPlacedLines()
{
    QwtTAV plot;
    plot.addDev(1);
    plot.addDev(1);
    plot.setModeTrack(QwtTAV::LimitsBoth); // instrument 0: only the upper line placed
    pick(plot, 4.0);
    plot.setDevMain(1);
    plot.setModeTrack(QwtTAV::LimitsUpper); // instrument 1: nothing placed
    QVERIFY(!lines(plot, 0).upShown);       // only the main instrument's lines show

    plot.setDevMain(0);
    QVERIFY(lines(plot, 0).upShown);
    QVERIFY(!lines(plot, 0).downShown);
    plot.setDevMain(1);
    QVERIFY(!lines(plot, 1).upShown);
    QVERIFY(!lines(plot, 1).downShown);
    signalRecorder s(&plot);
    QVERIFY(plot.addPoint(1.0, 0.0, kUnit, 1, 0)); // above a line at 0 that was never placed
    QVERIFY(s.of("onPointTrackOff").isEmpty());
}

void tst_QwtTAVLimits::differenceChannelIsJudgedByItsDifference()
{
    QwtTAV plot;
    plot.addDev(2);
    plot.setChDiff(0, 0, 0, 1);
    plot.setModeTrack(QwtTAV::LimitsUpper);
    pick(plot, 10.0);
    signalRecorder s(&plot);
    plot.addPoint(10.0, 0.0, kUnit, 0, 0);
    QVERIFY(plot.addPoint(15.0, 0.5, kUnit, 0, 1)); // raw 15 is above, the difference 5 not
    QVERIFY(s.of("onPointTrackOff").isEmpty());
    plot.addPoint(0.0, 1.0, kUnit, 0, 0);
    QVERIFY(plot.addPoint(12.0, 1.5, kUnit, 0, 1)); // difference 12
    QCOMPARE(s.of("onPointTrackOff"), QStringList{"onPointTrackOff(0,1)"});
}

void tst_QwtTAVLimits::staleDifferenceRaisesNoAlarm()
{
    QwtTAV plot;
    plot.addDev(1);
    plot.addDev(1);
    plot.setChDiff(0, 1, 0, 0); // instrument 0 channel 0 minus instrument 1 channel 0
    plot.setModeTrack(QwtTAV::LimitsBoth);
    pick(plot, 10.0);
    pick(plot, 5.0);
    signalRecorder s(&plot);

    // No reference point yet: the difference series is empty, its "value" 0 is no reading.
    QVERIFY(plot.addPoint(7.0, 0.0, kUnit, 0, 0));
    QVERIFY(s.of("onPointTrackOff").isEmpty());

    plot.addPoint(0.0, 0.5, kUnit, 1, 0);
    QVERIFY(plot.addPoint(20.0, 1.0, kUnit, 0, 0)); // difference 20: above
    QCOMPARE(s.of("onPointTrackOff").size(), 1);

    // The reference is emptied: new points add no difference and leave the old 20 alone.
    plot.clear(1);
    QVERIFY(plot.addPoint(7.0, 2.0, kUnit, 0, 0));
    QVERIFY(plot.addPoint(7.0, 3.0, kUnit, 0, 0));
    QCOMPARE(plot.getChMeas(0, 0), 20.0);
    QCOMPARE(s.of("onPointTrackOff").size(), 1);
}

void tst_QwtTAVLimits::everyInstrumentWithPlacedLinesAlarms()
{
    QwtTAV plot;
    plot.addDev(1);
    plot.addDev(1);
    plot.setDevMain(0);
    plot.setModeTrack(QwtTAV::LimitsBoth);
    pick(plot, 10.0);
    pick(plot, 5.0);
    plot.setDevMain(1);
    plot.setModeTrack(QwtTAV::LimitsBoth); // chosen, but no line placed
    QVERIFY(!lines(plot, 0).upShown);      // instrument 0's lines are not drawn

    signalRecorder s(&plot);
    double t = 0.0;
    QVERIFY(plot.addPoint(20.0, t++, kUnit, 0, 0));
    QVERIFY(plot.addPoint(7.0, t++, kUnit, 0, 0));
    QVERIFY(plot.addPoint(1.0, t++, kUnit, 0, 0));
    QVERIFY(plot.addPoint(100.0, t++, kUnit, 1, 0)); // lines never placed never alarm
    QCOMPARE(s.of("onPointTrackOff"),
             (QStringList{"onPointTrackOff(0,0)", "onPointTrackOff(0,0)"}));

    // Placing new lines hides the old ones; until replaced they still count.
    plot.setDevMain(0);
    plot.setModeTrack(QwtTAV::LimitsBoth);
    QVERIFY(!lines(plot, 0).upShown);
    s.log.clear();
    QVERIFY(plot.addPoint(20.0, t++, kUnit, 0, 0));
    QCOMPARE(s.of("onPointTrackOff"), QStringList{"onPointTrackOff(0,0)"});
    pick(plot, 30.0); // the new upper line; the lower one at 5 still holds
    s.log.clear();
    QVERIFY(plot.addPoint(20.0, t++, kUnit, 0, 0));
    QVERIFY(plot.addPoint(1.0, t++, kUnit, 0, 0));
    QCOMPARE(s.of("onPointTrackOff"), QStringList{"onPointTrackOff(0,0)"});

    // Lines taken away no longer alarm, shown or not.
    pick(plot, 2.0);
    pick(plot, 2.0);
    plot.setDevMain(1);
    s.log.clear();
    QVERIFY(plot.addPoint(1.0, t++, kUnit, 0, 0));
    QVERIFY(plot.addPoint(100.0, t++, kUnit, 0, 0));
    QVERIFY(s.of("onPointTrackOff").isEmpty());
}

QTEST_MAIN(tst_QwtTAVLimits)
#include "tst_qwttavlimits.moc"
