// The handle frame of every exported function: a handle never connected
// gives "Client not connected to host.", a handle outside 0..3 "Invalid
// parameter value", each leaving its status as the last system error.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "VelkKVT2API.h"
#include "platform/SystemError.h"

namespace {

// Drives the exported functions without any open connection and checks both the returned code and
// the last system error. A table wraps functions of different signatures into one callable shape,
// so a single loop can run each against the same handles, with real and with null records.
// Functions whose results don't fit that pattern get their own tests below. The tests share the
// process-wide library state, so they count on the handles they use never having been connected.
struct Records {
    KVT2_Revision rev{};
    KVT_attn attn{};
    KVT2_AvgConfig avg{};
    KVT2_StdConfig hdr{};
    KVT2_Fundamental funds[3]{};
    KVT2_State states[4]{};
    KVT2_DatasetHeader dsHeader{};
    KVT2_Measurement meas{};
    VCT_datetime time{};
    KVT2_SystemInfo info{};
};

using HandleCall = std::function<int(int handle, Records& r, bool nullRecords)>;

struct Export {
    const char* name;
    HandleCall call;
};

// Lets one table entry serve both passes, with its record pointers or with nulls in their place.
template <typename T>
T* maybeNull(T* p, bool null) {
    return null ? nullptr : p;
}

// Entries without record arguments ignore the flag and simply run the same call twice.
const Export kHandleExports[] = {
    {"disconnect", [](int h, Records&, bool) { return kvt2dll_disconnect(h); }},
    {"getKVT2Revision", [](int h, Records& r, bool n) { return kvt2dll_getKVT2Revision(h, maybeNull(&r.rev, n)); }},
    {"initAttenuation", [](int h, Records& r, bool n) { return kvt2dll_initAttenuation(h, maybeNull(&r.attn, n)); }},
    {"setAttenuation", [](int h, Records& r, bool n) { return kvt2dll_setAttenuation(h, maybeNull(&r.attn, n)); }},
    {"getAttenuation", [](int h, Records& r, bool n) { return kvt2dll_getAttenuation(h, maybeNull(&r.attn, n)); }},
    {"setAvgConfig", [](int h, Records& r, bool n) { return kvt2dll_setAvgConfig(h, maybeNull(&r.avg, n)); }},
    {"getAvgConfig", [](int h, Records& r, bool n) { return kvt2dll_getAvgConfig(h, maybeNull(&r.avg, n)); }},
    {"initStdConfig",
     [](int h, Records& r, bool n) {
         return kvt2dll_initStdConfig(h, maybeNull(&r.hdr, n), maybeNull(r.funds, n), maybeNull(r.states, n));
     }},
    {"getStdConfig",
     [](int h, Records& r, bool n) {
         return kvt2dll_getStdConfig(h, maybeNull(&r.hdr, n), maybeNull(r.funds, n), maybeNull(r.states, n));
     }},
    {"startScan", [](int h, Records&, bool) { return kvt2dll_startScan(h); }},
    {"stopScan", [](int h, Records&, bool) { return kvt2dll_stopScan(h); }},
    {"getStdSingleDataset",
     [](int h, Records& r, bool n) {
         return kvt2dll_getStdSingleDataset(h, maybeNull(&r.dsHeader, n), maybeNull(&r.meas, n));
     }},
    {"setSystemTime", [](int h, Records& r, bool n) { return kvt2dll_setSystemTime(h, maybeNull(&r.time, n)); }},
    {"getSystemTime", [](int h, Records& r, bool n) { return kvt2dll_getSystemTime(h, maybeNull(&r.time, n)); }},
    {"getSystemInfo", [](int h, Records& r, bool n) { return kvt2dll_getSystemInfo(h, maybeNull(&r.info, n)); }},
};

}  // namespace

