#include "measwriter.h"

#include "measunit.h"

#include <QTextCodec>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

QTextCodec *cp1251()
{
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

// Beyond these the general conversion is used; inside them std::to_chars gives the same digits
// several times faster, which matters for an export of millions of values.
constexpr double kFastFixedLimit = 1e15;
constexpr int kFastFixedMaxDecimals = 30;
// Whole seconds up to here are written as an integer; far beyond any recording's length.
constexpr double kWholeTimeLimit = 9e18;

// Qt rounds an exact half of the last digit away from zero, std::to_chars to even. Asked of Qt
// once instead of assumed, so the two can never disagree.
bool qtRoundsHalfAway()
{
    static const bool away = QByteArray::number(0.125, 'f', 2) == "0.13";
    return away;
}

// |v| * 10^decimals lies exactly halfway between two integers: with |v| = M * 2^E and M odd,
// 2 * |v| * 10^decimals = M * 5^decimals * 2^(E + 1 + decimals) is an odd integer exactly when
// E + 1 + decimals is 0.
bool isExactHalf(double v, int decimals)
{
    int e = 0;
    const double m = std::frexp(std::fabs(v), &e);
    const quint64 mantissa = quint64(std::ldexp(m, 53));
    if (mantissa == 0)
        return false;
    return e - 53 + __builtin_ctzll(mantissa) == -(decimals + 1);
}

// Adds one unit of the last digit to the magnitude of a number text ("-9.99" -> "-10.00").
void roundMagnitudeUp(QByteArray *text)
{
    const int first = text->startsWith('-') ? 1 : 0;
    for (int i = text->size() - 1; i >= first; --i) {
        char &c = text->data()[i];
        if (c == '.')
            continue;
        if (c != '9') {
            ++c;
            return;
        }
        c = '0';
    }
    text->insert(first, '1');
}

} // namespace

measWriter::measWriter(const measFormat &format)
    : fmt(format), sep(cp1251()->fromUnicode(format.separator)), decimals(format.valueDecimals())
{
    if (format.decimalPoint == QLatin1String(",")) {
        pointFrom = '.';
        pointTo = ',';
    } else if (format.decimalPoint == QLatin1String(".")) {
        pointFrom = ',';
        pointTo = '.';
    }
}

QByteArray measWriter::head(const QDateTime &start, const QStringList &dims) const
{
    const QString s = fmt.separator;
    const QString eol = QLatin1String(measFile::kEol);
    QString text = QStringLiteral("Начало измерений. Дата ") +
                   start.date().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" Время ") +
                   start.time().toString(QStringLiteral("hh:mm:ss")) + s + eol + eol;
    text += QStringLiteral("№") + s + QStringLiteral("dT") + s;
    for (int k = 1; k <= dims.size(); ++k)
        text += QStringLiteral("Канал ") + QString::number(k) + s;
    text += eol + QStringLiteral(" ") + s + QStringLiteral("[c]") + s;
    for (const QString &dim : dims)
        text += QLatin1Char('[') + unitText(dim) + QLatin1Char(']') + s;
    text += eol;
    return cp1251()->fromUnicode(text);
}

void measWriter::addNumber(QByteArray *row, int number) const
{
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, number);
    row->append(buf, int(r.ptr - buf));
    row->append(sep);
}

void measWriter::addTime(QByteArray *row, double seconds) const
{
    appendTime(row, std::round(seconds));
    row->append(sep);
}

void measWriter::addEmpty(QByteArray *row) const
{
    row->append(sep);
}

void measWriter::addValue(QByteArray *row, double value) const
{
    const int from = row->size();
    appendFixed(row, value, decimals);
    if (pointFrom) {
        char *p = row->data();
        for (int i = from, n = row->size(); i < n; ++i) {
            if (p[i] == pointFrom)
                p[i] = pointTo;
        }
    }
    row->append(sep);
}

void measWriter::addNoValue(QByteArray *row) const
{
    row->append("--", 2);
    row->append(sep);
}

void measWriter::endRow(QByteArray *row) const
{
    row->append(measFile::kEol, 2);
}

QString measWriter::timeText(double seconds)
{
    QByteArray text;
    appendTime(&text, std::round(seconds));
    return QString::fromLatin1(text);
}

QString measWriter::valueText(double value) const
{
    QByteArray text;
    addValue(&text, value);
    text.chop(sep.size());
    return QString::fromLatin1(text);
}

QString measWriter::unitText(const QString &dim)
{
    // A unit typed by the user can hold a separator; in the head it would split the line.
    return dim == QStringLiteral("Ω") ? QStringLiteral("Ом") : measUnit::forHead(dim);
}

void measWriter::appendFixed(QByteArray *out, double v, int decimals)
{
    if (!std::isfinite(v) || std::fabs(v) >= kFastFixedLimit || decimals < 0 ||
        decimals > kFastFixedMaxDecimals) {
        out->append(QByteArray::number(v, 'f', decimals));
        return;
    }
    if (v == 0.0)
        v = 0.0; // Qt writes a negative zero without its sign
    char buf[64];
    if (qtRoundsHalfAway() && isExactHalf(v, decimals)) {
        // One digit more is the exact value, ending in 5: drop it and round up by hand.
        const auto r =
            std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals + 1);
        QByteArray text(buf, int(r.ptr - buf) - (decimals == 0 ? 2 : 1));
        roundMagnitudeUp(&text);
        out->append(text);
        return;
    }
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out->append(buf, int(r.ptr - buf));
}

void measWriter::appendTime(QByteArray *out, double roundedSeconds)
{
    // In full, never in exponent form: from a million seconds on (11.6 days) that form has too
    // few digits to tell rows less than ten seconds apart.
    if (std::fabs(roundedSeconds) < kWholeTimeLimit) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, qint64(roundedSeconds));
        out->append(buf, int(r.ptr - buf));
        return;
    }
    out->append(QByteArray::number(roundedSeconds, 'f', 0));
}
