// The simulated instrument on a serial line: a pseudo-terminal whose slave side
// the device client opens as its serial port.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SimInstrument.h"
#include "device/KVTCAttnCfgClass.h"
#include "device/KVTCInt.h"
#include "device/KVTClient.h"
#include "platform/SerialPort.h"
#include "velkcomm/SerialPortCommRsc.h"
#include "velkcomm/VCIdentityObj.h"

namespace {

// The serial stack as the instrument client builds it.
struct SerialLink {
    // A port that fails to open ends the constructor early and leaves rsc, intf and client null,
    // so a test must check opened before it uses client. Each layer is built on a raw pointer to
    // the one before it.
    explicit SerialLink(const std::string& path) : port(path.c_str(), 26124, 26124) {
        opened = port.open(115200, 8, 0, 1, 0);
        if (opened != SerialPort::kOpened) return;
        rsc.reset(new SerialPortCommRsc(&port, path.c_str(), 26124));
        intf.reset(new KVTCInt(rsc.get()));
        intf->open();
        VCT_identity id;
        VCIdentityObj::libraryIdentity(id);
        client.reset(new KVTClient(intf.get(), id));
    }
    // Layers go from the top down, because each holds a raw pointer to the one below. The port is
    // a member, so it outlives this body and is destroyed last.
    ~SerialLink() {
        client.reset();
        intf.reset();
        rsc.reset();
    }
    // Dereferences client without a check, so it may be called only when opened equals kOpened.
    int connect() {
        VCT_conn c = {26000, 1000, 0, 0, 0, 0, 0, 0};
        return client->connect(c);
    }

    SerialPort port;
    int opened = 0;
    std::unique_ptr<SerialPortCommRsc> rsc;
    std::unique_ptr<KVTCInt> intf;
    std::unique_ptr<KVTClient> client;
};

}  // namespace

TEST(SimSerialTest, DeviceClientOverThePseudoTerminal) {
    SimInstrument sim;
    std::string path = sim.startSerial();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(sim.startSerial(), path);  // one line per instrument

    for (int round = 0; round < 2; ++round) {  // the line can be opened again
        SCOPED_TRACE(round);
        // Scoped to the round: its destructor runs before the next round opens the same path.
        SerialLink link(path);
        ASSERT_EQ(link.opened, SerialPort::kOpened);
        ASSERT_EQ(link.connect(), 1);
        VCT_identity host;
        ASSERT_EQ(link.client->queryHostIdentity(host), 1);
        EXPECT_STREQ(host.name, "KVT2 Simulator");

        VCPacket cmd(100), reply(100);
        KVTCAttnCfgClass attn(1);
        ASSERT_EQ(attn.buildGetAll(cmd), 1);
        // Starts at 0 so that the 1 expected below can only come from exchange().
        int nak = 0;
        ASSERT_EQ(link.client->exchange(cmd, reply, 3000, nak), 1);
        EXPECT_EQ(nak, 1);
        EXPECT_EQ(attn.decodeGetAll(reply), 1);
        EXPECT_EQ(attn.attnObj().getVoltageAtten(), 12);
    }
    sim.stop();
}
