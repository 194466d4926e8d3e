// Shows the bare main window form with the application stylesheet and the About dialog on a
// real display and saves what the screen shows of each: mainwindow_form.png, appconf.png.
// Usage: tav8_formshot <output-dir>   (scripts/screenshot.sh runs it under xvfb-run)

#include "appconf.h"
#include "appresources.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>

static void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

static bool shoot(QWidget *w, const QString &path)
{
    settle(400);
    QScreen *screen = w->windowHandle() ? w->windowHandle()->screen() : nullptr;
    if (!screen)
        return false;
    return screen->grabWindow(w->winId()).save(path);
}

int main(int argc, char **argv)
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3").arg(3).arg(4).arg(6));
    initAppResources();
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));

    QFile css(QStringLiteral(":/resource/tav8.css"));
    if (!css.open(QIODevice::ReadOnly))
        return 2;

    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    window.setStyleSheet(QString::fromLatin1(css.readAll()));
    window.setProperty("BUILD_NUMBER", 110);
    window.setProperty("BUILD_DATE", QStringLiteral("Mar  5 2024"));
    window.move(0, 0);
    window.show();
    if (!shoot(&window, out.filePath(QStringLiteral("mainwindow_form.png"))))
        return 1;

    appconf about(&window, nullptr);
    about.fillInfo();
    about.show();
    if (!shoot(&about, out.filePath(QStringLiteral("appconf.png"))))
        return 1;
    return 0;
}
