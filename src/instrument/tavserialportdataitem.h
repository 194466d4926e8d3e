#ifndef TAVSERIALPORTDATAITEM_H
#define TAVSERIALPORTDATAITEM_H

#include "tavquerymode.h"

#include <QByteArray>
#include <QMetaType>

// A request to write one memory block. Address 0xFF stands for "no request".
struct tavSerialPortDataItem
{
    uchar address = 0xFF;
    QByteArray buf; // a block write sends it as 4-byte words; a word write sends its first 4 bytes
    tavQueryMode qMode = tavQueryNormal; // read by the manager only, to decide what a failure drops
    bool showPr = false;
    bool word = false; // single-word write
};

Q_DECLARE_METATYPE(tavSerialPortDataItem)

#endif // TAVSERIALPORTDATAITEM_H
