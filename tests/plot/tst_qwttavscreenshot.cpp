// A plot in Measure mode with both markers and both limit lines, placed with the mouse.
// Saves measure_limits.png beside the test; on a real X server (xvfb-run -a with
// QT_QPA_PLATFORM=xcb) also the screen as measure_limits_screen.png.

#include "qwtlabelclick.h"
#include "qwttav.h"

#include <QDateTime>
#include <QDir>
#include <QFrame>
#include <QScreen>
#include <QWindow>
#include <QtTest>
#include <qwt_plot_canvas.h>
#include <qwt_plot_marker.h>

#include <cmath>

namespace {
// Fills a plot with synthetic sine data, drives it with mouse events sent to its native window,
// then checks the frames, labels and limit lines that result and saves what was drawn. Each test
// builds its own plot, so the tests share only the unit text. Within a test the plot must be
// exposed before any click, because the canvas position and the scale maps that turn plot values
// into pixels depend on the finished layout.
const QString kUnit = QStringLiteral("°C");
}

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name.
class tst_QwtTAVScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void measureModeWithLimitLines();
    void tenSecondAxisAndCloseMarkers_data();
    void tenSecondAxisAndCloseMarkers();
};

void tst_QwtTAVScreenshot::measureModeWithLimitLines()
{
    QwtTAV plot;
    plot.resize(1100, 700);
    plot.addDev(4);
    // 1801 points two seconds apart, with values within 25 ± 1.58, so the later clicks at 26.2 and
    // 23.8 fall inside the data's range.
    for (int t = 0; t <= 3600; t += 2) {
        const double v = 25.0 + 1.5 * std::sin(t / 500.0) + 0.08 * std::sin(t * 0.9);
        plot.addPoint(v, t, kUnit, 0, 0);
    }
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    QCoreApplication::processEvents();
    QWindow *window = plot.windowHandle();
    const QPoint canvas = plot.canvas()->geometry().topLeft();
    // The plot is the top-level window, so the canvas offset plus the map's result is a window
    // position. The maps are read anew on each call and so follow a rescaled axis.
    auto at = [&](double x, double y) {
        return canvas + QPoint(qRound(plot.canvasMap(QwtPlot::xBottom).transform(x)),
                               qRound(plot.canvasMap(QwtPlot::yLeft).transform(y)));
    };
    // The one-pixel move and back gives the plot move events while the button is down, yet the
    // release lands exactly where the press did.
    auto pick = [&](QPoint pos) {
        QTest::mouseMove(window, pos);
        QTest::mousePress(window, Qt::LeftButton, {}, pos);
        QTest::mouseMove(window, pos + QPoint(1, 1));
        QTest::mouseMove(window, pos);
        QTest::mouseRelease(window, Qt::LeftButton, {}, pos);
    };

    plot.setModeTrack(QwtTAV::LimitsBoth);
    pick(at(1800.0, 26.2));
    pick(at(2000.0, 23.8));
    const QwtTAV::_dev *d = plot.getDev(0);
    QVERIFY(d->limitUp->isVisible() && d->limitDown->isVisible());
    QVERIFY(d->limitUp->yValue() > d->limitDown->yValue());

    plot.changeMode(QwtTAV::Measure);
    pick(at(700.0, 26.0));
    pick(at(2300.0, 24.0));
    QCoreApplication::processEvents();
    QCOMPARE(plot.getChMode(), QwtTAV::Measure);
    QVERIFY(plot.findChild<QFrame *>("measFrame")->isVisible());
    QVERIFY(plot.findChild<QFrame *>("xyFrame")->isVisible());
    // From 700 to 2300 at a step of 2 there are 801 points, both ends included; the lower bound
    // leaves room for clicks rounded to whole pixels.
    QVERIFY(plot.findChild<QwtLabelClick *>("countLabel")->text().toInt() > 700);
    QVERIFY(d->limitUp->isVisible() && d->limitDown->isVisible()); // in force after Limits

    const QDir dir(QCoreApplication::applicationDirPath());
    const QImage image = plot.grab().toImage();
    QVERIFY(image.save(dir.filePath("measure_limits.png")));
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        QVERIFY(screen.save(dir.filePath("measure_limits_screen.png")));
    }

    // The dotted red limit lines run across the canvas at their rows.
    const int row = at(0.0, d->limitUp->yValue()).y();
    // Three rows are searched per column to allow for rounding, and only pure red counts. A canvas
    // 900 pixels wide needs at least 301 such pixels, which gaps between the dots still permit.
    int red = 0;
    for (int x = canvas.x(); x < canvas.x() + plot.canvas()->width(); ++x) {
        for (int dy = -1; dy <= 1; ++dy)
            red += image.pixelColor(x, row + dy) == QColor(Qt::red) ? 1 : 0;
    }
    QVERIFY2(red > plot.canvas()->width() / 3, qPrintable(QString::number(red)));
}

