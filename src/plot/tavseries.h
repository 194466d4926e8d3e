#ifndef TAVSERIES_H
#define TAVSERIES_H

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

template <typename T> class tavSeries;

// One stored series of a plot channel (values, times or averages), append-only.
//
// Points live in fixed chunks of kChunkSize entries, so appending never moves what is already
// stored: a point costs the same at ten million points as at ten, and memory stays within one
// chunk of the points held. Copies of a series share its storage (a channel record copied by a
// reader and the curve that draws it see the same points); only the plot appends or clears.
// A series keeps its minimum, maximum, whether it never decreases, and the minimum and maximum
// of every block of 64 and 4096 entries, so that the extremes of any range are found without
// visiting all of its entries.
//
// Entries are kept in one of three ways, each giving back exactly what was stored:
// - Doubles: as given;
// - Milliseconds: a series of times in seconds, made from a millisecond clock or read from a
//   file with up to three decimals. A chunk keeps each entry as a 32-bit count of milliseconds
//   from its first entry, half the room of a double; an entry that the count does not give
//   back bit for bit turns its chunk into doubles;
// - a moving average of another series: nothing per entry but the block extremes, each entry
//   is the mean of the source's entries over the window, worked out when read.
template <> class tavSeries<double>
{
public:
    static constexpr int kChunkBits = 10;
    static constexpr int kChunkSize = 1 << kChunkBits;
    static constexpr int kChunkMask = kChunkSize - 1;

    enum Packing { Doubles, Milliseconds };

    tavSeries() : tavSeries(Doubles) {}
    explicit tavSeries(Packing packing) : d(std::make_shared<Data>()) { d->packing = packing; }

    // The moving average of the last (up to) window entries of source: entry i is the mean of
    // source entries max(0, i - window + 1) .. i, added one by one with appendAverage(). The
    // source must keep its own entries (not be an average itself).
    static tavSeries movingAverage(const tavSeries &source, int window)
    {
        tavSeries average;
        average.d->source = source.d;
        average.d->window = qMax(1, window);
        return average;
    }

    int size() const { return d->count; }
    bool isEmpty() const { return d->count == 0; }
    double at(int i) const
    {
        const Data &s = *d;
        return s.source ? mean(*s.source, i, s.window) : stored(s, i);
    }
    double operator[](int i) const { return at(i); }
    double first() const { return at(0); }
    double last() const { return at(d->count - 1); }

    // Not for an average: those grow with appendAverage().
    void append(double value)
    {
        Data &s = *d;
        Q_ASSERT(!s.source);
        store(s, s.count, value);
        note(s, value);
    }

    // The same for n entries in a row, whose block extremes are taken a block at a time. The
    // series ends as it would after appending the entries one by one, as long as none is NaN.
    void append(const double *values, int n)
    {
        Data &s = *d;
        Q_ASSERT(!s.source);
        for (int done = 0; done < n;) {
            const int part = std::min(n - done, kBlock - (s.count & (kBlock - 1)));
            if (s.packing == Doubles) {
                // store() without the checks: a block never straddles two chunks.
                const int c = s.count >> kChunkBits;
                if (c == int(s.chunks.size()))
                    s.chunks.emplace_back();
                Chunk &chunk = s.chunks[size_t(c)];
                if ((s.count & kChunkMask) == 0) {
                    chunk.base = 0;
                    chunk.keep(false);
                }
                std::copy(values + done, values + done + part,
                          chunk.doubles.get() + (s.count & kChunkMask));
            } else {
                for (int k = 0; k < part; ++k)
                    store(s, s.count + k, values[done + k]);
            }
            noteBlock(s, values + done, part);
            done += part;
        }
    }

    // For an average: adds the average at the source's next entry; false when the source has
    // no entry beyond those already averaged.
    bool appendAverage()
    {
        Data &s = *d;
        if (!s.source || s.count >= s.source->count)
            return false;
        note(s, mean(*s.source, s.count, s.window));
        return true;
    }

    // For an average: adds the averages at every source entry not yet averaged, as
    // appendAverage() would one by one; returns how many.
    int appendAverages()
    {
        Data &s = *d;
        if (!s.source)
            return 0;
        const int from = s.count;
        double out[kBlock];
        while (s.count < s.source->count) {
            const int part = std::min(s.source->count - s.count, kBlock - (s.count & (kBlock - 1)));
            means(*s.source, s.count, part, s.window, out);
            noteBlock(s, out, part);
        }
        return s.count - from;
    }

    // For a series that never decreases: the first index in [from, to) whose entry is not
    // below value (lowerBound) or is above it (upperBound); to when there is none.
    int lowerBound(double value, int from, int to) const
    {
        while (from < to) {
            const int mid = from + (to - from) / 2;
            if (at(mid) < value)
                from = mid + 1;
            else
                to = mid;
        }
        return from;
    }
    int upperBound(double value, int from, int to) const
    {
        while (from < to) {
            const int mid = from + (to - from) / 2;
            if (!(value < at(mid)))
                from = mid + 1;
            else
                to = mid;
        }
        return from;
    }

    // Smallest and largest entry of [from, to); the range must not be empty.
    void rangeBounds(int from, int to, double *low, double *high) const
    {
        const Data &s = *d;
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        auto take = [&lo, &hi](double a, double b) {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        };
        constexpr int block = 1 << kBlockBits;
        constexpr int superBlock = 1 << kSuperBlockBits;
        int i = from;
        const int head = std::min(to, (from + block - 1) & ~(block - 1));
        entryBounds(i, head, &lo, &hi);
        i = head;
        for (; i + block <= to && (i & (superBlock - 1)) != 0; i += block)
            take(s.blocks[size_t(i >> kBlockBits)].first, s.blocks[size_t(i >> kBlockBits)].second);
        for (; i + superBlock <= to; i += superBlock)
            take(s.superBlocks[size_t(i >> kSuperBlockBits)].first,
                 s.superBlocks[size_t(i >> kSuperBlockBits)].second);
        for (; i + block <= to; i += block)
            take(s.blocks[size_t(i >> kBlockBits)].first, s.blocks[size_t(i >> kBlockBits)].second);
        entryBounds(i, to, &lo, &hi);
        *low = lo;
        *high = hi;
    }

    // Forgets every point but keeps the chunks for the next ones.
    void clear()
    {
        d->count = 0;
        d->blocks.clear();
        d->superBlocks.clear();
        d->descents.clear();
        d->disordered = false;
        ++d->generation;
    }

    // Smallest and largest entry; meaningless on an empty series.
    double minimum() const { return d->minimum; }
    double maximum() const { return d->maximum; }
    // No entry is smaller than the one before it.
    bool isNonDecreasing() const { return !d->disordered && d->descents.empty(); }
    // The series as runs that never decrease: run k is [runStart(k), runStart(k + 1)), the last
    // one ends at size(). A clock stepped back starts a new run; a series that steps down very
    // often is taken as runs of one entry each.
    int runCount() const
    {
        if (d->disordered)
            return d->count;
        return d->count == 0 ? 0 : int(d->descents.size()) + 1;
    }
    int runStart(int k) const
    {
        if (k <= 0)
            return 0;
        if (d->disordered)
            return qMin(k, d->count);
        return k > int(d->descents.size()) ? d->count : d->descents[size_t(k - 1)];
    }

    // Identity of the shared storage and a counter bumped by clear(): a cache computed over a
    // series stays valid while both are unchanged and the series has not shrunk.
    const void *id() const { return d.get(); }
    quint64 generation() const { return d->generation; }

    // Bytes held by the series itself, spare room of the last chunk included (an average does
    // not count its source).
    qint64 capacityBytes() const
    {
        qint64 bytes = 0;
        for (const Chunk &chunk : d->chunks)
            bytes += chunk.bytes();
        return bytes + qint64(d->chunks.capacity() * sizeof(Chunk)) +
               qint64((d->blocks.capacity() + d->superBlocks.capacity()) *
                      sizeof(std::pair<double, double>)) +
               qint64(d->descents.capacity() * sizeof(int));
    }

    // Raw chunk c (entries c * kChunkSize onwards) for tight loops over many points; nullptr
    // for a chunk kept as milliseconds and for an average.
    const double *chunk(int c) const
    {
        return d->source ? nullptr : d->chunks[size_t(c)].doubles.get();
    }

private:
    static constexpr int kBlockBits = 6;
    static constexpr int kBlock = 1 << kBlockBits;
    static constexpr int kMaxDescents = 4096;
    static constexpr int kSuperBlockBits = 12;
    static constexpr double kTicksPerSecond = 1000.0;
    // Beyond this a count of milliseconds might no longer be exact in a double.
    static constexpr double kMaxTickSeconds = 1e12;

    struct Chunk
    {
        std::unique_ptr<double[]> doubles; // entries as given, or
        std::unique_ptr<qint32[]> ticks;   // milliseconds after base
        qint64 base = 0;

        // Storage for a chunk that starts anew: milliseconds if its first entry packs.
        void keep(bool packed)
        {
            if (packed && !ticks) {
                doubles.reset();
                ticks.reset(new qint32[kChunkSize]);
            } else if (!packed && !doubles) {
                ticks.reset();
                doubles.reset(new double[kChunkSize]);
            }
        }
        // Turns the first n entries into doubles; the rest of the chunk stays doubles.
        void unpack(int n)
        {
            doubles.reset(new double[kChunkSize]);
            for (int k = 0; k < n; ++k)
                doubles[k] = double(base + ticks[k]) / kTicksPerSecond;
            ticks.reset();
        }
        qint64 bytes() const
        {
            return doubles ? kChunkSize * qint64(sizeof(double))
                   : ticks ? kChunkSize * qint64(sizeof(qint32))
                           : 0;
        }
    };

    struct Data
    {
        std::vector<Chunk> chunks;
        std::vector<std::pair<double, double>> blocks;      // per 64 entries
        std::vector<std::pair<double, double>> superBlocks; // per 4096 entries
        int count = 0;
        quint64 generation = 0;
        double minimum = 0.0;
        double maximum = 0.0;
        double newest = 0.0;
        std::vector<int> descents; // indices whose entry is below the one before
        bool disordered = false;   // too many descents to list
        Packing packing = Doubles;
        std::shared_ptr<const Data> source; // set for an average
        int window = 1;
    };

    // The time as whole milliseconds, when dividing them by 1000 gives back this very double.
    static bool toTicks(double seconds, qint64 *ticks)
    {
        if (!(std::fabs(seconds) <= kMaxTickSeconds))
            return false;
        // Whole seconds, as most files hold them, need no division to be checked.
        const qint64 whole = qint64(seconds);
        if (double(whole) == seconds && (whole != 0 || !std::signbit(seconds))) {
            *ticks = whole * qint64(kTicksPerSecond);
            return true;
        }
        // Nearest whole count; a wrong guess only fails the check below.
        const double scaled = seconds * kTicksPerSecond;
        const qint64 t = qint64(scaled + (scaled < 0.0 ? -0.5 : 0.5));
        const double back = double(t) / kTicksPerSecond;
        if (back != seconds || std::signbit(back) != std::signbit(seconds))
            return false;
        *ticks = t;
        return true;
    }

    static double stored(const Data &s, int i)
    {
        const Chunk &chunk = s.chunks[size_t(i >> kChunkBits)];
        if (chunk.ticks)
            return double(chunk.base + chunk.ticks[i & kChunkMask]) / kTicksPerSecond;
        return chunk.doubles[i & kChunkMask];
    }

    // Mean of source entries max(0, i - window + 1) .. i, summed oldest first.
    static double mean(const Data &source, int i, int window)
    {
        const int n = std::min(i + 1, window);
        const int from = i - n + 1;
        double sum = 0.0;
        const Chunk &chunk = source.chunks[size_t(i >> kChunkBits)];
        if ((from >> kChunkBits) == (i >> kChunkBits) && chunk.doubles) {
            const double *v = chunk.doubles.get() + (from & kChunkMask);
            for (int k = 0; k < n; ++k)
                sum += v[k];
        } else {
            for (int k = from; k <= i; ++k)
                sum += stored(source, k);
        }
        return sum / n;
    }

    // The sums of the window entries from e, e + 1, e + 2 and e + 3 on, side by side, each
    // added up in mean()'s order.
    static void fourSums(const double *e, int window, double sums[4])
    {
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (int j = 0; j < window; ++j) {
            s0 += e[j];
            s1 += e[j + 1];
            s2 += e[j + 2];
            s3 += e[j + 3];
        }
        sums[0] = s0;
        sums[1] = s1;
        sums[2] = s2;
        sums[3] = s3;
    }

    // mean() of the n entries from i on into out. Where the windows lie in one chunk of
    // doubles, four are summed side by side, each in mean()'s order.
    static void means(const Data &source, int i, int n, int window, double *out)
    {
        int k = 0;
        const int begin = i - window + 1;
        const Chunk &chunk = source.chunks[size_t((i + n - 1) >> kChunkBits)];
        if (begin >= 0 && (begin >> kChunkBits) == ((i + n - 1) >> kChunkBits) && chunk.doubles) {
            const double *e = chunk.doubles.get() + (begin & kChunkMask);
            for (; k + 4 <= n; k += 4) {
                double sums[4];
                fourSums(e + k, window, sums);
                for (int m = 0; m < 4; ++m)
                    out[k + m] = sums[m] / window;
            }
        }
        for (; k < n; ++k)
            out[k] = mean(source, i + k, window);
    }

    // Extremes of the entries [from, to), which lie within one block, folded into lo and hi.
    void entryBounds(int from, int to, double *lo, double *hi) const
    {
        if (from >= to)
            return;
        const Data &s = *d;
        double low = *lo, high = *hi;
        auto take = [&low, &high](double v) {
            low = std::min(low, v);
            high = std::max(high, v);
        };
        if (s.source && from >= s.window - 1 && s.window <= kBlock && to - from <= kBlock) {
            averageBounds(*s.source, from, to, s.window, &low, &high);
        } else if (s.source) {
            for (int i = from; i < to; ++i)
                take(mean(*s.source, i, s.window));
        } else {
            for (int i = from; i < to; ++i)
                take(stored(s, i));
        }
        *lo = low;
        *hi = high;
    }

    // The same for the averages of [from, to), each summed exactly as mean() does, four at a
    // time side by side. Dividing by the window keeps the order of the sums, so only the
    // smallest and largest sum are divided.
    static void averageBounds(const Data &source, int from, int to, int window, double *lo,
                              double *hi)
    {
        const int begin = from - window + 1;
        const int n = to - from;
        double buffer[2 * kBlock];
        const double *e = nullptr;
        const Chunk &chunk = source.chunks[size_t(begin >> kChunkBits)];
        if ((begin >> kChunkBits) == ((to - 1) >> kChunkBits) && chunk.doubles) {
            e = chunk.doubles.get() + (begin & kChunkMask);
        } else {
            for (int k = 0; k < n + window - 1; ++k)
                buffer[k] = stored(source, begin + k);
            e = buffer;
        }
        double sumLow = std::numeric_limits<double>::infinity();
        double sumHigh = -sumLow;
        auto take = [&sumLow, &sumHigh](double sum) {
            sumLow = std::min(sumLow, sum);
            sumHigh = std::max(sumHigh, sum);
        };
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            double sums[4];
            fourSums(e + k, window, sums);
            for (const double sum : sums)
                take(sum);
        }
        for (; k < n; ++k) {
            double sum = 0.0;
            for (int j = 0; j < window; ++j)
                sum += e[k + j];
            take(sum);
        }
        *lo = std::min(*lo, sumLow / window);
        *hi = std::max(*hi, sumHigh / window);
    }

    // Puts entry i, the next one after those stored, into its chunk without noting it.
    static void store(Data &s, int i, double value)
    {
        const int c = i >> kChunkBits;
        const int j = i & kChunkMask;
        if (c == int(s.chunks.size()))
            s.chunks.emplace_back();
        Chunk &chunk = s.chunks[size_t(c)];
        qint64 ticks = 0;
        const bool packs = s.packing == Milliseconds && toTicks(value, &ticks);
        if (j == 0) {
            chunk.base = ticks;
            chunk.keep(packs);
        }
        if (chunk.ticks) {
            const qint64 offset = ticks - chunk.base;
            if (packs && offset >= std::numeric_limits<qint32>::min() &&
                offset <= std::numeric_limits<qint32>::max()) {
                chunk.ticks[j] = qint32(offset);
                return;
            }
            chunk.unpack(j);
        }
        chunk.doubles[j] = value;
    }

    // Bounds, order and block extremes of n new entries that lie within one block. The extremes
    // are folded in the same order with the same comparisons however the entries are parted,
    // so even equal entries of opposite zero sign end alike.
    static void noteBlock(Data &s, const double *values, int n)
    {
        if (n <= 0)
            return;
        const int first = s.count;
        double previous = first == 0 ? values[0] : s.newest;
        for (int k = 0; k < n && !s.disordered; ++k) {
            if (values[k] < previous) {
                s.descents.push_back(first + k);
                if (int(s.descents.size()) > kMaxDescents) {
                    s.disordered = true;
                    std::vector<int>().swap(s.descents);
                }
            }
            previous = values[k];
        }
        int k = 0;
        double low = 0.0, high = 0.0;
        if ((first & (kBlock - 1)) == 0) {
            low = high = values[0];
            k = 1;
        } else {
            low = s.blocks.back().first;
            high = s.blocks.back().second;
        }
        for (; k < n; ++k) {
            low = std::min(low, values[k]);
            high = std::max(high, values[k]);
        }
        if ((first & (kBlock - 1)) == 0)
            s.blocks.emplace_back(low, high);
        else
            s.blocks.back() = {low, high};
        // The block's extremes stand for its entries: folding them in gives what folding each
        // entry would, the ones already folded included.
        if ((first & ((1 << kSuperBlockBits) - 1)) == 0) {
            s.superBlocks.emplace_back(low, high);
        } else {
            std::pair<double, double> &b = s.superBlocks.back();
            b.first = std::min(b.first, low);
            b.second = std::max(b.second, high);
        }
        if (first == 0) {
            s.minimum = low;
            s.maximum = high;
        } else {
            s.minimum = std::min(s.minimum, low);
            s.maximum = std::max(s.maximum, high);
        }
        s.newest = values[n - 1];
        s.count += n;
    }

    // Bounds, order and block extremes of a new entry.
    static void note(Data &s, double value) { noteBlock(s, &value, 1); }

    std::shared_ptr<Data> d;
};

