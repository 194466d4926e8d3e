// Settings file of the instrument image: positional Windows-1251 text with CRLF line ends.
#include "optionstav8.h"
#include "safefile.h"

#include "cp1251.h"
#include "tavblocks.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>

namespace {

// Layout: a legacy block of kLegacyFixed + kLegacyPerChannel * N lines ending in the type line,
// an extension, and for rev.4 types a last section.
constexpr int kLegacyFixed = 51;
constexpr int kLegacyPerChannel = 73;
constexpr int kFirstChannelLine = 9;
constexpr int kChannelLines = 5;
constexpr int kCoefLines = 56;
constexpr int kFurtherLines = 10;
constexpr int kEmptyLines = 41;
constexpr int kExtensionFixed = 13;
constexpr int kRev4Lines = 3 + tav::kUShiftCount + tav::kChShiftCount + tav::kRShiftCount;
constexpr int kTypeMarkLength = 4;
constexpr int kFeatureCodeInd = 1;
constexpr int kFeatureCodeRT = 21;
constexpr int kFeatureCodeTC = 41;
constexpr int kTableTWidth = 5;
constexpr int kTableUWidth = 6;
constexpr float kTableTScale = 10.0f;
constexpr float kTableUScale = 10000.0f;
// A table line: T x 10 in its fixed 5 characters, then U x 10000 in at least 6.
constexpr double kTableTMin = -9999;
constexpr double kTableTMax = 99999;
constexpr double kTableUMax = 999999999;
constexpr int kRefDecimals = 5;
constexpr int kT0Decimals = 2;
constexpr int kGeneralDigits = 6;
// Header and channel fields are 4 bits wide in the device block; the file carries all of them.
constexpr int kNibbleValues = tav::kMaxNibble + 1;
constexpr int kCustomUnitMax = 10;
constexpr uint kRoundStep = 0x10;
constexpr uint kRevers = 0x10;
constexpr qint64 kMaxFileBytes = 1 << 20; // a settings file is far smaller

const char *const kPortLine = "COM1";
const char *const kRev3Mark = "rev3";
const char *const kRev4Mark = "rev4";

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// A number that is written as zero carries no sign: "-0.00" would read back as another text.
QString unsignedZero(QString text)
{
    static const QRegularExpression negativeZero(QStringLiteral("^-0(\\.0*)?$"));
    if (negativeZero.match(text).hasMatch())
        text.remove(0, 1);
    return text;
}

QString fixedText(float v, int decimals)
{
    return unsignedZero(QString::number(double(v), 'f', decimals));
}

QString generalText(float v)
{
    return unsignedZero(QString::number(double(v), 'g', kGeneralDigits));
}

uint rev3Twin(uint type)
{
    switch (type) {
    case tav::kTypeK6DRev4:
        return tav::kTypeK6D;
    case tav::kTypeK6D2Rev4:
        return tav::kTypeK6D2;
    case tav::kTypeK9Rev4:
        return tav::kTypeK9;
    default:
        return type;
    }
}

bool holdsLineEnd(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// Lines end in LF, optionally preceded by CR; a final line end adds no empty line. A lone CR is
// kept as part of its line, where the checks below refuse it.
QStringList splitLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

bool toInt(const QString &text, int *value)
{
    bool ok = false;
    *value = text.trimmed().toInt(&ok);
    return ok;
}

// A channel's current line ("N [current]") and resistor line ("Rr N") number the list entry
// from 1 in the given word; the image counts from 0.
bool toListIndex(const QString &line, int word, quint8 *index)
{
    int number = 0;
    if (!toInt(line.section(QLatin1Char(' '), word, word, QString::SectionSkipEmpty), &number) ||
        number < 1 || number > kNibbleValues)
        return false;
    *index = quint8(number - 1);
    return true;
}

bool toFloat(const QString &text, float *value)
{
    bool ok = false;
    *value = bFloat::str2Float(text, &ok);
    return ok;
}

// A table number must keep its columns: T x 10 within 5 characters, U x 10000 a whole number
// of at most 9 digits.
bool tableFits(double tt, double uu)
{
    return std::isfinite(tt) && tt >= kTableTMin && tt <= kTableTMax && std::isfinite(uu) &&
           std::fabs(uu) <= kTableUMax;
}

// The 56 lines of a table: the pairs the table rule keeps, compared as they are written, then
// the last kept pair again. Empty when a kept pair does not fit its columns.
QStringList tableLines(const featureTAV8 &f)
{
    QVector<double> tt;
    QVector<double> uu;
    for (int k = 0; k < kCoefLines; ++k) {
        const double t = std::round(double(f.ratio[2 * k].value * kTableTScale));
        if (!tt.isEmpty() && !(t > tt.last()))
            continue;
        tt << t;
        uu << std::round(double(f.ratio[2 * k + 1].value * kTableUScale));
        if (!tableFits(tt.last(), uu.last()))
            return QStringList();
    }
    QStringList lines;
    for (int k = 0; k < kCoefLines; ++k) {
        const int at = qMin(k, tt.size() - 1);
        lines << QStringLiteral("%1%2")
                     .arg(qlonglong(tt.at(at)), kTableTWidth)
                     .arg(qlonglong(uu.at(at)), kTableUWidth);
    }
    return lines;
}

bool featureCode(int code, quint8 *index, int *source)
{
    if (code >= kFeatureCodeInd && code < kFeatureCodeInd + kNibbleValues) {
        *source = 0;
        *index = quint8(code - kFeatureCodeInd);
    } else if (code >= kFeatureCodeRT && code < kFeatureCodeRT + kNibbleValues) {
        *source = 1;
        *index = quint8(code - kFeatureCodeRT);
    } else if (code >= kFeatureCodeTC && code < kFeatureCodeTC + kNibbleValues) {
        *source = 2;
        *index = quint8(code - kFeatureCodeTC);
    } else {
        return false;
    }
    return true;
}

} // namespace

void optionsTAV8::copyImage(const optionsTAV8 &other)
{
    refR = other.refR;
    refU = other.refU;
    t0 = other.t0;
    rShift = other.rShift;
    chShift = other.chShift;
    uShift = other.uShift;
    devNumber = other.devNumber;
    devType = other.devType;
    devName = other.devName;
    measTime = other.measTime;
    identified = other.identified;
    identPending = other.identPending;
    channels = other.channels;
    for (int i = 0; i < features.size(); ++i)
        features[i]->copyFrom(*other.features.at(i));
    devMeasRound = other.devMeasRound;
    devMeasMode = other.devMeasMode;
    devCompensTP = other.devCompensTP;
    devChRevers = other.devChRevers;
    devZakorotka = other.devZakorotka;
}

// Takes over a loaded image; the identity stays, except that an image without a type takes
// the file's type (with the signals of setDevType).
void optionsTAV8::adoptImage(const optionsTAV8 &loaded)
{
    if (loaded.devType != devType)
        setDevType(loaded.devType);
    refR = loaded.refR;
    refU = loaded.refU;
    t0 = loaded.t0;
    rShift = loaded.rShift;
    chShift = loaded.chShift;
    uShift = loaded.uShift;
    devName = loaded.devName;
    measTime = loaded.measTime;
    channels = loaded.channels;
    devMeasRound = loaded.devMeasRound;
    devMeasMode = loaded.devMeasMode;
    devCompensTP = loaded.devCompensTP;
    devChRevers = loaded.devChRevers;
    devZakorotka = loaded.devZakorotka;
    const int n = getDevChCount();
    for (int i = 0; i < n; ++i)
        features[i]->copyFrom(*loaded.features.at(i));
    emit onDevChange();
    emit onRefChange();
    emit onRefShiftChange();
    for (int i = 0; i < n; ++i)
        emit onChChange(uchar(i));
}

QStringList optionsTAV8::ustLines(const optionsTAV8 &o)
{
    const int n = o.getDevChCount();
    QStringList lines;
    lines << QString::fromLatin1(kPortLine);
    for (const _refValue &r : o.refR)
        lines << fixedText(r.value.value, kRefDecimals);
    lines << fixedText(o.refU.value.value, kRefDecimals);
    lines << QString::number(o.devMeasMode) << QString::number(o.devMeasRound / kRoundStep)
          << QString::number(o.devCompensTP);

    for (int i = 0; i < n; ++i) {
        const _ch &c = o.channels.at(i);
        lines << (c.onOff == chOn ? u("Вкл") : u("Выкл"));
        lines << (c.measType == measTemp ? u("°C") : c.measType == measVolt ? u("mV") : u("Ом"));
        lines << QStringLiteral("%1 [%2]").arg(c.current + 1).arg(o.getChCurrentStr(uchar(i)));
        lines << QStringLiteral("Rr %1").arg(c.resist + 1);
        int code = kFeatureCodeInd;
        if (c.featureType == featureInd)
            code = c.feature + kFeatureCodeInd;
        else if (c.featureType == featureRT)
            code = c.feature + kFeatureCodeRT;
        else if (c.featureType == featureTC)
            code = c.feature + kFeatureCodeTC;
        lines << QString::number(code);
    }
    for (int i = 0; i < n; ++i)
        lines << o.features.at(i)->name;

    QStringList further;
    for (int i = 0; i < n; ++i) {
        const featureTAV8 *f = o.features.at(i);
        QStringList coef;
        QStringList more;
        switch (f->indType) {
        case featureTAV8::featurePolynom:
            for (int j = 0; j < kFurtherLines; ++j)
                coef << f->getRatioStr(uchar(j));
            more = coef;
            break;
        case featureTAV8::featureCVD:
            for (int j = 0; j < featureTAV8::kBlockRatioCount; ++j)
                coef << generalText(f->ratio[j].value);
            for (int j = 0; j < 6; ++j)
                more << f->getRatioStr(uchar(j));
            break;
        case featureTAV8::featureITS90:
            for (int j = 0; j < 9; ++j)
                coef << f->getRatioStr(uchar(j));
            more = coef.mid(0, 4);
            more << QString();
            more << coef.mid(4);
            break;
        case featureTAV8::featureTable:
            coef = tableLines(*f); // empty lines for a table that does not fit: refused below
            break;
        default:
            break;
        }
        while (coef.size() < kCoefLines)
            coef << QString();
        while (more.size() < kFurtherLines)
            more << QString();
        lines << coef;
        further << more;
    }
    lines << further;
    for (int i = 0; i < n; ++i)
        lines << QString::number(featureTAV8::fileKindOf(o.features.at(i)->indType));
    for (int i = 0; i < kEmptyLines; ++i)
        lines << QString();
    lines << o.getDevTypeStr(false) + QLatin1Char(' ') + QLatin1String(kRev3Mark);

    lines << QString(QChar(ushort(o.measTime + 1)));
    lines << fixedText(o.t0.value, kT0Decimals);
    for (const _refValue &r : o.refR)
        lines << generalText(r.a.value) << generalText(r.b.value);
    lines << generalText(o.refU.a.value) << generalText(o.refU.b.value);
    lines << (o.devChRevers == kRevers ? u("1") : u("0"));
    if (o.devType > tav::kTypeLastWithoutShortCircuit) {
        for (int i = 0; i < n; ++i) {
            const _ch &c = o.channels.at(i);
            if (c.featureTypeCompensTP == compensInd)
                lines << QString::number(c.featureCompesTP + kFeatureCodeInd);
            else if (c.featureTypeCompensTP == compensRT)
                lines << QString::number(c.featureCompesTP + kFeatureCodeRT);
            else
                lines << QString();
        }
        lines << (o.devZakorotka == zakorotkaOn ? u("1") : u("0"));
    }
    for (int i = 0; i < n; ++i) {
        const _ch &c = o.channels.at(i);
        lines << (c.measType == measTempCust ? c.dimCust.left(kCustomUnitMax) : QString());
    }

    if (tav::isRev4Type(o.devType)) {
        lines << QString::fromLatin1(kRev4Mark) << QString::number(o.devType) << o.devName;
        for (const bFloat &f : o.uShift)
            lines << generalText(f.value);
        for (const bFloat &f : o.chShift)
            lines << generalText(f.value);
        for (const bFloat &f : o.rShift)
            lines << generalText(f.value);
    }
    return lines;
}

// Reads a whole file into `into`, which starts as a copy of the image the file is meant for.
// Every line the reading uses is checked; false means the file is refused as a whole.
bool optionsTAV8::readUst(const QStringList &lines, optionsTAV8 *into)
{
    optionsTAV8 &o = *into;
    const QMap<uint, QString> types = getTypeList(true);

    // Type line: its position tells the channel count it must go with.
    int typeLine = -1;
    for (int n : {8, 16}) {
        const int at = kLegacyFixed + kLegacyPerChannel * n - 1;
        if (lines.size() > at && lines.at(at).contains(QLatin1String(kRev3Mark))) {
            typeLine = at;
            break;
        }
    }
    if (typeLine < 0)
        return false;
    const QString model = lines.at(typeLine).chopped(kTypeMarkLength).trimmed();
    uint type = tav::kTypeNone;
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        if (it.value() == model) {
            type = it.key();
            break;
        }
    }
    if (type == tav::kTypeNone || model.isEmpty())
        return false;
    o.applyDevType(type, false);
    const int n = o.getDevChCount();
    if (kLegacyFixed + kLegacyPerChannel * n - 1 != typeLine)
        return false;

