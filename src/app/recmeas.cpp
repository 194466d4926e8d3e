/*
 * Carries recording settings between the form and the list entries, and runs the recorders that
 * put rows into the files. bind() copies an entry into the form; a click on the save button copies
 * the form back and starts or stops the entry's recorder. writeRow() works from the entry and its
 * recorder, not from the form, so it also serves instruments the dialog is not bound to. Recorders
 * are keyed by list index and must be dropped when an index is freed or taken again.
 */
#include "recmeas.h"
#include "tavpropkeys.h"
#include "ui_recmeas.h"

#include "appresources.h"
#include "measdialogs.h"
#include "measexport.h"
#include "measformat.h"
#include "meassource.h"
#include "qwttav.h"
#include "tavlist.h"
#include "tavsql.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// Selects the list item whose data is data; the first one when none has it.
void selectData(QComboBox *box, const QString &data)
{
    // findData() gives -1 for unknown data, which would leave the box without a selection.
    box->setCurrentIndex(qMax(0, box->findData(data)));
}

} // namespace

recmeas::recmeas(QWidget *parent, tavList *list) : QDialog(parent), ui(new Ui::recmeas), list(list)
{
    initAppResources();
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Failure texts name the file; they wrap instead of widening the dialog.
    ui->statusLabel->setWordWrap(true);
    fillLists();
    // The list index in roundCB is the number of decimals itself, so no lookup is needed.
    ui->roundCB->setCurrentIndex(measFormat().decimals);

    fileDialog = new QFileDialog(parent);
    fileDialog->setDirectory(QDir::homePath());
    if (tavSql *sql = list->getSql()) {
        const QVariant dir = sql->getAppProperty(QLatin1String(tavKeys::kRecMeasDir));
        if (dir.isValid() && !dir.toString().isEmpty())
            fileDialog->setDirectory(dir.toString());
    }
    connect(fileDialog, &QFileDialog::fileSelected, this, &recmeas::keepDirectory);

    // A new or removed entry's list index may be used again: its recorder does not carry over.
    connect(list, &tavList::onAddTav, this, [this](int index, bool) { forget(index); });
    connect(list, &tavList::onRmTav, this, [this](int index, int) { forget(index); });
}

recmeas::~recmeas()
{
    // The owner window may have deleted its child already; the QPointer is then null and this does
    // nothing.
    delete fileDialog;
    delete ui;
}

void recmeas::fillLists()
{
    fillMeasFormatLists(ui->deFieldCB, ui->dePointCB);
}

void recmeas::keepDirectory(const QString &fileName)
{
    tavSql *sql = list->getSql();
    const QString dir = QFileInfo(fileName).absolutePath();
    // The folder is switched only once it has been stored; without a database the file dialog is
    // not touched here.
    if (sql && sql->setAppProperty(QLatin1String(tavKeys::kRecMeasDir), dir))
        fileDialog->setDirectory(dir);
}

QString recmeas::proposedFileName() const
{
    const tavList::_tav *t = list->getTavByIndex(tavIndex);
    return t ? proposedMeasFileName(t->options) : QString();
}

bool recmeas::bind(int index)
{
    const tavList::_tav *t = list->getTavByIndex(index);
    if (!t)
        return false;
    // Set before the file name is chosen below, because proposedFileName() looks up the entry
    // through tavIndex.
    tavIndex = index;
    refusal.clear();
    // The separator goes first: changing it runs on_deFieldCB_currentIndexChanged(), which can set
    // the decimal point and would overwrite a stored one selected earlier.
    selectData(ui->deFieldCB, t->recSeparator);
    // With the comma separator the decimal point stays the dot that the separator chose.
    if (ui->deFieldCB->currentData().toString() != QLatin1String(","))
        selectData(ui->dePointCB, t->recDecimalPoint);
    // A stored count outside the list is clamped, so -1 selects index 0.
    ui->roundCB->setCurrentIndex(qBound(0, int(t->recDecimals), measFile::kMaxDecimals));
    ui->timePointSB->setValue(t->recPeriod);
    ui->lineEdit->setText(t->recFile);
    fileDialog->selectFile(t->recFile.isEmpty() ? proposedFileName() : t->recFile);
    // setChecked() does not emit clicked(), so showing the state here neither starts nor stops a
    // recording.
    ui->saveBtn->setChecked(t->recording);
    showStatus();
    return true;
}

int recmeas::show(int index)
{
    if (!bind(index))
        return QDialog::Rejected;
    return exec();
}

measFormat recmeas::format() const
{
    return measFormatOf(ui->deFieldCB, ui->roundCB, ui->dePointCB, ui->timePointSB);
}

measRecorder *recmeas::recorderFor(int index) const
{
    const auto it = recorders.find(index);
    return it == recorders.end() ? nullptr : it->second.get();
}

// Runs for added and removed entries alike. Erasing an index without a recorder does nothing. If
// the bound entry is the one concerned, an open dialog is rejected, which also ends a running
// exec().
void recmeas::forget(int index)
{
    recorders.erase(index);
    if (index != tavIndex)
        return;
    // The bound instrument left the list: the dialog has nothing left to set.
    tavIndex = -1;
    refusal.clear();
    if (isVisible())
        reject();
}

QString recmeas::statusText(int index) const
{
    const tavList::_tav *t = list->getTavByIndex(index);
    const measRecorder *rec = recorderFor(index);
    // Tested before the plain stopped text, because a recorder that gave up leaves the entry's
    // recording flag off as well, and its reason would otherwise be hidden.
    if (t && !t->recording && rec && !rec->isRecording() && !rec->errorString().isEmpty())
        return rec->errorString(); // why the recorder stopped by itself
    if (!t || !t->recording)
        return tr("Запись остановлена");
    if (rec && rec->isFailing())
        return rec->errorString();
    return tr("Идёт запись...");
}

