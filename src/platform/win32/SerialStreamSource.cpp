// The serial device's handle owner: closing cancels the device operations
// in progress and releases a waiting read or write through the port's
// cancel event.
#include "platform/SerialStreamSource.h"

#include <winsock2.h>
#include <windows.h>

#include "platform/CancelEvent.h"

void SerialStreamSource::interruptUsers(intptr_t d) {
    ::CancelIoEx(reinterpret_cast<HANDLE>(d), nullptr);
    if (p_cancel_ != nullptr) {
        p_cancel_->set();
    }
}
