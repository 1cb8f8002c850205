// Connecting, the handshake and the informational and settings exports
// against the simulated instrument, through the C interface.
#include <cstring>

#include "WaitUntil.h"
#include "E2EHelpers.h"
#include "device/AttnCfgObj.h"

using namespace e2e;

namespace {

// The code comes back as the return value of kvt2dll_getLastError, not from the record, which only
// has to exist with its code set to 0. It is the plain number: a call that returned ret(40) leaves
// 40 here.
unsigned lastSystemError() {
    KVT2_ErrorInfo info{};
    info.code = 0;
    return static_cast<unsigned>(kvt2dll_getLastError(&info));
}

}  // namespace

TEST(E2EConnect, HandshakeRevisionAndDisconnect) {
    Instrument inst;
    ASSERT_EQ(kvt2dll_connectTCPIP(0, inst.address(), 0), kOk);
    EXPECT_TRUE(inst.sim().waitForConnections(1, 5000));
    EXPECT_EQ(inst.sim().clientIdentityName(), "VelkKVT2API");

    KVT2_Revision rev;
    std::memset(&rev, 0xAA, sizeof rev);
    ASSERT_EQ(kvt2dll_getKVT2Revision(0, &rev), kOk);
    EXPECT_STREQ(rev.name, "KVT2 Simulator");
    EXPECT_EQ(rev.major, 2);
    EXPECT_EQ(rev.minor, 4);
    EXPECT_EQ(rev.build, 20210315u);
    EXPECT_EQ(kvt2dll_getKVT2Revision(0, nullptr), ret(40));
    EXPECT_EQ(lastSystemError(), 40u);

    EXPECT_EQ(kvt2dll_disconnect(0), kOk);
    EXPECT_TRUE(inst.sim().waitForConnections(0, 5000));
    EXPECT_EQ(kvt2dll_getKVT2Revision(0, &rev), ret(2));
    EXPECT_EQ(kvt2dll_disconnect(0), ret(2));
}

TEST(E2EConnect, FailedConnectsLeaveTheHandleFree) {
    // Nothing listens on this address.
    kvt2test::TestAddress idle;
    EXPECT_EQ(kvt2dll_connectTCPIP(1, idle.c_str(), 0), ret(2));
    EXPECT_EQ(lastSystemError(), 6u);
    EXPECT_EQ(kvt2dll_getKVT2Revision(1, nullptr), ret(2));

    // A name that does not resolve.
    EXPECT_EQ(kvt2dll_connectTCPIP(1, "no-such-host.invalid", 0), ret(2));
    EXPECT_EQ(lastSystemError(), 6u);

    // An instrument that refuses the library's identity.
    Instrument inst;
    inst.sim().faults().refuseIdentity(true);
    EXPECT_EQ(kvt2dll_connectTCPIP(1, inst.address(), 0), ret(2));
    EXPECT_EQ(lastSystemError(), 6u);
    EXPECT_TRUE(inst.sim().waitForConnections(0, 5000));
    inst.sim().faults().refuseIdentity(false);
    ASSERT_EQ(kvt2dll_connectTCPIP(1, inst.address(), 0), kOk);
    EXPECT_EQ(kvt2dll_disconnect(1), kOk);
}

TEST(E2EConnect, SystemInformationOfEachComponent) {
    SimOptions opt;
    opt.components = SimOptions::defaultComponents();
    // Component 3 with texts too short to be shown.
    opt.components[2].text1 = "R";
    opt.components[2].text3 = "12345678";
    Instrument inst(opt);
    ASSERT_EQ(kvt2dll_connectTCPIP(2, inst.address(), 0), kOk);

    struct Case {
        int component;
        int returned;
        const char* first;
        const char* second;
        const char* third;
    } cases[] = {
        {0, kOk, "KVT2 Sensor Head", "SH-210420-0001", "FW 3.6.0 2021-04-20"},
        {1, kOk, "KVT2 Cable 3m", "CB-210420-0002", "Cal 2021-04-20"},
        {2, kOk, "Unavailable", "RX-210420-0003", "Unavailable"},
        {3, ret(132), "", "", ""},
        {-1, ret(132), "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        KVT2_SystemInfo info;
        std::memset(&info, 'x', sizeof info);
        info.component = c.component;
        EXPECT_EQ(kvt2dll_getSystemInfo(2, &info), c.returned);
        EXPECT_STREQ(info.firstText, c.first);
        EXPECT_STREQ(info.secondText, c.second);
        EXPECT_STREQ(info.thirdText, c.third);
    }
    EXPECT_EQ(kvt2dll_getSystemInfo(2, nullptr), ret(40));
    EXPECT_EQ(kvt2dll_disconnect(2), kOk);
}

TEST(E2EConnect, ClockRunsFromTheTimeSet) {
    Instrument inst;
    ASSERT_EQ(kvt2dll_connectTCPIP(3, inst.address(), 0), kOk);
    VCT_datetime set{2021, 4, 20, 13, 5, 9, 123, 456};
    ASSERT_EQ(kvt2dll_setSystemTime(3, &set), kOk);
    VCT_datetime got{};
    ASSERT_EQ(kvt2dll_getSystemTime(3, &got), kOk);
    EXPECT_EQ(got.year, 2021);
    EXPECT_EQ(got.month, 4);
    EXPECT_EQ(got.day, 20);
    EXPECT_EQ(got.hour, 13);
    EXPECT_EQ(got.minute, 5);
    // The instrument's clock runs on from the value set.
    int ms = (got.second - 9) * 1000 + (got.millisecond - 123);
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 5000);
    EXPECT_EQ(kvt2dll_setSystemTime(3, nullptr), ret(40));
    EXPECT_EQ(kvt2dll_getSystemTime(3, nullptr), ret(40));
    EXPECT_EQ(kvt2dll_disconnect(3), kOk);
}