void recmeas::showStatus()
{
    // A refusal hides the recording state until bind(), forget(), a successful start or a
    // stopBound() with an empty text clears it.
    ui->statusLabel->setText(refusal.isEmpty() ? statusText(tavIndex) : refusal);
}

bool recmeas::isRecordedByOther(const QString &fileName) const
{
    // The bound entry is skipped, so an instrument can be started again into its own file.
    for (int key : list->keys()) {
        const tavList::_tav *t = list->getTavByIndex(key);
        if (key != tavIndex && t && t->recording && measExport::isSameFile(t->recFile, fileName))
            return true;
    }
    return false;
}

// Brings the entry, the recorder and the button to the same off state. It copes with a missing
// entry or recorder; an empty status means an ordinary stop, shown by statusText().
void recmeas::stopBound(const QString &status)
{
    tavList::_tav *t = list->getTavByIndex(tavIndex);
    if (t) {
        t->recording = false;
        t->recRow = 0;
    }
    if (measRecorder *rec = recorderFor(tavIndex))
        rec->stop();
    ui->saveBtn->setChecked(false);
    refusal = status;
    showStatus();
}

void recmeas::on_saveBtn_clicked(bool checked)
{
    tavList::_tav *t = list->getTavByIndex(tavIndex);
    if (!t) {
        // The click has already toggled the button, so it is put back when there is no entry to
        // record for.
        ui->saveBtn->setChecked(false);
        return;
    }
    const measFormat f = format();
    // The settings are kept in the entry even when the start is refused, so the next bind() shows
    // them again; stopBound() then takes back only the recording flag and the row count.
    t->recFile = ui->lineEdit->text();
    t->recording = checked;
    t->recDecimals = qint8(f.decimals);
    t->recSeparator = f.separator;
    t->recDecimalPoint = f.decimalPoint;
    t->recPeriod = quint8(f.period);

    // Switching off and pressing the button without a file name end alike: recording off, no
    // refusal text.
    if (t->recFile.isEmpty() || !checked) {
        stopBound(QString());
    } else if (isRecordedByOther(t->recFile)) {
        // Rows of two instruments in one table could not be told apart.
        stopBound(tr("В этот файл уже идёт запись другого прибора, выберите другой файл"));
    } else {
        // The map adds an empty slot for a new index, filled at once; an existing recorder is used
        // again.
        std::unique_ptr<measRecorder> &rec = recorders[tavIndex];
        if (!rec)
            rec = std::make_unique<measRecorder>();
        QString why;
        const int chCount = qwt && t->qwtIndex >= 0 ? qwt->getChCount(t->qwtIndex) : 0;
        if (rec->start(t->recFile, f, &why, chCount)) {
            t->recRow = rec->rowCount();
            refusal.clear();
            showStatus();
        } else {
            stopBound(why);
        }
    }
    emit list->onChange();
}

void recmeas::on_selectFileBtn_clicked()
{
    // Recording appends to an existing table: there is nothing to replace.
    const QString file = chooseMeasFile(fileDialog, tr("Файл для сохранения результатов"));
    if (!file.isEmpty())
        ui->lineEdit->setText(file);
}

void recmeas::on_closeBtn_clicked()
{
    close();
}

void recmeas::on_deFieldCB_currentIndexChanged(int index)
{
    // Also runs when bind() selects the separator, not only on the user's choice.
    followSeparatorChoice(index, ui->dePointCB);
}

measRecorder::Result recmeas::writeRow(int index, const measSource &src)
{
    tavList::_tav *t = list->getTavByIndex(index);
    if (!t || !t->recording)
        return measRecorder::Off;
    std::unique_ptr<measRecorder> &rec = recorders[index];
    if (!rec)
        rec = std::make_unique<measRecorder>();
    // A recorder that is already running keeps the format it was started with; the entry's
    // settings are read only for a start.
    if (!rec->isRecording()) {
        // Switched on without the dialog: the entry's settings are the recording's.
        measFormat f;
        f.separator = t->recSeparator;
        f.decimals = t->recDecimals;
        f.decimalPoint = t->recDecimalPoint;
        f.period = t->recPeriod;
        if (!rec->start(t->recFile, f, nullptr, src.chCount())) {
            // With the flag off, later sweeps return at the top of this method, so a failed start
            // is not tried again for every row.
            t->recording = false;
            t->recRow = 0;
            emit onRecStatusChange(index);
            emit list->onChange();
            return measRecorder::Off;
        }
    }
    // Both are taken before the write and compared after it, so the status signal goes out on a
    // change only: ten rows failing with the same text give one signal, and the first good row
    // gives another.
    const bool wasFailing = rec->isFailing();
    const QString wasError = rec->errorString();
    const measRecorder::Result result = rec->writeRow(src);
    t->recRow = rec->rowCount();
    if (result == measRecorder::Refused) {
        // The file holds a table of another layout: nothing went into it, recording stops.
        t->recording = false;
        // Only the bound instrument's refusal belongs in the form; for the others the signals
        // below are the sole notice.
        if (index == tavIndex) {
            ui->saveBtn->setChecked(false);
            refusal = rec->errorString();
            showStatus();
        }
        emit onRecStatusChange(index);
        emit list->onChange();
        return result;
    }
    if (wasFailing != rec->isFailing() || wasError != rec->errorString()) {
        if (index == tavIndex && refusal.isEmpty())
            showStatus();
        emit onRecStatusChange(index);
    }
    return result;
}
