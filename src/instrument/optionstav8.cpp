/*
 * Keeps the working copy of one instrument's settings: it answers lookups that depend on the type
 * code and lets edits in through range-checked setters. getDevChCount derives the channel count
 * from devType, and the channel accessors check against it, so the type has to be known before a
 * channel can be read or set. Setters write a field and emit a change signal; the trigger methods
 * and the identity setters emit apply signals. An identity edit that cannot be applied yet sets
 * identPending, which triggerDevChange later settles.
 */
#include "optionstav8.h"

#include "tavblocks.h"

namespace {

constexpr int kNumberDigits = 4;
constexpr uint kMeasTimeMax = 8;
constexpr uint kMeasModeMax = 2;
constexpr uint kCompensMax = 2;
constexpr uint kCompensMaxOld = 1; // types up to 33 have no mode 2

bool shortCircuitType(uint type)
{
    return type > tav::kTypeLastWithoutShortCircuit;
}

QString nameAt(const QStringList &list, int index)
{
    return index < list.size() ? list.at(index) : QStringLiteral("-");
}

} // namespace

// The position of a name in rtNames and tcNames is the index a channel stores, so their order is
// fixed. Both hold 13 names, while setChFeature admits indexes up to 15; 13 to 15 read as "-".
optionsTAV8::optionsTAV8(QObject *parent)
    : QObject(parent), channels(tav::kMaxChannels),
      rtNames({"10M", "50M", "100M", "10П", "50П", "100П", "500П", "1000П", "Pt10", "Pt50", "Pt100",
               "Pt500", "Pt1000"}),
      tcNames({"ТНН(N)", "ТВР(A1)", "ТВР(A2)", "ТВР(A3)", "ТЖК(J)", "ТМК(M)", "ТМК(T)", "ТПР(B)",
               "ТПП(R)", "ТПП(S)", "ТХА(K)", "ТХК(E)", "ТХК(L)"}),
      typeList(getTypeList(true))
{
    for (bFloat &f : rShift)
        f.mode = bFloat::ReverseByte;
    for (bFloat &f : chShift)
        f.mode = bFloat::ReverseByte;
    for (bFloat &f : uShift)
        f.mode = bFloat::ReverseByte;
    features.reserve(tav::kMaxChannels);
    for (int i = 0; i < tav::kMaxChannels; ++i) {
        // All 16 are created whatever the type, so a later type change needs no allocation. They
        // get no QObject parent; the destructor frees them.
        auto *f = new featureTAV8();
        connect(f, &featureTAV8::onChange, this, [this] { emit onDevChange(); });
        features << f;
    }
}

optionsTAV8::~optionsTAV8()
{
    qDeleteAll(features);
}

QMap<uint, QString> optionsTAV8::getTypeList(bool rev4)
{
    QMap<uint, QString> list{{tav::kTypeNone, tr("--")},        {tav::kTypeK2, tr("ТАВ 8.К2")},
                             {tav::kTypeK4, tr("ТАВ 8.К4")},    {tav::kTypeK6, tr("ТАВ 8.К6")},
                             {tav::kTypeK6D, tr("ТАВ 8.К6Д")},  {tav::kTypeK9, tr("ТАВ 8.К9")},
                             {tav::kTypeK6D2, tr("ТАВ 8.К6Д2")}};
    if (rev4) {
        list.insert(tav::kTypeK6DRev4, tr("ТАВ 8.К6Д rev.4"));
        list.insert(tav::kTypeK6D2Rev4, tr("ТАВ 8.К6Д2 rev.4"));
        list.insert(tav::kTypeK9Rev4, tr("ТАВ 8.К9 rev.4"));
    }
    return list;
}

QString optionsTAV8::getDevTypeStr(bool exact) const
{
    uint code = devType;
    if (!exact) {
        if (code == tav::kTypeK6DRev4)
            code = tav::kTypeK6D;
        else if (code == tav::kTypeK6D2Rev4)
            code = tav::kTypeK6D2;
        else if (code == tav::kTypeK9Rev4)
            code = tav::kTypeK9;
    }
    return typeList.value(code, QStringLiteral("-"));
}

QString optionsTAV8::getDevName(bool withNumber) const
{
    // A stored name stands alone: withNumber has no effect on it.
    if (tav::isRev4Type(devType) && !devName.isEmpty())
        return devName;
    QString text = getDevTypeStr(true);
    if (withNumber)
        text += QStringLiteral(" № ") + getDevNumberStr();
    return text;
}

QString optionsTAV8::getDevNumberStr() const
{
    if (devNumber == 0)
        return QStringLiteral("--");
    // The width is a minimum: 42 gives 0042 and 12345 stays whole.
    return QStringLiteral("%1").arg(devNumber, kNumberDigits, 10, QLatin1Char('0'));
}

