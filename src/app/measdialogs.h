#ifndef MEASDIALOGS_H
#define MEASDIALOGS_H

#include <QString>

class QComboBox;
class QFileDialog;
class optionsTAV8;

// Pieces shared by the export and recording dialogs and the main window.

// Fills the separator and decimal-point lists with their labels and data values.
void fillMeasFormatLists(QComboBox *separators, QComboBox *decimalPoints);

// Runs the dialog for a measurement table to write, without its own overwrite question (the
// callers decide that); returns the chosen file or "" when cancelled.
QString chooseMeasFile(QFileDialog *dialog, const QString &title);

// The file name proposed for an instrument's measurements: type, number and today's date.
QString proposedMeasFileName(const optionsTAV8 *options);

#endif // MEASDIALOGS_H
