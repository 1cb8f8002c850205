// Communication resource over a serial line to an instrument.
#include "velkcomm/SerialPortCommRsc.h"
#include "platform/Diagnostics.h"

#include <cstdio>

#include "platform/SerialPort.h"

namespace {
const char* const kSerialPrefix = "RS232";
}

SerialPortCommRsc::SerialPortCommRsc(SerialPort* port, const char* name, int fifoCapacity, ListenerEndFn onListenerEnd,
                                     void* context)
    : IOStreamCommRsc(port, fifoCapacity, kSerialPrefix, nullptr, onListenerEnd, context), p_port_(port) {
    (void)name;
    try {
        startListener();
        Diagnostics::line("starting Serial Communication");
    } catch (...) {
        // Left without a listener: every read and write reports a closed resource.
    }
}