uint optionsTAV8::getDevRev() const
{
    return tav::isRev4Type(devType) ? tav::kRev4Mark : 0;
}

int optionsTAV8::getDevChCount() const
{
    // kTypeNone is in typeList, so it needs its own test. The 0 makes chInRange fail for each
    // channel, which shuts the channel accessors.
    if (devType == tav::kTypeNone || !typeList.contains(devType))
        return 0;
    return devType == tav::kTypeK6D2 || devType == tav::kTypeK6D2Rev4 ? 16 : 8;
}

int optionsTAV8::getDevResistCount() const
{
    // These counts have to match the list lengths in getDevResistList.
    switch (devType) {
    case tav::kTypeK2:
        return 1;
    case tav::kTypeK4:
        return 2;
    case tav::kTypeK6:
    case tav::kTypeK6D:
    case tav::kTypeK9:
    case tav::kTypeK6D2:
    case tav::kTypeK6DRev4:
    case tav::kTypeK6D2Rev4:
    case tav::kTypeK9Rev4:
        return 4;
    default:
        return 0;
    }
}

int optionsTAV8::getDevDataSize() const
{
    if (!typeList.contains(devType))
        return 0;
    return getDevChCount() == 16 ? tav::kDevBlockSize16 : tav::kDevBlockSize8;
}

// A channel stores its position in this list, so order matters and an index means nothing without
// the type: index 0 is 1mA on kTypeK2 and 0.1mA on kTypeK4.
QStringList optionsTAV8::getDevCurrentList(uint type)
{
    switch (type) {
    case tav::kTypeK2:
        return {tr("1mA"), tr("1.5mA")};
    case tav::kTypeK4:
        return {tr("0.1mA"), tr("0.2mA"), tr("1mA"), tr("1.5mA")};
    case tav::kTypeK6:
    case tav::kTypeK6D:
    case tav::kTypeK6D2:
    case tav::kTypeK6DRev4:
    case tav::kTypeK6D2Rev4:
        return {tr("0.1mA"), tr("0.2mA"), tr("0.4mA"), tr("0.7mA"),
                tr("1mA"),   tr("1.5mA"), tr("2mA"),   tr("4mA")};
    case tav::kTypeK9:
    case tav::kTypeK9Rev4:
        return {tr("0.4mA"), tr("0.7mA"), tr("1mA"), tr("1.5mA"),
                tr("2mA"),   tr("2.5mA"), tr("3mA"), tr("4mA")};
    default:
        return {};
    }
}

QStringList optionsTAV8::getDevResistList(uint type)
{
    switch (type) {
    case tav::kTypeK2:
        return {tr("200 Ω")};
    case tav::kTypeK4:
        return {tr("200 Ω"), tr("1500 Ω")};
    case tav::kTypeK6:
    case tav::kTypeK6D:
    case tav::kTypeK6D2:
    case tav::kTypeK6DRev4:
    case tav::kTypeK6D2Rev4:
        return {tr("75 Ω"), tr("200 Ω"), tr("1500 Ω"), tr("Внешний")};
    case tav::kTypeK9:
    case tav::kTypeK9Rev4:
        return {tr("3 Ω"), tr("30 Ω"), tr("300 Ω"), tr("Внешний")};
    default:
        return {};
    }
}

// Asked for at every reading: each text is looked up once, at its first use, which comes after
// the application has installed its translator.
QString optionsTAV8::getDim(char unit)
{
    switch (unit) {
    case 'A': {
        static const QString ohm = tr("Ω");
        return ohm;
    }
    case 'B': {
        static const QString celsius = tr("°С");
        return celsius;
    }
    case 'C': {
        static const QString millivolt = tr("мВ");
        return millivolt;
    }
    default:
        return QStringLiteral("-");
    }
}

bool optionsTAV8::setDevType(uint code)
{
    return applyDevType(code, true);
}