// The returned code is 0x2000001 plus the status: 2 gives 0x2000003 and 15 gives 0x2000010.
TEST(ApiExports, HandleFrameOfEveryExport) {
    struct Case {
        const char* what;
        int handle;
        int returned;
        uint32_t lastError;
    } cases[] = {
        {"never connected", 0, 0x2000003, 2}, {"never connected, last handle", 3, 0x2000003, 2},
        {"handle 7", 7, 0x2000010, 15},       {"handle 4", 4, 0x2000010, 15},
        {"handle -1", -1, 0x2000010, 15},
    };
    for (const Export& e : kHandleExports) {
        for (const Case& c : cases) {
            // The expected result is the same with null records, which pins the order of checks:
            // the handle is judged before the pointers.
            for (bool nullRecords : {false, true}) {
                SCOPED_TRACE(std::string(e.name) + ", " + c.what + (nullRecords ? ", null records" : ""));
                Records r;
                // Reset for each call, so a status left by the previous one can't satisfy the
                // check below.
                SystemError::setLast(0);
                EXPECT_EQ(e.call(c.handle, r, nullRecords), c.returned);
                EXPECT_EQ(SystemError::getLast(), c.lastError);
            }
        }
    }
}

TEST(ApiExports, SetStdConfigFrameAlsoSettles) {
    Records r;
    // Zero serves as a marker here: a changed rate after the call would show that the record was
    // written to.
    r.hdr.DataUpdateRate = 0;
    SystemError::setLast(0);
    EXPECT_EQ(kvt2dll_setStdConfig(1, &r.hdr, r.funds, r.states), 0x2000003);
    EXPECT_EQ(SystemError::getLast(), 2u);
    // The record is left alone when the handle has no connection.
    EXPECT_EQ(r.hdr.DataUpdateRate, 0u);
    EXPECT_EQ(kvt2dll_setStdConfig(9, &r.hdr, r.funds, r.states), 0x2000010);
}

TEST(ApiExports, ExportsWithoutHandleFrame) {
    // The marker -1 shows whether the call wrote its result.
    int n = -1;
    // This one succeeds on a handle that isn't connected and reports 1 measurement.
    EXPECT_EQ(kvt2dll_getStdNumMeasurements(2, &n), 0x2000002);
    EXPECT_EQ(n, 1);
    // Outside 0..3 or without a place to write: refused, nothing read or written.
    n = -1;
    EXPECT_EQ(kvt2dll_getStdNumMeasurements(4, &n), 0x2000010);
    // A value far below zero would land well outside a per-handle table if it were used as an
    // index before the range check.
    EXPECT_EQ(kvt2dll_getStdNumMeasurements(-100000, &n), 0x2000010);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(kvt2dll_getStdNumMeasurements(0, nullptr), 0x2000029);

    KVT2_Revision rev;
    // Filled with a nonzero pattern, so the name's terminator and the numbers must come from the
    // call and not from memory that happened to be zero.
    std::memset(&rev, 0xAB, sizeof rev);
    EXPECT_EQ(kvt2dll_getDLLRevision(&rev), 0x2000002);
    EXPECT_STREQ(rev.name, "VelkKVT2API");
    EXPECT_EQ(rev.major, 3);
    EXPECT_EQ(rev.minor, 6);
    EXPECT_EQ(rev.build, 20210420u);
    SystemError::setLast(0);
    EXPECT_EQ(kvt2dll_getDLLRevision(nullptr), 0x2000029);
    // Status 40 matches the returned code: 0x2000001 + 40 = 0x2000029.
    EXPECT_EQ(SystemError::getLast(), 40u);

    SystemError::setLast(0);
    // Connecting breaks the usual pairing: an out-of-range handle returns 0x2000003, while the
    // last error is 6 and not 2 or 15.
    EXPECT_EQ(kvt2dll_connectTCPIP(4, "127.0.0.1", 0), 0x2000003);
    EXPECT_EQ(SystemError::getLast(), 6u);
    // Finalizing succeeds even though no connection was opened in this test.
    EXPECT_EQ(kvt2dll_finalize(), 0x2000002);
}
