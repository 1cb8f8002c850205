// Serial line to an instrument: what every system shares (port names,
// streams, closing). Opening and line settings are the system's own.
#include "platform/SerialPort.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/DescriptorBorrow.h"

namespace {

// Finds the device path for a port name and joins one serial source to an input and an output
// stream. Names assigned by mapPortName sit in a process-wide map guarded by mapLock;
// devicePathFor looks there first and then asks systemDevicePath. The constructor resolves the
// path once, so later assignments do not reach existing ports.
std::mutex& mapLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, std::string>& portMap() {
    static std::map<std::string, std::string> map;
    return map;
}

}  // namespace

void SerialPort::mapPortName(const char* name, const char* devicePath) {
    if (name == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(mapLock());
    if (devicePath == nullptr) {
        portMap().erase(name);
    } else {
        portMap()[name] = devicePath;
    }
}

void SerialPort::devicePathFor(const char* name, char* out, int outSize) {
    if (out == nullptr || outSize <= 0) {
        return;
    }
    out[0] = '\0';
    if (name == nullptr || *name == '\0') {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(mapLock());
        auto found = portMap().find(name);
        if (found != portMap().end()) {
            std::snprintf(out, static_cast<size_t>(outSize), "%s", found->second.c_str());
            return;
        }
    }
    systemDevicePath(name, out, outSize);
    // A path that did not fit is refused rather than cut.
    if (std::strlen(out) >= static_cast<size_t>(outSize - 1)) {
        out[0] = '\0';
    }
}

SerialPort::SerialPort(const char* name, int inQueueSize, int outQueueSize)
    : inQueueSize_(inQueueSize < kMinQueueSize ? kMinQueueSize : inQueueSize),
      outQueueSize_(outQueueSize < kMinQueueSize ? kMinQueueSize : outQueueSize) {
    devicePathFor(name, devicePath_, kPathSize);
    source_.setCancelEvent(&cancelEvent_);
    attachStreams();
}

SerialPort::~SerialPort() {
    close();
}

void SerialPort::attachStreams() {
    if (input_.getSource() == nullptr) {
        input_.setSource(&source_);
        input_.setCancelEvent(&cancelEvent_);
    }
    // The cancel event may be set just once, so it is handed over together with the source, and a
    // repeated call skips both.
    if (output_.getSource() == nullptr) {
        output_.setSource(&source_);
        output_.setCancelEvent(&cancelEvent_);
    }
}

void SerialPort::close() {
    closeQuietly(source_, input_, output_);
}

int SerialPort::open(int baud, int dataBits, int parity, int stopBits, int handshake) {
    if (isOpen()) {
        return kAlreadyOpen;
    }
    if (devicePath_[0] == '\0') {
        return kCannotOpen;
    }
    return openDevice(baud, dataBits, parity, stopBits, handshake);
}

bool SerialPort::purge(bool input, bool output) {
    DescriptorBorrow device(&source_);
    device.requireOpen();
    if (!input && !output) {
        return false;
    }
    purgeQueues(device, input, output);
    return cancelEvent_.set();
}