// mayApply false is the identity decoder's form: a type read from the instrument is never
// handed on as an apply signal (it would be written straight back).
bool optionsTAV8::applyDevType(uint code, bool mayApply)
{
    if (!typeList.contains(code))
        return false;
    // kTypeNone is accepted and stored, yet the method returns false for it, so false does not
    // mean that nothing changed.
    const bool result = code != tav::kTypeNone;
    if (code == devType)
        return result;
    devType = code;
    // Brings the two dependent fields into the range their setters allow for this type: a device
    // in compensation mode 2 drops to mode 1 when it becomes a type that lacks it.
    if (!shortCircuitType(code)) {
        devZakorotka = zakorotkaOn;
        if (devCompensTP == kCompensMax)
            devCompensTP = kCompensMaxOld;
    }
    if (mayApply) {
        // An apply goes out at once only when the identity is complete: a reply was decoded, and
        // number and type are both set. Otherwise the edit waits in identPending for
        // triggerDevChange. The flag is cleared before the signal, so a slot that calls
        // triggerDevChange does not send the identity a second time.
        if (identified && devNumber != 0 && code != tav::kTypeNone) {
            identPending = false;
            emit onIdentApply();
        } else {
            identPending = true;
        }
    }
    // All three are emitted because the type also decides the channel count and the number of
    // reference resistors. A repeated code has returned earlier and signals nothing.
    emit onIdentChange();
    emit onDevChange();
    emit onRefChange();
    return result;
}

void optionsTAV8::setDevNumber(ushort number)
{
    if (number != devNumber) {
        devNumber = number;
        if (identified && number != 0 && devType != tav::kTypeNone) {
            identPending = false;
            if (tav::isRev4Type(devType))
                emit onSNApply();
            else
                emit onIdentApply();
        } else {
            identPending = true;
        }
    }
    emit onIdentChange();
    emit onDevChange();
}

// A header value that passed its setter's check; only a change is announced.
template <typename T> bool optionsTAV8::storeDev(T *field, T value)
{
    // The result is true for an unchanged value too, so a setter's result means accepted, not
    // changed. T is deduced from both arguments, which is why callers cast to the field's exact
    // type.
    if (*field != value) {
        *field = value;
        emit onDevChange();
    }
    return true;
}

void optionsTAV8::setDevZakorotka(optionsTAV8::_devZakorotka value)
{
    if (!shortCircuitType(devType))
        storeDev(&devZakorotka, uint(zakorotkaOn));
    else if (value <= zakorotkaOff)
        storeDev(&devZakorotka, uint(value));
}

bool optionsTAV8::setDevMeasTime(uchar value)
{
    return value <= kMeasTimeMax && storeDev(&measTime, value);
}

bool optionsTAV8::setDevMeasMode(uint value)
{
    return value <= kMeasModeMax && storeDev(&devMeasMode, value);
}

bool optionsTAV8::setDevMeasRound(uint value)
{
    return (value == 0x00 || value == 0x10 || value == 0x20) && storeDev(&devMeasRound, value);
}

bool optionsTAV8::setDevCompensTP(uint value)
{
    return value <= (shortCircuitType(devType) ? kCompensMax : kCompensMaxOld) &&
           storeDev(&devCompensTP, value);
}

bool optionsTAV8::setDevChRevers(uint value)
{
    return (value == 0x00 || value == 0x10) && storeDev(&devChRevers, value);
}

optionsTAV8::_ch optionsTAV8::getCh(uchar ch) const
{
    return chInRange(ch) ? channels.at(ch) : _ch();
}

featureTAV8 *optionsTAV8::getFeature(uchar ch) const
{
    return chInRange(ch) ? features.at(ch) : nullptr;
}

QStringList optionsTAV8::getFeatureInfStrList() const
{
    QStringList names;
    for (int i = 0; i < getDevChCount(); ++i)
        names << features.at(i)->name;
    return names;
}

QString optionsTAV8::getChMeasTypeName(optionsTAV8::_chMeasType type)
{
    switch (type) {
    case measResist:
        return tr("Ω");
    case measTemp:
        return tr("°С");
    case measVolt:
        return tr("мВ");
    default:
        return QStringLiteral("-");
    }
}

QString optionsTAV8::getChMeasTypeName(uchar ch) const
{
    if (!chInRange(ch))
        return QStringLiteral("-");
    const _ch &c = channels.at(ch);
    return c.measType == measTempCust ? c.dimCust : getChMeasTypeName(c.measType);
}

QString optionsTAV8::getChDimCust(uchar ch) const
{
    return chInRange(ch) ? channels.at(ch).dimCust : QStringLiteral("-");
}

QString optionsTAV8::getChCurrentStr(uchar ch) const
{
    if (!chInRange(ch))
        return QStringLiteral("-");
    // applyDevType leaves channel indexes alone, so index 5 set under kTypeK6 has no entry once
    // the type is kTypeK2 and reads as "-".
    return nameAt(getDevCurrentList(devType), channels.at(ch).current);
}

QString optionsTAV8::getChFeatureName(uchar ch) const
{
    if (!chInRange(ch))
        return QStringLiteral("-");
    const _ch &c = channels.at(ch);
    // feature is an index into one of three tables, chosen by featureType. featureNone gives an
    // empty text here, while the cold-junction version below gives "-".
    switch (c.featureType) {
    case featureTC:
        return nameAt(tcNames, c.feature);
    case featureRT:
        return nameAt(rtNames, c.feature);
    case featureInd:
        return c.feature < features.size() ? features.at(c.feature)->name : QStringLiteral("-");
    default:
        return QString();
    }
}

