// The chunked series behind every channel.

#include "tavseries.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cstring>
#include <functional>

namespace {

// The same double, bit for bit (-0.0 and 0.0 differ, NaN equals its own bits).
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Index of the first entry of s that is not bit for bit the given one, -1 when all are.
int firstDiffering(const tavSeries<double> &s, const QVector<double> &given)
{
    if (s.size() != given.size())
        return 0;
    for (int i = 0; i < given.size(); ++i) {
        if (!sameBits(s.at(i), given.at(i)))
            return i;
    }
    return -1;
}

// The plain mean of entries max(0, i - 9) .. i, summed oldest first.
double directMean(const QVector<double> &v, int i)
{
    const int n = qMin(i + 1, 10);
    double sum = 0.0;
    for (int k = i - n + 1; k <= i; ++k)
        sum += v.at(k);
    return sum / n;
}

} // namespace

class tst_tavSeries : public QObject
{
    Q_OBJECT

private slots:
    void entriesAcrossChunks();
    void boundsAndOrder();
    void clearKeepsChunks();
    void copiesShareThePoints();
    void unitsAsRuns();
    void millisecondTimesComeBackExactly_data();
    void millisecondTimesComeBackExactly();
    void millisecondChunksRestartAfterClear();
    void averagesAreDirectMeans();
    void averageRangeBounds();
    void blockAppendEqualsOneByOne_data();
    void blockAppendEqualsOneByOne();
};

void tst_tavSeries::entriesAcrossChunks()
{
    tavSeries<double> s;
    QVERIFY(s.isEmpty());
    const int n = 3 * tavSeries<double>::kChunkSize + 7;
    for (int i = 0; i < n; ++i)
        s.append(i * 0.5);
    QCOMPARE(s.size(), n);
    for (int i : {0, 1023, 1024, 1025, 2047, 2048, 3071, 3072, n - 1})
        QCOMPARE(s.at(i), i * 0.5);
    QCOMPARE(s.first(), 0.0);
    QCOMPARE(s.last(), (n - 1) * 0.5);
    QCOMPARE(s.chunk(2)[5], (2 * 1024 + 5) * 0.5);
}

void tst_tavSeries::boundsAndOrder()
{
    tavSeries<double> s;
    for (double v : {3.0, 5.0, 5.0, 7.5})
        s.append(v);
    QCOMPARE(s.minimum(), 3.0);
    QCOMPARE(s.maximum(), 7.5);
    QVERIFY(s.isNonDecreasing());
    QCOMPARE(s.runCount(), 1);
    s.append(-2.0);
    QCOMPARE(s.minimum(), -2.0);
    QVERIFY(!s.isNonDecreasing());
    // Every step down starts a new ordered run; equal neighbours do not.
    s.append(-2.0);
    s.append(1.0);
    s.append(0.5);
    QCOMPARE(s.runCount(), 3);
    const QVector<int> starts{s.runStart(0), s.runStart(1), s.runStart(2), s.runStart(3)};
    QCOMPARE(starts, (QVector<int>{0, 4, 7, 8}));
    QCOMPARE(tavSeries<double>().runCount(), 0);

    // Values going up and down all the time: every entry is its own run, and the list of
    // descents is not kept.
    tavSeries<double> wave;
    for (int i = 0; i < 20000; ++i)
        wave.append(i % 2 == 0 ? 1.0 : 0.0);
    QVERIFY(!wave.isNonDecreasing());
    QCOMPARE(wave.runCount(), 20000);
    QCOMPARE(wave.runStart(7), 7);
    QCOMPARE(wave.runStart(20000), 20000);
    QVERIFY(wave.capacityBytes() < 20000 * qint64(sizeof(double)) * 3 / 2);
    wave.clear();
    wave.append(1.0);
    wave.append(0.0);
    QCOMPARE(wave.runCount(), 2);
    QCOMPARE(wave.runStart(1), 1);
}

void tst_tavSeries::clearKeepsChunks()
{
    tavSeries<double> s;
    for (int i = 0; i < 2000; ++i)
        s.append(100.0 - i);
    const qint64 bytes = s.capacityBytes();
    const quint64 generation = s.generation();
    s.clear();
    QVERIFY(s.isEmpty());
    QCOMPARE(s.capacityBytes(), bytes);
    QVERIFY(s.generation() != generation);
    s.append(42.0);
    QCOMPARE(s.minimum(), 42.0);
    QCOMPARE(s.maximum(), 42.0);
    QVERIFY(s.isNonDecreasing());
    QCOMPARE(s.runCount(), 1);
}