    // The file must end after the legacy block, after the extension, after the custom units,
    // or after the rev.4 section; anything in between is a cut-off file.
    const int legacyEnd = typeLine + 1;
    const bool shortCircuit = type > tav::kTypeLastWithoutShortCircuit;
    const int extensionEnd = legacyEnd + kExtensionFixed + (shortCircuit ? n + 1 : 0);
    const int unitsEnd = extensionEnd + n;
    const int rev4End = unitsEnd + kRev4Lines;
    const auto isEnd = [&](int c) {
        return c == legacyEnd || c == extensionEnd || c == unitsEnd || c == rev4End;
    };
    // Blank lines after the end, as a text editor may leave them, are no part of the file.
    int count = lines.size();
    while (!isEnd(count) && count > legacyEnd && lines.at(count - 1).trimmed().isEmpty())
        --count;
    if (!isEnd(count))
        return false;

    for (int k = 0; k < tav::kRefCount; ++k) {
        const QString &line = lines.at(1 + k);
        if (line != QLatin1String("-") && !o.refR[k].value.setFloat(line))
            return false;
    }
    if (lines.at(5) != QLatin1String("-") && !o.refU.value.setFloat(lines.at(5)))
        return false;

    int mode = 0;
    int round = 0;
    int compens = 0;
    if (!toInt(lines.at(6), &mode) || !toInt(lines.at(7), &round) || !toInt(lines.at(8), &compens))
        return false;
    if (mode < 0 || mode >= kNibbleValues || round < 0 || round >= kNibbleValues || compens < 0 ||
        compens >= kNibbleValues)
        return false;
    o.devMeasMode = uint(mode);
    o.devMeasRound = uint(round) * kRoundStep;
    o.devCompensTP = uint(compens);

