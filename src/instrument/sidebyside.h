#ifndef SIDEBYSIDE_H
#define SIDEBYSIDE_H

#include <functional>

// Runs job(k, here) for k = 0 .. n - 1: side by side on the threads the global pool has free at
// once, the others in this thread (here is true for those, and always for job(0), which runs
// last). Returns when all have run; while the pool's jobs still run, waiting(), when set, is
// called in this thread every waitStepMs.
void runSideBySide(int n, const std::function<void(int k, bool here)> &job,
                   const std::function<void()> &waiting = {}, int waitStepMs = 20);

#endif // SIDEBYSIDE_H
