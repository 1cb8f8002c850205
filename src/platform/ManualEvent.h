// Manual-reset event: set() keeps it signalled (every waiter passes) until
// reset(). Used for data-ready, start and done signals and the FIFO threshold.
#pragma once

#include "platform/Event.h"

class ManualEvent : public Event {
public:
    // Names are accepted for compatibility; events are always unnamed here.
    explicit ManualEvent(const char* name = nullptr);
    bool set() override;
    bool reset();
};
