#ifndef OPTIONSTAV8_H
#define OPTIONSTAV8_H

#include "bfloat.h"
#include "featuretav8.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

// The host's complete image of one thermometer: identity, header settings, 16 channels, 16 owned
// characteristics, reference resistors and zero offsets, with the codec of its memory blocks and
// its settings file. Change signals ask views to refresh; apply signals ask for a block write.
// Channel indexes are zero-based; a channel is in range when ch < getDevChCount().
class optionsTAV8 : public QObject
{
    Q_OBJECT
public:
    enum _chOnOff : quint8 { chOff = 0, chOn = 1 };
    enum _chMeasType : quint8 {
        measResist = 0,    // "Ω"
        measTemp = 16,     // "°С"
        measTempCust = 17, // temperature with a custom unit text; travels as 16
        measVolt = 32      // "мВ"
    };
    enum _chFeatureType : quint8 {
        featureInd = 0,  // the image's own characteristic with that index
        featureRT = 64,  // rtNames
        featureTC = 128, // tcNames
        featureNone = 192
    };
    enum _chFeatureTypeCompensTP : quint8 {
        compensInd = 0,
        compensRT = 16,
        compensTC = 32,
        compensNone = 48
    };
    enum _devZakorotka : quint32 { zakorotkaOn = 0, zakorotkaOff = 1 }; // menus: "Да", "Нет"
    // A block to write; the value is its write address.
    enum tx_code { txDev = 0, txRef = 1, txClock = 6, txRefShift = 8, txIdent = 50, txSN = 52 };

    struct _ch
    {
        _chOnOff onOff = chOn;
        _chMeasType measType = measResist;
        QString dimCust;            // custom unit text, host only, at most 10 characters
        quint8 current = 0;         // index into getDevCurrentList
        quint8 resist = 0;          // index into getDevResistList
        quint8 feature = 0;         // characteristic index within featureType
        quint8 featureCompesTP = 0; // cold-junction characteristic index
        _chFeatureType featureType = featureInd;
        _chFeatureTypeCompensTP featureTypeCompensTP = compensInd;
    };

    // One recorder reading: the last time mark before it, the value and its unit name.
    struct _recItem
    {
        float time = 0.0f;
        float value = 0.0f;
        QString unit;
    };

    // A reference resistor or Uref: nominal value and the two coefficients a and b.
    struct _refValue
    {
        bFloat value{bFloat::ReverseByte};
        bFloat a{bFloat::ReverseByte};
        bFloat b{bFloat::ReverseByte};
    };

    static constexpr int kDimCustMax = 10;

    std::array<_refValue, 4> refR; // R1 to R4
    _refValue refU;
    bFloat t0{bFloat::ReverseByte};
    std::array<bFloat, 4> rShift;   // resistance zero offset per reference resistor
    std::array<bFloat, 16> chShift; // voltage zero offset per channel
    std::array<bFloat, 17> uShift;  // voltage offsets by current and range
    ushort devNumber = 0;           // 0: none
    uint devType = 0;               // a code of typeList
    QString devName;                // rev.4 stored name
    uchar measTime = 0;             // 0 to 8
    bool identified = false;        // set only by a decoded identity reply
    bool identPending = false;      // an identity change waits to be handed on as an apply
    QVector<_ch> channels;
    QVector<featureTAV8 *> features; // owned, one per channel index
    uint devMeasRound = 0x20;        // 0x00 0.1, 0x10 0.01, 0x20 0.001
    uint devMeasMode = 2;            // 0, 1, 2 (cyclic)
    uint devCompensTP = 0;           // 0, 1, 2 (2 only for types above 33)
    uint devChRevers = 0;            // 0x00 or 0x10
    uint devZakorotka = zakorotkaOff;
    QStringList rtNames;
    QStringList tcNames;
    QMap<uint, QString> typeList;

    explicit optionsTAV8(QObject *parent = nullptr);
    ~optionsTAV8() override;

    // Type table and identity.
    static QMap<uint, QString> getTypeList(bool rev4);
    QString getDevTypeStr(bool exact) const;
    QString getDevName(bool withNumber) const;
    QString getDevNumberStr() const;
    uint getDevRev() const;
    int getDevChCount() const;
    int getDevResistCount() const;
    int getDevDataSize() const;
    static QStringList getDevCurrentList(uint type);
    static QStringList getDevResistList(uint type);
    static QString getDim(char unit);
    bool setDevType(uint code);
    void setDevNumber(ushort number);
    void setDevZakorotka(optionsTAV8::_devZakorotka value);

