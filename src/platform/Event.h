// An event one thread signals and another waits for; the three kinds differ
// only in what set() does (ManualEvent, AutoEvent, StickyAutoEvent).
#pragma once

#include "platform/Waitable.h"

class Event : public Waitable {
public:
    // False when there is no object behind the event.
    virtual bool set() = 0;
};
