// The device client against a scripted instrument on loopback: the handshake
// frames byte for byte, refusals, time-outs, a peer that goes away, frames that
// do not fit, and replies that arrive too late for their own command.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "WaitUntil.h"
#include "ScriptedPeer.h"
#include "device/KVTCInt.h"
#include "device/KVTClient.h"
#include "platform/IOExc.h"
#include "platform/InetAddress.h"
#include "platform/ServerSocket.h"
#include "platform/Socket.h"
#include "velkcomm/Checksum16.h"
#include "velkcomm/IOStreamCommRsc.h"
#include "velkcomm/SocketCommRsc.h"
#include "velkcomm/VCCSupervisorClass.h"
#include "velkcomm/VCStatus.h"

namespace {

VCT_conn libraryConn() {
    VCT_conn c{};
    c.connParam1 = 26000;
    c.connParam2 = 1000;
    return c;
}

VCT_identity libraryIdentity() {
    VCT_identity id{};
    VCIdentityObj::libraryIdentity(id);
    return id;
}

constexpr const char* kDefaultIdentityBytes =
    "00 01 00 01 56 65 6C 6B 4B 56 54 32 41 50 49 00 00 03 00 06 01 34 62 F4 00 00 00 01 02";

// Answers the handshake the way an instrument does; the identity step's answer is given.
void answerHandshake(FakeInstrument& inst, FakeInstrument::Peer& peer, uint8_t newInstance,
                     const Bytes& identityAnswer) {
    Bytes f = peer.readFrame();
    inst.note(f);
    peer.send(frameOf({1, 0, 8, 1, newInstance, 0}, {}));
    f = peer.readFrame();
    inst.note(f);
    peer.send(frameOf({1, newInstance, 5, 1, newInstance, 0}, {}));
    f = peer.readFrame();
    inst.note(f);
    peer.send(identityAnswer);
}

// A class-level get of a supervisor attribute, the kind of command that only
// its attribute number tells apart from the next one.
int getSupervisorAttr(KVTClient& client, uint8_t attr, int timeoutMs, int& nak, uint32_t& value) {
    VCCSupervisorClass sup;
    sup.setConnInst(client.connInst());
    uint8_t cmdBuf[40], replyBuf[40];
    VCPacket cmd(cmdBuf, sizeof cmdBuf), reply(replyBuf, sizeof replyBuf);
    cmd.clear();
    EXPECT_EQ(sup.buildGetAttribute(cmd, attr, false), e_vcerrSuccess);
    const int status = client.exchange(cmd, reply, timeoutMs, nak);
    value = 0;
    if (status == e_vcerrSuccess && nak == e_vcerrSuccess) {
        EXPECT_EQ(sup.decodeGetAttribute(reply, attr, &value, sizeof value), e_vcerrSuccess);
    }
    return status;
}

Bytes supervisorReply(uint8_t connInst, uint8_t attr, uint32_t v) {
    return frameOf({1, connInst, 1, 3, 0, attr}, {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                                                  static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
}

}  // namespace

TEST(KVTClientTest, HandshakeQueryAndDisconnectFramesAreThoseOfTheProtocol) {
    FakeInstrument inst;
    VCIdentityObj hostObj;
    hostObj.setName("KVT2 instrument");
    hostObj.record().identityWord1 = 7;
    hostObj.record().identityWord2 = 8;
    hostObj.record().revision[0] = 2;
    hostObj.record().revision[1] = 11;
    hostObj.record().revisionCode = 20240101;
    hostObj.record().identityKind = 1;
    uint8_t idBytes[128];
    const int idLen = hostObj.serialize(idBytes, sizeof idBytes);
    ASSERT_GT(idLen, 0);

    inst.run([&](FakeInstrument::Peer& peer) {
        answerHandshake(inst, peer, 4, frameOf({1, 4, 5, 2, 2, 0}, {}));
        Bytes f = peer.readFrame();
        inst.note(f);
        peer.send(frameOf({1, 4, 4, 2, 1, 0}, Bytes(idBytes, idBytes + idLen)));
        f = peer.readFrame();
        inst.note(f);
        peer.send(frameOf({1, 4, 9, 1, 4, 0}, {}));
        peer.drain();
    });
    Connection c(inst);
    c.client.setIdentity(libraryIdentity());
    ASSERT_EQ(c.client.connect(libraryConn()), e_vcerrSuccess);
    EXPECT_TRUE(c.client.isConnected());
    EXPECT_EQ(c.client.connInst(), 4);
    EXPECT_EQ(c.client.identityClass().connInst(), 4);

    VCT_identity got{};
    ASSERT_EQ(c.client.queryHostIdentity(got), e_vcerrSuccess);
    EXPECT_STREQ(got.name, "KVT2 instrument");
    EXPECT_EQ(got.revision[1], 11);
    EXPECT_EQ(got.revisionCode, 20240101u);

    EXPECT_EQ(c.client.disconnect(), e_vcerrSuccess);
    EXPECT_FALSE(c.client.isConnected());
    EXPECT_EQ(c.client.connInst(), 0);

    const std::vector<Bytes> frames = inst.frames();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(hexOf(frames[0]), "00 08 02 00 08 01 00 00 00 00");
    EXPECT_EQ(hexOf(frames[1]), "00 14 02 04 05 01 04 00 65 90 03 E8 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(hexOf(frames[2]), std::string("00 25 02 04 05 02 02 00 ") + kDefaultIdentityBytes + " 00 00");
    EXPECT_EQ(hexOf(frames[3]), "00 08 02 04 04 02 01 00 00 00");
    EXPECT_EQ(hexOf(frames[4]), "00 08 02 04 09 01 04 00 00 00");
}

TEST(KVTClientTest, RefusalsDuringTheHandshake) {
    struct Case {
        const char* what;
        uint8_t nakCode;
        int status;
        uint8_t connInstAfter;
    };
    // NAK 3 to the identity leaves the client without connection instance;
    // other refusals are returned and leave the proxies as they were.
    const Case cases[] = {
        {"identity rejected", 3, e_vcerrConnRejected, 0},
        {"identity not allowed", 21, e_vcerrNotAllowed, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeInstrument inst;
        inst.run([&](FakeInstrument::Peer& peer) {
            answerHandshake(inst, peer, 6, frameOf({0, 6, 5, 2, 2, 0}, {c.nakCode}));
            peer.drain();
        });
        Connection conn(inst);
        conn.client.setIdentity(libraryIdentity());
        EXPECT_EQ(conn.client.connect(libraryConn()), c.status);
        EXPECT_FALSE(conn.client.isConnected());
        EXPECT_EQ(conn.client.connInst(), c.connInstAfter);
        EXPECT_EQ(conn.client.identityClass().connInst(), 0);
    }

    // A NAK to the create ends the handshake at once with its code.
    FakeInstrument inst;
    inst.run([&](FakeInstrument::Peer& peer) {
        inst.note(peer.readFrame());
        peer.send(frameOf({0, 0, 8, 1, 0, 0}, {19}));
        peer.drain();
    });
    Connection conn(inst);
    EXPECT_EQ(conn.client.connect(libraryConn()), e_vcerrNoMemory);
    EXPECT_EQ(inst.frames().size(), 1u);
    EXPECT_FALSE(conn.client.isConnected());
}

TEST(KVTClientTest, ExchangeResults) {
    FakeInstrument inst;
    inst.run([&](FakeInstrument::Peer& peer) {
        // 1: a NAK with code 9.
        Bytes f = peer.readFrame();
        inst.note(f);
        peer.send(frameOf({0, 9, 1, 3, 0, 3}, {9}));
        // 2: a NAK without its code.
        f = peer.readFrame();
        peer.send(frameOf({0, 9, 1, 3, 0, 4}, {}));
        // 3: an integrity value the connection does not use.
        f = peer.readFrame();
        peer.send(frameOf({1, 9, 1, 3, 0, 5}, {0, 0, 0, 1}, 0xBEEF));
        // 4: nothing at all.
        f = peer.readFrame();
        inst.note(f);
        peer.drain();
    });
    Connection c(inst);
    // A command that already carries its connection instance goes out unchanged.
    VCCSupervisorClass sup;
    sup.setConnInst(9);
    uint8_t cmdBuf[40], replyBuf[40];
    VCPacket cmd(cmdBuf, sizeof cmdBuf), reply(replyBuf, sizeof replyBuf);
    cmd.clear();
    ASSERT_EQ(sup.buildGetAttribute(cmd, 3, false), e_vcerrSuccess);
    int nak = -1;
    EXPECT_EQ(c.client.exchange(cmd, reply, 2000, nak), e_vcerrSuccess);
    EXPECT_EQ(nak, 9);

    cmd.clear();
    sup.buildGetAttribute(cmd, 4, false);
    EXPECT_EQ(c.client.exchange(cmd, reply, 2000, nak), e_vcerrInvalidLength);
    cmd.clear();
    sup.buildGetAttribute(cmd, 5, false);
    EXPECT_EQ(c.client.exchange(cmd, reply, 2000, nak), e_vcerrIntegrity);
    EXPECT_EQ(nak, 0);

    cmd.clear();
    sup.buildGetAttribute(cmd, 1, false);
    const auto start = Clock::now();
    EXPECT_EQ(c.client.exchange(cmd, reply, 300, nak), e_vcerrUnknown);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(nak, 0);
    EXPECT_GE(ms, 250);
    EXPECT_LT(ms, 5000);
    // Nothing of the earlier replies is left to decode.
    EXPECT_EQ(reply.length(), 0);
    EXPECT_EQ(reply.payloadLength(), 0);
    EXPECT_EQ(hexOf(Bytes(replyBuf, replyBuf + 8)), "00 00 00 00 00 00 00 00");

    const std::vector<Bytes> frames = inst.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(hexOf(frames[0]), "00 08 02 09 01 03 00 03 00 00");
    EXPECT_EQ(hexOf(frames[1]), "00 08 02 09 01 03 00 01 00 00");
}

// A command that could not be sent is not waited for: the exchange ends at
// once as a communication failure instead of spending its whole time-out on
// a reply that cannot come.
TEST(KVTClientTest, AnUnsentCommandEndsTheExchangeAtOnce) {
    struct RefusingInt : KVTCInt {
        using KVTCInt::KVTCInt;
        std::atomic<int> sends{0};
        int sendPacket(VCPacket&, int, int) override {
            ++sends;
            return 0;
        }
    };
    FakeInstrument inst;
    inst.run([&](FakeInstrument::Peer& peer) { peer.drain(); });
    Socket socket(InetAddress::getByName(inst.address()), inst.port());
    SocketCommRsc rsc(&socket, SocketCommRsc::kDefaultFifoCapacity, "ClientSock");
    RefusingInt intf(&rsc);
    ASSERT_TRUE(intf.open());
    KVTClient client(&intf);

    VCCSupervisorClass sup;
    sup.setConnInst(9);
    uint8_t cmdBuf[40], replyBuf[40];
    VCPacket cmd(cmdBuf, sizeof cmdBuf), reply(replyBuf, sizeof replyBuf);
    cmd.clear();
    ASSERT_EQ(sup.buildGetAttribute(cmd, 3, false), e_vcerrSuccess);
    int nak = -1;
    const auto start = Clock::now();
    EXPECT_EQ(client.exchange(cmd, reply, 3000, nak), e_vcerrUnknown);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(intf.sends.load(), 1);
    EXPECT_EQ(nak, 0);
    EXPECT_LT(ms, 2500) << "waited for the reply to a command that never left";
    intf.close();
}

// The reply buffer is not zeroed between exchanges: a shorter reply after a
// longer one leaves the longer one's bytes behind its length, where no decoder
// reads them.
TEST(KVTClientTest, AShorterReplyShowsNothingOfTheLongerOneBefore) {
    FakeInstrument inst;
    inst.run([&](FakeInstrument::Peer& peer) {
        Bytes f = peer.readFrame();
        peer.send(supervisorReply(0, 3, 0x11223344));
        f = peer.readFrame();
        peer.send(frameOf({1, 0, 1, 3, 0, 3}, {0x55}));
        f = peer.readFrame();
        peer.send(frameOf({1, 0, 1, 3, 0, 3}, {}));
        peer.drain();
    });
    Connection c(inst);
    VCCSupervisorClass sup;
    uint8_t cmdBuf[40], replyBuf[40];
    VCPacket cmd(cmdBuf, sizeof cmdBuf), reply(replyBuf, sizeof replyBuf);
    int nak = -1;
    uint32_t value = 0;
    cmd.clear();
    ASSERT_EQ(sup.buildGetAttribute(cmd, 3, false), e_vcerrSuccess);
    ASSERT_EQ(c.client.exchange(cmd, reply, 2000, nak), e_vcerrSuccess);
    ASSERT_EQ(sup.decodeGetAttribute(reply, 3, &value, sizeof value), e_vcerrSuccess);
    EXPECT_EQ(value, 0x11223344u);

    // The same buffer again, for a reply of one byte and one of none.
    for (int payload : {1, 0}) {
        SCOPED_TRACE(payload);
        cmd.clear();
        ASSERT_EQ(sup.buildGetAttribute(cmd, 3, false), e_vcerrSuccess);
        ASSERT_EQ(c.client.exchange(cmd, reply, 2000, nak), e_vcerrSuccess);
        EXPECT_EQ(reply.payloadLength(), payload);
        EXPECT_EQ(replyBuf[11], 0x44) << "the first reply's last value byte is still in the buffer";
        value = 0;
        EXPECT_EQ(sup.decodeGetAttribute(reply, 3, &value, sizeof value), e_vcerrNoRoom);
        EXPECT_EQ(value, 0u);
    }
}

TEST(KVTClientTest, DisconnectWithoutConnectionSendsNothing) {
    FakeInstrument inst;
    inst.run([&](FakeInstrument::Peer& peer) {
        Bytes f = peer.readFrame();
        if (!f.empty()) inst.note(f);
    });
    {
        Connection c(inst);
        EXPECT_EQ(c.client.disconnect(), e_vcerrSuccess);
        EXPECT_FALSE(c.client.isConnected());
    }
    // The client has closed its side; the peer saw no frame before that.
    inst.wait();
    EXPECT_TRUE(inst.frames().empty());
}

TEST(KVTClientTest, PeerThatClosesWakesTheWaitingReader) {
    FakeInstrument inst;
    inst.run([&](FakeInstrument::Peer& peer) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        peer.close();
    });
    Connection c(inst);
    uint8_t buf[20];
    VCPacket reply(buf, sizeof buf);
    const auto start = Clock::now();
    EXPECT_THROW(c.intf.receivePacket(reply, 10000), IOStreamClosedExc);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 5000);

    // Afterwards every exchange fails without waiting, and the client is not connected.
    VCCSupervisorClass sup;
    uint8_t cmdBuf[40];
    VCPacket cmd(cmdBuf, sizeof cmdBuf);
    cmd.clear();
    sup.buildGetAttribute(cmd, 1, false);
    int nak = -1;
    EXPECT_EQ(c.client.exchange(cmd, reply, 10000, nak), e_vcerrUnknown);
    // The listener thread ends right after it has woken the reader.
    EXPECT_TRUE(kvt2test::waitUntil([&] { return !c.intf.isOpen(); }));
    EXPECT_FALSE(c.client.isConnected());
    // sendPacket on the closed resource gives up after its first attempt.
    EXPECT_EQ(c.intf.sendPacket(cmd, 2000, 3), 0);
}

TEST(KVTClientTest, OversizedFramesAreDroppedWhole) {
    FakeInstrument inst;
    inst.run([&](FakeInstrument::Peer& peer) {
        // 1: the answer itself is too long for the 20-byte reply buffer.
        Bytes f = peer.readFrame();
        peer.send(frameOf({1, 0, 1, 3, 0, 3}, Bytes(40, 0xAB)));
        // 2: a stale long frame, then the answer.
        f = peer.readFrame();
        peer.send(frameOf({1, 0, 1, 3, 0, 9}, Bytes(3000, 0xCD)));
        peer.send(supervisorReply(0, 4, 44));
        // 3: raw frames for receivePacket: too long, then a good one.
        peer.send(frameOf({1, 0, 1, 3, 0, 5}, Bytes(3, 0xEF)));
        peer.send(frameOf({1, 0, 1, 3, 0, 6}, {0, 55}));
        peer.drain();
    });
    Connection c(inst);
    uint8_t cmdBuf[40], replyBuf[20];
    VCPacket cmd(cmdBuf, sizeof cmdBuf), reply(replyBuf, sizeof replyBuf);
    VCCSupervisorClass sup;
    int nak = -1;
    cmd.clear();
    sup.buildGetAttribute(cmd, 3, false);
    EXPECT_EQ(c.client.exchange(cmd, reply, 2000, nak), e_vcerrNoRoom);

    uint32_t value = 0;
    EXPECT_EQ(getSupervisorAttr(c.client, 4, 2000, nak, value), e_vcerrSuccess);
    EXPECT_EQ(nak, e_vcerrSuccess);
    EXPECT_EQ(value, 44u);

    // A 20-byte packet takes frames of up to 10 body bytes: 11 do not fit.
    EXPECT_EQ(c.intf.receivePacket(reply, 2000), KVTCInt::kFrameTooLong);
    const int n = c.intf.receivePacket(reply, 2000);
    ASSERT_EQ(n, 10);
    ASSERT_EQ(reply.parseReceived(n), e_vcerrSuccess);
    EXPECT_EQ(reply.attrId(), 6);
    EXPECT_EQ(reply.payload()[1], 55);
}

TEST(KVTClientTest, LateRepliesAreNeverTakenForALaterCommand) {
    // Well past the 200 ms the exchanges wait, so a loaded machine cannot
    // make a late answer look timely.
    constexpr int kLate = 1000;
    FakeInstrument inst;
    inst.run([&, kLate](FakeInstrument::Peer& peer) {
        // Command A (attribute 3) is answered only after its exchange gave up.
        Bytes f = peer.readFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(kLate));
        peer.send(supervisorReply(0, 3, 333));
        // Command B (attribute 5): a second stale answer to A comes first.
        f = peer.readFrame();
        peer.send(supervisorReply(0, 3, 333));
        peer.send(supervisorReply(0, 5, 555));
        // Command C (attribute 4): half of a stale frame, the rest later.
        f = peer.readFrame();
        const Bytes stale = supervisorReply(0, 3, 333);
        peer.send(Bytes(stale.begin(), stale.begin() + 5));
        std::this_thread::sleep_for(std::chrono::milliseconds(kLate));
        peer.send(Bytes(stale.begin() + 5, stale.end()));
        // Command D (attribute 2, one byte), after C failed.
        f = peer.readFrame();
        peer.send(frameOf({1, 0, 1, 3, 0, 2}, {111}));
        peer.drain();
    });
    Connection c(inst);
    int nak = -1;
    uint32_t value = 0;
    EXPECT_EQ(getSupervisorAttr(c.client, 3, 200, nak, value), e_vcerrUnknown);
    EXPECT_EQ(getSupervisorAttr(c.client, 5, 2000, nak, value), e_vcerrSuccess);
    EXPECT_EQ(value, 555u) << "B must get its own answer, not A's";
    // C sees only the parts of A's stale answer and no answer of its own.
    const int cStatus = getSupervisorAttr(c.client, 4, 200, nak, value);
    EXPECT_EQ(cStatus, e_vcerrUnknown);
    // The rest of the stale frame arrives after C gave up.
    EXPECT_TRUE(kvt2test::waitUntil([&] { return c.rsc.available() >= 9; }));
    EXPECT_EQ(getSupervisorAttr(c.client, 2, 2000, nak, value), e_vcerrSuccess);
    EXPECT_EQ(nak, e_vcerrSuccess);
    EXPECT_EQ(value, 111u);
}

TEST(KVTClientTest, IntegrityOfTheResourceIsUsedForCheckingReplies) {
    // A connection that uses the 16-bit checksum: replies with the right value
    // pass, and commands prepared by the client carry it.
    FakeInstrument inst;
    inst.run([&](FakeInstrument::Peer& peer) {
        Bytes f = peer.readFrame();
        inst.note(f);
        Bytes r = frameOf({1, 0, 8, 1, 3, 0}, {});
        const uint16_t sum = Checksum16().compute(r.data() + 2, 6);
        peer.send(frameOf({1, 0, 8, 1, 3, 0}, {}, sum));
        peer.drain();
    });
    Socket socket(InetAddress::getByName(inst.address()), inst.port());
    IOStreamCommRsc rsc(&socket, 1000, "ClientSock", &Checksum16::shared());
    rsc.startListener();
    KVTCInt intf(&rsc);
    ASSERT_TRUE(intf.open());
    KVTClient client(&intf);
    VCCConnectionClass conn;
    conn.setConnInst(0);
    uint8_t cmdBuf[20], replyBuf[20];
    VCPacket cmd(cmdBuf, sizeof cmdBuf), reply(replyBuf, sizeof replyBuf);
    cmd.clear();
    conn.buildCreate(cmd);
    int nak = -1;
    EXPECT_EQ(client.exchange(cmd, reply, 2000, nak), e_vcerrSuccess);
    EXPECT_EQ(nak, e_vcerrSuccess);
    intf.close();
    const std::vector<Bytes> frames = inst.frames();
    ASSERT_EQ(frames.size(), 1u);
    // The create has no connection instance yet, so the client prepares it with
    // the connection's checksum: 0xFFFF - (2 + 8 + 1) = 0xFFF4.
    EXPECT_EQ(hexOf(frames[0]), "00 08 02 00 08 01 00 00 FF F4");
}

TEST(KVTClientTest, InterfaceBuildsTheSmallPacketsAndMovesRawBytes) {
    FakeInstrument inst;
    inst.run([&](FakeInstrument::Peer& peer) {
        for (int i = 0; i < 4; ++i) inst.note(peer.readFrame());
        peer.send({0xA1, 0xA2, 0xA3});
        peer.drain();
    });
    Connection c(inst);
    const VCT_header cmd{2, 0, 5, 34, 1, 0};
    EXPECT_EQ(c.intf.sendAck(cmd, 7, 2000), 10);
    EXPECT_EQ(c.intf.sendNak(cmd, 9, 2000), 11);
    EXPECT_EQ(c.intf.sendHeartbeat(7, 2000), 10);
    const Bytes raw = frameOf({2, 7, 1, 3, 0, 1}, {});
    EXPECT_EQ(c.intf.writeBytes(raw.data(), static_cast<int>(raw.size()), 2000), 10);
    uint8_t in[8] = {0xFF};
    int got = 0;
    ASSERT_TRUE(kvt2test::waitUntil([&] {
        got = c.intf.readBytes(in, sizeof in, 100);
        return got > 0;
    }));
    EXPECT_EQ(hexOf(Bytes(in, in + got)), "A1 A2 A3");
    in[0] = 0xFF;
    EXPECT_EQ(c.intf.readBytes(in, sizeof in, 20), 0);
    EXPECT_EQ(in[0], 0) << "an empty read leaves a zero first byte";
    c.intf.close();
    inst.wait();
    const std::vector<Bytes> frames = inst.frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(hexOf(frames[0]), "00 08 01 07 05 22 01 00 00 00");
    EXPECT_EQ(hexOf(frames[1]), "00 09 00 00 05 22 01 00 09 00 00");
    EXPECT_EQ(hexOf(frames[2]), "00 08 04 07 00 00 00 00 00 00");
    EXPECT_EQ(hexOf(frames[3]), "00 08 02 07 01 03 00 01 00 00");
}
