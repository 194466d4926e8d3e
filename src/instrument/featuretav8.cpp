#include "featuretav8.h"

#include "cp1251.h"
#include "tavblocks.h"

#include <cmath>
#include <limits>

namespace {

constexpr int kKindOffset = 0;
constexpr int kNameLenOffset = 4;
constexpr int kNameOffset = 5;
constexpr int kRatioOffset = 44;
constexpr int kStringsOffset = 84;
constexpr int kStringEntrySize = 20;
constexpr int kTablePairs = featureTAV8::kRatioCount / 2;
// ITS-90 keeps a placeholder entry "0" after its fourth string in the block.
constexpr int kITS90PlaceholderAfter = 3;
constexpr int kITS90PlaceholderEntry = 4;
constexpr int kCvdSamples = 100;
constexpr int kFitDegree = 9;

int valueCount(featureTAV8::_featureIndType kind)
{
    switch (kind) {
    case featureTAV8::featurePolynom:
        return 10;
    case featureTAV8::featureCVD:
        return 6;
    case featureTAV8::featureITS90:
        return 9;
    default:
        return 0;
    }
}

void putString(QByteArray *block, int entry, const QByteArray &text)
{
    const QByteArray bytes = text.left(featureTAV8::kStringMax);
    const int at = kStringsOffset + kStringEntrySize * entry;
    (*block)[at] = char(bytes.size());
    block->replace(at + 1, bytes.size(), bytes);
}

} // namespace

featureTAV8::featureTAV8() : typeStr(getFeatureTypeStr())
{
    for (bFloat &r : ratio)
        r.mode = bFloat::ReverseByte;
}

featureTAV8::~featureTAV8() = default;

QStringList featureTAV8::getFeatureTypeStr()
{
    return {tr("T=f(R); Полином 9 степени.  Коэфф. C0-C9"),
            tr("R=f(T); Каллендар-Ван Дюзен. Коэфф. R0, A, B, C"),
            tr("МТШ-90 от 54.3584 К до 961.78 °C"), tr("Таблица T от U (для термопар)")};
}

QByteArray *featureTAV8::getData() const
{
    auto *block = new QByteArray(tav::kFeatureBlockSize, '\0');
    (*block)[kKindOffset] = char(indType & 0xFF);

    // The name and strings are cut to their fields so that nothing spills into the next field.
    const QByteArray nameBytes = cp1251::encode(name).left(kNameMax);
    (*block)[kNameLenOffset] = char(nameBytes.size());
    block->replace(kNameOffset, nameBytes.size(), nameBytes);

    const int floats = indType == featureTable ? kRatioCount : kBlockRatioCount;
    for (int i = 0; i < floats; ++i)
        block->replace(kRatioOffset + 4 * i, 4, ratio[i].getByte());
    if (indType == featureTable)
        return block;

    int entry = 0;
    for (int i = 0; i < ratioStr.size() && entry < kStringEntries; ++i) {
        putString(block, entry++, cp1251::encode(ratioStr.at(i)));
        if (indType == featureITS90 && i == kITS90PlaceholderAfter && entry < kStringEntries)
            putString(block, entry++, QByteArrayLiteral("0"));
    }
    return block;
}

void featureTAV8::setData(const QByteArray *buf)
{
    if (!buf || buf->size() != tav::kFeatureBlockSize)
        return;
    ratioStr.clear();
    indType = _featureIndType(quint32(qint32(static_cast<signed char>(buf->at(kKindOffset)))));
    const int nameLen = qMin(int(uchar(buf->at(kNameLenOffset))), kNameMax);
    name = cp1251::decode(buf->mid(kNameOffset, nameLen));

    const int floats = indType == featureTable ? kRatioCount : kBlockRatioCount;
    for (int i = 0; i < floats; ++i)
        ratio[i].setFloat(buf, i + kRatioOffset / 4);

    if (indType == featureTable) {
        for (int k = 0; k < kTablePairs; ++k) {
            const float t = ratio[2 * k].value;
            if (k > 0 && !(t > ratio[2 * k - 2].value))
                continue;
            ratioStr << QString::number(double(t), 'f', 1)
                     << QString::number(double(ratio[2 * k + 1].value), 'f', 4);
        }
    } else {
        for (int j = 0; j < kStringEntries; ++j) {
            const int at = kStringsOffset + kStringEntrySize * j;
            const int len = qMin(int(uchar(buf->at(at))), kStringMax);
            ratioStr << cp1251::decode(buf->mid(at + 1, len)).trimmed();
        }
        if (indType == featureITS90 && ratioStr.size() > kITS90PlaceholderEntry)
            ratioStr.removeAt(kITS90PlaceholderEntry);
    }
    emit onChange();
}

