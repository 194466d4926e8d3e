#ifndef TAVBLOCKS_H
#define TAVBLOCKS_H

#include <QtGlobal>

// Type codes of the instrument line and the layout constants of its memory blocks.
namespace tav {

// Type codes. The rev.4 codes carry kRev4Mark in their low 16 bits.
constexpr quint32 kTypeNone = 0;
constexpr quint32 kTypeK2 = 1;
constexpr quint32 kTypeK4 = 17;
constexpr quint32 kTypeK6 = 33;
constexpr quint32 kTypeK6D = 34;
constexpr quint32 kTypeK9 = 49;
constexpr quint32 kTypeK6D2 = 65;
constexpr quint32 kTypeK6DRev4 = 0x0950AA0F;
constexpr quint32 kTypeK6D2Rev4 = 0x0960AA0F;
constexpr quint32 kTypeK9Rev4 = 0x0970AA0F;
constexpr quint32 kRev4Mark = 0xAA0F;
// Types up to this code have neither the short-circuit setting nor cold-junction mode 2.
constexpr quint32 kTypeLastWithoutShortCircuit = 33;

inline bool isRev4Type(quint32 type)
{
    return type == kTypeK6DRev4 || type == kTypeK6D2Rev4 || type == kTypeK9Rev4;
}

// Model byte of the device and rev.3 identity blocks; it is also the device-type byte that the
// serial protocol sends after its handshake (0 for a code outside the table).
inline quint8 modelByte(quint32 type)
{
    switch (type) {
    case kTypeK4:
        return 1;
    case kTypeK6:
    case kTypeK6D:
    case kTypeK6DRev4:
        return 2;
    case kTypeK9:
    case kTypeK9Rev4:
        return 3;
    case kTypeK6D2:
    case kTypeK6D2Rev4:
        return 4;
    default:
        return 0;
    }
}

// Read addresses of the blocks. The write addresses are optionsTAV8::tx_code.
constexpr quint8 kReadDevice = 2;
constexpr quint8 kReadRef = 3;
constexpr quint8 kReadRecorder = 5;
constexpr quint8 kReadRefShift = 9;
constexpr quint8 kReadIdent = 0x33;
constexpr quint8 kWriteChannel = 4; // channel frame, written by the registry

// Block sizes in bytes.
constexpr int kDevHeaderSize = 4;      // measuring time/mode, rounding/compensation, ...
constexpr int kDevChannelSize = 4;     // per channel in the device block
constexpr int kDevModelSize = 4;       // model byte and 3 zero bytes after the channels
constexpr int kDevBlockSize8 = 3976;   // 8 channels
constexpr int kDevBlockSize16 = 7944;  // 16 channels
constexpr int kFeatureBlockSize = 492; // one sensor characteristic
constexpr int kRefBlockSize = 72;
constexpr int kRefClockOffset = 64; // the 8 clock bytes of the reference block
constexpr int kClockBlockSize = 8;
constexpr int kRefShiftBlockSize = 148;
constexpr int kIdentRev3Size = 8;
constexpr int kIdentRev4ReadSize = 24;
constexpr int kIdentRev4WriteSize = 20;
constexpr int kIdentRev4NameSize = 16; // name bytes of the rev.4 identity block
constexpr int kSNBlockSize = 4;
constexpr int kChannelFrameSize = 12;
constexpr int kRecordSize = 8;      // one recorder record
constexpr quint8 kRecordEnd = 0xFF; // kind byte that ends a recorder read

constexpr int kMaxChannels = 16;
constexpr int kRefCount = 4;         // reference resistors R1 to R4
constexpr int kChShiftCount = 16;    // voltage zero offsets per channel
constexpr int kUShiftCount = 17;     // voltage offsets by current and range
constexpr int kRShiftCount = 4;      // resistance zero offsets per reference resistor
constexpr int kSensorNameCount = 13; // entries of the resistance-thermometer and thermocouple lists
constexpr int kMaxNibble = 15;       // largest value of a 4-bit field of the device block

} // namespace tav

#endif // TAVBLOCKS_H
