// A protocol connection to the simulated instrument the way the instrument
// client builds it (socket, communication resource, device interface, device
// client), for tests that drive class clients, the scanner or the simulator
// directly.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "TestAddress.h"
#include "WaitUntil.h"
#include "device/KVTCInt.h"
#include "device/KVTClient.h"
#include "platform/Exc.h"
#include "platform/InetAddress.h"
#include "platform/Socket.h"
#include "velkcomm/SocketCommRsc.h"
#include "velkcomm/VCConnectionObj.h"

struct DeviceStack {
    std::unique_ptr<Socket> socket;
    std::unique_ptr<SocketCommRsc> rsc;
    std::unique_ptr<KVTCInt> interface;
    std::unique_ptr<KVTClient> client;

    // Opens the connection and runs the handshake; the status of the handshake.
    int open(const char* address, int port) {
        try {
            socket.reset(new Socket(InetAddress::getByName(address), port));
        } catch (const Exc& e) {
            throw std::runtime_error(kvt2test::TestAddress::connectFailedMessage(address, port, e.getMessage()));
        }
        rsc.reset(new SocketCommRsc(socket.get(), 10000, "ClientSock"));
        interface.reset(new KVTCInt(rsc.get()));
        interface->open();
        client.reset(new KVTClient(interface.get()));
        VCT_identity id;
        VCIdentityObj::libraryIdentity(id);
        client->setIdentity(id);
        VCT_conn conn{};
        conn.connParam1 = 26000;
        conn.connParam2 = 1000;
        return client->connect(conn);
    }

    ~DeviceStack() {
        if (interface) interface->close();
        client.reset();
        interface.reset();
        rsc.reset();
        socket.reset();
    }
};