void featureTAV8::setData(QByteArray buf)
{
    setData(&buf);
}

bool featureTAV8::setFeature(_featureIndType kind, QString featureName, QStringList values)
{
    featureName = featureName.trimmed();
    const int n = values.size();
    if (kind == featureTable) {
        if (n < 2 || n > kRatioCount)
            return true;
    } else if (kind > featureTable || n != valueCount(kind)) {
        return true;
    }

    QVector<double> numbers;
    numbers.reserve(kRatioCount);
    for (QString &v : values) {
        v = v.trimmed();
        bool ok = true;
        const float f = v.isEmpty() ? 0.0f : bFloat::str2Float(v, &ok);
        if (!ok)
            return false;
        numbers << double(f);
    }

    if (kind == featureTable) {
        // A table is pairs T, U with T never falling; anything else cannot be stored without
        // inventing pairs, so it is refused.
        if (n % 2 != 0 || n < 4)
            return false;
        for (int j = 2; j < n; j += 2) {
            if (numbers[j - 2] > numbers[j])
                return false;
        }
        while (numbers.size() < kRatioCount)
            numbers << numbers[n - 2] << numbers[n - 1];
    } else if (kind == featureCVD) {
        std::array<double, kBlockRatioCount> coeffs{};
        if (!fitCallendarVanDusen(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4],
                                  numbers[5], &coeffs))
            return false;
        numbers = QVector<double>(coeffs.begin(), coeffs.end());
    }

    for (int j = 0; j < numbers.size(); ++j)
        ratio[j].value = float(numbers[j]);
    ratioStr = values;
    name = featureName;
    indType = kind;
    emit onChange();
    return true;
}

bool featureTAV8::fitCallendarVanDusen(double r0, double a, double b, double c, double tMin,
                                       double tMax, std::array<double, kBlockRatioCount> *coeffs)
{
    if (r0 == 0.0 || tMin == tMax)
        return false;
    constexpr int dim = kFitDegree + 1;

    double t[kCvdSamples];
    double r[kCvdSamples];
    for (int i = 0; i < kCvdSamples; ++i) {
        t[i] = (tMax - tMin) * i / kCvdSamples + tMin;
        r[i] = (t[i] * t[i] * b + (a * t[i] + 1)) * r0;
        if (t[i] < 0)
            r[i] = std::pow(t[i], 3) * (c * r0 * (t[i] - 100)) + r[i];
    }

    // Normal equations for the coefficients in falling powers: x[j] belongs to R^(9 - j).
    double m[dim][dim];
    double rhs[dim];
    for (int row = 0; row < dim; ++row) {
        for (int col = 0; col < dim; ++col) {
            double sum = 0;
            for (int i = 0; i < kCvdSamples; ++i)
                sum += std::pow(r[i], 2 * kFitDegree - row - col);
            m[row][col] = sum;
        }
        double sum = 0;
        for (int i = 0; i < kCvdSamples; ++i)
            sum += std::pow(r[i], kFitDegree - row) * t[i];
        rhs[row] = sum;
    }

    // Elimination from the last row upward, leaving a lower triangle.
    for (int p = dim - 1; p >= 1; --p) {
        for (int row = 0; row < p; ++row) {
            const double mrp = m[row][p];
            rhs[row] = (rhs[row] * m[p][p]) / mrp - rhs[p];
            for (int col = 0; col < p; ++col)
                m[row][col] = (m[row][col] * m[p][p]) / mrp - m[p][col];
        }
    }

    double x[dim];
    x[0] = rhs[0] / m[0][0];
    for (int row = 1; row < dim; ++row) {
        x[row] = rhs[row] / m[row][row];
        for (int col = 0; col < row; ++col)
            x[row] -= (m[row][col] * x[col]) / m[row][row];
    }

    for (int k = 0; k < dim; ++k) {
        const double ck = x[kFitDegree - k];
        if (!std::isfinite(ck) || std::fabs(ck) > double(std::numeric_limits<float>::max()))
            return false;
        (*coeffs)[k] = ck;
    }
    return true;
}

void featureTAV8::copyFrom(const featureTAV8 &other)
{
    indType = other.indType;
    name = other.name;
    ratio = other.ratio;
    ratioStr = other.ratioStr;
    emit onChange();
}

QString featureTAV8::getRatioStr(uchar i) const
{
    return i < ratioStr.size() ? ratioStr.at(i) : QString();
}

QVector<float> featureTAV8::getRatio() const
{
    QVector<float> out;
    out.reserve(kRatioCount);
    for (const bFloat &r : ratio)
        out << r.value;
    return out;
}