    for (int i = 0; i < n; ++i) {
        const int at = kFirstChannelLine + kChannelLines * i;
        _ch &c = o.channels[i];
        c.onOff = lines.at(at) == u("Вкл") ? chOn : chOff;
        const QString &unit = lines.at(at + 1);
        if (unit == u("°C"))
            c.measType = measTemp;
        else if (unit == u("Ом"))
            c.measType = measResist;
        else if (unit == u("mV"))
            c.measType = measVolt;

        if (!toListIndex(lines.at(at + 2), 0, &c.current) ||
            !toListIndex(lines.at(at + 3), 1, &c.resist))
            return false;

        int code = 0;
        if (!toInt(lines.at(at + 4), &code))
            return false;
        quint8 index = 0;
        int source = 0;
        if (featureCode(code, &index, &source)) {
            const _chFeatureType sources[] = {featureInd, featureRT, featureTC};
            c.featureType = sources[source];
            c.feature = index;
        }
    }

    for (int i = 0; i < n; ++i) {
        int fileKind = 0;
        if (!toInt(lines.at(kFirstChannelLine + 72 * n + i), &fileKind))
            return false;
        const QString &name = lines.at(kFirstChannelLine + kChannelLines * n + i);
        if (holdsLineEnd(name))
            return false;
        const int coef = kFirstChannelLine + 6 * n + kCoefLines * i;
        const int more = kFirstChannelLine + 62 * n + kFurtherLines * i;
        QStringList values;
        switch (fileKind) {
        case 0:
            values = lines.mid(coef, 10);
            break;
        case 1:
            values = lines.mid(more, 6);
            break;
        case 3:
            values = lines.mid(coef, 9);
            break;
        case 2: {
            // A stored table, not an entry: it is taken as the instrument would hold it.
            QVector<float> numbers;
            for (int k = 0; k < kCoefLines; ++k) {
                const QString &line = lines.at(coef + k);
                float t = 0;
                float v = 0;
                // An EMF wider than the save ever writes would not save again.
                if (!toFloat(line.left(kTableTWidth), &t) || !toFloat(line.mid(kTableTWidth), &v) ||
                    !tableFits(std::round(double(t)), std::round(double(v))))
                    return false;
                numbers
                    << bFloat::str2Float(QString::number(double(t) / double(kTableTScale), 'f', 1))
                    << bFloat::str2Float(QString::number(double(v) / double(kTableUScale), 'f', 4));
            }
            o.features[i]->setTable(name, numbers);
            continue;
        }
        default:
            continue; // a kind this system does not know leaves the characteristic as it is
        }
        const auto kind = featureTAV8::_featureIndType(featureTAV8::fileKindOf(uint(fileKind)));
        if (!o.features[i]->setFeature(kind, name, values))
            return false;
    }

