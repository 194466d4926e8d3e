#ifndef MEASUNIT_H
#define MEASUNIT_H

#include <QString>

// A unit text stands in the head line of every measurement file between the field separators, so
// it may hold none of the separators a file can use and no control character.
namespace measUnit {

// Characters that can separate the fields of a measurement file.
inline const QString kSeparators = QStringLiteral(";\t,: ");

// True when the trimmed text can stand in a file's head line as it is.
bool isAllowed(const QString &text);

// The text with every character that could split a head line replaced by '_'.
QString forHead(const QString &text);

// The hint shown when a typed unit is refused.
QString refusalHint();

} // namespace measUnit

#endif // MEASUNIT_H
