#ifndef BWORD_H
#define BWORD_H

#include <QByteArray>

// Reader of the little-endian 32-bit words of rev.4 blocks.
class bWord
{
public:
    enum ReverseByteMode {
        ReverseByte = 1, // most significant byte first
        HostOrder = 2    // least significant byte first, the order every word travels in
    };

    // Word at byte offset + 4 * index of data; 0 when it does not lie wholly inside the data.
    static quint32 getWord(const QByteArray *data, int index, signed char offset = 0,
                           ReverseByteMode byteMode = HostOrder);
};

#endif // BWORD_H
