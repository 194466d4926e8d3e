/*
 * Adds both serial request structs to Qt's run-time type table, which queued delivery consults.
 */
#include "serialrequesttypes.h"

#include "tavserialportdataitem.h"
#include "tavserialportqueryitem.h"

void registerSerialRequestTypes()
{
    qRegisterMetaType<tavSerialPortQueryItem>("tavSerialPortQueryItem");
    qRegisterMetaType<tavSerialPortDataItem>("tavSerialPortDataItem");
}
