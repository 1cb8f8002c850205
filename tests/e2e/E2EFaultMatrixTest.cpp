// The fault matrix: every way the instrument can misbehave, at every stage of
// an application's session (connecting, configuring, scanning), seen through
// the exports. Each call must come back within the library's own time-outs
// with a failure status (or success where the fault does not touch it), and
// afterwards the same handle must connect again to a healthy instrument and
// deliver measurements, after kvt2dll_disconnect and after kvt2dll_finalize.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "WaitUntil.h"
#include "E2EHelpers.h"
#include "Elapsed.h"

using namespace e2e;

namespace {

using Clock = std::chrono::steady_clock;

// Instrument classes the faults aim at.
constexpr uint8_t kConnectionClass = 1;
constexpr uint8_t kAttenuationClass = 34;
constexpr uint8_t kAveragingClass = 50;
constexpr uint8_t kStdConfigClass = 53;
constexpr uint8_t kStdAcquisitionClass = 54;
constexpr uint8_t kAnyService = 0;
constexpr uint8_t kRefusalCode = 21;  // "not allowed"

// What the library allows itself: one request/reply attempt of a class client
// lasts 2 s, a handshake exchange 3 s, and opening the transport pauses 1 s.
constexpr int kAttemptMs = 2000;
constexpr int kHandshakeMs = 3000;
constexpr int kOpenPauseMs = 1000;
constexpr int kSetStdConfigPauseMs = 500;

// Bounds on single export calls, with room for a loaded machine and the
// sanitizers, but well below what a hang would take.
constexpr int kConnectBoundMs = kOpenPauseMs + 3 * kHandshakeMs + 4000;
constexpr int kCallBoundMs = 2 * kAttemptMs + 2000;
constexpr int kSetStdConfigBoundMs = kSetStdConfigPauseMs + 2 * kAttemptMs + 2000;
constexpr int kCloseBoundMs = kAttemptMs + 3000;  // disconnect, stopScan, finalize

constexpr int kDelayMs = 300;               // late replies, still inside one attempt
constexpr int kSilenceMs = 1500;            // a silence that costs exactly one attempt
constexpr uint16_t kOversizeLength = 9000;  // fits the receive FIFO, not the reply buffer
constexpr int kUpdateRateMs = 20;

enum class Stage { Connect, Attenuation, Averaging, SetStdConfig, GetStdConfig, Scanning };
enum class Fault { Close, Delay, Silence, Nak, Garbage, Oversize, Corrupt, RefuseIdentity, CloseInSetUp };
// What the calls of the stage return under the fault.
enum class Outcome { Ok, Fail };
// What happens to the data after the fault, where the stage scans.
enum class Data { NotChecked, Flows, RunsDry };

const char* stageName(Stage s) {
    switch (s) {
        case Stage::Connect:
            return "connect";
        case Stage::Attenuation:
            return "attenuation";
        case Stage::Averaging:
            return "averaging";
        case Stage::SetStdConfig:
            return "setStdConfig";
        case Stage::GetStdConfig:
            return "getStdConfig";
        case Stage::Scanning:
            return "scanning";
    }
    return "?";
}

const char* faultName(Fault f) {
    switch (f) {
        case Fault::Close:
            return "connection closed";
        case Fault::Delay:
            return "late replies";
        case Fault::Silence:
            return "silence";
        case Fault::Nak:
            return "refusal";
        case Fault::Garbage:
            return "garbage";
        case Fault::Oversize:
            return "oversized length field";
        case Fault::Corrupt:
            return "damaged integrity value";
        case Fault::RefuseIdentity:
            return "identity refused";
        case Fault::CloseInSetUp:
            return "connection closed after the handshake";
    }
    return "?";
}

struct Case {
    Stage stage;
    Fault fault;
    Outcome outcome;  // of the calls that talk to the instrument
    Data data;
    int minMs;  // the slowest call must take at least this long (0: no bound)
};

// The whole matrix. Faults that a class client's retry absorbs (one broken or
// lost reply) leave the call successful; faults that end the conversation
// (closed connection, refusal) fail it; a silence fails only the handshake,
// whose exchanges are not retried, and stops the data while it lasts.
std::vector<Case> matrix() {
    using S = Stage;
    using F = Fault;
    using O = Outcome;
    using D = Data;
    return {
        {S::Connect, F::Close, O::Fail, D::NotChecked, 0},
        {S::Connect, F::Delay, O::Ok, D::NotChecked, kOpenPauseMs + 4 * kDelayMs},
        {S::Connect, F::Silence, O::Fail, D::NotChecked, kOpenPauseMs + kHandshakeMs - 100},
        {S::Connect, F::Nak, O::Fail, D::NotChecked, 0},
        {S::Connect, F::Garbage, O::Fail, D::NotChecked, 0},
        {S::Connect, F::Oversize, O::Fail, D::NotChecked, 0},
        {S::Connect, F::Corrupt, O::Fail, D::NotChecked, 0},
        {S::Connect, F::RefuseIdentity, O::Fail, D::NotChecked, 0},
        // The instrument goes away while the library reads its clock, features
        // and components: the connect itself succeeds, the next request fails.
        {S::Connect, F::CloseInSetUp, O::Ok, D::NotChecked, 0},

        {S::Attenuation, F::Close, O::Fail, D::NotChecked, 0},
        {S::Attenuation, F::Delay, O::Ok, D::NotChecked, kDelayMs},
        {S::Attenuation, F::Silence, O::Ok, D::NotChecked, kAttemptMs - 100},
        {S::Attenuation, F::Nak, O::Fail, D::NotChecked, 0},
        {S::Attenuation, F::Garbage, O::Ok, D::NotChecked, 0},
        {S::Attenuation, F::Oversize, O::Ok, D::NotChecked, 0},
        {S::Attenuation, F::Corrupt, O::Ok, D::NotChecked, 0},
        {S::Attenuation, F::RefuseIdentity, O::Ok, D::NotChecked, 0},

        {S::Averaging, F::Close, O::Fail, D::NotChecked, 0},
        {S::Averaging, F::Delay, O::Ok, D::NotChecked, kDelayMs},
        {S::Averaging, F::Silence, O::Ok, D::NotChecked, kAttemptMs - 100},
        {S::Averaging, F::Nak, O::Fail, D::NotChecked, 0},
        {S::Averaging, F::Garbage, O::Ok, D::NotChecked, 0},
        {S::Averaging, F::Oversize, O::Ok, D::NotChecked, 0},
        {S::Averaging, F::Corrupt, O::Ok, D::NotChecked, 0},

        // setStdConfig only hands the configuration to the scanner, which sends
        // it once polling restarts: the export succeeds, the data shows the fault.
        {S::SetStdConfig, F::Close, O::Ok, D::RunsDry, kSetStdConfigPauseMs},
        {S::SetStdConfig, F::Delay, O::Ok, D::Flows, kSetStdConfigPauseMs},
        {S::SetStdConfig, F::Silence, O::Ok, D::Flows, kSetStdConfigPauseMs},
        {S::SetStdConfig, F::Garbage, O::Ok, D::Flows, kSetStdConfigPauseMs},
        {S::SetStdConfig, F::Oversize, O::Ok, D::Flows, kSetStdConfigPauseMs},
        {S::SetStdConfig, F::Corrupt, O::Ok, D::Flows, kSetStdConfigPauseMs},

        {S::GetStdConfig, F::Close, O::Fail, D::NotChecked, 0},
        {S::GetStdConfig, F::Delay, O::Ok, D::NotChecked, kDelayMs},
        {S::GetStdConfig, F::Silence, O::Ok, D::NotChecked, kAttemptMs - 100},
        {S::GetStdConfig, F::Nak, O::Fail, D::NotChecked, 0},
        {S::GetStdConfig, F::Garbage, O::Ok, D::NotChecked, 0},
        {S::GetStdConfig, F::Oversize, O::Ok, D::NotChecked, 0},
        {S::GetStdConfig, F::Corrupt, O::Ok, D::NotChecked, 0},

        // While scanning the faults hit the scanner's polls; a silence or a
        // refusal of the dataset requests lasts until the instrument recovers.
        {S::Scanning, F::Close, O::Ok, D::RunsDry, 0},
        {S::Scanning, F::Delay, O::Ok, D::Flows, 0},
        {S::Scanning, F::Silence, O::Ok, D::RunsDry, 0},
        {S::Scanning, F::Nak, O::Ok, D::RunsDry, 0},
        {S::Scanning, F::Garbage, O::Ok, D::Flows, 0},
        {S::Scanning, F::Oversize, O::Ok, D::Flows, 0},
        {S::Scanning, F::Corrupt, O::Ok, D::Flows, 0},
        {S::Scanning, F::RefuseIdentity, O::Ok, D::Flows, 0},
    };
}

uint8_t nakClassOf(Stage s) {
    switch (s) {
        case Stage::Connect:
            return kConnectionClass;
        case Stage::Attenuation:
            return kAttenuationClass;
        case Stage::Averaging:
            return kAveragingClass;
        case Stage::SetStdConfig:
        case Stage::GetStdConfig:
            return kStdConfigClass;
        case Stage::Scanning:
            return kStdAcquisitionClass;
    }
    return 0;
}

using kvt2test::msSince;

// One export call with its status and how long it took.
struct Call {
    const char* what;
    int status;
    long ms;
};

template <class F>
Call timed(const char* what, F f) {
    auto t0 = Clock::now();
    int status = f();
    return {what, status, msSince(t0)};
}

// One fundamental at a fast update rate: three measurement entries per set
// (the fundamental and its two harmonics).
int configure(int handle) {
    StdConfig c;
    int r = c.init(handle);
    if (r != kOk) return r;
    c.hdr.NumFunds = 1;
    c.hdr.DataUpdateRate = kUpdateRateMs;
    c.funds[0].HarmSel[0] = 1;
    c.funds[0].HarmSel[1] = 1;
    return c.set(handle);
}
constexpr int kEntriesPerSet = 3;

// Datasets the instrument sends from now on reach the application: the
// instrument sends at least two more, and a whole set of entries is handed
// out after that.
bool dataFlows(int handle, SimInstrument& sim, int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    uint64_t sent0 = sim.counters().datasetsSent;
    auto left = [&] {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    };
    if (!kvt2test::waitUntil([&] { return sim.counters().datasetsSent >= sent0 + 2; }, left())) return false;
    // Whatever was published before is read away first; a complete set must follow.
    std::vector<KVT2_Measurement> got;
    if (readMeasurements(handle, 2 * kEntriesPerSet, got, nullptr, std::max(left(), 0)) != kOk) return false;
    return got.size() >= static_cast<size_t>(2 * kEntriesPerSet);
}

// The API worker sleeps at most this long before it looks for data again.
constexpr int kWorkerWaitMs = 100;

// True when no dataset reaches the application once the fault has taken
// (the instrument closed the connection, or received a request under the
// fault), after what was sent before it has been read. Whatever the
// instrument sent earlier is in the client's pool before the scanner's next
// request leaves, so the check ends when a request arrives after the drain,
// or, with the connection gone, when the worker has had two chances to
// publish; either way the worker then looks once more.
bool dataRunsDry(int handle, SimInstrument& sim, int* odd) {
    KVT2_DatasetHeader h;
    KVT2_Measurement m;
    const uint64_t framesAtArm = sim.counters().framesReceived;
    if (!kvt2test::waitUntil([&] { return sim.openConnections() == 0 || sim.counters().framesReceived > framesAtArm; },
                             kCallBoundMs)) {
        *odd = -1;  // the fault never took
        return false;
    }
    // Up to 48 entries may still wait from before the fault; a set being
    // published while they are read may add one more.
    for (int k = 0; k < 2 * 48; ++k) {
        int r = kvt2dll_getStdSingleDataset(handle, &h, &m);
        if (r == ret(23)) break;
        if (r != kOk) {
            *odd = r;
            return false;
        }
    }
    const uint64_t framesAtDrain = sim.counters().framesReceived;
    const uint64_t sentAtFault = sim.counters().datasetsSent;
    auto askedAgain = [&] { return sim.counters().framesReceived > framesAtDrain || sim.openConnections() == 0; };
    auto quietUntil = Clock::now() + std::chrono::milliseconds(kCallBoundMs);
    bool asked = false;
    while (Clock::now() < quietUntil) {
        int r = kvt2dll_getStdSingleDataset(handle, &h, &m);
        if (r != ret(23)) {
            *odd = r;
            return false;
        }
        if (!asked && askedAgain()) {
            asked = true;
            quietUntil = Clock::now() + std::chrono::milliseconds(2 * kWorkerWaitMs + 1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (sim.counters().datasetsSent != sentAtFault) {
        *odd = -2;  // the instrument sent data under the fault
        return false;
    }
    return asked;
}

// Lifts a silence after a while, from its own thread; the destructor waits for it.
class SilenceLifter {
public:
    SilenceLifter(SimFaults& faults, int ms)
        : thread_([&faults, ms] {
              std::this_thread::sleep_for(std::chrono::milliseconds(ms));
              faults.answerNothing(false);
          }) {}
    ~SilenceLifter() { thread_.join(); }

private:
    std::thread thread_;
};

// Arms the fault on the simulator. A silence outside the connect and
// scanning stages is lifted after kSilenceMs (a lasting one would keep a
// configuration call in its retries for 100 s).
std::unique_ptr<SilenceLifter> arm(const Case& c, SimFaults& f) {
    switch (c.fault) {
        case Fault::Close:
            f.closeAfterFrames(0);
            break;
        case Fault::Delay:
            f.delayReplies(kDelayMs);
            break;
        case Fault::Silence:
            f.answerNothing(true);
            if (c.stage != Stage::Connect && c.stage != Stage::Scanning)
                return std::make_unique<SilenceLifter>(f, kSilenceMs);
            break;
        case Fault::Nak:
            f.nakNext(nakClassOf(c.stage), kAnyService, kRefusalCode, -1);
            break;
        case Fault::Garbage:
            f.sendGarbage(1, 40);
            break;
        case Fault::Oversize:
            f.sendOversized(1, kOversizeLength);
            break;
        case Fault::Corrupt:
            f.corruptIntegrity(1);
            break;
        case Fault::RefuseIdentity:
            f.refuseIdentity(true);
            break;
        // create, connection object, client identity and the instrument's
        // identity are answered; the connection closes on the clock setting.
        case Fault::CloseInSetUp:
            f.closeAfterFrames(4);
            break;
    }
    return nullptr;
}

// Records that receive what the instrument returns.
struct Records {
    KVT_attn attn{};
    KVT2_AvgConfig avg{};
    StdConfig cfg;
};

// The calls of a stage, made with the fault armed.
std::vector<Call> runStage(const Case& c, int handle, const char* address, Records& r) {
    std::vector<Call> calls;
    switch (c.stage) {
        case Stage::Connect:
            calls.push_back(timed("connectTCPIP", [&] { return kvt2dll_connectTCPIP(handle, address, 300); }));
            break;
        case Stage::Attenuation:
            calls.push_back(timed("setAttenuation", [&] {
                KVT_attn a{1, 12, 18, 20};
                return kvt2dll_setAttenuation(handle, &a);
            }));
            calls.push_back(timed("getAttenuation", [&] { return kvt2dll_getAttenuation(handle, &r.attn); }));
            break;
        case Stage::Averaging:
            calls.push_back(timed("getAvgConfig", [&] { return kvt2dll_getAvgConfig(handle, &r.avg); }));
            break;
        case Stage::SetStdConfig:
            calls.push_back(timed("setStdConfig", [&] { return configure(handle); }));
            break;
        case Stage::GetStdConfig:
            calls.push_back(timed("getStdConfig", [&] { return r.cfg.get(handle); }));
            break;
        case Stage::Scanning:
            break;
    }
    return calls;
}

// Each matrix lane drives one handle against its own simulator.
struct Lane {
    int handle;
    std::unique_ptr<Instrument> inst;
};

int boundOf(const Call& call) {
    if (std::strcmp(call.what, "connectTCPIP") == 0) return kConnectBoundMs;
    if (std::strcmp(call.what, "setStdConfig") == 0) return kSetStdConfigBoundMs;
    if (std::strcmp(call.what, "disconnect") == 0 || std::strcmp(call.what, "stopScan") == 0 ||
        std::strcmp(call.what, "finalize") == 0)
        return kCloseBoundMs;
    return kCallBoundMs;
}

void expectBounded(const Call& call) {
    EXPECT_LE(call.ms, boundOf(call)) << call.what << " took " << call.ms << " ms";
}

// A healthy session on the handle: connect, configure, scan and receive
// measurements; then disconnect. The simulator's faults are off.
void expectHealthySession(int handle, Instrument& inst) {
    SCOPED_TRACE("healthy session afterwards");
    Call c = timed("connectTCPIP", [&] { return kvt2dll_connectTCPIP(handle, inst.address(), 300); });
    expectBounded(c);
    ASSERT_EQ(c.status, kOk);
    Call s = timed("setStdConfig", [&] { return configure(handle); });
    expectBounded(s);
    EXPECT_EQ(s.status, kOk);
    EXPECT_EQ(kvt2dll_startScan(handle), kOk);
    EXPECT_TRUE(dataFlows(handle, inst.sim(), 5000));
    KVT_attn a{};
    EXPECT_EQ(kvt2dll_getAttenuation(handle, &a), kOk);
    Call d = timed("disconnect", [&] { return kvt2dll_disconnect(handle); });
    expectBounded(d);
    EXPECT_EQ(d.status, kOk);
    EXPECT_TRUE(inst.sim().waitForConnections(0, 5000));
}

// Brings the handle to the stage: connected, and for the scanning stage
// configured and delivering data.
bool prepare(const Case& c, int handle, Instrument& inst) {
    if (c.stage == Stage::Connect) return true;
    if (kvt2dll_connectTCPIP(handle, inst.address(), 300) != kOk) return false;
    if (c.stage != Stage::Scanning) return true;
    if (configure(handle) != kOk || kvt2dll_startScan(handle) != kOk) return false;
    return dataFlows(handle, inst.sim(), 5000);
}

void runCase(const Case& c, Lane& lane) {
    int handle = lane.handle;
    Instrument& inst = *lane.inst;
    SimFaults& faults = inst.sim().faults();
    std::string name =
        std::string(stageName(c.stage)) + " / " + faultName(c.fault) + " / handle " + std::to_string(handle);
    SCOPED_TRACE(name);

    faults.clear();
    bool ready = prepare(c, handle, inst);
    EXPECT_TRUE(ready) << "could not reach the stage";
    if (ready) {
        Records rec;
        std::vector<Call> calls;
        {
            std::unique_ptr<SilenceLifter> lifter = arm(c, faults);
            calls = runStage(c, handle, inst.address(), rec);
            // The scanning stage's work happens on the scanner's thread.
            if (c.stage == Stage::SetStdConfig)
                calls.push_back(timed("startScan", [&] { return kvt2dll_startScan(handle); }));
            if (c.data == Data::Flows) {
                EXPECT_TRUE(dataFlows(handle, inst.sim(), 6000)) << "no data after the fault";
            } else if (c.data == Data::RunsDry) {
                int odd = kOk;
                EXPECT_TRUE(dataRunsDry(handle, inst.sim(), &odd))
                    << "data still handed out, status " << std::hex << odd;
            }
        }
        long slowest = 0;
        for (const Call& call : calls) {
            SCOPED_TRACE(call.what);
            expectBounded(call);
            slowest = std::max(slowest, call.ms);
            bool talks = std::strcmp(call.what, "startScan") != 0 &&
                         !(c.stage == Stage::SetStdConfig && std::strcmp(call.what, "setStdConfig") == 0);
            if (c.outcome == Outcome::Ok || !talks) {
                EXPECT_EQ(call.status, kOk) << std::hex << call.status;
            } else {
                EXPECT_NE(call.status, kOk);
            }
            // A refusal reaches the application as its code.
            if (c.fault == Fault::Nak && c.outcome == Outcome::Fail && c.stage != Stage::Connect) {
                EXPECT_EQ(call.status, ret(kRefusalCode)) << std::hex << call.status;
            }
            // A failed connect has one answer.
            if (c.stage == Stage::Connect && c.outcome == Outcome::Fail) {
                EXPECT_EQ(call.status, ret(2)) << std::hex << call.status;
            }
        }
        EXPECT_GE(slowest, c.minMs);
        if (c.fault == Fault::CloseInSetUp) {
            // The connection died during set-up: requests fail, and fail fast.
            KVT_attn a;
            Call g = timed("getAttenuation", [&] { return kvt2dll_getAttenuation(handle, &a); });
            EXPECT_NE(g.status, kOk);
            expectBounded(g);
        }
        if (c.stage == Stage::Attenuation && c.outcome == Outcome::Ok) {
            KVT_attn want{1, 12, 18, 20};
            EXPECT_EQ(std::memcmp(&rec.attn, &want, sizeof want), 0) << "attenuation read back differs";
        }
    }
    faults.clear();
    Call d = timed("disconnect", [&] { return kvt2dll_disconnect(handle); });
    expectBounded(d);
    // A handle whose connect failed holds nothing to disconnect.
    bool connected = ready && !(c.stage == Stage::Connect && c.outcome == Outcome::Fail);
    EXPECT_EQ(d.status, connected ? kOk : ret(2)) << std::hex << d.status;
    EXPECT_TRUE(inst.sim().waitForConnections(0, 5000)) << "the instrument still sees a connection";
    expectHealthySession(handle, inst);
}

}  // namespace

// Four lanes, one per handle, each with its own simulated instrument, share
// the cases. Nobody stops a scan here: stopping one handle's scan stops the
// hand-out for every handle, which would starve the other lanes.
TEST(E2EFaultMatrix, EveryFaultAtEveryStageFailsInTimeAndTheHandleRecovers) {
    const std::vector<Case> cases = matrix();
    std::vector<Lane> lanes;
    for (int h = 0; h < KVT2_NUM_HANDLES; ++h) lanes.push_back({h, std::make_unique<Instrument>()});
    std::atomic<size_t> next{0};
    auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (Lane& lane : lanes)
        threads.emplace_back([&cases, &next, p_lane = &lane] {
            for (size_t i = next++; i < cases.size(); i = next++) runCase(cases[i], *p_lane);
        });
    for (std::thread& t : threads) t.join();
    std::printf("fault matrix: %zu cases in %lld ms\n", cases.size(), msSince(t0));
}

// The same recovery through kvt2dll_finalize, which closes every handle at
// once: a connection broken in each way is closed within its bound, and a new
// connect on the handle delivers measurements again. Stopping the scan on a
// broken connection is also bounded here.
TEST(E2EFaultMatrix, FinalizeClosesBrokenConnectionsAndTheHandleRecovers) {
    Instrument inst;
    Instrument other;
    struct FinalizeCase {
        const char* what;
        std::function<void(SimFaults&)> arm;
    } cases[] = {
        {"connection closed while scanning", [](SimFaults& f) { f.closeAfterFrames(0); }},
        {"silence while scanning", [](SimFaults& f) { f.answerNothing(true); }},
        {"refused dataset requests",
         [](SimFaults& f) { f.nakNext(kStdAcquisitionClass, kAnyService, kRefusalCode, -1); }},
        {"late replies", [](SimFaults& f) { f.delayReplies(kDelayMs); }},
    };
    for (const FinalizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Handle 2 on the faulty instrument, handle 3 on a healthy one.
        ASSERT_EQ(kvt2dll_connectTCPIP(2, inst.address(), 300), kOk);
        ASSERT_EQ(kvt2dll_connectTCPIP(3, other.address(), 300), kOk);
        ASSERT_EQ(configure(2), kOk);
        ASSERT_EQ(kvt2dll_startScan(2), kOk);
        ASSERT_TRUE(dataFlows(2, inst.sim(), 5000));
        c.arm(inst.sim().faults());
        int odd = kOk;
        if (std::strcmp(c.what, "late replies") != 0) {
            EXPECT_TRUE(dataRunsDry(2, inst.sim(), &odd)) << std::hex << odd;
        }
        Call s = timed("stopScan", [] { return kvt2dll_stopScan(2); });
        expectBounded(s);
        EXPECT_EQ(s.status, kOk);
        Call f = timed("finalize", [] { return kvt2dll_finalize(); });
        EXPECT_LE(f.ms, 2 * kCloseBoundMs);
        EXPECT_EQ(f.status, kOk);
        inst.sim().faults().clear();
        // Every handle is closed, the instruments see no connection.
        KVT_attn a;
        EXPECT_EQ(kvt2dll_getAttenuation(2, &a), ret(15));
        EXPECT_EQ(kvt2dll_getAttenuation(3, &a), ret(15));
        EXPECT_TRUE(inst.sim().waitForConnections(0, 5000));
        EXPECT_TRUE(other.sim().waitForConnections(0, 5000));
        expectHealthySession(2, inst);
    }
}