void tst_tavSeries::copiesShareThePoints()
{
    tavSeries<QString> units;
    tavSeries<QString> view = units;
    units.append(QStringLiteral("Ом"));
    QCOMPARE(view.size(), 1);
    QCOMPARE(view.last(), QStringLiteral("Ом"));
    QCOMPARE(view.id(), units.id());
    QVERIFY(tavSeries<QString>().id() != units.id());
}

void tst_tavSeries::unitsAsRuns()
{
    tavSeries<QString> units;
    const QStringList given{"Ом", "Ом", "мВ", "мВ", "мВ", "Ом", "°C"};
    for (const QString &u : given)
        units.append(u);
    QCOMPARE(units.size(), given.size());
    for (int i = 0; i < given.size(); ++i)
        QCOMPARE(units.at(i), given.at(i));
    QCOMPARE(units.first(), QStringLiteral("Ом"));
    QCOMPARE(units.last(), QStringLiteral("°C"));
    for (int i = 0; i < 100000; ++i)
        units.append(QStringLiteral("°C"));
    QCOMPARE(units.at(100006), QStringLiteral("°C"));
    QVERIFY(units.capacityBytes() < 1000); // one run, not one text per entry
    units.clear();
    QVERIFY(units.isEmpty());
    units.append(QStringLiteral("мВ"));
    QCOMPARE(units.at(0), QStringLiteral("мВ"));
}

void tst_tavSeries::millisecondTimesComeBackExactly_data()
{
    QTest::addColumn<QVector<double>>("times");
    QTest::addColumn<bool>("halfTheRoom"); // every chunk holds its entries as milliseconds

    constexpr int n = 3 * tavSeries<double>::kChunkSize + 5;
    auto made = [](int count, const std::function<double(int)> &f) {
        QVector<double> v;
        for (int i = 0; i < count; ++i)
            v << f(i);
        return v;
    };
    // What the live intake makes from a millisecond clock, over a week and a half.
    QTest::newRow("millisecond clock")
        << made(n, [](int i) { return double(qint64(i) * 300001 + 900000000) / 1000.0; }) << true;
    QTest::newRow("whole and half seconds") << made(n, [](int i) { return i * 0.5; }) << true;
    QTest::newRow("three decimals from a file")
        << made(n, [](int i) { return QString::number(i * 1.237, 'f', 3).toDouble(); }) << true;
    QTest::newRow("clock stepped back")
        << made(n, [](int i) { return i < 1500 ? i * 0.25 : i * 0.25 - 100.5; }) << true;
    QTest::newRow("thirds of a second") << made(n, [](int i) { return i / 3.0; }) << false;
    QTest::newRow("four decimals") << made(n, [](int i) { return 7.0 + i * 1e-4; }) << false;
    // One entry in the middle of the second chunk that milliseconds do not give back.
    QVector<double> odd = made(n, [](int i) { return i / 1000.0; });
    odd[1500] = 1.5004;
    QTest::newRow("one odd entry mid-chunk") << odd << false;
    QVector<double> zero = made(n, [](int i) { return i * 1.0; });
    zero[1024] = -0.0;
    zero[2050] = -0.0;
    QTest::newRow("negative zero") << zero << false;
    // Over 24 days within one chunk: more than a 32-bit count of milliseconds.
    QTest::newRow("jump past 32 bits")
        << made(n, [](int i) { return i < 700 ? i * 1.0 : 3e6 + i; }) << false;
    QTest::newRow("not finite") << QVector<double>{1.0, qInf(), 2.0, qQNaN(), 3.0} << false;
    QTest::newRow("huge times") << QVector<double>{4.5, 1e13, 1e13 + 0.5, 2e15, 4.5} << false;
}

// However the times come, they read back as the doubles given, with the same bounds and
// runs as a series of plain doubles; times of a clock or a file take half the room.
void tst_tavSeries::millisecondTimesComeBackExactly()
{
    QFETCH(QVector<double>, times);
    QFETCH(bool, halfTheRoom);
    tavSeries<double> packed(tavSeries<double>::Milliseconds);
    tavSeries<double> plain;
    for (double t : times) {
        packed.append(t);
        plain.append(t);
    }
    QCOMPARE(firstDiffering(packed, times), -1);
    QVERIFY(sameBits(packed.minimum(), plain.minimum()));
    QVERIFY(sameBits(packed.maximum(), plain.maximum()));
    QCOMPARE(packed.runCount(), plain.runCount());
    for (int k = 0; k <= plain.runCount(); ++k)
        QCOMPARE(packed.runStart(k), plain.runStart(k));
    if (halfTheRoom) {
        QVERIFY(packed.capacityBytes() < plain.capacityBytes() * 2 / 3);
        QVERIFY(packed.isNonDecreasing() == plain.isNonDecreasing());
        const double probe = times.at(times.size() / 2);
        QCOMPARE(packed.lowerBound(probe, 0, packed.size()),
                 plain.lowerBound(probe, 0, plain.size()));
    }
}

