#ifndef NODACOVERRIDE_H
#define NODACOVERRIDE_H

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Tests run as root, which passes every permission check. While this lives, the calling thread
// drops the two capabilities that bypass file permissions, so a file of mode 0000 owned by
// another user really can not be opened, as for an ordinary user.
class noDacOverride
{
public:
    noDacOverride()
    {
        if (syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped = syscall(SYS_capset, &header, reduced) == 0;
    }
    ~noDacOverride()
    {
        if (dropped)
            syscall(SYS_capset, &header, saved);
    }
    noDacOverride(const noDacOverride &) = delete;
    noDacOverride &operator=(const noDacOverride &) = delete;

    bool isActive() const { return dropped; }

private:
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2]{};
    bool dropped = false;
};

#endif // NODACOVERRIDE_H
