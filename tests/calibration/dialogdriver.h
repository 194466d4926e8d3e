#ifndef DIALOGDRIVER_H
#define DIALOGDRIVER_H

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace dialogdriver {

// Runs `action` once `dialog` is the active modal window (inside its own exec()).
inline void whenModal(QWidget *dialog, std::function<void()> action)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QPointer<QWidget> target(dialog);
    QObject::connect(timer, &QTimer::timeout, [timer, target, action]() {
        if (!target) {
            timer->deleteLater();
            return;
        }
        if (QApplication::activeModalWidget() != target)
            return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}

// What a message box said before it was answered.
struct Seen
{
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers the next message box that opens with `button` and records what it showed; `then`
// runs after the answer (from the event loop, the box closed).
inline void answerNextBox(Seen *seen, QMessageBox::StandardButton button,
                          std::function<void()> then = nullptr)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    // A box that never comes must not be answered in a later test.
    QTimer::singleShot(30000, timer, [timer]() {
        timer->stop();
        timer->deleteLater();
    });
    QObject::connect(timer, &QTimer::timeout, [timer, seen, button, then]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer->stop();
        timer->deleteLater();
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        QAbstractButton *b = box->button(button);
        if (b)
            b->click();
        else
            box->reject();
        if (then)
            QTimer::singleShot(0, then);
    });
    timer->start();
}

} // namespace dialogdriver

#endif // DIALOGDRIVER_H
