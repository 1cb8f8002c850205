// Serial line to an instrument over a terminal device (termios).
#include "platform/SerialPort.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/IOExc.h"
#include "platform/DescriptorBorrow.h"
#include "platform/posix/SerialBaud.h"

namespace {

const char* const kDeviceDirectory = "/dev/";
const char* const kComPrefix = "COM";
const char* const kComDeviceFormat = "/dev/ttyS%d";

struct BaudCode {
    int baud;
    speed_t code;
};

// The rates the instrument's line may run at. The terminal interface has no
// code for 14400, 56000, 128000 and 256000 (code 0 here): those are set as a
// free rate after the other settings.
const BaudCode kBaudRates[] = {
    {110, B110},   {300, B300},     {600, B600},       {1200, B1200},   {2400, B2400},
    {4800, B4800}, {9600, B9600},   {14400, 0},        {19200, B19200}, {38400, B38400},
    {56000, 0},    {57600, B57600}, {115200, B115200}, {128000, 0},     {256000, 0},
};

// Doubles as the check for allowed rates: a rate not in the table returns false and leaves *code
// alone, while 14400 returns true with code 0.
bool baudCode(int baud, speed_t* code) {
    for (const BaudCode& entry : kBaudRates) {
        if (entry.baud == baud) {
            *code = entry.code;
            return true;
        }
    }
    return false;
}

bool isComName(const char* name, int* number) {
    // The first digit must be 1 to 9, which rejects "COM0" and "COM01" and keeps strtol() from
    // skipping blanks or taking a sign. The prefix is case-sensitive.
    if (std::strncmp(name, kComPrefix, 3) != 0 || name[3] < '1' || name[3] > '9') {
        return false;
    }
    char* end = nullptr;
    const long n = std::strtol(name + 3, &end, 10);
    // The rest must be digits up to the end: "COM12" passes, "COM1a" and "COM257" do not.
    if (end == nullptr || *end != '\0' || n < 1 || n > 256) {
        return false;
    }
    *number = static_cast<int>(n);
    return true;
}

}  // namespace

// COM numbers start at 1 and ttyS numbers at 0, so "COM3" becomes "/dev/ttyS2". An absolute path
// is copied as it is, and "ttyUSB0" becomes "/dev/ttyUSB0". Names such as "a/b" or ".." leave out
// untouched, so the caller must have set it beforehand.
void SerialPort::systemDevicePath(const char* name, char* out, int outSize) {
    int number = 0;
    if (isComName(name, &number)) {
        std::snprintf(out, static_cast<size_t>(outSize), kComDeviceFormat, number - 1);
    } else if (name[0] == '/') {
        std::snprintf(out, static_cast<size_t>(outSize), "%s", name);
    } else if (std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
        std::snprintf(out, static_cast<size_t>(outSize), "%s%s", kDeviceDirectory, name);
    }
}

int SerialPort::openDevice(int baud, int dataBits, int parity, int stopBits, int handshake) {
    try {
        // Non-blocking: waits happen in poll() so another thread can end them.
        const int fd = ::open(devicePath_, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return kCannotOpen;
        }
        source_.setHandle(fd);
        if (source_.getHandle() != fd) {
            ::close(fd);
            return kCannotOpen;
        }
        if (!::isatty(fd)) {
            return kCannotOpen;  // not a serial line; the port stays open
        }
        termios tio{};
        if (::tcgetattr(fd, &tio) != 0) {
            return errno;
        }
        // The driver queue sizes are the system's own here.
        setBlocking(false);
        const int applied = applyLineSettings(baud, dataBits, parity, stopBits, handshake);
        if (applied != kOpened) {
            close();
            return applied;
        }
        return kOpened;
    } catch (const InvalidParamSerialPortIOExc&) {
        close();
        return EINVAL;
    } catch (const Exc&) {
        const int error = errno != 0 ? errno : EIO;
        close();
        return error;
    } catch (...) {
        close();
        return EIO;
    }
}

int SerialPort::applyLineSettings(int baud, int dataBits, int parity, int stopBits, int handshake) {
    DescriptorBorrow device(&source_);
    device.requireOpen();
    termios tio{};
    if (::tcgetattr(device.fd(), &tio) != 0) {
        throw SerialPortIOExc("::tcgetattr()", errno);
    }
    speed_t speed = B9600;
    if (!baudCode(baud, &speed)) {
        throw InvalidParamSerialPortIOExc("Baud");
    }
    tcflag_t size = CS8;
    switch (dataBits) {
        case 5:
            size = CS5;
            break;
        case 6:
            size = CS6;
            break;
        case 7:
            size = CS7;
            break;
        case 8:
            size = CS8;
            break;
        default:
            throw InvalidParamSerialPortIOExc("Data bits");
    }
    if (parity < 0 || parity > 4) {
        throw InvalidParamSerialPortIOExc("Parity");
    }
    if (handshake < 0 || handshake > 2) {
        throw InvalidParamSerialPortIOExc("Handshake (Flow Control)");
    }

    // Raw bytes: the protocol is binary.
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
    tio.c_cflag &= ~CMSPAR;
#endif
    tio.c_cflag |= size;
    switch (parity) {
        case 1:
            tio.c_cflag |= PARENB | PARODD;
            break;
        case 2:
            tio.c_cflag |= PARENB;
            break;
#ifdef CMSPAR
        case 3:
            tio.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case 4:
            tio.c_cflag |= PARENB | CMSPAR;
            break;
#else
        case 3:
        case 4:
            tio.c_cflag |= PARENB;
            break;
#endif
        default:
            break;
    }
    if (parity != 0) {
        tio.c_iflag |= INPCK;
    }
    // 1 (one and a half) and 2 both send two stop bits: this system has no
    // one and a half.
    if (stopBits == 1 || stopBits == 2) {
        tio.c_cflag |= CSTOPB;
    }
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (handshake == 1) {
        tio.c_cflag |= CRTSCTS;
    } else if (handshake == 2) {
        tio.c_iflag |= IXON | IXOFF;
    }
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (speed != 0) {
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
    }
    if (::tcsetattr(device.fd(), TCSANOW, &tio) != 0) {
        throw SerialPortIOExc("::tcsetattr()", errno);
    }
    if (speed == 0 && !setFreeBaudRate(device.fd(), baud)) {
        throw SerialPortIOExc("::ioctl(TCSETS2)", errno);
    }
    return kOpened;
}

void SerialPort::purgeQueues(const DescriptorBorrow& device, bool input, bool output) {
    const int queue = (input && output) ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    if (::tcflush(device.fd(), queue) != 0) {
        throw SerialPortIOExc("::tcflush()", errno);
    }
}

void SerialPort::setBlocking(bool blocking) {
    DescriptorBorrow device(&source_);
    device.requireOpen();
    // The device stays non-blocking; reads wait in poll() instead. What is
    // set here is how the terminal completes a read: at once with the bytes
    // received (both modes, since the streams do the waiting).
    (void)blocking;
    termios tio{};
    if (::tcgetattr(device.fd(), &tio) != 0) {
        throw SerialPortIOExc("::tcgetattr()", errno);
    }
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(device.fd(), TCSANOW, &tio) != 0) {
        throw SerialPortIOExc("::tcsetattr()", errno);
    }
}
