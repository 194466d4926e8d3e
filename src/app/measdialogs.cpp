/*
 * Turns the boxes of a measurement form into a measFormat and asks for the file to write. The
 * lists have to be filled by fillMeasFormatLists() first: measFormatOf() reads the separator and
 * the decimal point from item data, not labels, and followSeparatorChoice() selects items by
 * position.
 */
#include "measdialogs.h"

#include "measformat.h"
#include "optionstav8.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QSpinBox>

namespace {

// Positions in measFormat::separators() and decimalPoints(); reordering those lists means changing
// these too.
constexpr int kCommaSeparatorIndex = 2; // "Запятая" in the separator list
constexpr int kDotPointIndex = 1;       // "Точка" in the decimal point list

} // namespace

void fillMeasFormatLists(QComboBox *separators, QComboBox *decimalPoints)
{
    separators->clear();
    for (const measFormat::item &item : measFormat::separators())
        separators->addItem(item.label, item.data);
    decimalPoints->clear();
    for (const measFormat::item &item : measFormat::decimalPoints())
        decimalPoints->addItem(item.label, item.data);
}

measFormat measFormatOf(const QComboBox *separators, const QComboBox *decimals,
                        const QComboBox *decimalPoints, const QSpinBox *period)
{
    measFormat f;
    f.separator = separators->currentData().toString();
    // The index itself serves as the number of decimals; with nothing selected it is -1, which
    // valueDecimals() raises to 2.
    f.decimals = decimals->currentIndex();
    f.decimalPoint = decimalPoints->currentData().toString();
    f.period = period->value();
    return f;
}

void followSeparatorChoice(int separatorIndex, QComboBox *decimalPoints)
{
    const bool comma = separatorIndex == kCommaSeparatorIndex;
    decimalPoints->setCurrentIndex(comma ? kDotPointIndex : 0);
    // A disabled list keeps its current item, so measFormatOf() still reads the dot from it.
    decimalPoints->setEnabled(!comma);
}

QString proposedMeasFileName(const optionsTAV8 *options)
{
    if (!options)
        return QString();
    QString type = options->getDevTypeStr(true);
    // A dot left in the type would pass for the start of a suffix, and the dialog would not append
    // csv.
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
