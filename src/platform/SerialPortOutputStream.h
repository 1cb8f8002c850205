// The sending side of a serial line to an instrument. A write that the line
// does not take within 6000 ms is abandoned with "Write timeout.".
#pragma once

#include "platform/OutputStream.h"

class CancelEvent;

class SerialPortOutputStream : public OutputStream {
public:
    static constexpr int kWriteTimeoutMs = 6000;

    SerialPortOutputStream() = default;

    void close() override;
    bool isInterruptible() override { return true; }
    void flush() override {}
    // Null buf does nothing; IOStreamClosedExc when closed; SerialPortIOExc
    // ("Write timeout.") when the line does not take the bytes in time. A
    // cancel (close or purge from another thread) returns without error.
    void write(const uint8_t* buf, int offset, int length) override;
    // May be set once.
    void setCancelEvent(CancelEvent* event);

private:
    CancelEvent* p_evCancelIO_ = nullptr;
};
