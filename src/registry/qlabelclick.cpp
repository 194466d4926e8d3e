/*
 * Emits a signal for a press on the label, whichever mouse button it was.
 */
#include "qlabelclick.h"

#include <QMouseEvent>

QLabelClick::QLabelClick(QWidget *parent) : QLabel(parent) {}

QLabelClick::QLabelClick(const QString &text, QWidget *parent) : QLabel(parent)
{
    setText(text);
}

QLabelClick::~QLabelClick() = default;

void QLabelClick::mousePressEvent(QMouseEvent *event)
{
    // Mouse events arrive accepted, so leaving this one untouched ends its propagation.
    Q_UNUSED(event)
    emit clicked();
}
