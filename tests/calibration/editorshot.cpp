// Shows the characteristic editor with the application stylesheet, holding a thermocouple table
// of ten pairs, on a real display and saves what the screen shows: featconfui_table.png.
// Usage: tav8_editorshot <output-dir>   (scripts/screenshot.sh runs it under xvfb-run)

#include "appresources.h"
#include "featconfui.h"
#include "featuretav8.h"
#include "tavsql.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

// Exits with 0 once the picture is saved, 1 if the grab or save fails, and 2 if the stylesheet
// can't be opened. The editor's modal loop drives the run: a timer queued beforehand takes the
// picture and closes the dialog.
int main(int argc, char **argv)
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication app(argc, argv);
    initAppResources();
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));

    QFile css(QStringLiteral(":/resource/tav8.css"));
    if (!css.open(QIODevice::ReadOnly))
        return 2;
    // Declared before the database object, so the directory outlives it on return.
    QTemporaryDir dir;
    tavSql sql(dir.filePath(QStringLiteral("tav8.db")), nullptr);

    featureTAV8 table;
    QStringList pairs;
    const double emf[10] = {2.3230, 3.2594, 4.2333, 5.2387,  6.2752,
                            7.3450, 8.4492, 9.5871, 10.7565, 11.9505};
    // Each pass appends two strings, argument then value: k = 0 gives "300", "2.3230" and k = 9
    // gives "1200", "11.9505".
    for (int k = 0; k < 10; ++k)
        pairs << QString::number(300 + 100 * k) << QString::number(emf[k], 'f', 4);
    table.setFeature(featureTAV8::featureTable, QStringLiteral("ТПП(S) № 1207, поверка 2026"),
                     pairs);

    // The editor inherits the stylesheet from this parent, which is never shown itself.
    QWidget owner;
    owner.setStyleSheet(QString::fromLatin1(css.readAll()));
    featconfui editor(&owner, &sql);
    int saved = 1;
    // Must be queued before show(), which blocks until the dialog closes.
    QTimer::singleShot(800, &editor, [&]() {
        QScreen *screen = editor.windowHandle() ? editor.windowHandle()->screen() : nullptr;
        if (screen && screen->grabWindow(editor.winId())
                          .save(out.filePath(QStringLiteral("featconfui_table.png"))))
            saved = 0;
        // Runs even when the grab failed, otherwise the modal loop would not end.
        editor.reject();
    });
    editor.move(0, 0);
    editor.show(&table);
    return saved;
}
