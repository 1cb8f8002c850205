// AutoEvent: set() pulses, releasing one thread that waits at that moment.
#include "platform/AutoEvent.h"

AutoEvent::AutoEvent(const char*) {
    setHandle(std::make_unique<EventObject>(false));
}

bool AutoEvent::set() {
    EventObject* h = getHandle();
    if (h == nullptr) {
        return false;
    }
    h->pulse();
    return true;
}
