// ManualEvent: stays signalled from set() until reset().
#include "platform/ManualEvent.h"

// Wraps an EventObject constructed with true; set and reset forward to it, and return false
// without any effect when getHandle gives null.
ManualEvent::ManualEvent(const char*) {
    setHandle(std::make_unique<EventObject>(true));
}

bool ManualEvent::set() {
    EventObject* h = getHandle();
    if (h == nullptr) {
        return false;
    }
    h->set();
    return true;
}

bool ManualEvent::reset() {
    EventObject* h = getHandle();
    if (h == nullptr) {
        return false;
    }
    h->reset();
    return true;
}
