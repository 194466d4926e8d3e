#ifndef BFLOAT_H
#define BFLOAT_H

#include <QByteArray>
#include <QString>

// A 4-byte float field of an instrument block, with the byte order it travels in.
// Every float of an instrument image or characteristic is in mode ReverseByte (most significant
// byte first); a default-constructed field is in host order.
class bFloat
{
public:
    enum ReverseByteMode {
        ReverseByte = 1, // most significant byte first, as the instrument sends it
        HostOrder = 2    // little-endian memory order
    };

    float value = 0.0f;
    ReverseByteMode mode = HostOrder;

    bFloat() = default;
    explicit bFloat(ReverseByteMode byteMode) : mode(byteMode) {}

    // Float at byte offset + 4 * index of data, in the given byte order; 0 when the field does
    // not lie wholly inside the data.
    static float getFloat(const QByteArray *data, int index, signed char offset,
                          ReverseByteMode byteMode = ReverseByte);

    // The 4 bytes of value in the object's own byte order (the argument is not consulted).
    QByteArray getByte(ReverseByteMode byteMode = ReverseByte) const;

    // Reads field index of data into value in the object's own byte order. A field that does
    // not lie wholly inside the data leaves value unchanged and reports false through ok.
    void setFloat(const QByteArray *data, int index, signed char offset = 0, bool *ok = nullptr,
                  ReverseByteMode byteMode = ReverseByte);

    // value = str2Float(text); returns whether the text was a number. The value is replaced
    // also on failure (with 0).
    bool setFloat(const QString &text);

    // Lenient parse of typed or file text: trimmed; "" and "-" are 0; a decimal point first,
    // a decimal comma second. Group separators and non-finite results are refused (0, false).
    static float str2Float(QString text, bool *ok = nullptr);
};

#endif // BFLOAT_H
