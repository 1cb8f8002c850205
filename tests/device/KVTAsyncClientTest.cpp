// The device client whose replies are handed to it by another reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "ScriptedPeer.h"
#include "device/KVTAsyncClient.h"
#include "velkcomm/VCCSupervisorClass.h"
#include "velkcomm/VCStatus.h"

namespace {

// Sends one supervisor get and returns what exchange did.
struct Request {
    uint8_t cmdBuf[40] = {};
    uint8_t replyBuf[40] = {};
    VCPacket cmd{cmdBuf, sizeof cmdBuf};
    VCPacket reply{replyBuf, sizeof replyBuf};
    Request() {
        VCCSupervisorClass sup;
        sup.setConnInst(3);
        cmd.clear();
        EXPECT_EQ(sup.buildGetAttribute(cmd, 3, false), e_vcerrSuccess);
    }
};

// A received frame as the stream's reader would hand it over.
struct Incoming {
    uint8_t buf[40] = {};
    VCPacket packet{buf, sizeof buf};
    int n = 0;
    explicit Incoming(const Bytes& frame) {
        std::memcpy(buf, frame.data(), frame.size());
        n = static_cast<int>(frame.size()) - 2;
    }
};

}  // namespace

TEST(KVTAsyncClientTest, RepliesDeliveredByAnotherReader) {
    FakeInstrument inst;
    std::atomic<int> commands{0};
    inst.run([&](FakeInstrument::Peer& peer) {
        for (;;) {
            Bytes f = peer.readFrame();
            if (f.empty()) return;
            inst.note(f);
            ++commands;
        }
    });
    Socket socket(InetAddress::getByName(inst.address()), inst.port());
    SocketCommRsc rsc(&socket, SocketCommRsc::kDefaultFifoCapacity, "ClientSock");
    KVTCInt intf(&rsc);
    ASSERT_TRUE(intf.open());
    KVTAsyncClient client(&intf);

    // A reply that comes while nobody waits is dropped.
    Incoming early(frameOf({1, 3, 1, 3, 0, 3}, {0, 0, 0, 9}));
    client.deliverReply(early.n, early.packet);

    // 1: the reply is delivered while the exchange waits.
    {
        Request r;
        std::thread reader([&] {
            kvt2test::waitUntil([&] { return commands.load() >= 1; });
            Incoming in(frameOf({1, 3, 1, 3, 0, 3}, {0, 0, 1, 0}));
            client.deliverReply(in.n, in.packet);
        });
        int nak = -1;
        EXPECT_EQ(client.exchange(r.cmd, r.reply, 3000, nak), e_vcerrSuccess);
        reader.join();
        EXPECT_EQ(nak, e_vcerrSuccess);
        EXPECT_EQ(r.reply.payload()[2], 1);
    }
    // 2: a NAK delivered: status 1, the code as NAK code.
    {
        Request r;
        std::thread reader([&] {
            kvt2test::waitUntil([&] { return commands.load() >= 2; });
            Incoming in(frameOf({0, 3, 1, 3, 0, 3}, {21}));
            client.deliverReply(in.n, in.packet);
        });
        int nak = -1;
        EXPECT_EQ(client.exchange(r.cmd, r.reply, 3000, nak), e_vcerrSuccess);
        reader.join();
        EXPECT_EQ(nak, 21);
    }
    // 3: nothing comes: status 0 after the whole time-out, nothing thrown.
    {
        Request r;
        int nak = -1;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(client.exchange(r.cmd, r.reply, 100, nak), e_vcerrUnknown);
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
        EXPECT_EQ(nak, 0);
    }
    // 4: the wait is ended without a reply.
    {
        Request r;
        std::thread reader([&] {
            kvt2test::waitUntil([&] { return commands.load() >= 4; });
            client.abortWait();
        });
        int nak = -1;
        EXPECT_EQ(client.exchange(r.cmd, r.reply, 3000, nak), e_vcerrFatal);
        reader.join();
    }
    intf.close();
    inst.wait();
    const std::vector<Bytes> frames = inst.frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(hexOf(frames[0]), "00 08 02 03 01 03 00 03 00 00");
}
