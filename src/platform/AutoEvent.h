// Auto-reset event whose set() is a pulse: it releases exactly one thread
// waiting at that moment and is lost when none waits. Threads sleep on one
// so that wake() can cut a sleep short.
#pragma once

#include "platform/Event.h"

class AutoEvent : public Event {
public:
    explicit AutoEvent(const char* name = nullptr);
    bool set() override;
};
