#include "measdialogs.h"

#include "measformat.h"
#include "optionstav8.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>

void fillMeasFormatLists(QComboBox *separators, QComboBox *decimalPoints)
{
    separators->clear();
    for (const measFormat::item &item : measFormat::separators())
        separators->addItem(item.label, item.data);
    decimalPoints->clear();
    for (const measFormat::item &item : measFormat::decimalPoints())
        decimalPoints->addItem(item.label, item.data);
}

QString proposedMeasFileName(const optionsTAV8 *options)
{
    if (!options)
        return QString();
    QString type = options->getDevTypeStr(true);
    type.replace(QLatin1Char('.'), QLatin1Char('_'));
    return type + QStringLiteral("_N") + options->getDevNumberStr() + QLatin1Char('_') +
           QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yyyy"));
}

QString chooseMeasFile(QFileDialog *dialog, const QString &title)
{
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->setWindowTitle(title);
    dialog->setNameFilter(QObject::tr("CSV (*.csv *.CSV);; * (*.*)"));
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    if (dialog->exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}
