/*
 * Converts one sensor characteristic between three forms: the texts a user enters, the float
 * coefficients in ratio, and the fixed-size memory block. setFeature parses texts, reduces a table
 * to its rising pairs or fits a polynomial, and only then touches the members; getData writes
 * those into a block and setData reads one back. The table rule exists twice, in keptTablePairs
 * for texts and in storedPairs for numbers, and both must select the same pairs. Methods that
 * store new content emit onChange after the last member is set.
 */
#include "featuretav8.h"

#include "cp1251.h"
#include "tavblocks.h"

#include <cmath>
#include <limits>

namespace {

// The layout is contiguous: the 39-byte name ends at byte 44, and ten 4-byte coefficients end at
// 84, where the strings start. A table's 112 floats run from 44 to 492 and so cover the string
// area.
constexpr int kKindOffset = 0;
constexpr int kNameLenOffset = 4;
constexpr int kNameOffset = 5;
constexpr int kRatioOffset = 44;
constexpr int kStringsOffset = 84;
constexpr int kStringEntrySize = 20;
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

// Pairs of a stored table that count: pair 0, then each pair whose T is above the last kept one.
// A T that is not a number is never above anything.
QVector<int> storedPairs(const QVector<double> &numbers)
{
    QVector<int> kept;
    const int pairs = numbers.size() / 2;
    for (int k = 0; k < pairs; ++k) {
        // Each T is compared with the last kept pair, not its neighbour: for T = 0, 10, 5, 7, 20
        // both 5 and 7 drop out and pairs 0, 1 and 4 remain.
        if (kept.isEmpty() || numbers.at(2 * k) > numbers.at(2 * kept.last()))
            kept << k;
    }
    return kept;
}

// The kept pairs in order, padded to the whole table with copies of the last one.
QVector<double> paddedTable(const QVector<double> &numbers, const QVector<int> &kept)
{
    QVector<double> out;
    out.reserve(featureTAV8::kRatioCount);
    for (int k : kept)
        out << numbers.at(2 * k) << numbers.at(2 * k + 1);
    // At least one pair must have been kept, or these two reads fall outside the vector. Callers
    // meet this because pair 0 is kept whenever the input has a pair.
    const double lastT = out.at(out.size() - 2);
    const double lastU = out.at(out.size() - 1);
    while (out.size() < featureTAV8::kRatioCount)
        out << lastT << lastU;
    return out;
}

QStringList tableTexts(const QVector<double> &numbers, const QVector<int> &kept)
{
    QStringList texts;
    for (int k : kept) {
        texts << QString::number(double(float(numbers.at(2 * k))), 'f', 1)
              << QString::number(double(float(numbers.at(2 * k + 1))), 'f', 4);
    }
    return texts;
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

uint featureTAV8::fileKindOf(uint kind)
{
    if (kind == featureITS90)
        return featureTable;
    if (kind == featureTable)
        return featureITS90;
    return kind;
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
    // A table has no room for texts: entry 0 would overwrite coefficient 10, at 44 + 4 * 10 = 84.
    // setData rebuilds the texts from the numbers instead.
    if (indType == featureTable)
        return block;

    int entry = 0;
    // entry runs ahead of i once the placeholder is in: ITS-90 text 4 lands in entry 5, and nine
    // texts plus the placeholder fill all ten entries.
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
    // The byte is sign-extended, so 0xFE becomes 0xFFFFFFFE, which matches none of the four kinds.
    // getData masks with 0xFF and writes the same byte back.
    indType = _featureIndType(quint32(qint32(static_cast<signed char>(buf->at(kKindOffset)))));
    const int nameLen = qMin(int(uchar(buf->at(kNameLenOffset))), kNameMax);
    name = cp1251::decode(buf->mid(kNameOffset, nameLen));

    const int floats = indType == featureTable ? kRatioCount : kBlockRatioCount;
    // The index passed to setFloat counts whole floats from the block's start, so coefficient 0 at
    // byte 44 is float 11. The offset has to stay a multiple of 4.
    for (int i = 0; i < floats; ++i)
        ratio[i].setFloat(buf, i + kRatioOffset / 4);

    if (indType == featureTable) {
        // The block keeps what the instrument holds; the texts show the table it stands for.
        QVector<double> numbers;
        for (const bFloat &r : ratio)
            numbers << double(r.value);
        ratioStr = tableTexts(numbers, storedPairs(numbers));
    } else {
        for (int j = 0; j < kStringEntries; ++j) {
            const int at = kStringsOffset + kStringEntrySize * j;
            const int len = qMin(int(uchar(buf->at(at))), kStringMax);
            ratioStr << cp1251::decode(buf->mid(at + 1, len)).trimmed();
        }
        // Undoes the shift made by getData: entry 5 becomes text 4 again.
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
        // A pair that does not rise is never stored inside the table, where the instrument
        // would interpolate through it: the block holds the kept pairs only.
        QVector<bool> kept;
        if (!keptTablePairs(values, &kept))
            return false;
        QVector<int> keptIndexes;
        for (int k = 0; k < kept.size(); ++k) {
            if (kept.at(k)) {
                keptIndexes << k;
            } else {
                // Dropped texts are blanked rather than removed, so the entered positions survive,
                // while the numbers close up. T = 0, 10, 5, 20 leaves blanks at texts 4 and 5, but
                // ratio holds the pairs at 0, 10, 20 and then copies of the one at 20.
                values[2 * k].clear();
                values[2 * k + 1].clear();
            }
        }
        // Dropped pairs after the last kept one (the padding of a shorter table) are no part
        // of it.
        int end = kept.size();
        // The loop needs no lower bound, because keptTablePairs always keeps pair 0.
        while (!kept.at(end - 1))
            --end;
        values = values.mid(0, 2 * end);
        numbers = paddedTable(numbers, keptIndexes);
    } else if (kind == featureCVD) {
        // The six entered values turn into ten coefficients here, so ratio holds C0 to C9 while
        // ratioStr keeps R0, A, B, C and the two temperatures as typed.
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

bool featureTAV8::keptTablePairs(const QStringList &values, QVector<bool> *kept)
{
    const int n = values.size();
    if (n % 2 != 0 || n < 2)
        return false;
    QVector<double> t;
    for (int j = 0; j < n; j += 2) {
        bool okT = true;
        bool okU = true;
        const QString tText = values.at(j).trimmed();
        const QString uText = values.at(j + 1).trimmed();
        t << double(tText.isEmpty() ? 0.0f : bFloat::str2Float(tText, &okT));
        if (!uText.isEmpty())
            bFloat::str2Float(uText, &okU);
        if (!okT || !okU)
            return false;
    }
    // A falling start refuses the whole table, an equal one does not: T = 10, 5 is refused, while
    // 10, 10, 20 drops the middle pair and passes with two.
    if (t.size() > 1 && t.at(1) < t.at(0))
        return false;
    QVector<bool> flags(t.size(), false);
    int last = 0;
    int count = 1;
    flags[0] = true;
    for (int k = 1; k < t.size(); ++k) {
        if (t.at(k) > t.at(last)) {
            flags[k] = true;
            last = k;
            ++count;
        }
    }
    if (count < 2)
        return false;
    if (kept)
        *kept = flags;
    return true;
}

void featureTAV8::setTable(const QString &featureName, const QVector<float> &numbers)
{
    QVector<double> all;
    // Missing numbers count as 0 and surplus ones are ignored. For 0, 0, 100, 4.1 the zero pairs
    // do not rise above T = 100, drop out and are replaced by copies of the pair at 100.
    for (int j = 0; j < kRatioCount; ++j)
        all << double(j < numbers.size() ? numbers.at(j) : 0.0f);
    const QVector<int> kept = storedPairs(all);
    const QVector<double> table = paddedTable(all, kept);
    for (int j = 0; j < kRatioCount; ++j)
        ratio[j].value = float(table.at(j));
    ratioStr = tableTexts(all, kept);
    name = featureName.trimmed();
    indType = featureTable;
    emit onChange();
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
            // Scaling each row by m[p][p] / mrp and subtracting row p cancels column p. The
            // cancelled cells are not written, since later steps read only the columns below p
            // and, in the end, the lower triangle. Rows are not exchanged; a zero divisor shows up
            // as a non-finite coefficient and is refused at the end.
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
        // The order flips here: x[9] is the constant term and becomes C0. The range check has to
        // come before setFeature narrows the values to float. On false, earlier entries of coeffs
        // may already be filled.
        const double ck = x[kFitDegree - k];
        if (!std::isfinite(ck) || std::fabs(ck) > double(std::numeric_limits<float>::max()))
            return false;
        (*coeffs)[k] = ck;
    }
    return true;
}

void featureTAV8::copyFrom(const featureTAV8 &other)
{
    // typeStr is left out because each object fills its own from the fixed list of kind names.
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
