#ifndef MEASWRITER_H
#define MEASWRITER_H

#include "measformat.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Writes the measurement table's head and rows as the bytes of the file: Windows-1251, CR LF
// line ends, the separator after every field. Export and live recording both write through it,
// so their files are alike byte for byte.
//
// Rows are built by appending fields to a caller's buffer; a whole row then goes to the file in
// one write, so a row is never left half written by the application itself.
class measWriter
{
public:
    explicit measWriter(const measFormat &format = measFormat());

    const measFormat &format() const { return fmt; }

    // Lines 1 to 4: start date and time, an empty line, the column names and the units.
    QByteArray head(const QDateTime &start, const QStringList &dims) const;

    void addNumber(QByteArray *row, int number) const;
    // Seconds since the start, rounded to whole seconds.
    void addTime(QByteArray *row, double seconds) const;
    void addEmpty(QByteArray *row) const;
    void addValue(QByteArray *row, double value) const;
    // The mark of a channel that has no value for the row.
    void addNoValue(QByteArray *row) const;
    void endRow(QByteArray *row) const;

    // The time field's text: the rounded seconds as a whole number in full (0, 86400, 999999,
    // 1000000, 1500000).
    static QString timeText(double seconds);
    // A value's text: fixed point with the format's decimals, then its decimal point rule.
    QString valueText(double value) const;
    // The unit as the table names it: "Ω" has no Windows-1251 code and is written "Ом".
    static QString unitText(const QString &dim);

    // Bytes exactly as QString::number(v, 'f', decimals) writes them, appended to out; the
    // export formats millions of values with it.
    static void appendFixed(QByteArray *out, double v, int decimals);
    // Whole seconds in full, appended to out.
    static void appendTime(QByteArray *out, double roundedSeconds);

private:
    measFormat fmt;
    QByteArray sep;
    int decimals;
    char pointFrom = 0; // the decimal point rule: pointFrom becomes pointTo in every value
    char pointTo = 0;
};

#endif // MEASWRITER_H
