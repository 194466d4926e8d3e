#include "tavsound.h"

#include <QSignalSpy>
#include <QtTest>

// The alarm layer: every play request is counted and signalled, whether or not audio exists.
class tst_tavsound : public QObject
{
    Q_OBJECT

private slots:
    void countsEveryPlay();
    void soundsCountApartAndTogether();
    void missingFileIsSilentButCounted();
};

void tst_tavsound::countsEveryPlay()
{
    tavSound sound(QStringLiteral(":/resource/alert.wav"));
    QCOMPARE(sound.fileName(), QStringLiteral(":/resource/alert.wav"));
    QCOMPARE(sound.playCount(), 0);
    QSignalSpy spy(&sound, &tavSound::onPlay);

    // Plays follow each other faster than the sound lasts, as at a burst of violating readings:
    // each one counts, none waits for the one before.
    for (int i = 0; i < 5; ++i)
        sound.play();
    QCOMPARE(sound.playCount(), 5);
    QCOMPARE(spy.count(), 5);
    QTest::qWait(50);
    QCOMPARE(sound.playCount(), 5);
}

void tst_tavsound::soundsCountApartAndTogether()
{
    const int before = tavSound::totalPlayCount();
    tavSound a(QStringLiteral(":/resource/alert.wav"));
    auto *b = new tavSound(QStringLiteral(":/resource/alert.wav"), this);
    a.play();
    b->play();
    b->play();
    QCOMPARE(a.playCount(), 1);
    QCOMPARE(b->playCount(), 2);
    QCOMPARE(tavSound::totalPlayCount(), before + 3);
    delete b;
    // The process total survives the sound that made the plays.
    QCOMPARE(tavSound::totalPlayCount(), before + 3);
}

void tst_tavsound::missingFileIsSilentButCounted()
{
    const QString missing = QDir::temp().filePath(QStringLiteral("tav8-no-such-alarm.wav"));
    QVERIFY(!QFile::exists(missing));
    for (const QString &name : {missing, QStringLiteral(":/resource/no-such.wav")}) {
        tavSound sound(name);
        sound.play();
        sound.play();
        QCOMPARE(sound.playCount(), 2);
    }
}

QTEST_MAIN(tst_tavsound)
#include "tst_tavsound.moc"
