/*
 * Spreads numbered jobs over idle pool threads and the calling thread, then blocks until a
 * semaphore has counted every pooled job, which keeps the captured references valid.
 */
#include "sidebyside.h"

#include <QSemaphore>
#include <QThreadPool>

void runSideBySide(int n, const std::function<void(int k, bool here)> &job,
                   const std::function<void()> &waiting, int waitStepMs)
{
    QSemaphore finished;
    int started = 0;
    for (int k = 1; k < n; ++k) {
        const auto run = [&job, &finished, k] {
            job(k, false);
            finished.release();
        };
        if (QThreadPool::globalInstance()->tryStart(run))
            ++started;
        else
            job(k, true);
    }
    if (n > 0)
        job(0, true);
    // With nothing pooled, acquire(0) returns at once.
    if (!waiting) {
        finished.acquire(started);
        return;
    }
    while (started > 0) {
        if (finished.tryAcquire(1, waitStepMs))
            --started;
        else
            waiting();
    }
}
