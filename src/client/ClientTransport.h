// The transport of one instrument connection: the socket (or serial port),
// the communication resource that reads it, the device interface over the
// resource and the device client over the interface. The members are
// declared in the order they are opened, so they go in reverse: the device
// client first, the socket or port last.
#pragma once

#include <memory>

#include "velkcomm/VCIdentityObj.h"

class CriticalSection;
class IOStream;
class IOStreamCommRsc;
class KVTCInt;
class KVTClient;

class ClientTransport {
public:
    // Serial line: 115200 baud, 8 data bits, no parity, one stop bit, no
    // flow control.
    static constexpr int kSerialBaud = 115200;

    // A TCP connection to host:port, or the serial port name opened with the
    // line parameters above; the resource reads it into a buffer of
    // fifoCapacity bytes. The interface is not open yet. Throws on failure,
    // after closing whatever was opened.
    static std::unique_ptr<ClientTransport> tcp(const char* host, int port, int fifoCapacity);
    static std::unique_ptr<ClientTransport> serial(const char* name, int fifoCapacity);

    ~ClientTransport();
    ClientTransport(const ClientTransport&) = delete;
    ClientTransport& operator=(const ClientTransport&) = delete;

    // Opens the interface and creates the device client with the library's
    // identity; the device client is installed under stateLock, which the
    // readers of deviceClient() hold. Throws on failure.
    void open(const VCT_identity& identity, CriticalSection& stateLock);
    // Closes the interface: a request waiting for its reply fails at once.
    // Never throws; closing twice does no harm.
    void closeInterface();

    // Null until open() has succeeded.
    KVTClient* deviceClient() const { return p_deviceClient_.get(); }

private:
    ClientTransport();

    std::unique_ptr<IOStream> p_stream_;
    std::unique_ptr<IOStreamCommRsc> p_rsc_;
    std::unique_ptr<KVTCInt> p_interface_;
    std::unique_ptr<KVTClient> p_deviceClient_;
};
