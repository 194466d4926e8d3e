#include "tavsound.h"
#include "appresources.h"

#include <QSoundEffect>
#include <QUrl>

#include <atomic>

namespace {
std::atomic<int> allPlays{0};

QUrl soundUrl(const QString &fileName)
{
    if (fileName.startsWith(QLatin1String(":/")))
        return QUrl(QLatin1String("qrc") + fileName);
    return QUrl::fromLocalFile(fileName);
}
} // namespace

tavSound::tavSound(const QString &fileName, QObject *parent)
    : QObject(parent), file(fileName), effect(new QSoundEffect(this))
{
    initAppResources();
    // A file that does not load leaves the effect in its error state: the alarm is then silent.
    effect->setSource(soundUrl(fileName));
}

tavSound::~tavSound() = default;

int tavSound::totalPlayCount()
{
    return allPlays.load();
}

void tavSound::play()
{
    ++plays;
    ++allPlays;
    effect->play();
    emit onPlay();
}
