// Axis labels in the three time formats, value labels and the caption, with the locale and
// the time zone pinned.

#include "qwttav.h"
#include "qwttavscaledraw.h"

#include <QtTest>
#include <qwt_plot_textlabel.h>
#include <qwt_scale_widget.h>

#include <ctime>

namespace {

const QString kUnit = QStringLiteral("°C");

// Returns the bottom axis text for v after setting a range of ten steps from zero. The step
// matters because it decides how fine the text is; v itself may lie outside the range, as 90000
// does with a step of 60.
QString xLabel(QwtTAV &plot, double v, double step)
{
    plot.setAxisScale(QwtPlot::xBottom, 0.0, 10.0 * step, step);
    return plot.axisScaleDraw(QwtPlot::xBottom)->label(v).text();
}

QString captionOf(const QwtTAV &plot)
{
    // The filter by item type is what makes the cast below valid. The plot must hold at least one
    // text label, since first() may not be called on an empty list.
    const QwtPlotItemList labels = plot.itemList(QwtPlotItem::Rtti_PlotTextLabel);
    return static_cast<const QwtPlotTextLabel *>(labels.first())->text().text();
}

} // namespace

class tst_QwtTAVAxis : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void relativeLabels_data();
    void relativeLabels();
    void absoluteLabels();
    void absoluteLabelsWithoutInstrument();
    void secondsAndValueLabels();
    void spanTexts_data();
    void spanTexts();
    void caption();
    void timeLabelsNeverOverlap_data();
    void timeLabelsNeverOverlap();
};

void tst_QwtTAVAxis::initTestCase()
{
    // A zone east of UTC shows that elapsed times do not pick up the local offset.
    qputenv("TZ", "Europe/Moscow");
    // Makes the C library read the changed TZ value, so it has to follow qputenv.
    tzset();
    // Number labels are compared as text, and another locale could write 12.5 with a comma or
    // group the digits of 123456.
    QLocale::setDefault(QLocale::c());
}

void tst_QwtTAVAxis::relativeLabels_data()
{
    QTest::addColumn<double>("v");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("label");

    QTest::newRow("zero") << 0.0 << 60.0 << "00:00";
    // The time is cut, not rounded: 3599.9 s stays at 00:59 instead of becoming 01:00. The next
    // row has the same value with a finer step, which adds the seconds.
    QTest::newRow("just under an hour, coarse step") << 3599.9 << 60.0 << "00:59";
    QTest::newRow("just under an hour, fine step") << 3599.9 << 10.0 << "00:59:59";
    QTest::newRow("exactly one day has no day field") << 86400.0 << 60.0 << "00:00";
    // The day field is a day number counted from one: 90000 s is one full day plus 3600 s, hence
    // day 02 at 01:00.
    QTest::newRow("second day") << 90000.0 << 60.0 << "02 01:00";
    // The day number does not wrap at the end of a month.
    QTest::newRow("32 days and an hour") << 32 * 86400.0 + 3600.0 << 60.0 << "33 01:00";
    QTest::newRow("100 days") << 100 * 86400.0 + 7200.0 << 3600.0 << "101 02:00";
    QTest::newRow("milliseconds below one second") << 1.25 << 0.5 << "00:00:01:250";
}

void tst_QwtTAVAxis::relativeLabels()
{
    QFETCH(double, v);
    QFETCH(double, step);
    QFETCH(QString, label);
    QwtTAV plot;
    // The plot takes ownership of the scale draw, so it is created with new and not deleted here.
    plot.setAxisScaleDraw(QwtPlot::xBottom, new QwtTAVScaleXDrawMode1(&plot));
    QCOMPARE(xLabel(plot, v, step), label);
}

