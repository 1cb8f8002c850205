// Opening and closing the transport of one instrument connection.
#include "client/ClientTransport.h"

#include "device/KVTCInt.h"
#include "device/KVTClient.h"
#include "platform/CriticalSection.h"
#include "platform/IOExc.h"
#include "platform/InetAddress.h"
#include "platform/SerialPort.h"
#include "platform/Socket.h"
#include "velkcomm/SerialPortCommRsc.h"
#include "velkcomm/SocketCommRsc.h"

namespace {

constexpr const char* kSocketRscName = "ClientSock";
constexpr int kSerialDataBits = 8;
constexpr int kSerialParity = 0;
constexpr int kSerialStopBits = 0;
constexpr int kSerialHandshake = 0;

}  // namespace

ClientTransport::ClientTransport() = default;

ClientTransport::~ClientTransport() {
    // The listener stops with the interface; the members then go from the
    // device client down to the socket or port.
    closeInterface();
}

std::unique_ptr<ClientTransport> ClientTransport::tcp(const char* host, int port, int fifoCapacity) {
    std::unique_ptr<ClientTransport> t(new ClientTransport());
    InetAddress address = InetAddress::getByName(host);
    auto socket = std::make_unique<Socket>(address, port);
    auto rsc = std::make_unique<SocketCommRsc>(socket.get(), fifoCapacity, kSocketRscName);
    rsc->setFrameWake(true);
    t->p_stream_ = std::move(socket);
    t->p_rsc_ = std::move(rsc);
    t->p_interface_ = std::make_unique<KVTCInt>(t->p_rsc_.get());
    return t;
}

std::unique_ptr<ClientTransport> ClientTransport::serial(const char* name, int fifoCapacity) {
    std::unique_ptr<ClientTransport> t(new ClientTransport());
    auto port = std::make_unique<SerialPort>(name, fifoCapacity, fifoCapacity);
    // The port is opened with the line parameters before the resource
    // starts reading it; a port that is not open carries nothing.
    if (port->open(kSerialBaud, kSerialDataBits, kSerialParity, kSerialStopBits, kSerialHandshake) != 1)
        throw IOExc("serial port open failed");
    auto rsc = std::make_unique<SerialPortCommRsc>(port.get(), name, fifoCapacity);
    rsc->setFrameWake(true);
    t->p_stream_ = std::move(port);
    t->p_rsc_ = std::move(rsc);
    t->p_interface_ = std::make_unique<KVTCInt>(t->p_rsc_.get());
    return t;
}

void ClientTransport::open(const VCT_identity& identity, CriticalSection& stateLock) {
    p_interface_->open();
    auto client = std::make_unique<KVTClient>(p_interface_.get());
    client->setIdentity(identity);
    CSLock state(stateLock);
    p_deviceClient_ = std::move(client);
}

void ClientTransport::closeInterface() {
    if (!p_interface_) return;
    try {
        p_interface_->close();
    } catch (...) {}
}