// A chunk kept as doubles takes milliseconds again after a clear, and the other way round.
void tst_tavSeries::millisecondChunksRestartAfterClear()
{
    tavSeries<double> s(tavSeries<double>::Milliseconds);
    const int n = 2 * tavSeries<double>::kChunkSize + 3;
    QVector<double> thirds, clock;
    for (int i = 0; i < n; ++i) {
        thirds << i / 3.0;
        clock << i * 0.125;
    }
    for (const QVector<double> &given : {thirds, clock, thirds}) {
        s.clear();
        for (double t : given)
            s.append(t);
        QCOMPARE(firstDiffering(s, given), -1);
        QCOMPARE(s.maximum(), given.last());
    }
}

// An average is the plain mean of the last (up to) ten source entries, across chunk edges,
// from the very first entry and again after a clear.
void tst_tavSeries::averagesAreDirectMeans()
{
    tavSeries<double> values;
    tavSeries<double> aver = tavSeries<double>::movingAverage(values, 10);
    QVERIFY(!aver.appendAverage()); // no source entry to average yet
    QRandomGenerator random(7);
    for (int round = 0; round < 2; ++round) {
        values.clear();
        aver.clear();
        QVector<double> given;
        for (int i = 0; i < 2 * tavSeries<double>::kChunkSize + 20; ++i) {
            given << 1000.0 + random.generateDouble() * (round + 1);
            values.append(given.last());
            QVERIFY(aver.appendAverage());
        }
        QVERIFY(!aver.appendAverage());
        QCOMPARE(aver.size(), given.size());
        for (int i = 0; i < given.size(); ++i) {
            if (!sameBits(aver.at(i), directMean(given, i)))
                QFAIL(qPrintable(QStringLiteral("average %1 differs").arg(i)));
        }
        double low = aver.at(0), high = low;
        for (int i = 0; i < aver.size(); ++i) {
            low = qMin(low, aver.at(i));
            high = qMax(high, aver.at(i));
        }
        QVERIFY(sameBits(aver.minimum(), low));
        QVERIFY(sameBits(aver.maximum(), high));
    }
}

// The extremes of any range of an average are those of its entries read one by one.
void tst_tavSeries::averageRangeBounds()
{
    tavSeries<double> values;
    tavSeries<double> aver = tavSeries<double>::movingAverage(values, 10);
    QRandomGenerator random(11);
    const int n = 3 * 4096 + 100;
    for (int i = 0; i < n; ++i) {
        values.append(std::sin(i * 0.01) * 50.0 + random.generateDouble());
        aver.appendAverage();
    }
    QVector<QPair<int, int>> ranges = {{0, 1},       {0, 9},     {3, 12},     {0, n},      {63, 65},
                                       {4095, 8193}, {n - 1, n}, {n - 70, n}, {1000, 1064}};
    for (int k = 0; k < 300; ++k) {
        const int a = random.bounded(n);
        ranges << qMakePair(a, a + 1 + random.bounded(qMin(n - a, k < 150 ? 200 : n)));
    }
    for (const auto &r : ranges) {
        double low = 0.0, high = 0.0;
        aver.rangeBounds(r.first, r.second, &low, &high);
        double lo = aver.at(r.first), hi = lo;
        for (int i = r.first; i < r.second; ++i) {
            lo = qMin(lo, aver.at(i));
            hi = qMax(hi, aver.at(i));
        }
        if (!sameBits(low, lo) || !sameBits(high, hi))
            QFAIL(qPrintable(QStringLiteral("range %1..%2").arg(r.first).arg(r.second)));
    }
}

QTEST_APPLESS_MAIN(tst_tavSeries)
#include "tst_tavseries.moc"

