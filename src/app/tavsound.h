#ifndef TAVSOUND_H
#define TAVSOUND_H

#include <QObject>
#include <QString>

class QSoundEffect;

// The alarm sound. Plays a WAVE file (a ":/" resource or a local path) through Qt Multimedia
// and counts every play request, so the alarm can be checked where no audio output exists:
// there play() returns at once and the playback state never settles.
class tavSound : public QObject
{
    Q_OBJECT

public:
    explicit tavSound(const QString &fileName, QObject *parent = nullptr);
    ~tavSound() override;

    QString fileName() const { return file; }

    // Play requests of this sound since it was made.
    int playCount() const { return plays; }

    // Play requests of every tavSound of the process since it started.
    static int totalPlayCount();

public slots:
    // Starts the sound once from its beginning; never waits for the playback.
    void play();

signals:
    void onPlay();

private:
    QString file;
    QSoundEffect *effect;
    int plays = 0;
};

#endif // TAVSOUND_H
