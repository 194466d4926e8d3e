#ifndef RECMEAS_H
#define RECMEAS_H

#include "measrecorder.h"

#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>

class QwtTAV;
class measSource;
class tavList;
struct measFormat;

namespace Ui {
class recmeas;
}

// The live recording dialog: edits the recording settings of one instrument of the list and
// switches its recording on and off. It also keeps the recorder of every instrument (the file,
// its row count and the time of its last row), through which the main window's reading handler
// writes a row per sweep, and shows in its status line whether the rows reach the file.
class recmeas : public QDialog
{
    Q_OBJECT

public:
    recmeas(QWidget *parent, tavList *list);
    ~recmeas() override;

    // Binds the dialog to the list entry tavIndex and shows its settings and state; false, and
    // nothing changes, when the entry is not listed.
    bool bind(int tavIndex);
    // bind() and run the dialog modally; returns the dialog's result (Rejected when unlisted).
    int show(int tavIndex);
    using QDialog::show;

    // The plot whose channel records the rows are written from: a start into an existing
    // table of another channel count is then refused at once, not at the first row.
    void setPlot(const QwtTAV *plot) { qwt = plot; }

    // The list index of the bound instrument; -1 when none.
    int boundIndex() const { return tavIndex; }

    // The recorder of an instrument; nullptr when it never recorded since it joined the list.
    measRecorder *recorderFor(int tavIndex) const;

    // Writes the row of the sweep that has just ended for the instrument, whose plot record src
    // is. Keeps the entry's row count and, when the file starts or stops failing, the status.
    measRecorder::Result writeRow(int tavIndex, const measSource &src);

    // What the status line says for an instrument: "Идёт запись...", "Запись остановлена" or why
    // the rows do not reach the file.
    QString statusText(int tavIndex) const;

    // The settings of the form as the table is written with them.
    measFormat format() const;

signals:
    // The rows of an instrument began or stopped reaching its file.
    void onRecStatusChange(int tavIndex);

private slots:
    void on_selectFileBtn_clicked();
    void on_closeBtn_clicked();
    void on_saveBtn_clicked(bool checked);
    void on_deFieldCB_currentIndexChanged(int index);

private:
    void fillLists();
    void keepDirectory(const QString &fileName);
    QString proposedFileName() const;
    bool isRecordedByOther(const QString &fileName) const;
    void forget(int tavIndex);
    void showStatus();
    // Switches the bound entry's recording off with the given status.
    void stopBound(const QString &status);

    Ui::recmeas *ui;
    QPointer<QFileDialog> fileDialog; // parented to the owner window, deleted by the dialog
    tavList *list;
    const QwtTAV *qwt = nullptr;
    int tavIndex = -1;
    // Recorders by list index; an entry that leaves or joins the list starts without one.
    std::map<int, std::unique_ptr<measRecorder>> recorders;
    // A refusal of the last start, shown instead of the recording state.
    QString refusal;
};

#endif // RECMEAS_H
