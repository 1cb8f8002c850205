// The serial device's descriptor owner: closing releases a waiting read or
// write through the port's cancel event.
#include "platform/SerialStreamSource.h"

#include "platform/CancelEvent.h"

void SerialStreamSource::interruptUsers(intptr_t d) {
    (void)d;
    if (p_cancel_ != nullptr) {
        p_cancel_->set();
    }
}