    // Header setters: refuse values their bit fields cannot hold; emit onDevChange on a change.
    bool setDevMeasTime(uchar value); // 0 to 8
    bool setDevMeasMode(uint value);  // 0 to 2
    bool setDevMeasRound(uint value); // 0x00, 0x10, 0x20
    bool setDevCompensTP(uint value); // 0, 1; 2 for types above 33
    bool setDevChRevers(uint value);  // 0x00, 0x10

    // Channels.
    _ch getCh(uchar ch) const;
    featureTAV8 *getFeature(uchar ch) const;
    QStringList getFeatureInfStrList() const;
    static QString getChMeasTypeName(optionsTAV8::_chMeasType type);
    QString getChMeasTypeName(uchar ch) const;
    QString getChDimCust(uchar ch) const;
    QString getChCurrentStr(uchar ch) const;
    QString getChFeatureName(uchar ch) const;
    QString getChFeatureCompesTPName(uchar ch) const;
    void setChOnOff(uchar ch, optionsTAV8::_chOnOff value);
    void setChCurrent(uchar ch, uchar index); // refused outside the type's current list
    void setChResist(uchar ch, uchar index);  // refused outside the type's resistor list
    void setChMeasType(uchar ch, optionsTAV8::_chMeasType type, QString text);
    void setChDimCust(uchar ch, QString text);
    void setChFeature(uchar ch, optionsTAV8::_chFeatureType type, uchar index); // index <= 15
    void setChFeatureCompesTP(uchar ch, optionsTAV8::_chFeatureTypeCompensTP type, uchar index);

    // Encoders; the caller owns every array returned.
    QByteArray *getData() const;              // device block (8 bytes for type 0)
    QByteArray *getRefData(bool dbKey) const; // 72 bytes; dbKey: zero clock bytes
    QByteArray *getRefShiftData() const;      // 148 bytes
    QByteArray *getRefAllData() const;        // getRefData(true) + shifts for rev.4: 72 / 220
    QByteArray *getIdentData() const;         // rev.3: 8 bytes, rev.4: 20 bytes
    QByteArray *getSNData() const;            // 4 bytes
    // Clock block (8 bytes) of the given local time.
    static QByteArray *getClockData(const QDateTime &at = QDateTime::currentDateTime());
    // Channel frame (12 bytes): index, header and the channel's bytes; empty out of range.
    QByteArray *getChFrameData(uchar ch) const;

    // Settings file (".ust", Windows-1251, CRLF). Saving replaces the file only once it is
    // written in full, and refuses an image of type 0 or one holding values the file cannot
    // carry. Loading reads the whole file into a temporary image first: a file that is
    // incomplete, invalid or of another model than a known type leaves the image untouched.
    bool saveToFile(QString fileName, QString portName);
    bool loadFromFile(QString fileName);

signals:
    void onDevChange();
    void onRefChange();
    void onRefShiftChange();
    void onChChange(uchar ch);
    void onIdentChange();
    void onIdentApply();
    void onSNApply();
    void onDevApply();
    void onChApply(uchar ch);
    void onRefApply();
    void onRefShiftApply();
    void onChErrorData();
    void onRecData(QMap<quint8, QVector<optionsTAV8::_recItem>> items, QDateTime start);

public slots:
    // Decodes a block read from address (2 device, 3 references, 5 recorder, 9 reference
    // shifts, 0x33 identity). A refused block leaves the image as it was.
    bool setData(QByteArray *buf, uchar address);
    bool setData(QByteArray buf, uchar address);
    void triggerChChange(uchar chIndex);
    void triggerDevChange();
    void triggerRefChange();
    void triggerRefShiftChange();

private:
    bool chInRange(uchar ch) const { return ch < getDevChCount(); }
    bool applyDevType(uint code, bool mayApply);
    template <typename T> bool storeDev(T *field, T value);
    template <typename T> void storeCh(uchar ch, T *field, T value);
    QByteArray headerBytes() const;
    QByteArray channelBytes(int ch) const;
    bool decodeDevice(const QByteArray &buf);
    bool decodeRef(const QByteArray &buf);
    bool decodeRefShift(const QByteArray &buf);
    bool decodeIdent(const QByteArray &buf);
    bool decodeRecorder(const QByteArray &buf);
    uint guessTypeFromRef() const;
    void copyImage(const optionsTAV8 &other);
    void adoptImage(const optionsTAV8 &loaded);
    static QStringList ustLines(const optionsTAV8 &o);
    static bool readUst(const QStringList &lines, optionsTAV8 *into);
};

Q_DECLARE_METATYPE(optionsTAV8::_recItem)

#endif // OPTIONSTAV8_H
