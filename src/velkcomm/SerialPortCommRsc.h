// The communication resource over a serial line to an instrument; its
// listener thread is named "RS232Th%d".
#pragma once

#include "velkcomm/IOStreamCommRsc.h"

class SerialPort;

class SerialPortCommRsc : public IOStreamCommRsc {
public:
    static constexpr int kDefaultFifoCapacity = kReplyFifoCapacity;

    // Starts the listener and prints "starting Serial Communication"; errors
    // of those two steps leave a resource without listener. name is unused.
    SerialPortCommRsc(SerialPort* port, const char* name, int fifoCapacity, ListenerEndFn onListenerEnd = nullptr,
                      void* context = nullptr);

    SerialPort* serialPort() { return p_port_; }

private:
    SerialPort* p_port_;
};
