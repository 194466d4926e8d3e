#ifndef EDITORRIG_H
#define EDITORRIG_H

#include "appresources.h"
#include "dialogdriver.h"
#include "featconfui.h"
#include "featuretav8.h"
#include "tavsql.h"
#include "testcommon.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include <memory>

// An editor on a private database, with its widgets by name and helpers to fill a caller's
// characteristic and to drive one run.
struct EditorRig
{
    QTemporaryDir dir;
    std::unique_ptr<tavSql> sql;
    std::unique_ptr<featconfui> editor;

    EditorRig()
    {
        initAppResources();
        sql = std::make_unique<tavSql>(dbPath(), nullptr);
        editor = std::make_unique<featconfui>(nullptr, sql.get());
    }
    ~EditorRig()
    {
        editor.reset();
        sql.reset();
    }

    QString dbPath() const { return dir.filePath(QStringLiteral("tav8.db")); }

    template <typename T> T *w(const char *name) const
    {
        return editor->findChild<T *>(QString::fromLatin1(name));
    }
    QTableWidget *table() const { return w<QTableWidget>("ratioTable"); }
    QComboBox *kind() const { return w<QComboBox>("featType"); }
    QLineEdit *name() const { return w<QLineEdit>("featName"); }
    QPushButton *apply() const { return w<QPushButton>("pushButton"); }
    QPushButton *cancel() const { return w<QPushButton>("pushButton_2"); }

    QString cell(int r, int c) const
    {
        const QTableWidgetItem *item = table()->item(r, c);
        return item ? item->text() : QStringLiteral("<none>");
    }
    // As the user's edit of a cell: the item's text changes and the table reports it.
    void type(int r, int c, const QString &text) const
    {
        QTableWidgetItem *item = table()->item(r, c);
        QVERIFY(item);
        item->setText(text);
    }

    // One run of the editor on feature: steps run inside the modal loop and must end it.
    int run(featureTAV8 *feature, std::function<void()> steps)
    {
        featconfui *dialog = editor.get();
        auto running = std::make_shared<bool>(true);
        dialogdriver::whenModal(dialog, [dialog, steps, running]() {
            steps();
            // A failed check inside the steps must not leave this run's modal loop running.
            QTimer::singleShot(0, dialog, [dialog, running]() {
                if (*running && QApplication::activeModalWidget() == dialog)
                    dialog->reject();
            });
        });
        const int result = editor->show(feature);
        *running = false;
        return result;
    }
};

inline QByteArray blockOf(const featureTAV8 &f)
{
    std::unique_ptr<QByteArray> b(f.getData());
    return *b;
}

inline void makeFeature(featureTAV8 *f, featureTAV8::_featureIndType kind, const QString &name,
                        const QStringList &values)
{
    QVERIFY(f->setFeature(kind, name, values));
}

#endif // EDITORRIG_H
