// The chunked series behind every channel.

#include "tavseries.h"

#include <QtTest>

class tst_tavSeries : public QObject
{
    Q_OBJECT

private slots:
    void entriesAcrossChunks();
    void boundsAndOrder();
    void clearKeepsChunks();
    void copiesShareThePoints();
    void unitsAsRuns();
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

QTEST_APPLESS_MAIN(tst_tavSeries)
#include "tst_tavseries.moc"
