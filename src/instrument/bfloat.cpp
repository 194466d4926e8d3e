/*
 * Converts floats to and from four bytes in either byte order, and parses typed numbers. Both
 * block readers check bounds in fieldInside before floatFromBytes decodes, while text goes through
 * parseFinite, once per locale tried.
 */
#include "bfloat.h"

#include <QLocale>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

bool fieldInside(const QByteArray *data, int index, signed char offset, int *pos)
{
    if (!data || index < 0)
        return false;
    // The 64-bit sum cannot overflow for a large index. Index 2 with offset -1 starts at byte 7,
    // so the data needs at least 11 bytes.
    const qint64 at = qint64(offset) + 4 * qint64(index);
    if (at < 0 || at + 4 > data->size())
        return false;
    *pos = int(at);
    return true;
}

float floatFromBytes(const char *bytes, bool msbFirst)
{
    quint32 bits = 0;
    for (int i = 0; i < 4; ++i) {
        // Takes the most significant byte first, whichever end it is stored at: 3F 80 00 00 with
        // msbFirst gives 0x3F800000, which is 1.0.
        const quint32 b = uchar(bytes[msbFirst ? i : 3 - i]);
        bits = (bits << 8) | b;
    }
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Parses with group separators refused, so that "1,500" is never read as 1500, and refuses
// results a float cannot hold (nan, inf, overflow).
bool parseFinite(const QString &text, QLocale locale, float *result)
{
    locale.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    bool ok = false;
    const double d = locale.toDouble(text, &ok);
    // The range is checked before narrowing: 1e39 fits a double but not a float.
    if (!ok || !std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
        return false;
    *result = float(d);
    return true;
}

} // namespace

float bFloat::getFloat(const QByteArray *data, int index, signed char offset,
                       ReverseByteMode byteMode)
{
    int pos = 0;
    if (!fieldInside(data, index, offset, &pos))
        return 0.0f;
    return floatFromBytes(data->constData() + pos, byteMode == ReverseByte);
}

QByteArray bFloat::getByte(ReverseByteMode) const
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        // The shifts run 24, 16, 8, 0 in ReverseByte mode and 0, 8, 16, 24 otherwise.
        const int shift = 8 * (mode == ReverseByte ? 3 - i : i);
        out[i] = char((bits >> shift) & 0xFF);
    }
    return out;
}

void bFloat::setFloat(const QByteArray *data, int index, signed char offset, bool *ok,
                      ReverseByteMode)
{
    int pos = 0;
    const bool inside = fieldInside(data, index, offset, &pos);
    if (inside)
        value = floatFromBytes(data->constData() + pos, mode == ReverseByte);
    if (ok)
        *ok = inside;
}

bool bFloat::setFloat(const QString &text)
{
    bool ok = false;
    value = str2Float(text, &ok);
    return ok;
}

float bFloat::str2Float(QString text, bool *ok)
{
    text = text.trimmed();
    float result = 0.0f;
    bool parsed = true;
    if (!text.isEmpty() && text != QLatin1String("-")) {
        // "1,5" fails in the C locale, where the comma is a group separator, and then reads as 1.5
        // in the Russian one.
        parsed = parseFinite(text, QLocale::c(), &result) ||
                 parseFinite(text, QLocale(QLocale::Russian, QLocale::AnyCountry), &result);
        if (!parsed)
            result = 0.0f;
    }
    if (ok)
        *ok = parsed;
    return result;
}