    if (count == legacyEnd)
        return true;
    const int e = legacyEnd;
    // Line E is one control character: measuring time + 1.
    const QString &time = lines.at(e);
    const ushort timeCode = time.isEmpty() ? 0 : time.at(0).unicode();
    if (time.size() != 1 || timeCode < 1 || timeCode > kNibbleValues || timeCode == '\n' ||
        timeCode == '\r')
        return false;
    o.measTime = uchar(time.at(0).unicode() - 1);
    if (!o.t0.setFloat(lines.at(e + 1)))
        return false;
    int at = e + 2;
    for (_refValue &r : o.refR) {
        if (!r.a.setFloat(lines.at(at++)) || !r.b.setFloat(lines.at(at++)))
            return false;
    }
    if (!o.refU.a.setFloat(lines.at(at++)) || !o.refU.b.setFloat(lines.at(at++)))
        return false;
    o.devChRevers = lines.at(at++) == QLatin1String("1") ? kRevers : 0;
    if (shortCircuit) {
        for (int i = 0; i < n; ++i) {
            const QString &line = lines.at(at++);
            if (line.isEmpty())
                continue;
            int code = 0;
            if (!toInt(line, &code))
                return false;
            _ch &c = o.channels[i];
            quint8 index = 0;
            int source = 0;
            if (featureCode(code, &index, &source) && source < 2) {
                c.featureTypeCompensTP = source == 0 ? compensInd : compensRT;
                c.featureCompesTP = index;
            }
        }
        o.devZakorotka = lines.at(at++) == QLatin1String("1") ? zakorotkaOn : zakorotkaOff;
    }
    if (count == extensionEnd)
        return true;

