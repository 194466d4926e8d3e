#ifndef MEASSYNC_H
#define MEASSYNC_H

#include <QByteArray>
#include <QSet>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Forces the rows of the record files to stable storage, so that a power cut in a long run
// loses about a second of rows at most, not minutes. The row writer only notes the file it
// wrote; a thread of its own syncs the files noted since its last round, at most one round per
// interval, so a slow disk never holds up the readings.
class measSync
{
public:
    static constexpr int kIntervalMs = 1000;

    // Makes one file or folder's data stable; false when it cannot be reached.
    using syncFunction = std::function<bool(const QByteArray &path, bool directory)>;

    // intervalMs 0 starts no thread: the rounds run only through syncPending().
    explicit measSync(int intervalMs = kIntervalMs, syncFunction sync = syncPath);
    // Stops the thread, then syncs what is still noted.
    ~measSync();
    measSync(const measSync &) = delete;
    measSync &operator=(const measSync &) = delete;

    // The one every recorder notes its files with.
    static measSync &instance();

    // Rows went into fileName; created: the file is new, so its folder's entry is synced too.
    void written(const QString &fileName, bool created);
    // One round now: syncs every file and folder noted since the last round; the number synced.
    int syncPending();
    // Rounds that synced something.
    int rounds() const;

    // fdatasync of a file, fsync of a folder.
    static bool syncPath(const QByteArray &path, bool directory);

private:
    void run();

    const std::chrono::milliseconds interval;
    const syncFunction sync;
    mutable std::mutex mutex;
    std::condition_variable wake;
    QSet<QByteArray> files;
    QSet<QByteArray> folders;
    std::chrono::steady_clock::time_point lastRound;
    int roundCount = 0;
    bool stopping = false;
    std::thread thread;
};

#endif // MEASSYNC_H
