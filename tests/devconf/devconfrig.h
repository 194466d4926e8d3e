#ifndef DEVCONFRIG_H
#define DEVCONFRIG_H

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

namespace devconftest {

template <typename T> T *child(QObject *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

// Runs an action on the next modal dialog of class T that opens (a message box, the file
// dialog), recording what the dialog showed.
template <typename T> class modalDriver : public QObject
{
public:
    explicit modalDriver(std::function<void(T *)> act) : action(std::move(act))
    {
        connect(&poll, &QTimer::timeout, this, &modalDriver::look);
        poll.start(20);
    }

    bool seen = false;
    QString title;
    QString text;

private:
    void look()
    {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        seen = true;
        title = dialog->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            text = box->text();
        action(dialog);
    }

    std::function<void(T *)> action;
    QTimer poll;
};

// Answers the next message box with the given button.
inline std::function<void(QMessageBox *)> answer(QMessageBox::StandardButton button)
{
    return [button](QMessageBox *box) {
        if (QAbstractButton *b = box->button(button))
            b->click();
        else
            box->reject();
    };
}

// The name the file dialog proposes, as its name field shows it.
inline QString proposedName(QFileDialog *dialog)
{
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    return edit ? edit->text() : QString();
}

// Picks a file in the file dialog and accepts it.
inline std::function<void(QFileDialog *)> chooseFile(const QString &path, QString *proposed)
{
    return [path, proposed](QFileDialog *dialog) {
        if (proposed)
            *proposed = proposedName(dialog);
        // What the user types; selectFile leaves a focused name field as it is.
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->setText(path);
        static_cast<QDialog *>(dialog)->accept();
    };
}

inline std::function<void(QFileDialog *)> cancelFile(QString *proposed)
{
    return [proposed](QFileDialog *dialog) {
        if (proposed)
            *proposed = proposedName(dialog);
        dialog->reject();
    };
}

} // namespace devconftest

#endif // DEVCONFRIG_H
