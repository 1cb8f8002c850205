// The I/O branch of the exception tree: closed and already-open streams,
// file names, time-outs, FIFO overflow, socket and serial-port failures.
// Communication resources and the device client catch IOExc as a whole.
#pragma once

#include "platform/Exc.h"

class IOExc : public Exc {
public:
    explicit IOExc(const char* text, DebugInfo* info = nullptr);
    // The system error text of an errno value.
    explicit IOExc(int errnoValue);
};

class IOStreamClosedExc : public IOExc {
public:
    explicit IOStreamClosedExc(DebugInfo* info = nullptr);
};

class IOStreamAlreadyOpenExc : public IOExc {
public:
    explicit IOStreamAlreadyOpenExc(DebugInfo* info = nullptr);
};

// "Empty filename" for a null or empty name, else the name.
class InvalidFilenameIOExc : public IOExc {
public:
    explicit InvalidFilenameIOExc(const char* fileName, DebugInfo* info = nullptr);
};

class TimeoutIOExc : public IOExc {
public:
    explicit TimeoutIOExc(const char* text, DebugInfo* info = nullptr);
};

class EOFIOExc : public IOExc {
public:
    explicit EOFIOExc(const char* text, DebugInfo* info = nullptr);
};

// Received bytes did not fit into the receive FIFO.
class FIFOOverIOExc : public IOExc {
public:
    FIFOOverIOExc(int capacity, int lost);
    int getCapacity() const { return capacity_; }
    int getLost() const { return lost_; }

private:
    int32_t capacity_;
    int32_t lost_;
};

class SocketIOExc : public IOExc {
public:
    explicit SocketIOExc(const char* text, DebugInfo* info = nullptr);
    // "%s (WSA code=%d)"; a null context counts as empty.
    SocketIOExc(const char* context, int wsaError, DebugInfo* info = nullptr);
};

class ServerAcceptSocketIOExc : public SocketIOExc {
public:
    explicit ServerAcceptSocketIOExc(int wsaError, DebugInfo* info = nullptr);
};

class SerialPortIOExc : public IOExc {
public:
    explicit SerialPortIOExc(const char* text, DebugInfo* info = nullptr);
    // "%s (err code=%d)"; a null context counts as empty.
    SerialPortIOExc(const char* context, int systemError, DebugInfo* info = nullptr);
};

class InvalidParamSerialPortIOExc : public SerialPortIOExc {
public:
    explicit InvalidParamSerialPortIOExc(const char* paramName, DebugInfo* info = nullptr);
};

class BreakSerialPortIOExc : public SerialPortIOExc {
public:
    explicit BreakSerialPortIOExc(DebugInfo* info = nullptr);
};
