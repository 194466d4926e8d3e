// Memory blocks of the instrument image: encoders and the decoder slot setData.
#include "optionstav8.h"

#include "bword.h"
#include "cp1251.h"
#include "tavblocks.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <memory>

namespace {

// One t0, four resistors of three floats and Uref with three make 1 + 12 + 3 = 16. decodeRef sizes
// its pointer array with this, so another entry in refR needs a larger count here, or the filling
// loop would run past the array.
constexpr int kRefFloats = 16; // t0, R1..R4 (value, a, b), Uref (value, a, b)
constexpr int kYearBase = 2000;

// Guess bounds: nominal reference resistors of the types that can be told apart by them.
constexpr float kUrefLowMin = 200.0f, kUrefLowMax = 400.0f;
constexpr float kUrefHighMin = 1000.0f, kUrefHighMax = 1400.0f;
constexpr double kAbsentResistor = 0.1;

// The limit itself is outside: 209.9 is near 200 with d = 10, 210 is not. A NaN reading fails the
// comparison, so it matches no nominal.
bool near(float v, float nominal, float d)
{
    return std::fabs(v - nominal) < d;
}

void appendFloat(QByteArray *out, const bFloat &f)
{
    out->append(f.getByte());
}

// Least significant byte first, whatever the host's byte order: 0x01020304 is sent as 04 03 02 01.
void appendWord(QByteArray *out, quint32 w)
{
    for (int i = 0; i < 4; ++i)
        out->append(char((w >> (8 * i)) & 0xFF));
}

// Eight binary bytes, with a zero between time and date. Friday 15 March 2024, 14:05:09 gives 14,
// 5, 9, 0, 15, 3, 24, 5; Qt counts weekdays from Monday = 1 to Sunday = 7.
QByteArray clockBytes(const QDateTime &at)
{
    const QDate d = at.date();
    const QTime t = at.time();
    QByteArray out;
    out.append(char(t.hour()));
    out.append(char(t.minute()));
    out.append(char(t.second()));
    out.append('\0');
    out.append(char(d.day()));
    out.append(char(d.month()));
    out.append(char((d.year() - kYearBase) & 0xFF));
    out.append(char(d.dayOfWeek()));
    return out;
}

// Plain char may be signed or unsigned depending on the platform, so the sign is fixed here: 0xFF
// reads as -1, while ubyte gives 255. Callers must have checked the size before using either.
int sbyte(const QByteArray &buf, int at)
{
    return static_cast<signed char>(buf.at(at));
}

int ubyte(const QByteArray &buf, int at)
{
    return uchar(buf.at(at));
}

} // namespace

QByteArray optionsTAV8::headerBytes() const
{
    // Every field is masked to its own bits so that a stray value cannot spill into its
    // neighbour.
    QByteArray out(tav::kDevHeaderSize, '\0');
    // measTime 3 with devMeasMode 2 packs to 0x32.
    out[0] = char(((measTime & 0x0F) << 4) | (devMeasMode & 0x0F));
    // The rounding is held already in place in the upper four bits, so it is masked but not
    // shifted: 0x20 with devCompensTP 1 gives 0x21. devChRevers below works the same way.
    out[1] = char((devMeasRound & 0xF0) | (devCompensTP & 0x0F));
    out[2] = char((devChRevers & 0xF0) | (devZakorotka & 0x0F));
    return out;
}

QByteArray optionsTAV8::channelBytes(int ch) const
{
    const _ch &c = channels.at(ch);
    // The instrument has no code for a custom unit, so such a channel is sent as a plain
    // temperature one. decodeDevice restores the custom type from the unit text kept in the image.
    const uint quantity = c.measType == measTempCust ? uint(measTemp) : uint(c.measType);
    QByteArray out(tav::kDevChannelSize, '\0');
    out[0] = char(c.onOff);
    out[1] = char((quantity & 0xF0) | (c.current & 0x0F));
    // Unlike the type fields, resist is held as a plain number and has to be shifted: resist 1
    // with feature 5 gives 0x15.
    out[2] = char(((c.resist & 0x0F) << 4) | (c.feature & 0x0F));
    out[3] =
        char((c.featureType & 0xC0) | (c.featureTypeCompensTP & 0x30) | (c.featureCompesTP & 0x0F));
    return out;
}

