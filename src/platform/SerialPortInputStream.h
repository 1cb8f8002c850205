// The receiving side of a serial line to an instrument: reads block until the
// requested bytes have arrived and can be cut short by closing or purging the
// port from another thread.
#pragma once

#include "platform/InputStream.h"

class CancelEvent;

class SerialPortInputStream : public InputStream {
public:
    // Longest wait of one queued read (the bytes are already there).
    static constexpr int kQueuedReadWaitMs = 20;

    SerialPortInputStream() = default;

    // Closes the source after releasing a waiting call.
    void close() override;
    bool isInterruptible() override { return true; }
    // Bytes waiting in the driver. IOStreamClosedExc when closed.
    int available() override;
    // Reads exactly length bytes, waiting without limit until they arrived.
    // IOStreamClosedExc when the port is or gets closed; a cancel (purge) of
    // an open port throws SerialPortIOExc; 0 for length <= 0.
    int read(uint8_t* buf, int offset, int length) override;
    // Reads up to length bytes the driver already holds (waits at most
    // 20 ms); the count read.
    virtual int readQueued(uint8_t* buf, int length);
    // May be set once.
    void setCancelEvent(CancelEvent* event);

private:
    CancelEvent* p_evCancelIO_ = nullptr;
};
