// Auto-reset event whose set() stays signalled until exactly one waiter has
// passed, so a signal given before anybody waits is not lost.
#pragma once

#include "platform/AutoEvent.h"

class StickyAutoEvent : public AutoEvent {
public:
    explicit StickyAutoEvent(const char* name = nullptr);
    bool set() override;
};