void tst_QwtTAVScreenshot::tenSecondAxisAndCloseMarkers_data()
{
    // Column names and types must match the QFETCH calls, hence the casts to int.
    QTest::addColumn<int>("modeX");
    QTest::addColumn<QString>("file");
    QTest::newRow("seconds") << int(QwtTAV::Seconds) << "axis_seconds.png";
    QTest::newRow("relative") << int(QwtTAV::Relative) << "axis_relative.png";
    QTest::newRow("absolute") << int(QwtTAV::Absolute) << "axis_absolute.png";
}

// Five minutes at a 10 s step in a 700 pixel plot, two markers a few pixels apart: the time
// labels keep clear of each other and the statistics frame of the first marker's frame.
void tst_QwtTAVScreenshot::tenSecondAxisAndCloseMarkers()
{
    QFETCH(int, modeX);
    QFETCH(QString, file);
    QwtTAV plot;
    plot.resize(700, 450);
    plot.addDev(1);
    plot.prepareMeas(-1, QDateTime(QDate::currentDate(), QTime(6, 37, 6)));
    for (int t = 0; t <= 300; ++t)
        plot.addPoint(25.0 + 0.5 * std::sin(t / 40.0), t, kUnit, 0, 0);
    plot.changeModeX(modeX);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.changeMode(QwtTAV::Measure);
    // This gives 31 major ticks less than 24 pixels apart. The replot then brings the canvas maps
    // up to date before positions are computed.
    plot.setAxisScale(QwtPlot::xBottom, 0.0, 300.0, 10.0);
    plot.replot();
    QCoreApplication::processEvents();

    QWindow *window = plot.windowHandle();
    const QPoint canvas = plot.canvas()->geometry().topLeft();
    auto at = [&](double x, double y) {
        return canvas + QPoint(qRound(plot.canvasMap(QwtPlot::xBottom).transform(x)),
                               qRound(plot.canvasMap(QwtPlot::yLeft).transform(y)));
    };
    // Both positions are computed before the first click, so nothing that click changes can shift
    // the second. Four of 300 seconds span under 10 pixels.
    for (QPoint pos : {at(100.0, 25.2), at(104.0, 25.1)}) {
        QTest::mouseMove(window, pos);
        QTest::mousePress(window, Qt::LeftButton, {}, pos);
        QTest::mouseMove(window, pos + QPoint(1, 1));
        QTest::mouseMove(window, pos);
        QTest::mouseRelease(window, Qt::LeftButton, {}, pos);
    }
    QCoreApplication::processEvents();
    auto *xy = plot.findChild<QFrame *>("xyFrame");
    auto *stats = plot.findChild<QFrame *>("measFrame");
    QVERIFY(xy->isVisible() && stats->isVisible());
    QVERIFY(!xy->geometry().intersects(stats->geometry()));

    const QDir dir(QCoreApplication::applicationDirPath());
    QVERIFY(plot.grab().toImage().save(dir.filePath(file)));
}

QTEST_MAIN(tst_QwtTAVScreenshot)
#include "tst_qwttavscreenshot.moc"
