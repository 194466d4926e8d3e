// A plot in Measure mode with both markers and both limit lines, placed with the mouse.
// Saves measure_limits.png beside the test; on a real X server (xvfb-run -a with
// QT_QPA_PLATFORM=xcb) also the screen as measure_limits_screen.png.

#include "qwtlabelclick.h"
#include "qwttav.h"

#include <QDir>
#include <QFrame>
#include <QScreen>
#include <QWindow>
#include <QtTest>
#include <qwt_plot_canvas.h>
#include <qwt_plot_marker.h>

#include <cmath>

namespace {
const QString kUnit = QStringLiteral("°C");
}

class tst_QwtTAVScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void measureModeWithLimitLines();
};

void tst_QwtTAVScreenshot::measureModeWithLimitLines()
{
    QwtTAV plot;
    plot.resize(1100, 700);
    plot.addDev(4);
    for (int t = 0; t <= 3600; t += 2) {
        const double v = 25.0 + 1.5 * std::sin(t / 500.0) + 0.08 * std::sin(t * 0.9);
        plot.addPoint(v, t, kUnit, 0, 0);
    }
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    QCoreApplication::processEvents();
    QWindow *window = plot.windowHandle();
    const QPoint canvas = plot.canvas()->geometry().topLeft();
    auto at = [&](double x, double y) {
        return canvas + QPoint(qRound(plot.canvasMap(QwtPlot::xBottom).transform(x)),
                               qRound(plot.canvasMap(QwtPlot::yLeft).transform(y)));
    };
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
    int red = 0;
    for (int x = canvas.x(); x < canvas.x() + plot.canvas()->width(); ++x) {
        for (int dy = -1; dy <= 1; ++dy)
            red += image.pixelColor(x, row + dy) == QColor(Qt::red) ? 1 : 0;
    }
    QVERIFY2(red > plot.canvas()->width() / 3, qPrintable(QString::number(red)));
}

QTEST_MAIN(tst_QwtTAVScreenshot)
#include "tst_qwttavscreenshot.moc"
