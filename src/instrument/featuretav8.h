#ifndef FEATURETAV8_H
#define FEATURETAV8_H

#include "bfloat.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

// One sensor characteristic as the instrument stores it: kind, name, up to 112 coefficients
// and the texts the user entered, with its 492-byte block.
class featureTAV8 : public QObject
{
    Q_OBJECT
public:
    enum _featureIndType : quint32 {
        featurePolynom = 0, // T = f(R), coefficients C0..C9
        featureCVD = 1,     // Callendar-Van Dusen R0, A, B, C, Tmin, Tmax, stored as a fit C0..C9
        featureITS90 = 2,   // nine ITS-90 values
        featureTable = 3    // thermocouple table: pairs T, U
    };

    static constexpr int kRatioCount = 112;     // coefficients of a table: 56 pairs T, U
    static constexpr int kBlockRatioCount = 10; // coefficients of kinds 0 to 2 in the block
    static constexpr int kNameMax = 39;         // name bytes in the block
    static constexpr int kStringMax = 19;       // bytes of one display string in the block
    static constexpr int kStringEntries = 10;   // display string entries in the block

    _featureIndType indType = featureITS90;
    QString name;
    std::array<bFloat, kRatioCount> ratio;
    QStringList ratioStr;
    QStringList typeStr;

    featureTAV8();
    ~featureTAV8() override;

    // The 492-byte block; the caller owns the array.
    QByteArray *getData() const;

    // Decodes a block of exactly 492 bytes and emits onChange; other sizes are ignored.
    void setData(const QByteArray *buf);
    void setData(QByteArray buf);

    // Validates texts entered for a kind and stores them: 10 values for kind 0, 6 for kind 1
    // (converted to a fitted polynomial), 9 for kind 2, pairs T, U for kind 3 under the table
    // rule of keptTablePairs (dropped pairs keep empty texts, the block holds the kept pairs
    // padded with the last one). Returns false and changes nothing when a value is refused;
    // returns true and changes nothing for a wrong count or an unknown kind.
    bool setFeature(_featureIndType kind, QString featureName, QStringList values);

    // The table rule for entered texts T0, U0, T1, U1, ...: pairs are taken in order, and a pair
    // whose T is not above the last kept pair's is dropped. kept, when given, receives one flag
    // per pair. False when the table is refused: a text that is no number, an odd count, the
    // second T below the first, or fewer than two kept pairs.
    static bool keptTablePairs(const QStringList &values, QVector<bool> *kept = nullptr);

    // Stores a table as an instrument or a file holds it (112 numbers): pair 0 and every later
    // pair above the last kept one, padded with the last kept pair; nothing is refused. Emits
    // onChange.
    void setTable(const QString &featureName, const QVector<float> &numbers);

    // Takes over kind, name, coefficients and display strings of another characteristic and
    // emits onChange.
    void copyFrom(const featureTAV8 &other);

    // Display string i, "" when there is none.
    QString getRatioStr(uchar i) const;

    // All 112 coefficient values in order.
    QVector<float> getRatio() const;

    // Names of the four kinds, in kind order.
    static QStringList getFeatureTypeStr();

    // The kind's number in the settings and characteristic files, which swap the table (2) and
    // ITS-90 (3); any other number stays. The swap is its own inverse: it also reads a file's.
    static uint fileKindOf(uint kind);

    // Fits T = C0 + C1*R + ... + C9*R^9 to the Callendar-Van Dusen curve over [tMin, tMax).
    // False when the inputs give no usable fit (R0 = 0, tMin = tMax, a non-finite result).
    static bool fitCallendarVanDusen(double r0, double a, double b, double c, double tMin,
                                     double tMax, std::array<double, kBlockRatioCount> *coeffs);

signals:
    void onChange();
};

#endif // FEATURETAV8_H
