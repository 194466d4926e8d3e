#ifndef TAVSERIES_H
#define TAVSERIES_H

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// One stored series of a plot channel (values, times, averages or units), append-only.
//
// Points live in fixed chunks of kChunkSize entries, so appending never moves what is already
// stored: a point costs the same at ten million points as at ten, and memory stays within one
// chunk of the points held. Copies of a series share its storage (a channel record copied by a
// reader and the curve that draws it see the same points); only the plot appends or clears.
// Series of double also keep their minimum, maximum, whether they never decrease, and the
// minimum and maximum of every block of 64 and 4096 entries, so that the extremes of any range
// are found without visiting all of its entries.
template <typename T> class tavSeries
{
public:
    static constexpr int kChunkBits = 10;
    static constexpr int kChunkSize = 1 << kChunkBits;
    static constexpr int kChunkMask = kChunkSize - 1;

    tavSeries() : d(std::make_shared<Data>()) {}

    int size() const { return d->count; }
    bool isEmpty() const { return d->count == 0; }
    const T &at(int i) const { return d->chunks[i >> kChunkBits][i & kChunkMask]; }
    const T &operator[](int i) const { return at(i); }
    const T &first() const { return at(0); }
    const T &last() const { return at(d->count - 1); }

    void append(const T &value)
    {
        Data &s = *d;
        const int c = s.count >> kChunkBits;
        if (c == int(s.chunks.size()))
            s.chunks.emplace_back(new T[kChunkSize]);
        s.chunks[c][s.count & kChunkMask] = value;
        if constexpr (std::is_arithmetic_v<T>) {
            if (s.count == 0) {
                s.minimum = s.maximum = value;
            } else {
                s.minimum = std::min(s.minimum, value);
                s.maximum = std::max(s.maximum, value);
                if (value < at(s.count - 1) && !s.disordered) {
                    s.descents.push_back(s.count);
                    // Values that go up and down need no runs: past a few thousand, every
                    // entry counts as a run of its own and the list is given back.
                    if (int(s.descents.size()) > kMaxDescents) {
                        s.disordered = true;
                        std::vector<int>().swap(s.descents);
                    }
                }
            }
            summarise(s.blocks, s.count, kBlockBits, value);
            summarise(s.superBlocks, s.count, kSuperBlockBits, value);
        }
        ++s.count;
    }

    // For a series that never decreases: the first index in [from, to) whose entry is not
    // below value (lowerBound) or is above it (upperBound); to when there is none.
    int lowerBound(const T &value, int from, int to) const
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
    int upperBound(const T &value, int from, int to) const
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
    void rangeBounds(int from, int to, T *low, T *high) const
    {
        static_assert(std::is_arithmetic_v<T>, "bounds exist for numbers only");
        const Data &s = *d;
        T lo = at(from), hi = lo;
        auto take = [&lo, &hi](T a, T b) {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        };
        constexpr int block = 1 << kBlockBits;
        constexpr int superBlock = 1 << kSuperBlockBits;
        int i = from;
        for (; i < to && (i & (block - 1)) != 0; ++i)
            take(at(i), at(i));
        for (; i + block <= to && (i & (superBlock - 1)) != 0; i += block)
            take(s.blocks[i >> kBlockBits].first, s.blocks[i >> kBlockBits].second);
        for (; i + superBlock <= to; i += superBlock)
            take(s.superBlocks[i >> kSuperBlockBits].first,
                 s.superBlocks[i >> kSuperBlockBits].second);
        for (; i + block <= to; i += block)
            take(s.blocks[i >> kBlockBits].first, s.blocks[i >> kBlockBits].second);
        for (; i < to; ++i)
            take(at(i), at(i));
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

    // Smallest and largest stored value; meaningless on an empty series.
    T minimum() const { return d->minimum; }
    T maximum() const { return d->maximum; }
    // No stored value is smaller than the one before it.
    bool isNonDecreasing() const { return !d->disordered && d->descents.empty(); }
    // The series as runs that never decrease (numbers only): run k is [runStart(k),
    // runStart(k + 1)), the last one ends at size(). A clock stepped back starts a new run;
    // a series that steps down very often is taken as runs of one entry each.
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

    // Bytes held by the stored entries, spare room of the last chunk included.
    qint64 capacityBytes() const
    {
        return qint64(d->chunks.size()) * kChunkSize * qint64(sizeof(T)) +
               qint64(d->chunks.capacity() * sizeof(std::unique_ptr<T[]>)) +
               qint64((d->blocks.capacity() + d->superBlocks.capacity()) *
                      sizeof(std::pair<T, T>)) +
               qint64(d->descents.capacity() * sizeof(int));
    }

    // Raw chunk c (entries c * kChunkSize onwards) for tight loops over many points.
    const T *chunk(int c) const { return d->chunks[c].get(); }

private:
    static constexpr int kBlockBits = 6;
    static constexpr int kMaxDescents = 4096;
    static constexpr int kSuperBlockBits = 12;

    static void summarise(std::vector<std::pair<T, T>> &level, int index, int bits, T value)
    {
        if ((index & ((1 << bits) - 1)) == 0) {
            level.emplace_back(value, value);
            return;
        }
        std::pair<T, T> &b = level.back();
        b.first = std::min(b.first, value);
        b.second = std::max(b.second, value);
    }

    struct Data
    {
        std::vector<std::unique_ptr<T[]>> chunks;
        std::vector<std::pair<T, T>> blocks;      // numbers only: per 64 entries
        std::vector<std::pair<T, T>> superBlocks; // numbers only: per 4096 entries
        int count = 0;
        quint64 generation = 0;
        T minimum{};
        T maximum{};
        std::vector<int> descents; // numbers only: indices whose entry is below the one before
        bool disordered = false;   // too many descents to list
    };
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

    void append(const QString &text)
    {
        Data &s = *d;
        if (s.texts.empty() || s.texts.back() != text) {
            s.starts.push_back(s.count);
            s.texts.push_back(text);
        }
        ++s.count;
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
