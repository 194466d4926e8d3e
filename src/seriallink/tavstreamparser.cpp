#include "tavstreamparser.h"

#include "tavprotocol.h"

#include <cmath>

using namespace tavProtocol;

namespace {

bool isDecimal(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool isNumberText(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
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

} // namespace

bool tavStreamParser::feed(const QByteArray &bytes, QVector<token> *tokens)
{
    rxBuf.append(bytes);
    if (!rxBuf.contains(kTokenSeparator)) {
        if (rxBuf.size() > kRxBufMaxBytes)
            rxBuf.clear();
        return false;
    }
    QList<QByteArray> pieces = rxBuf.split(kTokenSeparator);
    rxBuf = pieces.takeLast().trimmed();
    if (rxBuf.size() > kRxBufMaxBytes)
        rxBuf.clear();
    if (tokens) {
        for (const QByteArray &piece : qAsConst(pieces)) {
            if (!piece.isEmpty())
                tokens->append(parseToken(piece));
        }
    }
    return true;
}

tavStreamParser::token tavStreamParser::parseToken(const QByteArray &text)
{
    token t;
    t.source = text + kTokenSeparator;

    // Status token: the text between the last colon and the unit code holds number signs.
    const int colon = text.lastIndexOf(':');
    const QByteArray valueText = text.mid(colon + 1, text.size() - colon - 2);
    if (valueText.contains('#')) {
        t.kind = tokenKind::status;
        const QList<QByteArray> parts = valueText.split('#');
        for (const QByteArray &part : parts) {
            if (!part.isEmpty())
                t.status << QString::fromLatin1(part);
        }
        return t;
    }
    if (parseReading(text, &t.value, &t.ch, &t.dim))
        t.kind = tokenKind::reading;
    return t;
}

bool tavStreamParser::parseReading(const QByteArray &token, double *value, uchar *ch, char *dim)
{
    const QByteArray text = token.trimmed();
    if (text.size() < 4 || text.count(':') != 1)
        return false;
    const char unit = text.at(text.size() - 1);
    if (!isUnitCode(unit))
        return false;
    const int colon = text.indexOf(':');
    const QByteArray chText = text.left(colon);
    const QByteArray valueText = text.mid(colon + 1, text.size() - colon - 2);
    if (!isDecimal(chText) || chText.size() > 3 || !isNumberText(valueText))
        return false;
    const int channel = chText.toInt();
    if (channel < 1 || channel > kMaxStreamChannel)
        return false;
    bool ok = false;
    const double v = valueText.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    *ch = uchar(channel);
    *dim = unit;
    return true;
}
