// The serial line to an instrument (RS-232): opened with its line parameters,
// read and written through blocking streams that another thread can release
// by closing or purging the port.
//
// Port names: "COMn" (n from 1) stands for /dev/ttyS(n-1) unless mapPortName
// assigned another device to that name; a name starting with '/' is taken as
// a device path; any other name without '/' is a device under /dev. Names
// with '/' that are not absolute are refused (empty path, open gives 28).
#pragma once

#include <cstdint>

#include "platform/CancelEvent.h"
#include "platform/IOStream.h"
#include "platform/SerialPortInputStream.h"
#include "platform/SerialPortOutputStream.h"
#include "platform/SerialStreamSource.h"

class DescriptorBorrow;

class SerialPort : public IOStream {
public:
    static constexpr int kMinQueueSize = 16;
    static constexpr int kPathSize = 256;

    // open() results besides the system's error codes.
    static constexpr int kOpened = 1;
    static constexpr int kAlreadyOpen = 27;
    static constexpr int kCannotOpen = 28;

    // Nothing is opened; queue sizes are raised to at least 16.
    SerialPort(const char* name, int inQueueSize, int outQueueSize);
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    ~SerialPort() override;

    // Closes the device, then both streams (a waiting read or write is
    // released); errors are ignored.
    void close() override;
    InputStream* getInputStream() override { return &input_; }
    OutputStream* getOutputStream() override { return &output_; }
    void attachStreams() override;

    // baud: 110 ... 256000 (the usual rates); data bits 5-8; parity 0 none,
    // 1 odd, 2 even, 3 mark, 4 space; stop bits 2 two, other one (1 asks for
    // one and a half, which this system sends as two); handshake 0 none,
    // 1 hardware (RTS/CTS), 2 XON/XOFF. Returns 1 when open, 27 when already
    // open, 28 when the device cannot be opened or is not a serial line,
    // else a system error code (invalid parameters close the port). Never throws.
    virtual int open(int baud, int dataBits, int parity, int stopBits, int handshake);
    // Discards pending input and/or output and releases a waiting call.
    // IOStreamClosedExc when closed; false with neither flag.
    virtual bool purge(bool input, bool output);
    virtual bool isOpen() { return source_.isOpen(); }
    // Blocking or immediate device reads. IOStreamClosedExc when closed.
    virtual void setBlocking(bool blocking);

    const char* getDevicePath() const { return devicePath_; }
    int getInQueueSize() const { return inQueueSize_; }
    int getOutQueueSize() const { return outQueueSize_; }

    // Assigns a device path to a port name ("COM3" -> "/dev/ttyUSB0") for
    // ports created afterwards; a null path removes the assignment.
    static void mapPortName(const char* name, const char* devicePath);
    // The device path a name stands for (empty when refused); for tests.
    static void devicePathFor(const char* name, char* out, int outSize);

private:
    // The system's device path for a name nothing was mapped to ("" when the
    // name is refused); the caller refuses a path that did not fit.
    static void systemDevicePath(const char* name, char* out, int outSize);
    // open() on a port that is closed and has a device path: the system's
    // own opening and line settings, with open()'s results.
    int openDevice(int baud, int dataBits, int parity, int stopBits, int handshake);
    int applyLineSettings(int baud, int dataBits, int parity, int stopBits, int handshake);
    // The system call of purge() on a descriptor that is lent and open.
    static void purgeQueues(const DescriptorBorrow& device, bool input, bool output);

    SerialStreamSource source_;
    SerialPortInputStream input_;
    SerialPortOutputStream output_;
    CancelEvent cancelEvent_;
    char devicePath_[kPathSize];
    int32_t inQueueSize_;
    int32_t outQueueSize_;
};
