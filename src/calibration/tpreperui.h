#ifndef TPREPERUI_H
#define TPREPERUI_H

#include <QDialog>
#include <QStringList>

namespace Ui {
class tpReperUI;
}

// The fixed-point dialog: the EMFs of a type S thermocouple at the zinc, aluminium and copper
// points, recalculated into the ten pairs "T", "E" of a thermocouple table.
class tpReperUI : public QDialog
{
    Q_OBJECT

public:
    explicit tpReperUI(QWidget *parent = nullptr);
    ~tpReperUI() override;

    // Where Apply puts its 20 texts (300, E(300), ..., 1200, E(1200)); owned by the caller and
    // set before each showing. Null: Apply computes but stores nothing.
    void setResultList(QStringList *list) { resultList = list; }

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_lineEdit_textChanged(const QString &arg1);
    void on_lineEdit_2_textChanged(const QString &arg1);
    void on_lineEdit_3_textChanged(const QString &arg1);

private:
    // Apply is enabled while all three fields hold numbers above 0.
    void updUI();
    // The three fields as numbers; false when one of them is not a number.
    bool readFields(float *emf) const;

    Ui::tpReperUI *ui;
    QStringList *resultList = nullptr;
};

#endif // TPREPERUI_H
