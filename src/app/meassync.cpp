/*
 * Notes written files and forces them to the disk on a background thread. Callers add paths to two
 * sets under the mutex; a round swaps the sets out and syncs them with the mutex released, so
 * noting a row does not wait for the disk. A path noted many times between rounds is synced once.
 */
#include "meassync.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

measSync::measSync(int intervalMs, syncFunction syncFn)
    : interval(intervalMs), sync(std::move(syncFn)),
      lastRound(std::chrono::steady_clock::now() - interval)
{
    // Without a positive interval no thread runs, and paths gather until syncPending() is called
    // or the object is destroyed.
    if (intervalMs > 0)
        thread = std::thread([this] { run(); });
}

measSync::~measSync()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
    // Takes what the thread left behind when it saw stopping; after the join no round of its own
    // can still be running.
    syncPending();
}

measSync &measSync::instance()
{
    static measSync global;
    return global;
}

void measSync::written(const QString &fileName, bool created)
{
    const QFileInfo info(fileName);
    const QByteArray file = QFile::encodeName(info.absoluteFilePath());
    {
        const std::lock_guard<std::mutex> lock(mutex);
        files.insert(file);
        if (created)
            folders.insert(QFile::encodeName(info.absolutePath()));
    }
    wake.notify_all();
}

int measSync::syncPending()
{
    QSet<QByteArray> dueFiles;
    QSet<QByteArray> dueFolders;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Paths noted from here on land in the emptied sets and wait for the next round.
        dueFiles.swap(files);
        dueFolders.swap(folders);
        lastRound = std::chrono::steady_clock::now();
        if (!dueFiles.isEmpty() || !dueFolders.isEmpty())
            ++roundCount;
    }
    int synced = 0;
    // A new file's data first, then the folder entry that makes it findable.
    for (const QByteArray &path : qAsConst(dueFiles))
        synced += sync(path, false) ? 1 : 0;
    for (const QByteArray &path : qAsConst(dueFolders))
        synced += sync(path, true) ? 1 : 0;
    return synced;
}

int measSync::rounds() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return roundCount;
}

void measSync::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // With an interval of 1000 ms and a round begun at 0, a row noted at 300 is synced at
        // 1000, one noted at 1500 at once.
        wake.wait(lock, [this] { return stopping || !files.isEmpty() || !folders.isEmpty(); });
        // Rows noted within the interval after a round wait for the next one together.
        wake.wait_until(lock, lastRound + interval, [this] { return stopping; });
        if (stopping)
            return; // the destructor runs the last round
        // syncPending() locks this same non-recursive mutex, so holding it here would deadlock.
        lock.unlock();
        syncPending();
        lock.lock();
    }
}

bool measSync::syncPath(const QByteArray &path, bool directory)
{
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && !directory)
        fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC); // a file the user may only write
    if (fd < 0)
        return false;
    // fdatasync leaves out metadata such as the modification time but still flushes a changed file
    // size, which appended rows need to be readable.
    const bool ok = (directory ? ::fsync(fd) : ::fdatasync(fd)) == 0;
    ::close(fd);
    return ok;
}
