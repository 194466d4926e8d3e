/*
 * Exports one plot record to a file the user names. bind() sets the record and the proposed name,
 * and the save button runs the checks and then the export, all in one call. The checks that need
 * no answer come first, so the user is asked about replacing a file only when there is something
 * to write. Each way out leaves its outcome in the status line.
 */
#include "savemeas.h"
#include "ui_savemeas.h"

#include "appresources.h"
#include "measdialogs.h"
#include "measexport.h"
#include "measformat.h"
#include "qwtmeassource.h"
#include "tavlist.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

savemeas::savemeas(QWidget *parent, QwtTAV *qwt, tavList *list)
    : QDialog(parent), ui(new Ui::savemeas), qwt(qwt), list(list)
{
    initAppResources();
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Failure texts name the file; they wrap instead of widening the dialog.
    ui->statusLabel->setWordWrap(true);
    fillLists();
    fileDialog = new QFileDialog(parent);
    fileDialog->setDirectory(QDir::homePath());
    // Clears the last outcome on closing, so that it does not stand beside the next export even
    // when the dialog is reopened without show().
    connect(this, &QDialog::finished, this, [this] { ui->statusLabel->setText(QString()); });
}

savemeas::~savemeas()
{
    // The file dialog is a child of the owner window and would otherwise outlive this dialog.
    delete fileDialog;
    delete ui;
}

void savemeas::fillLists()
{
    fillMeasFormatLists(ui->deFieldCB, ui->dePointCB);
}

void savemeas::bind(int qwtIndex, const QString &fileName)
{
    // The chosen path survives only a repeat for the same record and name; for another record it
    // is cleared, lest that export go into the earlier file. The bound flag makes the first call
    // count as a change.
    if (!bound || qwtIndex != this->qwtIndex || fileName != boundName)
        ui->lineEdit->clear();
    bound = true;
    this->qwtIndex = qwtIndex;
    boundName = fileName;
    if (!fileName.isEmpty())
        fileDialog->selectFile(fileName);
}

int savemeas::show(int qwtIndex, const QString &fileName)
{
    bind(qwtIndex, fileName);
    ui->statusLabel->setText(QString());
    return exec();
}

measFormat savemeas::format() const
{
    return measFormatOf(ui->deFieldCB, ui->roundCB, ui->dePointCB, ui->timePointSB);
}

void savemeas::on_closeBtn_clicked()
{
    close();
}

void savemeas::on_selectFileBtn_clicked()
{
    // The export asks itself before it replaces a file, also for a name kept from before.
    const QString file = chooseMeasFile(fileDialog, tr("Файл для сохранения результатов"));
    if (!file.isEmpty())
        ui->lineEdit->setText(file);
}

void savemeas::on_deFieldCB_currentIndexChanged(int index)
{
    followSeparatorChoice(index, ui->dePointCB);
}

bool savemeas::isRecordedInto(const QString &fileName) const
{
    // Without a list no recordings are known, so no file counts as taken.
    if (!list)
        return false;
    for (int key : list->keys()) {
        const tavList::_tav *t = list->getTavByIndex(key);
        // Compared as files, not as texts, and no entry is exempt: replacing a table under a
        // running recorder would lose its rows.
        if (t && t->recording && measExport::isSameFile(t->recFile, fileName))
            return true;
    }
    return false;
}

bool savemeas::confirmReplace(const QString &fileName)
{
    // No is the default button, so pressing Enter at once keeps the existing file.
    const QMessageBox::StandardButton answer = QMessageBox::warning(
        this, windowTitle(),
        tr("Файл %1 уже существует.\nЗаменить его?").arg(QDir::toNativeSeparators(fileName)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

void savemeas::setStatus(const QString &text)
{
    ui->statusLabel->setText(text);
}

void savemeas::on_saveBtn_clicked()
{
    const QString fileName = ui->lineEdit->text();
    if (fileName.isEmpty()) {
        setStatus(tr("Не выбран файл для сохранения"));
        return;
    }
    if (isRecordedInto(fileName)) {
        setStatus(tr("В этот файл идёт запись измерений, выберите другой файл"));
        return;
    }
    // Comes before the replace question, so an existing file is not given up for a record without
    // channels.
    if (qwt->getChCount(qwtIndex) == 0) {
        setStatus(tr("Нет данных для сохранения"));
        return;
    }
    if (QFileInfo::exists(fileName) && !confirmReplace(fileName)) {
        setStatus(tr("Файл не сохранён"));
        return;
    }
    setStatus(tr("Сохраняю..."));
    // The export runs without processing events; the status is painted before it starts.
    ui->statusLabel->repaint();
    // Made only now: the question above lets readings change the plot's records.
    const qwtMeasSource source(qwt, qwtIndex);
    QString why;
    const measExport::Result result = measExport::save(fileName, source, format(), &why);
    // For a result other than Saved, the text the export put into why is shown.
    setStatus(result == measExport::Saved ? tr("Сохранено!") : why);
}
