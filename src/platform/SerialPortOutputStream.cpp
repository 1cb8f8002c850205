// Sending to an instrument's serial line: what every system shares.
#include "platform/SerialPortOutputStream.h"

#include "platform/CancelEvent.h"
#include "platform/IOExc.h"
#include "platform/StreamSource.h"

// Holds the cancel event, which can be set once, and on close signals it before closing the
// source, so that a waiting write is told to stop first.
void SerialPortOutputStream::setCancelEvent(CancelEvent* event) {
    if (p_evCancelIO_ != nullptr) {
        throw IOExc("p_evCancelIO_ == 0");
    }
    p_evCancelIO_ = event;
}

void SerialPortOutputStream::close() {
    if (p_evCancelIO_ != nullptr) {
        p_evCancelIO_->set();
    }
    if (getSource() != nullptr) {
        getSource()->close();
    }
}
