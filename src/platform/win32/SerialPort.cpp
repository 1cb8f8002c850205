// Serial line to an instrument through the Windows communications API: the
// device "\\.\<name>" opened for overlapped I/O, line settings in a DCB.
#include "platform/SerialPort.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/IOExc.h"
#include "platform/win32/Win32Descriptor.h"

namespace {

// Opens a serial device, hands its handle to source_ and brings the line to the requested
// settings. open() works in a fixed order: handle, provider check, driver queues, time-outs, the
// system's default configuration, then the caller's settings on top. applyLineSettings(), purge()
// and setBlocking() borrow the handle from source_ for one call and throw IOStreamClosedExc when
// there is none. open() turns exceptions from its steps into return codes, while direct callers of
// purge() and setBlocking() see them.
const char* const kDevicePathFormat = "\\\\.\\%s";
constexpr DWORD kProviderRS232 = PST_RS232;                    // 1
constexpr DWORD kPurgeInput = PURGE_RXABORT | PURGE_RXCLEAR;   // 0x0A
constexpr DWORD kPurgeOutput = PURGE_TXABORT | PURGE_TXCLEAR;  // 0x05

// The line's flow control by handshake: 0 none, 1 hardware, 2 (and any other
// value) XON/XOFF.
struct FlowControl {
    DWORD ctsDsr;   // fOutxCtsFlow and fOutxDsrFlow
    DWORD dtr;      // fDtrControl
    DWORD xonXoff;  // fOutX and fInX
    DWORD rts;      // fRtsControl
};
constexpr FlowControl kFlowControl[] = {
    {0, DTR_CONTROL_ENABLE, 0, RTS_CONTROL_ENABLE},
    {1, DTR_CONTROL_HANDSHAKE, 0, RTS_CONTROL_HANDSHAKE},
    {0, DTR_CONTROL_DISABLE, 1, RTS_CONTROL_DISABLE},
};

const int kBaudRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                          19200, 38400, 56000, 57600, 115200, 128000, 256000};

// Only an exact table entry passes: 9600 is accepted, 9601 is not.
bool isValidBaud(int baud) {
    for (int rate : kBaudRates) {
        if (rate == baud) {
            return true;
        }
    }
    return false;
}

// A port name is one device name ("COM3"): nothing that would make the
// device path reach a file, a directory or another namespace.
bool isPlainDeviceName(const char* name) {
    for (const char* p = name; *p != '\0'; ++p) {
        // The cast matters where char is signed: a byte such as 0xE9 would be negative and count
        // as a control character.
        if (*p == '\\' || *p == '/' || *p == ':' || *p == '?' || *p == '*' || static_cast<unsigned char>(*p) < 0x20) {
            return false;
        }
    }
    // Both names consist of permitted characters, so the loop lets them through and they are
    // refused as whole names.
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

}  // namespace

// "COM3" becomes "\\.\COM3". A refused name leaves out untouched, so a caller that wants to notice
// the refusal must put an empty string there first; open() treats an empty path as one it cannot
// open.
void SerialPort::systemDevicePath(const char* name, char* out, int outSize) {
    if (isPlainDeviceName(name)) {
        std::snprintf(out, static_cast<size_t>(outSize), kDevicePathFormat, name);
    }
}

int SerialPort::openDevice(int baud, int dataBits, int parity, int stopBits, int handshake) {
    try {
        HANDLE h = ::CreateFileA(devicePath_, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            return kCannotOpen;
        }
        if (!source_.setDescriptor(reinterpret_cast<intptr_t>(h))) {
            ::CloseHandle(h);
            return kCannotOpen;
        }
        COMMPROP props{};
        if (!::GetCommProperties(h, &props)) {
            return static_cast<int>(::GetLastError());
        }
        if (props.dwProvSubType != kProviderRS232) {
            return kCannotOpen;  // not an RS-232 port; it stays open
        }
        if (!::SetupComm(h, static_cast<DWORD>(inQueueSize_), static_cast<DWORD>(outQueueSize_))) {
            return static_cast<int>(::GetLastError());
        }
        setBlocking(false);
        COMMCONFIG config{};
        DWORD size = sizeof config;
        config.dwSize = sizeof config;
        const char* name = devicePath_ + 4;  // past "\\.\"
        if (std::strncmp(devicePath_, "\\\\.\\", 4) == 0 && ::GetDefaultCommConfigA(name, &config, &size)) {
            if (!::SetCommConfig(h, &config, size)) {
                return static_cast<int>(::GetLastError());
            }
        }
        const int applied = applyLineSettings(baud, dataBits, parity, stopBits, handshake);
        return applied;
    } catch (...) {
        const int error = static_cast<int>(::GetLastError());
        close();
        return error != 0 ? error : ERROR_INVALID_PARAMETER;
    }
}

int SerialPort::applyLineSettings(int baud, int dataBits, int parity, int stopBits, int handshake) {
    DescriptorBorrow device(&source_);
    device.requireOpen();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(asHandle(device), &dcb)) {
        throw SerialPortIOExc("::GetCommState()", static_cast<int>(::GetLastError()));
    }
    if (!isValidBaud(baud)) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        throw InvalidParamSerialPortIOExc("Baud");
    }
    if (dataBits < 5 || dataBits > 8) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        throw InvalidParamSerialPortIOExc("Data bits");
    }
    if (parity < 0 || parity > 4) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        throw InvalidParamSerialPortIOExc("Parity");
    }
    if (handshake < 0 || handshake > 2) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        throw InvalidParamSerialPortIOExc("Handshake (Flow Control)");
    }
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = static_cast<BYTE>(dataBits);
    dcb.Parity = static_cast<BYTE>(parity);
    dcb.fParity = parity != 0 ? 1 : 0;
    dcb.StopBits = static_cast<BYTE>(stopBits == 1 ? ONE5STOPBITS : (stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT));
    const FlowControl& flow = kFlowControl[handshake == 0 || handshake == 1 ? handshake : 2];
    dcb.fOutxCtsFlow = flow.ctsDsr;
    dcb.fOutxDsrFlow = flow.ctsDsr;
    dcb.fDtrControl = flow.dtr;
    dcb.fOutX = flow.xonXoff;
    dcb.fInX = flow.xonXoff;
    dcb.fRtsControl = flow.rts;
    if (!::SetCommState(asHandle(device), &dcb)) {
        throw SerialPortIOExc("::SetCommState()", static_cast<int>(::GetLastError()));
    }
    return kOpened;
}

void SerialPort::purgeQueues(const DescriptorBorrow& device, bool input, bool output) {
    const DWORD flags = (input ? kPurgeInput : 0) | (output ? kPurgeOutput : 0);
    if (!::PurgeComm(asHandle(device), flags)) {
        throw SerialPortIOExc("::PurgeComm()", static_cast<int>(::GetLastError()));
    }
}

void SerialPort::setBlocking(bool blocking) {
    DescriptorBorrow device(&source_);
    device.requireOpen();
    COMMTIMEOUTS timeouts{};
    if (!::GetCommTimeouts(asHandle(device), &timeouts)) {
        throw SerialPortIOExc("::GetCommTimeouts()", static_cast<int>(::GetLastError()));
    }
    // Non-blocking: a device read returns at once with the bytes received.
    timeouts.ReadIntervalTimeout = blocking ? 0 : MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    if (!::SetCommTimeouts(asHandle(device), &timeouts)) {
        throw SerialPortIOExc("::SetCommTimeouts()", static_cast<int>(::GetLastError()));
    }
}
