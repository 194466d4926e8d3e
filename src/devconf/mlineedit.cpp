/*
 * Turns presses and key events into signals.
 */
#include "mlineedit.h"

#include <QKeyEvent>

mLineEdit::mLineEdit(QWidget *parent) : QLineEdit(parent) {}

mLineEdit::~mLineEdit() = default;

void mLineEdit::mousePressEvent(QMouseEvent *)
{
    emit clicked();
}

void mLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit enterPress();
    // Runs after the signal, so directly connected enterPress handlers finish before QLineEdit
    // handles the key.
    QLineEdit::keyPressEvent(event);
}