// Units change seldom along a series: they are kept as runs (first index and text), so a
// point costs no room for its unit. Entries are read by index as in any other series.
template <> class tavSeries<QString>
{
public:
    tavSeries() : d(std::make_shared<Data>()) {}

    int size() const { return d->count; }
    bool isEmpty() const { return d->count == 0; }
    const QString &at(int i) const
    {
        const std::vector<int> &starts = d->starts;
        const auto run = std::upper_bound(starts.begin(), starts.end(), i) - starts.begin() - 1;
        return d->texts[size_t(run)];
    }
    const QString &operator[](int i) const { return at(i); }
    const QString &first() const { return d->texts.front(); }
    const QString &last() const { return d->texts.back(); }

    void append(const QString &text) { append(text, 1); }
    // n entries of the same unit.
    void append(const QString &text, int n)
    {
        if (n <= 0)
            return;
        Data &s = *d;
        if (s.texts.empty() || s.texts.back() != text) {
            s.starts.push_back(s.count);
            s.texts.push_back(text);
        }
        s.count += n;
    }

    void clear()
    {
        d->count = 0;
        d->starts.clear();
        d->texts.clear();
        ++d->generation;
    }

    const void *id() const { return d.get(); }
    quint64 generation() const { return d->generation; }

    qint64 capacityBytes() const
    {
        return qint64(d->starts.capacity() * sizeof(int) + d->texts.capacity() * sizeof(QString));
    }

private:
    struct Data
    {
        std::vector<int> starts; // first index of each run, ascending
        std::vector<QString> texts;
        int count = 0;
        quint64 generation = 0;
    };
    std::shared_ptr<Data> d;
};

#endif // TAVSERIES_H
