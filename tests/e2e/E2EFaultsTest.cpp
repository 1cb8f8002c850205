// A misbehaving instrument seen through the exports: refusals reach the
// application as their status, broken or late replies and a dropped
// connection fail the operation without harming the library.
#include <atomic>
#include <cstring>

#include "WaitUntil.h"
#include "E2EHelpers.h"

using namespace e2e;

namespace {

constexpr uint8_t kComponentInfoClass = 32;
constexpr uint8_t kHostConfigClass = 33;
constexpr uint8_t kAttenuationClass = 34;
constexpr uint8_t kAnyService = 0;

}  // namespace

TEST(E2EFaults, RefusalsReachTheApplicationAsTheirStatus) {
    Instrument inst;
    ASSERT_EQ(kvt2dll_connectTCPIP(0, inst.address(), 0), kOk);
    struct Case {
        const char* what;
        uint8_t classId;
        uint8_t code;
        std::function<int()> call;
    };
    KVT_attn attn;
    VCT_datetime t;
    KVT2_SystemInfo info;
    Case cases[] = {
        {"attenuation read, not allowed", kAttenuationClass, 21, [&] { return kvt2dll_getAttenuation(0, &attn); }},
        {"attenuation write, bad length", kAttenuationClass, 10,
         [&] {
             KVT_attn a{1, 6, 6, 10};
             return kvt2dll_setAttenuation(0, &a);
         }},
        {"clock read, unknown attribute", kHostConfigClass, 9, [&] { return kvt2dll_getSystemTime(0, &t); }},
        {"clock write, no access", kHostConfigClass, 13,
         [&] {
             VCT_datetime now{2022, 1, 2, 3, 4, 5, 6, 7};
             return kvt2dll_setSystemTime(0, &now);
         }},
        {"component information, unknown instance", kComponentInfoClass, 8,
         [&] {
             info.component = 1;
             return kvt2dll_getSystemInfo(0, &info);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(&attn, 0xEE, sizeof attn);
        std::memset(&t, 0xEE, sizeof t);
        inst.sim().faults().nakNext(c.classId, kAnyService, c.code);
        EXPECT_EQ(c.call(), ret(c.code));
        // Nothing that never arrived is handed out: the attenuation record
        // is left alone, the clock record comes back cleared.
        EXPECT_EQ(attn.Voltage, 0xEE);
        EXPECT_TRUE(t.year == 0xEEEE || (t.year == 0 && t.month == 0 && t.microsecond == 0));
        // The next request is answered again.
        EXPECT_EQ(c.call(), kOk);
    }
    EXPECT_EQ(kvt2dll_disconnect(0), kOk);
}

TEST(E2EFaults, LateRepliesStillArrive) {
    Instrument inst;
    ASSERT_EQ(kvt2dll_connectTCPIP(1, inst.address(), 0), kOk);
    inst.sim().faults().delayReplies(300);
    KVT_attn a;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(kvt2dll_getAttenuation(1, &a), kOk);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
    inst.sim().faults().delayReplies(0);
    EXPECT_EQ(kvt2dll_disconnect(1), kOk);
}

// A reply that comes after the first 2 s attempt of a request: the request is
// sent again, the late reply and the reply to the retry both arrive, the
// export succeeds with the values asked for, and neither reply is taken for a
// later request.
TEST(E2EFaults, ReplyAfterTheFirstAttemptIsNotTakenForTheNextRequest) {
    Instrument inst;
    ASSERT_EQ(kvt2dll_connectTCPIP(1, inst.address(), 0), kOk);
    const KVT_attn set{0, 12, 24, 40};
    ASSERT_EQ(kvt2dll_setAttenuation(1, &set), kOk);

    // Only the first frame of the request is delayed: the delay is taken when
    // a frame arrives, and switched off as soon as the simulator has it.
    constexpr int kLateMs = 2600;
    SimInstrument& sim = inst.sim();
    const uint64_t framesBefore = sim.counters().framesReceived;
    sim.faults().delayReplies(kLateMs);
    std::atomic<bool> delayed{false};
    std::thread disarm([&] {
        delayed = kvt2test::waitUntil([&] { return sim.counters().framesReceived > framesBefore; });
        sim.faults().delayReplies(0);
    });
    KVT_attn got{};
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = kvt2dll_getAttenuation(1, &got);
    const auto took = std::chrono::steady_clock::now() - t0;
    disarm.join();
    ASSERT_TRUE(delayed.load());
    EXPECT_EQ(rc, kOk);
    EXPECT_EQ(std::memcmp(&got, &set, sizeof got), 0);
    // The first attempt ran out (2 s); the answer came with the retry.
    EXPECT_GE(took, std::chrono::milliseconds(kLateMs));
    EXPECT_LT(took, std::chrono::milliseconds(2 * 2000 + 1900));  // no third attempt
    EXPECT_TRUE(kvt2test::waitUntil([&] { return sim.counters().repliesSent >= sim.counters().framesReceived; }));

    // The next requests get their own replies: values that differ from the
    // late one, and another class's record.
    const KVT_attn next{1, 18, 6, 20};
    EXPECT_EQ(kvt2dll_setAttenuation(1, &next), kOk);
    KVT_attn again{};
    EXPECT_EQ(kvt2dll_getAttenuation(1, &again), kOk);
    EXPECT_EQ(std::memcmp(&again, &next, sizeof again), 0);
    VCT_datetime when{2023, 3, 4, 5, 6, 7, 0, 0};
    EXPECT_EQ(kvt2dll_setSystemTime(1, &when), kOk);
    VCT_datetime now{};
    EXPECT_EQ(kvt2dll_getSystemTime(1, &now), kOk);
    EXPECT_TRUE(now.year == 2023 && now.month == 3 && now.day == 4) << now.year << "-" << now.month << "-" << now.day;
    KVT2_Revision rev{};
    EXPECT_EQ(kvt2dll_getKVT2Revision(1, &rev), kOk);
    EXPECT_NE(rev.name[0], '\0');
    EXPECT_EQ(kvt2dll_disconnect(1), kOk);
}

TEST(E2EFaults, BrokenRepliesFailOnlyTheirOperation) {
    // The library connects without an integrity computation: every value it
    // accepts is 0, so a damaged one is refused. A refused or unreadable
    // reply is asked for again, so the operation itself still succeeds.
    Instrument inst;
    struct Case {
        const char* what;
        std::function<void(SimFaults&)> arm;
    } cases[] = {
        {"garbage", [](SimFaults& f) { f.sendGarbage(1, 40); }},
        {"corrupted integrity value", [](SimFaults& f) { f.corruptIntegrity(1); }},
        {"length field beyond the reply", [](SimFaults& f) { f.sendOversized(1, 9000); }},
    };
    ASSERT_EQ(kvt2dll_connectTCPIP(2, inst.address(), 0), kOk);
    KVT_attn before{};
    ASSERT_EQ(kvt2dll_getAttenuation(2, &before), kOk);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arm(inst.sim().faults());
        KVT_attn a{};
        EXPECT_EQ(kvt2dll_getAttenuation(2, &a), kOk);
        EXPECT_EQ(std::memcmp(&a, &before, sizeof a), 0);
        KVT_attn b{};
        EXPECT_EQ(kvt2dll_getAttenuation(2, &b), kOk);
        EXPECT_EQ(std::memcmp(&b, &before, sizeof b), 0);
    }
    EXPECT_EQ(kvt2dll_disconnect(2), kOk);
}

// A reply frame larger than the reply buffer is taken off the stream whole
// and reported by the device layer as "no room" (16); like any unreadable
// reply it is asked for again, so the export succeeds with the retry's reply,
// at once rather than after a time-out, and the connection stays usable.
TEST(E2EFaults, FrameLargerThanTheReceiveBufferIsDroppedAndAskedForAgain) {
    Instrument inst;
    SimInstrument& sim = inst.sim();
    for (uint16_t length : {uint16_t(30000), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(length);
        ASSERT_EQ(kvt2dll_connectTCPIP(1, inst.address(), 0), kOk);
        KVT_attn before{};
        ASSERT_EQ(kvt2dll_getAttenuation(1, &before), kOk);
        const uint64_t framesBefore = sim.counters().framesReceived;
        sim.faults().sendOversized(1, length);
        KVT_attn a{};
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(kvt2dll_getAttenuation(1, &a), kOk);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
        EXPECT_EQ(std::memcmp(&a, &before, sizeof a), 0);
        // Exactly the request and its one retry reached the instrument.
        EXPECT_EQ(sim.counters().framesReceived - framesBefore, 2u);
        // Nothing of the long frame is left to pass for the next reply.
        KVT2_Revision rev{};
        EXPECT_EQ(kvt2dll_getKVT2Revision(1, &rev), kOk);
        EXPECT_NE(rev.name[0], '\0');
        KVT_attn again{};
        EXPECT_EQ(kvt2dll_getAttenuation(1, &again), kOk);
        EXPECT_EQ(std::memcmp(&again, &before, sizeof again), 0);
        EXPECT_EQ(kvt2dll_disconnect(1), kOk);
        EXPECT_TRUE(kvt2test::waitUntil([&] { return sim.openConnections() == 0; }));
    }
}

TEST(E2EFaults, InstrumentDropsTheConnection) {
    Instrument inst;
    ASSERT_EQ(kvt2dll_connectTCPIP(3, inst.address(), 0), kOk);
    StdConfig c;
    ASSERT_EQ(c.init(3), kOk);
    c.hdr.NumFunds = 1;
    c.hdr.DataUpdateRate = 20;
    ASSERT_EQ(c.set(3), kOk);
    ASSERT_EQ(kvt2dll_startScan(3), kOk);
    std::vector<KVT2_Measurement> got;
    ASSERT_EQ(readMeasurements(3, 3, got, nullptr, 5000), kOk);
    ASSERT_EQ(got.size(), 3u);

    inst.sim().faults().closeAfterFrames(0);
    EXPECT_TRUE(inst.sim().waitForConnections(0, 5000));
    // Requests fail from now on; the hand-out runs dry.
    KVT_attn a;
    EXPECT_NE(kvt2dll_getAttenuation(3, &a), kOk);
    KVT2_DatasetHeader h;
    KVT2_Measurement m;
    EXPECT_TRUE(kvt2test::waitUntil([&] { return kvt2dll_getStdSingleDataset(3, &h, &m) == ret(23); }));
    EXPECT_EQ(kvt2dll_stopScan(3), kOk);
    EXPECT_EQ(kvt2dll_disconnect(3), kOk);
    // The application reconnects.
    ASSERT_EQ(kvt2dll_connectTCPIP(3, inst.address(), 0), kOk);
    EXPECT_EQ(kvt2dll_getAttenuation(3, &a), kOk);
    EXPECT_EQ(kvt2dll_disconnect(3), kOk);
}
