// Owns the device descriptor of a serial line to an instrument; the serial
// port's two streams read and write through it.
#pragma once

#include <cstdint>

#include "platform/DescriptorSource.h"

class CancelEvent;

class SerialStreamSource : public DescriptorSource {
public:
    SerialStreamSource() = default;
    ~SerialStreamSource() override;

    // Stores a handle only when none is held.
    void setHandle(intptr_t h) { setDescriptor(h); }
    intptr_t getHandle() { return getDescriptor(); }
    // The event that releases calls in progress when the source closes.
    void setCancelEvent(CancelEvent* event) { p_cancel_ = event; }

protected:
    void interruptUsers(intptr_t d) override;

private:
    CancelEvent* p_cancel_ = nullptr;
};
