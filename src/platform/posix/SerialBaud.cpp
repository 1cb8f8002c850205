// Free line rates through the kernel's second terminal record. Kept apart
// from the termios code: the two sets of kernel headers do not mix.
#include "platform/posix/SerialBaud.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool setFreeBaudRate(int fd, int baud) {
#if defined(TCGETS2) && defined(BOTHER)
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0) {
        return false;
    }
    tio.c_cflag &= ~CBAUD;
    tio.c_cflag |= BOTHER;
    tio.c_ispeed = static_cast<speed_t>(baud);
    tio.c_ospeed = static_cast<speed_t>(baud);
    return ::ioctl(fd, TCSETS2, &tio) == 0;
#else
    (void)fd;
    (void)baud;
    return false;
#endif
}
