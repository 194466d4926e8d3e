#ifndef QLABELCLICK_H
#define QLABELCLICK_H

#include <QLabel>
#include <QString>

class QMouseEvent;

// A label that acts as a button: any mouse press emits clicked().
class QLabelClick : public QLabel
{
    Q_OBJECT
public:
    explicit QLabelClick(QWidget *parent = nullptr);
    QLabelClick(const QString &text, QWidget *parent = nullptr);
    ~QLabelClick() override;

signals:
    void clicked();

protected:
    // The press stays here: passed on, QLabel would ignore it and the parent (a menu, a table)
    // would act on the same press.
    void mousePressEvent(QMouseEvent *event) override;
};

#endif // QLABELCLICK_H
