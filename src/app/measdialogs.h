#ifndef MEASDIALOGS_H
#define MEASDIALOGS_H

#include <QString>

class QComboBox;
class QFileDialog;
class QSpinBox;
class optionsTAV8;
struct measFormat;

// Pieces shared by the export and recording dialogs and the main window.

// Fills the separator and decimal-point lists with their labels and data values.
void fillMeasFormatLists(QComboBox *separators, QComboBox *decimalPoints);

// The choices of a dialog's form as the table is written with them.
measFormat measFormatOf(const QComboBox *separators, const QComboBox *decimals,
                        const QComboBox *decimalPoints, const QSpinBox *period);

// Follows a change of the separator: a comma between fields and a comma in the numbers could not
// be told apart when the table is read back, so with the comma separator the numbers keep the
// dot and the decimal point list is greyed; any other separator sets it back to "Системный".
void followSeparatorChoice(int separatorIndex, QComboBox *decimalPoints);

// Runs the dialog for a measurement table to write, without its own overwrite question (the
// callers decide that); returns the chosen file or "" when cancelled.
QString chooseMeasFile(QFileDialog *dialog, const QString &title);

// The file name proposed for an instrument's measurements: type, number and today's date.
QString proposedMeasFileName(const optionsTAV8 *options);

#endif // MEASDIALOGS_H
