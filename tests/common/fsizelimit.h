#ifndef FSIZELIMIT_H
#define FSIZELIMIT_H

#include <csignal>
#include <sys/resource.h>

// Makes every write of this process beyond `bytes` of a file fail (EFBIG) while it lives: the
// way to see what a full disk does to a file, without a full disk.
class fsizeLimit
{
public:
    explicit fsizeLimit(rlim_t bytes)
    {
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit lower = old;
        lower.rlim_cur = bytes;
        active = setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    ~fsizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    fsizeLimit(const fsizeLimit &) = delete;
    fsizeLimit &operator=(const fsizeLimit &) = delete;

    bool isActive() const { return active; }

private:
    rlimit old{};
    void (*oldHandler)(int) = nullptr;
    bool active = false;
};

#endif // FSIZELIMIT_H
