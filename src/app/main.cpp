/*
 * Starts the program: sets up the QApplication, shows a splash picture while the main window
 * builds itself, then runs the event loop, whose result becomes the exit code.
 */
#include "appidentity.h"
#include "appresources.h"
#include "mainwindow.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QSplashScreen>
#include <QStyleFactory>
#include <QTranslator>

int main(int argc, char **argv)
{
    setAppIdentity();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication app(argc, argv);
    initAppResources();

    QSplashScreen splash(QPixmap(QStringLiteral(":/resource/images/splash3.png")));
    splash.show();
    // The event loop does not run yet, so without this call the splash might stay unpainted until
    // the window is built.
    app.processEvents();

    // Without a catalogue for the system locale Qt's own texts simply stay untranslated.
    QTranslator translator;
    translator.load(QStringLiteral("qt_") + QLocale::system().name(),
                    QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    app.installTranslator(&translator);

    MainWindow window;
    window.setProperty("BUILD_NUMBER", kBuildNumber);
    window.setProperty("BUILD_DATE", QLatin1String(kBuildDate));
    window.showMaximized();
    splash.finish(&window);
    return app.exec();
}
