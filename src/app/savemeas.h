#ifndef SAVEMEAS_H
#define SAVEMEAS_H

#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QString>

class QwtTAV;
class tavList;
struct measFormat;

namespace Ui {
class savemeas;
}

// The export dialog: writes the plotted readings of one instrument into a new measurement
// table with the chosen decimals, separators and period.
//
// The dialog never replaces a file without asking, never writes into a file that an instrument
// is recording into, and reports every failure in its status line.
class savemeas : public QDialog
{
    Q_OBJECT

public:
    // list, when given, is asked which files are being recorded into.
    savemeas(QWidget *parent, QwtTAV *qwt, tavList *list = nullptr);
    ~savemeas() override;

    // Binds the dialog to the instrument with plot index qwtIndex (negative: the plot's main
    // instrument) and proposes fileName (without extension) in the file dialog. An instrument
    // other than the last one bound starts with an empty file field, so that its export cannot
    // go into the previous instrument's file unnoticed.
    void bind(int qwtIndex, const QString &fileName);
    // bind(), clears the status and runs the dialog modally; returns the dialog's result.
    int show(int qwtIndex, const QString &fileName);
    using QDialog::show;

    // The choices of the form as the table is written with them.
    measFormat format() const;

private slots:
    void on_closeBtn_clicked();
    void on_selectFileBtn_clicked();
    void on_deFieldCB_currentIndexChanged(int index);
    void on_saveBtn_clicked();

private:
    void fillLists();
    bool isRecordedInto(const QString &fileName) const;
    bool confirmReplace(const QString &fileName);
    void setStatus(const QString &text);

    Ui::savemeas *ui;
    QPointer<QFileDialog> fileDialog; // parented to the owner window, deleted by the dialog
    QwtTAV *qwt;
    tavList *list;
    int qwtIndex = -1;
    QString boundName; // proposed file name of the bound instrument
    bool bound = false;
};

#endif // SAVEMEAS_H