    for (int i = 0; i < n; ++i) {
        const QString &unit = lines.at(at++);
        if (holdsLineEnd(unit))
            return false;
        if (!unit.isEmpty()) {
            // As the setter keeps it: at most 10 characters.
            o.channels[i].dimCust = unit.left(kCustomUnitMax);
            o.channels[i].measType = measTempCust;
        }
    }
    if (count == unitsEnd)
        return true;

    if (lines.at(at++) != QLatin1String(kRev4Mark))
        return false;
    bool ok = false;
    const uint rev4 = lines.at(at++).trimmed().toUInt(&ok);
    if (!ok || !tav::isRev4Type(rev4) || rev3Twin(rev4) != type)
        return false;
    o.applyDevType(rev4, false);
    const QString &name = lines.at(at++);
    if (holdsLineEnd(name))
        return false;
    o.devName = name.trimmed();
    for (bFloat &f : o.uShift) {
        if (!f.setFloat(lines.at(at++)))
            return false;
    }
    for (bFloat &f : o.chShift) {
        if (!f.setFloat(lines.at(at++)))
            return false;
    }
    for (bFloat &f : o.rShift) {
        if (!f.setFloat(lines.at(at++)))
            return false;
    }
    return true;
}

bool optionsTAV8::saveToFile(QString fileName, QString portName)
{
    Q_UNUSED(portName) // the file always names COM1; no reader uses the line
    if (devType == tav::kTypeNone)
        return false; // such a file could never be loaded
    const QStringList lines = ustLines(*this);

    // What is written must load back: a value that would shift or break the lines (a line end
    // in a text, a measuring time coded as a line end, a table number too wide) or a number the
    // reader refuses makes the save fail before the file is touched.
    for (const QString &line : lines) {
        if (holdsLineEnd(line))
            return false;
    }
    for (int i = 0; i < getDevChCount(); ++i) {
        const featureTAV8 *f = features.at(i);
        if (f->indType == featureTAV8::featureTable && tableLines(*f).isEmpty())
            return false;
    }
    optionsTAV8 check;
    check.copyImage(*this);
    if (!readUst(lines, &check) || check.devType != devType)
        return false;

    QByteArray bytes;
    for (const QString &line : lines)
        bytes += cp1251::encode(line) + "\r\n";

    return safeFile::write(fileName, bytes);
}

bool optionsTAV8::loadFromFile(QString fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes || file.error() != QFileDevice::NoError)
        return false;
    file.close();

    const QStringList lines = splitLines(cp1251::decode(bytes));
    optionsTAV8 loaded;
    loaded.copyImage(*this);
    if (!readUst(lines, &loaded))
        return false;
    // Another model would silently switch the protocol type of a known instrument.
    if (devType != tav::kTypeNone && loaded.devType != devType)
        return false;
    adoptImage(loaded);
    return true;
}