TEST(E2EConnect, AttenuationAndAveraging) {
    Instrument inst;
    ASSERT_EQ(kvt2dll_connectTCPIP(0, inst.address(), 0), kOk);

    KVT_attn a{};
    ASSERT_EQ(kvt2dll_initAttenuation(0, &a), kOk);
    EXPECT_EQ(a.IsAuto, 1);
    EXPECT_EQ(a.Voltage, 6);
    EXPECT_EQ(a.Current, 6);
    EXPECT_EQ(a.ResetDelay, 10);

    struct Case {
        const char* what;
        KVT_attn attn;
        int returned;
    } cases[] = {
        {"IsAuto 2", {2, 6, 6, 10}, ret(42)},    {"Voltage 7", {0, 7, 6, 10}, ret(44)},
        {"Current 5", {0, 6, 5, 10}, ret(43)},   {"ResetDelay 3", {0, 6, 6, 3}, ret(45)},
        {"Voltage 36", {0, 36, 6, 10}, ret(44)}, {"valid", {0, 12, 30, 100}, kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kvt2dll_setAttenuation(0, &c.attn), c.returned);
    }
    AttnCfgObj onInstrument;
    inst.sim().getAttenuation(onInstrument);
    KVT_attn sent{};
    onInstrument.getRecord(&sent);
    EXPECT_EQ(sent.IsAuto, 0);
    EXPECT_EQ(sent.Voltage, 12);
    EXPECT_EQ(sent.Current, 30);
    EXPECT_EQ(sent.ResetDelay, 100);
    KVT_attn got{};
    ASSERT_EQ(kvt2dll_getAttenuation(0, &got), kOk);
    EXPECT_EQ(got.IsAuto, 0);
    EXPECT_EQ(got.Voltage, 12);
    EXPECT_EQ(got.Current, 30);
    EXPECT_EQ(got.ResetDelay, 100);
    EXPECT_EQ(kvt2dll_setAttenuation(0, nullptr), ret(40));

    KVT2_AvgConfig avg{};
    avg.IsEnabled = 1;
    avg.WinSize = 16;
    EXPECT_EQ(kvt2dll_setAvgConfig(0, &avg), ret(137));
    avg.WinSize = 15;
    EXPECT_EQ(kvt2dll_setAvgConfig(0, &avg), kOk);
    KVT2_AvgConfig off{0, {0, 0, 0}, 1000};
    EXPECT_EQ(kvt2dll_setAvgConfig(0, &off), kOk);
    EXPECT_EQ(kvt2dll_setAvgConfig(0, &avg), kOk);
    // Averaging reaches the instrument with the next standard configuration.
    StdConfig cfg;
    ASSERT_EQ(cfg.init(0), kOk);
    ASSERT_EQ(cfg.set(0), kOk);
    ASSERT_TRUE(kvt2test::waitUntil([&] {
        KVT2_AvgConfig r;
        std::memset(&r, 0x77, sizeof r);
        return kvt2dll_getAvgConfig(0, &r) == kOk && r.IsEnabled == 1 && r.WinSize == 15 && r.reserved[0] == 0x77 &&
               r.reserved[2] == 0x77;
    }));
    EXPECT_EQ(kvt2dll_getAvgConfig(0, nullptr), ret(40));
    EXPECT_EQ(kvt2dll_disconnect(0), kOk);
}

TEST(E2EConnect, ReconnectRebindsAndFinalizeClosesEverything) {
    Instrument inst;
    ASSERT_EQ(kvt2dll_connectTCPIP(0, inst.address(), 0), kOk);
    ASSERT_EQ(kvt2dll_connectTCPIP(0, inst.address(), 0), kOk);
    EXPECT_TRUE(inst.sim().waitForConnections(2, 5000));
    ASSERT_EQ(kvt2dll_connectTCPIP(1, inst.address(), 0), kOk);
    EXPECT_TRUE(inst.sim().waitForConnections(3, 5000));
    // The handle reaches the newer connection; disconnect closes only that one.
    EXPECT_EQ(kvt2dll_disconnect(0), kOk);
    EXPECT_TRUE(inst.sim().waitForConnections(2, 5000));
    EXPECT_EQ(kvt2dll_finalize(), kOk);
    EXPECT_TRUE(inst.sim().waitForConnections(0, 5000));
    KVT2_Revision rev;
    EXPECT_EQ(kvt2dll_getKVT2Revision(1, &rev), ret(15));
    EXPECT_EQ(kvt2dll_getKVT2Revision(0, &rev), ret(2));
    EXPECT_EQ(lastSystemError(), 2u);
    // A connect after finalize works as before.
    ASSERT_EQ(kvt2dll_connectTCPIP(1, inst.address(), 0), kOk);
    EXPECT_EQ(kvt2dll_getKVT2Revision(1, &rev), kOk);
    EXPECT_EQ(kvt2dll_finalize(), kOk);
}