QString optionsTAV8::getChFeatureCompesTPName(uchar ch) const
{
    if (!chInRange(ch))
        return QStringLiteral("-");
    const _ch &c = channels.at(ch);
    switch (c.featureTypeCompensTP) {
    case compensTC:
        return nameAt(tcNames, c.featureCompesTP);
    case compensRT:
        return nameAt(rtNames, c.featureCompesTP);
    case compensInd:
        return c.featureCompesTP < features.size() ? features.at(c.featureCompesTP)->name
                                                   : QStringLiteral("-");
    default:
        return QStringLiteral("-");
    }
}

// A channel value that passed its setter's check; only a change is announced.
template <typename T> void optionsTAV8::storeCh(uchar ch, T *field, T value)
{
    if (*field == value)
        return;
    *field = value;
    emit onChChange(ch);
}

void optionsTAV8::setChOnOff(uchar ch, optionsTAV8::_chOnOff value)
{
    if (chInRange(ch))
        storeCh(ch, &channels[ch].onOff, value);
}

void optionsTAV8::setChCurrent(uchar ch, uchar index)
{
    // The limit comes from the current type: index 2 is refused on kTypeK2, whose list has two
    // entries, and with kTypeNone each index is refused.
    if (chInRange(ch) && index < getDevCurrentList(devType).size())
        storeCh(ch, &channels[ch].current, quint8(index));
}

void optionsTAV8::setChResist(uchar ch, uchar index)
{
    if (chInRange(ch) && index < getDevResistList(devType).size())
        storeCh(ch, &channels[ch].resist, quint8(index));
}

void optionsTAV8::setChMeasType(uchar ch, optionsTAV8::_chMeasType type, QString text)
{
    if (!chInRange(ch))
        return;
    _ch &c = channels[ch];
    // Cut before comparing: a text longer than 10 characters, entered again for the same type,
    // then equals the stored one and raises no signal.
    const QString t = text.trimmed().left(kDimCustMax);
    if (c.measType == type && c.dimCust == t)
        return;
    // An empty text keeps the earlier unit, and other types leave dimCust alone, so going back to
    // measTempCust can restore it.
    if (!text.isEmpty() && type == measTempCust)
        c.dimCust = t;
    c.measType = type;
    emit onChChange(ch);
}

void optionsTAV8::setChDimCust(uchar ch, QString text)
{
    if (!chInRange(ch))
        return;
    storeCh(ch, &channels[ch].dimCust, text.trimmed().left(kDimCustMax));
}

void optionsTAV8::setChFeature(uchar ch, optionsTAV8::_chFeatureType type, uchar index)
{
    if (!chInRange(ch) || index > tav::kMaxNibble)
        return;
    _ch &c = channels[ch];
    // Kind and index are compared and set as a pair with a single signal, so a slot does not see a
    // new index with the old kind. Going through storeCh twice would show that state.
    if (c.feature == index && c.featureType == type)
        return;
    c.feature = index;
    c.featureType = type;
    emit onChChange(ch);
}

void optionsTAV8::setChFeatureCompesTP(uchar ch, optionsTAV8::_chFeatureTypeCompensTP type,
                                       uchar index)
{
    if (!chInRange(ch) || index > tav::kMaxNibble)
        return;
    _ch &c = channels[ch];
    if (c.featureCompesTP == index && c.featureTypeCompensTP == type)
        return;
    c.featureCompesTP = index;
    c.featureTypeCompensTP = type;
    emit onChChange(ch);
}

void optionsTAV8::triggerChChange(uchar chIndex)
{
    // The channel setters emit onChChange only; this is the step that requests the write.
    if (devType != tav::kTypeNone && chInRange(chIndex))
        emit onChApply(chIndex);
}

void optionsTAV8::triggerDevChange()
{
    if (devType == tav::kTypeNone)
        return;
    // A waiting identity goes ahead of the header settings. The flag drops first, so a nested call
    // does not send it twice.
    if (identPending) {
        identPending = false;
        emit onIdentApply();
    }
    emit onDevApply();
}

void optionsTAV8::triggerRefChange()
{
    // refR, refU and t0 are public members without setters, so this request follows no change
    // tracking: it goes out whether or not a value changed.
    if (devType != tav::kTypeNone)
        emit onRefApply();
}

void optionsTAV8::triggerRefShiftChange()
{
    if (devType != tav::kTypeNone)
        emit onRefShiftApply();
}
