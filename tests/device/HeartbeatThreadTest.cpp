// The heartbeat thread: paced heartbeat frames for the connection instance,
// the connection given up after too many unanswered ones, and a prompt stop.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "WaitUntil.h"
#include "ScriptedPeer.h"
#include "device/HeartbeatThread.h"

namespace {

// Both switches are on and the other fields stay zero, so a test can take away a single condition
// and see what it does.
VCT_conn heartbeatConn(uint16_t periodMs, uint8_t missLimit) {
    VCT_conn c{};
    c.heartbeatEnable = 1;
    c.heartbeatSend = 1;
    c.heartbeatPeriodMs = periodMs;
    c.heartbeatMissLimit = missLimit;
    return c;
}

}  // namespace

TEST(HeartbeatThreadTest, NamesCountUpFromOne) {
    HeartbeatThread a(nullptr, 1);
    HeartbeatThread b(nullptr, 1);
    int na = 0, nb = 0;
    // Other tests in the same process may have created threads before, so the first number has
    // just a lower bound and the second is checked relative to it.
    ASSERT_EQ(std::sscanf(a.getName(), "Heartbeat%d", &na), 1);
    ASSERT_EQ(std::sscanf(b.getName(), "Heartbeat%d", &nb), 1);
    EXPECT_GE(na, 1);
    EXPECT_EQ(nb, na + 1);
    VCT_conn c{};
    // No record was set on this thread, so these are the built-in period and miss limit.
    a.getConnRecord(c);
    EXPECT_EQ(c.heartbeatPeriodMs, 10000);
    EXPECT_EQ(c.heartbeatMissLimit, 3);
}

TEST(HeartbeatThreadTest, UnansweredHeartbeatsCloseTheConnection) {
    FakeInstrument inst;
    inst.run([&](FakeInstrument::Peer& peer) {
        for (;;) {
            Bytes f = peer.readFrame();
            if (f.empty()) return;
            inst.note(f);
        }
    });
    Connection c(inst);
    HeartbeatThread hb(&c.intf, 5);
    hb.setConnRecord(heartbeatConn(40, 3));
    hb.start();
    // Three heartbeats go out unanswered; at the fourth period the interface is closed.
    EXPECT_TRUE(kvt2test::waitUntil([&] { return !c.intf.isOpen(); }));
    EXPECT_TRUE(kvt2test::waitUntil([&] { return !hb.isAlive(); }));
    hb.halt();
    EXPECT_EQ(hb.outstanding(), 3);
    inst.wait();
    const std::vector<Bytes> frames = inst.frames();
    ASSERT_EQ(frames.size(), 3u);
    for (const Bytes& f : frames) EXPECT_EQ(hexOf(f), "00 08 04 05 00 00 00 00 00 00");
}

TEST(HeartbeatThreadTest, AnsweredHeartbeatsKeepTheConnection) {
    FakeInstrument inst;
    std::atomic<int> seen{0};
    HeartbeatThread* p_hb = nullptr;
    std::atomic<bool> ready{false};
    inst.run([&](FakeInstrument::Peer& peer) {
        for (;;) {
            Bytes f = peer.readFrame();
            if (f.empty()) return;
            ++seen;
            // The instrument answers; whoever reads the answers resets the count.
            if (ready.load()) p_hb->resetOutstanding();
        }
    });
    Connection c(inst);
    HeartbeatThread hb(&c.intf, 2);
    p_hb = &hb;
    ready = true;
    hb.setConnRecord(heartbeatConn(20, 2));
    hb.start();
    EXPECT_TRUE(kvt2test::waitUntil([&] { return seen.load() >= 6; }));
    EXPECT_TRUE(c.intf.isOpen());
    hb.halt();
    EXPECT_FALSE(hb.isAlive());
}

TEST(HeartbeatThreadTest, DisabledHeartbeatsSendNothingAndStopPromptly) {
    FakeInstrument inst;
    inst.run([&](FakeInstrument::Peer& peer) {
        Bytes f = peer.readFrame();
        if (!f.empty()) inst.note(f);
    });
    Connection c(inst);
    struct Case {
        const char* what;
        VCT_conn conn;
        uint8_t connInst;
    };
    VCT_conn noSend = heartbeatConn(10, 3);
    noSend.heartbeatSend = 0;
    VCT_conn noLimit = heartbeatConn(10, 0);
    const Case cases[] = {
        {"not enabled", VCT_conn{}, 3},
        {"not sending", noSend, 3},
        {"no miss limit", noLimit, 3},
        {"no connection instance", heartbeatConn(10, 3), 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        HeartbeatThread hb(&c.intf, k.connInst);
        hb.setConnRecord(k.conn);
        hb.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        const auto start = Clock::now();
        hb.halt();
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 5000);
        EXPECT_FALSE(hb.isAlive());
    }
    EXPECT_TRUE(c.intf.isOpen());
    c.intf.close();
    inst.wait();
    EXPECT_TRUE(inst.frames().empty());
}
