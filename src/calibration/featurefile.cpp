#include "featurefile.h"
#include "safefile.h"

#include "bfloat.h"
#include "cp1251.h"
#include "featuretav8.h"

#include <QFile>
#include <QRegularExpression>

namespace featureFile {

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// Allowed line counts (code and name included) per file code.
bool lineCountFits(int code, int lines)
{
    switch (code) {
    case 0:
    case 3:
        return lines == 12;
    case 1:
        return lines == 8;
    case 2:
        return lines >= kMinTableLines && lines <= kMaxLines;
    default:
        return false;
    }
}

} // namespace

int codeOfKind(int kind)
{
    return kind >= 0 && kind <= int(featureTAV8::featureTable)
               ? int(featureTAV8::fileKindOf(uint(kind)))
               : -1;
}

// Codes and kinds share the range 0 to 3, and the swap is its own inverse.
int kindOfCode(int code)
{
    return codeOfKind(code);
}

QString numberText(float value)
{
    // Nine digits hold every float; only the very ends of the range (FLT_MAX) need more to
    // read back below the overflow.
    constexpr int kMostDigits = 12;
    for (int digits = 6; digits <= kMostDigits; ++digits) {
        const QString text = QString::number(double(value), 'g', digits);
        bool ok = false;
        if (bFloat::str2Float(text, &ok) == value && ok)
            return text;
    }
    return QString::number(double(value), 'g', kMaxSignificantDigits);
}

bool format(int kind, const QString &name, const QStringList &values, QByteArray *bytes)
{
    const int code = codeOfKind(kind);
    if (code < 0 || !bytes)
        return false;
    QStringList numbers;
    for (const QString &v : values) {
        bool ok = false;
        const float f = bFloat::str2Float(v, &ok);
        if (!ok)
            return false;
        numbers << numberText(f);
    }
    QByteArray out = QByteArray::number(code) + kLineEnd + cp1251::encode(name) + kLineEnd;
    if (kind == featureTAV8::featureTable) {
        if (numbers.size() % 2 != 0 || numbers.size() > 2 * kTablePairs)
            return false;
        for (int i = 0; i < numbers.size(); i += 2)
            out += numbers.at(i).toLatin1() + ' ' + numbers.at(i + 1).toLatin1() + kLineEnd;
    } else {
        for (const QString &n : numbers)
            out += n.toLatin1() + kLineEnd;
    }
    *bytes = out;
    return true;
}

bool parse(const QByteArray &bytes, Content *content)
{
    QList<QByteArray> raw = bytes.split('\n');
    QStringList lines;
    for (const QByteArray &r : raw)
        lines << cp1251::decode(r).trimmed();
    // Leading blank lines go; then the code and the name lie by position, so that an empty name
    // is a name and not a missing line; of the values only the non-blank lines count.
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    if (lines.isEmpty())
        return false;
    bool ok = false;
    const int code = lines.first().toInt(&ok);
    if (!ok)
        return false;
    const QString name = lines.size() > 1 ? lines.at(1) : QString();
    QStringList valueLines;
    for (int i = 2; i < lines.size(); ++i) {
        if (!lines.at(i).isEmpty())
            valueLines << lines.at(i);
    }
    if (!lineCountFits(code, 2 + valueLines.size()))
        return false;

    Content parsed;
    parsed.kind = kindOfCode(code);
    parsed.name = name;
    if (code == 2) {
        static const QRegularExpression spaces(QStringLiteral("( )+"));
        QStringList temps;
        QStringList emfs;
        for (int i = 0; i < kTablePairs; ++i) {
            const QStringList parts =
                i < valueLines.size() ? valueLines.at(i).split(spaces) : QStringList();
            temps << (parts.size() == 2 ? parts.at(0).trimmed() : QString());
            emfs << (parts.size() == 2 ? parts.at(1).trimmed() : QString());
        }
        parsed.values = temps + emfs;
    } else {
        parsed.values = valueLines;
    }
    *content = parsed;
    return true;
}

bool read(const QString &path, Content *content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return false;
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes || file.error() != QFileDevice::NoError)
        return false;
    return parse(bytes, content);
}

bool write(const QString &path, const QByteArray &bytes)
{
    return safeFile::write(path, bytes);
}

} // namespace featureFile
