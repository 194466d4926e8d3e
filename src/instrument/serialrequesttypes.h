#ifndef SERIALREQUESTTYPES_H
#define SERIALREQUESTTYPES_H

// Registers the two request types under their own names, so that queued signals can carry them.
void registerSerialRequestTypes();

#endif // SERIALREQUESTTYPES_H