void tst_QwtTAVAxis::absoluteLabels()
{
    QwtTAV plot;
    plot.addDev(1);
    plot.changeModeX(QwtTAV::Absolute);
    QVERIFY(dynamic_cast<QwtTAVScaleXDrawMode2 *>(plot.axisScaleDraw(QwtPlot::xBottom)));

    const QDate today = QDate::currentDate();
    plot.prepareMeas(-1, QDateTime(today, QTime(0, 0)));
    // 36120 s after midnight is 10:02, and the date is left out because it is today's.
    QCOMPARE(xLabel(plot, 10 * 3600.0 + 120.0, 60.0), QStringLiteral("10:02"));
    QCOMPARE(xLabel(plot, 10 * 3600.0 + 125.0, 5.0), QStringLiteral("10:02:05"));
    QCOMPARE(xLabel(plot, 1.25, 0.5), QStringLiteral("00:00:01:250"));

    const QDate yesterday = today.addDays(-1);
    plot.prepareMeas(-1, QDateTime(yesterday, QTime(0, 0)));
    QCOMPARE(xLabel(plot, 3600.0, 60.0), yesterday.toString("dd.MM.yy") + " 01:00");
    // A day later the same start lands on today.
    QCOMPARE(xLabel(plot, 86400.0 + 3600.0, 60.0), QStringLiteral("01:00"));
}

void tst_QwtTAVAxis::absoluteLabelsWithoutInstrument()
{
    QwtTAV plot;
    QCOMPARE(plot.getStartDateTime(-1), QDateTime(QDate(1970, 1, 1), QTime(0, 0)));
    plot.setAxisScaleDraw(QwtPlot::xBottom, new QwtTAVScaleXDrawMode2(&plot));
    QCOMPARE(xLabel(plot, 0.0, 60.0), QStringLiteral("01.01.70 00:00"));
    // With no instrument, times count from the start of 1970: 90061 s is one day, one hour, one
    // minute and one second.
    QCOMPARE(xLabel(plot, 90061.0, 1.0), QStringLiteral("02.01.70 01:01:01"));
}

void tst_QwtTAVAxis::secondsAndValueLabels()
{
    QwtTAV plot;
    QVERIFY(dynamic_cast<QwtTAVScaleXDrawMode0 *>(plot.axisScaleDraw(QwtPlot::xBottom)));
    // The texts match six significant digits: 1000000 needs seven and switches to an exponent,
    // while 123456 below still fits.
    QCOMPARE(xLabel(plot, 1000000.0, 100000.0), QStringLiteral("1e+06"));
    QCOMPARE(xLabel(plot, 12.5, 0.5), QStringLiteral("12.5"));
    QCOMPARE(xLabel(plot, 123456.0, 1.0), QStringLiteral("123456"));

    // The same draw object is asked again after each calcPrecision call, so its labels have to
    // follow the plot's current precision.
    const QwtScaleDraw *y = plot.axisScaleDraw(QwtPlot::yLeft);
    QCOMPARE(y->label(5.0).text(), QStringLiteral("5")); // no instrument: 0 decimals
    plot.addDev(1);
    plot.calcPrecision(19, -1, 255);
    QCOMPARE(y->label(-10.0).text(), QStringLiteral("-10"));
    plot.calcPrecision(1, -1, 255);
    QCOMPARE(y->label(0.000123).text(), QStringLiteral("0.000123"));
}

void tst_QwtTAVAxis::spanTexts_data()
{
    QTest::addColumn<double>("v");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("text");
    QTest::newRow("minutes") << 300.0 << 60.0 << "00:05";
    QTest::newRow("just under a day") << 86399.0 << 1.0 << "23:59:59";
    // Unlike the axis label, a span counts full days: 86400 s gives 01 here, while the relative
    // axis shows 00:00 for that value.
    QTest::newRow("a day") << 86400.0 << 60.0 << "01 00:00";
    QTest::newRow("40 days") << 40 * 86400.0 + 60.0 << 60.0 << "40 00:01";
}

void tst_QwtTAVAxis::spanTexts()
{
    QFETCH(double, v);
    QFETCH(double, step);
    QFETCH(QString, text);
    QCOMPARE(tavTimeText::span(v, step), text);
}

void tst_QwtTAVAxis::caption()
{
    QwtTAV plot;
    QCOMPARE(captionOf(plot), QString());
    plot.addDev(4);
    plot.setChMain(2, 0);
    // The channel index 2 is shown as 3, and the unit stays empty until a point brings one.
    QCOMPARE(captionOf(plot), QStringLiteral("Кн. № 3 [], dX: Авто, dY: Авто"));

    // 85 s fit 10 s per division, a range of 0.5 fits 0.1 per division.
    plot.addPoint(20.0, 0.0, kUnit, 0, 2);
    plot.addPoint(20.5, 85.0, kUnit, 0, 2);
    QCOMPARE(captionOf(plot), QStringLiteral("Кн. № 3 [°C], dX: 10 сек., dY: 0.1"));
    // The getters still report the automatic setting, while the caption shows the step that
    // setting led to.
    QCOMPARE(plot.getScaleXLabel(), QStringLiteral("Авто"));
    QCOMPARE(plot.getScaleYLabel(), QStringLiteral("Авто"));

    plot.rmDev(0);
    plot.setDevMain(-1);
    plot.updLabelScale();
    QCOMPARE(captionOf(plot), QString());
    QCOMPARE(plot.getScaleXLabel(), QStringLiteral("-"));
}