// Order is header, channel records, model bytes, then one feature block per channel; decodeDevice
// computes its offsets from the same order, so both must change together. The caller owns the
// returned array.
QByteArray *optionsTAV8::getData() const
{
    const int n = getDevChCount();
    auto *out = new QByteArray(headerBytes());
    out->reserve(getDevDataSize());
    for (int c = 0; c < n; ++c)
        out->append(channelBytes(c));
    out->append(char(tav::modelByte(devType)));
    out->append(QByteArray(tav::kDevModelSize - 1, '\0'));
    for (int c = 0; c < n; ++c) {
        const std::unique_ptr<QByteArray> block(features.at(c)->getData());
        out->append(*block);
    }
    return out;
}

// Writes t0, R1 to R4 and Uref in the order in which decodeRef numbers its fields. The clock block
// is present in both modes, so the length does not depend on dbKey. The caller owns the result.
QByteArray *optionsTAV8::getRefData(bool dbKey) const
{
    auto *out = new QByteArray();
    out->reserve(tav::kRefBlockSize);
    appendFloat(out, t0);
    for (const _refValue &r : refR) {
        appendFloat(out, r.value);
        appendFloat(out, r.a);
        appendFloat(out, r.b);
    }
    appendFloat(out, refU.value);
    appendFloat(out, refU.a);
    appendFloat(out, refU.b);
    // The database key must not change with the time of day.
    out->append(dbKey ? QByteArray(tav::kClockBlockSize, '\0')
                      : clockBytes(QDateTime::currentDateTime()));
    return out;
}

// The three groups follow each other without separators, so decodeRefShift has to walk them in the
// same order.
QByteArray *optionsTAV8::getRefShiftData() const
{
    auto *out = new QByteArray();
    out->reserve(tav::kRefShiftBlockSize);
    for (const bFloat &f : uShift)
        appendFloat(out, f);
    for (const bFloat &f : chShift)
        appendFloat(out, f);
    for (const bFloat &f : rShift)
        appendFloat(out, f);
    return out;
}

// Asks for the key form of the reference data, so equal calibration values give equal bytes at any
// time of day. Only rev.4 types add the shifts, which makes their result longer.
QByteArray *optionsTAV8::getRefAllData() const
{
    QByteArray *out = getRefData(true);
    if (tav::isRev4Type(devType)) {
        const std::unique_ptr<QByteArray> shifts(getRefShiftData());
        out->append(*shifts);
    }
    return out;
}

QByteArray *optionsTAV8::getIdentData() const
{
    auto *out = new QByteArray();
    if (tav::isRev4Type(devType)) {
        appendWord(out, devType);
        // The name is cut after encoding, so the limit counts bytes as sent; the rest of the block
        // is filled with zeros.
        const QByteArray name = cp1251::encode(devName).left(tav::kIdentRev4NameSize);
        out->append(name);
        out->append(QByteArray(tav::kIdentRev4WriteSize - out->size(), '\0'));
        return out;
    }
    // The older layout carries the type twice, its upper part in byte 0 and the whole in byte 4,
    // and decodeIdent checks one against the other. The number goes high byte first: 300 becomes
    // 1, 44.
    out->append(char((devType >> 4) & 0xFF));
    out->append(QByteArray(3, '\0'));
    out->append(char(devType & 0xFF));
    out->append('\0');
    out->append(char(devNumber >> 8));
    out->append(char(devNumber & 0xFF));
    return out;
}

QByteArray *optionsTAV8::getSNData() const
{
    auto *out = new QByteArray();
    appendWord(out, devNumber);
    return out;
}

QByteArray *optionsTAV8::getClockData(const QDateTime &at)
{
    return new QByteArray(clockBytes(at));
}

// An out-of-range channel gives an empty array, not a null pointer, so the caller has to test for
// emptiness and still delete it.
QByteArray *optionsTAV8::getChFrameData(uchar ch) const
{
    auto *out = new QByteArray();
    if (!chInRange(ch))
        return out;
    out->append(char(ch));
    out->append(QByteArray(3, '\0'));
    out->append(headerBytes());
    out->append(channelBytes(ch));
    return out;
}

bool optionsTAV8::setData(QByteArray buf, uchar address)
{
    return setData(&buf, address);
}

