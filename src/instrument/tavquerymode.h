#ifndef TAVQUERYMODE_H
#define TAVQUERYMODE_H

// Retry and failure options of a serial request. The values are flags and may be combined
// (9 = no retry + empty reply).
enum tavQueryMode {
    tavQueryNormal = 0,     // up to three retries, the port reopened before the second
    tavQueryNoRetry = 1,    // the first failure is final
    tavQueryQuickRetry = 2, // short delays, two retries at most, no reopening
    tavQueryEmptyReply = 8  // a read that fails for good delivers an empty reply
};

inline bool tavQueryHas(int mode, tavQueryMode flag)
{
    return (mode & flag) != 0;
}

#endif // TAVQUERYMODE_H
