// StickyAutoEvent: set() holds the signal until one waiter has passed.
#include "platform/StickyAutoEvent.h"

StickyAutoEvent::StickyAutoEvent(const char* name) : AutoEvent(name) {}

bool StickyAutoEvent::set() {
    EventObject* h = getHandle();
    if (h == nullptr) {
        return false;
    }
    h->set();
    return true;
}