bool optionsTAV8::setData(QByteArray *buf, uchar address)
{
    // The decoders rely on this check: an empty buffer would pass the recorder's whole-records
    // test, and its first bytes would then be read out of bounds.
    if (!buf || buf->isEmpty())
        return false;
    switch (address) {
    case tav::kReadDevice:
        return decodeDevice(*buf);
    case tav::kReadRef:
        return decodeRef(*buf);
    case tav::kReadRecorder:
        return decodeRecorder(*buf);
    case tav::kReadRefShift:
        return decodeRefShift(*buf);
    case tav::kReadIdent:
        return decodeIdent(*buf);
    default:
        return false;
    }
}

bool optionsTAV8::decodeDevice(const QByteArray &buf)
{
    // The whole size is compared: a block read for another type is refused.
    if (devType == tav::kTypeNone || buf.size() != getDevDataSize())
        return false;
    const int n = getDevChCount();
    measTime = uchar(ubyte(buf, 0) >> 4);
    devMeasMode = ubyte(buf, 0) & 0x0F;
    devMeasRound = ubyte(buf, 1) & 0xF0;
    devCompensTP = ubyte(buf, 1) & 0x0F;
    devChRevers = ubyte(buf, 2) & 0xF0;
    devZakorotka = ubyte(buf, 2) & 0x0F;
    for (int c = 0; c < n; ++c) {
        const int at = tav::kDevHeaderSize + tav::kDevChannelSize * c;
        _ch &ch = channels[c];
        ch.onOff = _chOnOff(ubyte(buf, at));
        const int quantity = ubyte(buf, at + 1) & 0xF0;
        // The custom unit text lives on the host only: a channel sent as 17 comes back as 16.
        ch.measType =
            quantity == measTemp && !ch.dimCust.isEmpty() ? measTempCust : _chMeasType(quantity);
        ch.current = quint8(ubyte(buf, at + 1) & 0x0F);
        ch.resist = quint8(ubyte(buf, at + 2) >> 4);
        ch.feature = quint8(ubyte(buf, at + 2) & 0x0F);
        ch.featureType = _chFeatureType(ubyte(buf, at + 3) & 0xC0);
        ch.featureTypeCompensTP = _chFeatureTypeCompensTP(ubyte(buf, at + 3) & 0x30);
        ch.featureCompesTP = quint8(ubyte(buf, at + 3) & 0x0F);
    }
    // The model bytes are stepped over here; the type in use is the one already set in the image.
    const int first = tav::kDevHeaderSize + tav::kDevChannelSize * n + tav::kDevModelSize;
    for (int c = 0; c < n; ++c)
        features.at(c)->setData(
            buf.mid(first + tav::kFeatureBlockSize * c, tav::kFeatureBlockSize));
    emit onDevChange();
    return true;
}

// Uref picks the group and the resistors decide within it. With Uref 300, R1 200 and R3 absent, an
// absent R2 means kTypeK2 and an R2 of 1500 means kTypeK4. Values that fit no pattern give
// kTypeNone, which leaves the type unset.
uint optionsTAV8::guessTypeFromRef() const
{
    const float uref = refU.value.value;
    const float r1 = refR[0].value.value;
    const float r2 = refR[1].value.value;
    const float r3 = refR[2].value.value;
    const bool r3Absent = std::fabs(double(r3)) < kAbsentResistor;
    if (uref > kUrefLowMin && uref < kUrefLowMax && near(r1, 200.0f, 10.0f) && r3Absent) {
        if (std::fabs(double(r2)) < kAbsentResistor)
            return tav::kTypeK2;
        if (near(r2, 1500.0f, 10.0f))
            return tav::kTypeK4;
    }
    if (uref > kUrefHighMin && uref < kUrefHighMax && near(r1, 3.0f, 1.0f) &&
        near(r2, 30.0f, 1.0f) && near(r3, 300.0f, 10.0f))
        return tav::kTypeK9;
    return tav::kTypeNone;
}

bool optionsTAV8::decodeRef(const QByteArray &buf)
{
    if (buf.size() != tav::kRefBlockSize)
        return false;
    // Pointers in block order let one loop use the array index as the float's position: R1's
    // value, a and b are 1, 2 and 3, and Uref's value is 13.
    bFloat *fields[kRefFloats] = {&t0};
    int i = 1;
    for (_refValue &r : refR) {
        fields[i++] = &r.value;
        fields[i++] = &r.a;
        fields[i++] = &r.b;
    }
    fields[i++] = &refU.value;
    fields[i++] = &refU.a;
    fields[i++] = &refU.b;
    for (int k = 0; k < kRefFloats; ++k)
        fields[k]->setFloat(&buf, k);

    // A guess is only a fallback: it never replaces a type that is already set or one the
    // instrument has reported.
    if (!identified && devType == tav::kTypeNone) {
        const uint guess = guessTypeFromRef();
        if (guess != tav::kTypeNone)
            setDevType(guess);
    }
    identPending = false;
    emit onRefChange();
    return true;
}

