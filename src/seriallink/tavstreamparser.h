#ifndef TAVSTREAMPARSER_H
#define TAVSTREAMPARSER_H

#include <QByteArray>
#include <QStringList>
#include <QVector>

// The grammar of the instrument's measurement text stream: tokens parted by blanks, each a
// reading "<channel>:<value><unit>", a status token (number signs between the last colon and
// the unit code) or anything else, which is passed on only as source text. A pure unit: bytes
// in, tokens out, with no port and no thread, so the worker only relays what it returns.
class tavStreamParser
{
public:
    enum class tokenKind { reading, status, other };

    struct token
    {
        tokenKind kind = tokenKind::other;
        QByteArray source;  // the token as received, with its separator
        double value = 0.0; // a reading's value, its channel counted from 1 and its unit code
        uchar ch = 0;
        char dim = 0;
        QStringList status; // a status token's fields
    };

    // Takes the bytes that arrived. Returns false when the text held so far has no separator
    // yet (nothing is complete); otherwise appends the completed tokens to tokens, in order,
    // unless tokens is nullptr (they are then dropped). Text after the last separator waits
    // for the next bytes; more of it than the stream allows is dropped.
    bool feed(const QByteArray &bytes, QVector<token> *tokens);
    // Text held after the last separator.
    const QByteArray &pending() const { return rxBuf; }

    // The meaning of one token (without its separator).
    static token parseToken(const QByteArray &text);
    // A reading is exactly "<channel>:<value><unit>": channel 1 to 255 in decimal, a finite
    // decimal value, unit code A, B or C. Anything else is no reading.
    static bool parseReading(const QByteArray &text, double *value, uchar *ch, char *dim);

private:
    QByteArray rxBuf;
};

#endif // TAVSTREAMPARSER_H
