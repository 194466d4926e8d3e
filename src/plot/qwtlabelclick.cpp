/*
 * Turns a mouse press on a text label into a signal.
 */
#include "qwtlabelclick.h"

QwtLabelClick::QwtLabelClick(const QString &text, QWidget *parent) : QLabel(parent)
{
    setText(text);
}

void QwtLabelClick::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    emit clicked();
}
