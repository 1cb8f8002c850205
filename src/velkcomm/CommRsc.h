// A communication resource: the byte transport under the protocol. It writes
// bytes at once and reads them with a time limit; the device client frames
// packets on top of it. It also carries the connection's data-integrity object.
#pragma once

#include <cstdint>

class VCDataIntegrity;

class CommRsc {
public:
    // Receive buffer that holds the largest reply of the instrument whole
    // (a poll answered with a full batch is 26,000 bytes of payload), so a
    // reply never waits on its reader to make room.
    static constexpr int kReplyFifoCapacity = 26124;

    virtual ~CommRsc() = default;

    virtual void open() = 0;
    virtual void close() = 0;
    // Drops every byte received and not yet read.
    virtual void flushInput() = 0;
    // Time-outs are in milliseconds.
    virtual int write(const uint8_t* buffer, int n, int timeoutMs) = 0;
    virtual int tryWrite(const uint8_t* buffer, int n, int timeoutMs) = 0;
    virtual int read(uint8_t* buffer, int n, int timeoutMs) = 0;
    virtual int tryRead(uint8_t* buffer, int n, int timeoutMs) = 0;
    virtual int readAvailable(uint8_t* buffer, int n) = 0;
    virtual int peek(uint8_t* buffer, int n) = 0;
    virtual int waitAvailable(int n, int timeoutMs) = 0;
    virtual int available() = 0;
    virtual bool isOpen() = 0;
    virtual bool isBusy() = 0;
    virtual bool resizeBuffer(int n) = 0;
    virtual VCDataIntegrity& dataIntegrity() = 0;
    virtual bool isConnected() = 0;
};
