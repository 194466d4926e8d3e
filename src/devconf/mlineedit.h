#ifndef MLINEEDIT_H
#define MLINEEDIT_H

#include <QLineEdit>

// A line edit that reports every press on it and the Return and Enter keys. A press places no
// text cursor: it only announces the click.
class mLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit mLineEdit(QWidget *parent = nullptr);
    ~mLineEdit() override;

signals:
    void clicked();
    void enterPress();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

#endif // MLINEEDIT_H
