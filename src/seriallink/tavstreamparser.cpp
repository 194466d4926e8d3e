/*
 * Buffers incoming stream bytes until a separator arrives, then cuts out each finished token and
 * classifies it. Text after the last separator stays in rxBuf between calls to feed, so a token
 * split over two reads is joined before it is parsed. Classification tries the status form first,
 * then the stricter reading form; what fits neither keeps the default kind and only its source
 * text. parseToken and parseReading run the same helpers without touching the buffer.
 */
#include "tavstreamparser.h"

#include "decimaltext.h"
#include "tavprotocol.h"

#include <cmath>
#include <cstring>

using namespace tavProtocol;

// Tokens are read in place, in the bytes they arrived in: a stream of readings makes no copies
// beyond each token's source text.
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDecimal(const char *p, int n)
{
    if (n <= 0)
        return false;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
    }
    return true;
}

// Checks characters only, so "1e" or "--" passes and is left to the conversion; words such as
// "nan" or "inf" stop here.
bool isNumberText(const char *p, int n)
{
    if (n <= 0)
        return false;
    for (int i = 0; i < n; ++i) {
        const char c = p[i];
        const bool allowed =
            (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
        if (!allowed)
            return false;
    }
    return true;
}

bool isUnitCode(char c)
{
    return c == 'A' || c == 'B' || c == 'C';
}

// Writes the outputs only on success, so a rejected token keeps its default values.
bool readReading(const char *p, int n, double *value, uchar *ch, char *dim)
{
    while (n > 0 && isBlank(*p)) {
        ++p;
        --n;
    }
    while (n > 0 && isBlank(p[n - 1]))
        --n;
    if (n < 4)
        return false;
    const char *colon = static_cast<const char *>(std::memchr(p, ':', size_t(n)));
    if (!colon || std::memchr(colon + 1, ':', size_t(p + n - colon - 1)))
        return false;
    const char unit = p[n - 1];
    if (!isUnitCode(unit))
        return false;
    const int chBytes = int(colon - p);
    const char *valueText = colon + 1;
    // What remains after the channel, the colon and the unit: "12:3.5B" has 7 bytes and 2 channel
    // digits, leaving 3 for the value.
    const int valueBytes = n - chBytes - 2;
    if (!isDecimal(p, chBytes) || chBytes > 3 || !isNumberText(valueText, valueBytes))
        return false;
    // At most three digits get here, so the sum cannot overflow; the range check must come before
    // the narrowing to uchar.
    int channel = 0;
    for (int i = 0; i < chBytes; ++i)
        channel = channel * 10 + (p[i] - '0');
    if (channel < 1 || channel > kMaxStreamChannel)
        return false;
    double v = 0.0;
    bool ok = decimalText::whole(valueText, valueBytes, &v);
    if (!ok)
        v = QByteArray::fromRawData(valueText, valueBytes).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    *ch = uchar(channel);
    *dim = unit;
    return true;
}

// The meaning of the n bytes at p (a token without its separator).
void readToken(const char *p, int n, tavStreamParser::token *t)
{
    // Status token: the text between the last colon and the unit code holds number signs.
    int from = n - 1;
    while (from >= 0 && p[from] != ':')
        --from;
    // Steps past the colon, or to 0 when there is none, so the whole token is then searched.
    ++from;
    const int to = n - 1;
    if (from < to && std::memchr(p + from, '#', size_t(to - from))) {
        t->kind = tavStreamParser::tokenKind::status;
        // Empty fields are skipped: "1:#5#7A" gives "5" and "7", with the final unit byte left
        // out.
        for (int i = from; i < to;) {
            int end = i;
            while (end < to && p[end] != '#')
                ++end;
            if (end > i)
                t->status << QString::fromLatin1(p + i, end - i);
            i = end + 1;
        }
        return;
    }
    if (readReading(p, n, &t->value, &t->ch, &t->dim))
        t->kind = tavStreamParser::tokenKind::reading;
}

} // namespace

bool tavStreamParser::feed(const QByteArray &bytes, QVector<token> *tokens)
{
    rxBuf.append(bytes);
    const int last = rxBuf.lastIndexOf(kTokenSeparator);
    if (last < 0) {
        // Bounds the memory held when no separator ever comes.
        if (rxBuf.size() > kRxBufMaxBytes)
            rxBuf.clear();
        return false;
    }
    if (tokens) {
        const char *d = rxBuf.constData();
        for (int from = 0; from <= last;) {
            // Always finds one, because from never passes last, which is itself a separator.
            const void *sep = std::memchr(d + from, kTokenSeparator, size_t(last + 1 - from));
            const int end = int(static_cast<const char *>(sep) - d);
            // Adjacent separators enclose nothing and yield no token.
            if (end > from) {
                token t;
                // A deep copy, since rxBuf is cut below while the token lives on.
                t.source = QByteArray(d + from, end - from + 1);
                readToken(d + from, end - from, &t);
                tokens->append(std::move(t));
            }
            from = end + 1;
        }
    }
    rxBuf.remove(0, last + 1);
    rxBuf = std::move(rxBuf).trimmed();
    if (rxBuf.size() > kRxBufMaxBytes)
        rxBuf.clear();
    return true;
}

tavStreamParser::token tavStreamParser::parseToken(const QByteArray &text)
{
    token t;
    t.source = text + kTokenSeparator;
    readToken(text.constData(), text.size(), &t);
    return t;
}

bool tavStreamParser::parseReading(const QByteArray &token, double *value, uchar *ch, char *dim)
{
    return readReading(token.constData(), token.size(), value, ch, dim);
}
