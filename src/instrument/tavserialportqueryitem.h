#ifndef TAVSERIALPORTQUERYITEM_H
#define TAVSERIALPORTQUERYITEM_H

#include "tavquerymode.h"

#include <QMetaType>

// A request to read one memory block. Address 0xFF stands for "no request".
struct tavSerialPortQueryItem
{
    uchar address = 0xFF;
    ushort size = 0; // bytes asked for; for a recorder read the most bytes to accept
    bool showPr = false;
    tavQueryMode qMode = tavQueryNormal;
    bool rec = false;  // recorder read, 8-byte records
    bool word = false; // single-word read, 4 bytes
};

Q_DECLARE_METATYPE(tavSerialPortQueryItem)

// A read request of size bytes at address.
inline tavSerialPortQueryItem queryItemOf(uchar address, ushort size, bool showPr,
                                          tavQueryMode mode)
{
    tavSerialPortQueryItem item;
    item.address = address;
    item.size = size;
    item.showPr = showPr;
    item.qMode = mode;
    return item;
}

// A read of one block whose progress the window shows.
inline tavSerialPortQueryItem shownBlockRead(uchar address, ushort size, tavQueryMode mode)
{
    return queryItemOf(address, size, true, mode);
}

#endif // TAVSERIALPORTQUERYITEM_H
