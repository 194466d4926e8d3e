#ifndef FEATUREFILE_H
#define FEATUREFILE_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// The characteristic file (".dat"): Windows-1251 text with CR LF line ends. Line 1 is the file
// kind code, line 2 the name, then one value per line (kinds 0, 1, ITS-90) or one "T U" pair per
// line (thermocouple table). Format and parse only; the editor puts the texts into its widgets.
namespace featureFile {

constexpr int kMaxLines = 58;           // code, name and 56 table pairs
constexpr int kMinTableLines = 4;       // code, name and two pairs
constexpr qint64 kMaxFileBytes = 65536; // far beyond any valid file, blank lines included
constexpr int kTablePairs = 56;
constexpr int kMaxSignificantDigits = 9; // enough for every float32

// File kind code of an editor kind and back; -1 for one that has none. The codes of the table
// (2) and of ITS-90 (3) are swapped against the editor's kinds.
int codeOfKind(int kind);
int kindOfCode(int code);

// The shortest text of at most nine significant digits that reads back as exactly `value`.
QString numberText(float value);

// The file's bytes. values: for kinds 0 to 2 every table cell row by row (the ITS-90 "-" cell
// included, written as 0); for the table the filled pairs, T and U alternating. False when a
// value is not a number (str2Float) or the kind is unknown.
bool format(int kind, const QString &name, const QStringList &values, QByteArray *bytes);

struct Content
{
    int kind = -1;
    QString name;
    // Kinds 0 to 2: the value lines in order; table: 56 temperature texts, then 56 EMF texts.
    QStringList values;
};

// Parses a file's bytes; false (content untouched) for what is no characteristic file.
bool parse(const QByteArray &bytes, Content *content);

// Reads and parses a file; refuses one larger than any valid file without reading it.
bool read(const QString &path, Content *content);

// Writes bytes atomically: the file is replaced only when every byte reached the disk.
bool write(const QString &path, const QByteArray &bytes);

} // namespace featureFile

#endif // FEATUREFILE_H