void tst_QwtTAVAxis::timeLabelsNeverOverlap_data()
{
    QTest::addColumn<int>("modeX");
    QTest::addColumn<int>("width");
    QTest::newRow("relative, narrow") << int(QwtTAV::Relative) << 420;
    QTest::newRow("absolute, narrow") << int(QwtTAV::Absolute) << 420;
    QTest::newRow("absolute, wide") << int(QwtTAV::Absolute) << 1200;
    QTest::newRow("seconds, narrow") << int(QwtTAV::Seconds) << 300;
}

// At a 10 s step the clock texts are wider than a division: every tick stays, and the labels
// drawn are whole, each apart from the next.
void tst_QwtTAVAxis::timeLabelsNeverOverlap()
{
    QFETCH(int, modeX);
    QFETCH(int, width);
    QwtTAV plot;
    plot.resize(width, 300);
    plot.addDev(1);
    // A start far from today forces long absolute texts: 100000 s later it is 10:23:46 on the next
    // day, so the label needs date and seconds. The relative text gets a day field too.
    plot.prepareMeas(-1, QDateTime(QDate(2024, 3, 5), QTime(6, 37, 6)));
    for (int t = 0; t <= 300; ++t)
        plot.addPoint(20.0, 100000.0 + t, kUnit, 0, 0);
    plot.changeModeX(modeX);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.setAxisScale(QwtPlot::xBottom, 100000.0, 100300.0, 10.0);
    plot.replot();
    QCoreApplication::processEvents();
    // 300 s at a 10 s step makes 30 divisions and 31 ticks. At a width of 420 that leaves at most
    // 14 pixels per division, so labels have to be skipped while the ticks stay.
    QCOMPARE(plot.axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick).size(), 31);

    QwtScaleWidget *axis = plot.axisWidget(QwtPlot::xBottom);
    const QwtScaleDraw *draw = plot.axisScaleDraw(QwtPlot::xBottom);
    const QImage image = axis->grab().toImage();
    // The middle label gives the pixel rows to scan, which keeps the tick marks out of the count.
    const QRect band = draw->boundingLabelRect(axis->font(), 100150.0);
    int widest = 0;
    for (double v = 100000.0; v <= 100300.0; v += 10.0)
        widest = qMax(widest, draw->boundingLabelRect(axis->font(), v).width());
    // Runs of columns holding text in the label band; a gap of a few pixels parts two labels.
    QVector<int> runs;
    // run is the width from the first to the last inked column of a label; gap counts the blank
    // columns since the last inked one.
    int run = 0, gap = 0;
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        for (int y = qMax(0, band.top()); y <= qMin(image.height() - 1, band.bottom()); ++y)
            ink = ink || qGray(image.pixel(x, y)) < 128;
        if (ink) {
            // Blank columns inside a label count towards its width: ink, two blanks, ink gives 1 +
            // 2 + 1 = 4. The fourth blank in a row closes the run without adding the trailing
            // blanks.
            run += gap + 1;
            gap = 0;
        } else if (run > 0 && ++gap > 3) {
            runs << run;
            run = gap = 0;
        }
    }
    // A label close to the right edge has too few blank columns after it to be closed in the loop.
    if (run > 0)
        runs << run;
    // Without a minimum count, an axis with no labels at all would pass the width check below.
    QVERIFY2(runs.size() >= 3, qPrintable(QString::number(runs.size())));
    // Labels that touch or overlap merge into one run wider than the widest single label; one
    // pixel is allowed for drawing differences.
    for (int r : runs)
        QVERIFY2(r <= widest + 1, qPrintable(QStringLiteral("%1 > %2").arg(r).arg(widest)));
}

// The plots are widgets, so this test needs the full application object that QTEST_MAIN creates.
QTEST_MAIN(tst_QwtTAVAxis)
#include "tst_qwttavaxis.moc"