bool optionsTAV8::decodeRefShift(const QByteArray &buf)
{
    if (buf.size() != tav::kRefShiftBlockSize)
        return false;
    int k = 0;
    for (bFloat &f : uShift)
        f.setFloat(&buf, k++);
    for (bFloat &f : chShift)
        f.setFloat(&buf, k++);
    for (bFloat &f : rShift)
        f.setFloat(&buf, k++);
    emit onRefShiftChange();
    // Callers ignore the result of this address; it has always been reported as false.
    return false;
}

// The reply is checked in full before anything of the known identity is replaced, and a type
// read from the instrument is set without an apply signal, so a read never causes a write.
bool optionsTAV8::decodeIdent(const QByteArray &buf)
{
    bool result = false;
    if (buf.size() == tav::kIdentRev3Size) {
        const int t = sbyte(buf, 4);
        // The signed read refuses type bytes from 0x80 up. Byte 0 must repeat the upper part, so
        // 0x26 in byte 4 needs 2 in byte 0, and the type must also be a listed one.
        if (t >= 1 && (t >> 4) == ubyte(buf, 0) && typeList.contains(uint(t))) {
            identified = true;
            devName.clear();
            devNumber = ushort(ubyte(buf, 6) * 256 + ubyte(buf, 7));
            devType = tav::kTypeNone;
            applyDevType(uint(t), false);
            identPending = false;
            result = true;
        }
    } else if (buf.size() == tav::kIdentRev4ReadSize) {
        const quint32 w = bWord::getWord(&buf, 0);
        if (tav::isRev4Type(w)) {
            QByteArray name = buf.mid(4, tav::kIdentRev4NameSize);
            // The name field is zero-padded, so the text ends at the first zero; a name that fills
            // the field has none and is taken whole.
            const int nul = name.indexOf('\0');
            if (nul >= 0)
                name.truncate(nul);
            devName = cp1251::decode(name).trimmed();
            devNumber = ushort(bWord::getWord(&buf, 5) & 0xFFFF);
            devType = tav::kTypeNone;
            applyDevType(w, false);
            identified = true;
            identPending = false;
            result = true;
        }
    }
    // Sent for a refused reply too, so listeners cannot take the signal as proof of a new
    // identity; the return value tells that.
    emit onIdentChange();
    return result;
}

bool optionsTAV8::decodeRecorder(const QByteArray &buf)
{
    if (buf.size() % tav::kRecordSize != 0)
        return false;
    // The start moment comes from bytes 1 to 6 of the first record: day, month, year from 2000,
    // hour, minute, second. Bytes 15, 3, 24 give 15 March 2024; negative or impossible values make
    // the date or time invalid.
    const QDate date(sbyte(buf, 3) + kYearBase, sbyte(buf, 2), sbyte(buf, 1));
    const QTime time(sbyte(buf, 4), sbyte(buf, 5), sbyte(buf, 6));
    if (!date.isValid() || !time.isValid())
        return false;
    const QDateTime start(date, time);
    if (!start.isValid())
        return false;

    // Collected locally and handed out only at the end, so an unknown record kind or a bad channel
    // refuses the whole block and no partial data is signalled.
    QMap<quint8, QVector<_recItem>> items;
    float mark = 0.0f;
    const int chCount = getDevChCount();
    for (int at = 0; at < buf.size(); at += tav::kRecordSize) {
        switch (ubyte(buf, at)) {
        case 0:
            break;
        case 1:
            // A time mark holds for the value records after it until the next mark; values before
            // the first mark get time 0.
            mark = bFloat::getFloat(&buf, at / 4, 4, bFloat::ReverseByte);
            break;
        case 2: {
            const int ch = ubyte(buf, at + 1);
            if (ch >= chCount)
                return false;
            _recItem item;
            item.time = mark;
            item.value = bFloat::getFloat(&buf, at / 4, 2, bFloat::ReverseByte);
            item.unit = getChMeasTypeName(_chMeasType(ubyte(buf, at + 6)));
            items[quint8(ch)] << item;
            break;
        }
        default:
            return false;
        }
    }
    emit onRecData(items, start);
    return true;
}
