/*
 * Builds a word from its most significant byte down: in HostOrder, bytes 01 02 00 00 give 0x201,
 * or 513.
 */
#include "bword.h"

quint32 bWord::getWord(const QByteArray *data, int index, signed char offset,
                       ReverseByteMode byteMode)
{
    if (!data || index < 0)
        return 0;
    // Computed in 64 bits so a large index cannot overflow.
    const qint64 at = qint64(offset) + 4 * qint64(index);
    if (at < 0 || at + 4 > data->size())
        return 0;
    quint32 word = 0;
    for (int i = 0; i < 4; ++i) {
        const quint32 b = uchar(data->at(int(at) + (byteMode == ReverseByte ? i : 3 - i)));
        word = (word << 8) | b;
    }
    return word;
}
