#ifndef FEATCONFUI_H
#define FEATCONFUI_H

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QFileDialog;
class QTableWidgetItem;
class featureTAV8;
class tavSql;
class tpReperUI;

namespace Ui {
class featconfui;
}

// The sensor characteristic editor: name, kind and values of one characteristic, edited in a
// working copy that reaches the caller's characteristic only through a successful Apply; with
// the characteristic files, the library in the database and the fixed-point recalculation.
class featconfui : public QDialog
{
    Q_OBJECT

public:
    featconfui(QWidget *parent, tavSql *sql);
    ~featconfui() override;

    // Runs the editor modally on feature. Returns 1 after Apply, when feature holds the edited
    // block, and 0 otherwise, with feature untouched.
    int show(featureTAV8 *feature);

private slots:
    void on_pushButton_2_clicked();
    void on_featType_currentIndexChanged(int index);
    void on_pushButton_clicked();
    void on_pushButton_3_clicked();
    void on_pushButton_4_clicked();
    void needUpd();
    void findSqlItem();
    void on_rmDBBtn_clicked();
    void on_saveDBBtn_clicked();
    void on_searchEdit_textChanged(const QString &arg1);
    void on_addDBBtn_clicked();
    void on_dbFindCB_activated(int index);
    void on_dbFindCB_currentIndexChanged(int index);
    void on_featName_editingFinished();
    void on_reperTPBtn_clicked();

private:
    // apply false: carries the table and the name into the working copy (a refusal is silent
    // and returns true); apply true: the validation of Apply, returning whether it passed.
    bool setFeature(bool apply);
    // The texts of the table for the selected kind, in the order the model takes them.
    QStringList packedTexts() const;
    // Whether the table (and the name) still show exactly what the working copy holds.
    bool cellsShowWorkingCopy() const;
    bool showsWorkingCopy() const;
    // The display strings of the working copy's table: the pairs the model kept.
    QStringList tableTexts() const;
    void layoutTable(int kind);
    void setCell(int row, int column, const QString &text, bool enabled = true);
    void cellEdited(QTableWidgetItem *item);
    void endRun();
    int selectedKind() const;

    Ui::featconfui *ui;
    featureTAV8 *featureEdit = nullptr;
    // The caller's characteristic; guarded, since its instrument may go while the editor is open.
    QPointer<featureTAV8> featureTarget;
    tavSql *sql;
    QFileDialog *fileDialog;
    int featureId = 0;
    tpReperUI *reperUI;
    // What the last layout put into the table, packed, and for which kind.
    QStringList filledTexts;
    int filledKind = -1;
};

#endif // FEATCONFUI_H