void tst_tavSeries::blockAppendEqualsOneByOne_data()
{
    QTest::addColumn<QVector<double>>("entries");
    QTest::addColumn<bool>("milliseconds");

    constexpr int n = 2 * 4096 + 3 * tavSeries<double>::kChunkSize + 17;
    auto made = [](int count, const std::function<double(int)> &f) {
        QVector<double> v;
        for (int i = 0; i < count; ++i)
            v << f(i);
        return v;
    };
    QTest::newRow("whole seconds") << made(n, [](int i) { return double(i); }) << true;
    QTest::newRow("three decimals, clock stepped back")
        << made(n, [](int i) { return i < 5000 ? i * 0.125 : i * 0.125 - 300.5; }) << true;
    QTest::newRow("thirds of a second") << made(n, [](int i) { return i / 3.0; }) << true;
    QVector<double> zeros =
        made(n, [](int i) { return i % 7 == 0 ? -0.0 : (i % 5 == 0 ? 0.0 : i); });
    zeros[4096] = -0.0;
    QTest::newRow("zeros of both signs") << zeros << true;
    QTest::newRow("zeros of both signs as doubles") << zeros << false;
    QTest::newRow("jump past 32 bits")
        << made(n, [](int i) { return i < 700 ? i * 1.0 : 3e6 + i; }) << true;
    QTest::newRow("huge and negative")
        << made(n, [](int i) { return i % 3 ? 1e13 + i : -2.5 * i; }) << true;
    // Past the longest list of steps down, every entry is a run of its own.
    QTest::newRow("up and down") << made(n, [](int i) { return std::sin(i * 1.7) * 40.0; })
                                 << false;
    QTest::newRow("ties of value") << made(n, [](int i) { return double((i / 3) % 11); }) << false;
}

// Entries appended a block at a time, in runs of any length, make the same series as one by one:
// the same entries, extremes, runs, block extremes (seen through rangeBounds) and averages.
void tst_tavSeries::blockAppendEqualsOneByOne()
{
    QFETCH(QVector<double>, entries);
    QFETCH(bool, milliseconds);
    const auto packing =
        milliseconds ? tavSeries<double>::Milliseconds : tavSeries<double>::Doubles;
    tavSeries<double> single(packing), blocks(packing);
    tavSeries<double> singleAver = tavSeries<double>::movingAverage(single, 10);
    tavSeries<double> blocksAver = tavSeries<double>::movingAverage(blocks, 10);
    QRandomGenerator random(5);
    for (const double e : entries) {
        single.append(e);
        QVERIFY(singleAver.appendAverage());
    }
    // Runs from one entry to several blocks long, starting anywhere in a block.
    for (int i = 0; i < entries.size();) {
        const int part = qMin(entries.size() - i, 1 + int(random.bounded(i % 2 ? 9 : 300)));
        blocks.append(entries.constData() + i, part);
        QCOMPARE(blocksAver.appendAverages(), part);
        i += part;
    }
    QCOMPARE(blocksAver.appendAverages(), 0);

    QCOMPARE(firstDiffering(blocks, entries), -1);
    for (const auto &pair : {qMakePair(&single, &blocks), qMakePair(&singleAver, &blocksAver)}) {
        const tavSeries<double> &a = *pair.first;
        const tavSeries<double> &b = *pair.second;
        QCOMPARE(b.size(), a.size());
        for (int i = 0; i < a.size(); ++i) {
            if (!sameBits(b.at(i), a.at(i)))
                QFAIL(qPrintable(QStringLiteral("entry %1 differs").arg(i)));
        }
        QVERIFY(sameBits(b.minimum(), a.minimum()));
        QVERIFY(sameBits(b.maximum(), a.maximum()));
        QCOMPARE(b.isNonDecreasing(), a.isNonDecreasing());
        QCOMPARE(b.runCount(), a.runCount());
        for (int k = 0; k <= a.runCount(); ++k)
            QCOMPARE(b.runStart(k), a.runStart(k));
        QCOMPARE(b.capacityBytes(), a.capacityBytes());
        QVector<QPair<int, int>> ranges = {{0, a.size()}, {64, 4096 + 64}, {4095, 8193}};
        for (int k = 0; k < 200; ++k) {
            const int from = random.bounded(a.size());
            ranges << qMakePair(from, from + 1 + random.bounded(a.size() - from));
        }
        for (const auto &r : ranges) {
            double lowA = 0, highA = 0, lowB = 0, highB = 0;
            a.rangeBounds(r.first, r.second, &lowA, &highA);
            b.rangeBounds(r.first, r.second, &lowB, &highB);
            QVERIFY(sameBits(lowB, lowA) && sameBits(highB, highA));
        }
    }
}
