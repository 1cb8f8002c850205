// The simulated instrument against the project's own device client over real
// TCP loopback connections (each test on an address of its own): the handshake,
// every request the instrument client makes, dataset polling whose values match
// the physical model, and each fault mode as the client sees it.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "WaitUntil.h"
#include "SimInstrument.h"
#include "TestSim.h"
#include "device/AttnCfgObj.h"
#include "device/KVTCAttnCfgClass.h"
#include "device/KVTCAvgExCfgClass.h"
#include "device/KVTCComponentInfoClass.h"
#include "device/KVTCFeatureClass.h"
#include "device/KVTCHostCfgClass.h"
#include "device/KVTCInt.h"
#include "device/KVTCStdCfgClass.h"
#include "device/KVTCStdDAQClass.h"
#include "device/KVTClient.h"
#include "device/KVTDataPool.h"
#include "device/StdDataset.h"
#include "platform/Exc.h"
#include "platform/InetAddress.h"
#include "platform/Socket.h"
#include "velkcomm/Checksum16.h"
#include "velkcomm/IOStreamCommRsc.h"
#include "velkcomm/SocketCommRsc.h"
#include "velkcomm/VCCSupervisorClass.h"
#include "velkcomm/VCIdentityObj.h"

namespace {

// The tests can share one port number because each has an address of its own. It is also the port
// the instrument reports in its default host configuration.
constexpr int kPort = 10050;
constexpr int kTimeoutMs = 3000;

// One client connection the way the instrument client builds it:
// socket, communication resource, device interface, device client.
class Link {
public:
    // Sets up the TCP connection and the layers above it, but not the protocol handshake, which is
    // left to connect(). The simulator must be started first. A given integrity object selects the
    // other communication resource; it is not owned and has to outlive the Link.
    explicit Link(const char* address, VCDataIntegrity* integrity = nullptr) {
        socket_.reset(new Socket(InetAddress::getByName(address), kPort));
        if (integrity == nullptr)
            rsc_.reset(new SocketCommRsc(socket_.get(), 10000, "ClientSock"));
        else
            rsc_.reset(new IOStreamCommRsc(socket_.get(), 10000, "ClientSock", integrity));
        // Each layer receives a plain pointer to the one below, so they are built from the socket
        // upwards, and the interface is opened before the client gets it.
        intf_.reset(new KVTCInt(rsc_.get()));
        intf_->open();
        VCT_identity id;
        VCIdentityObj::libraryIdentity(id);
        client_.reset(new KVTClient(intf_.get(), id));
    }
    // Takes the layers down from the top, so that none is left with a pointer to something already
    // destroyed. Keep this the reverse of the order in the constructor.
    ~Link() {
        client_.reset();
        intf_.reset();
        rsc_.reset();
        socket_.reset();
    }

    // Returns 1 when the handshake is complete. When the instrument refuses, the result is its NAK
    // code, for example 3 for a refused identity.
    int connect() {
        VCT_conn c = {26000, 1000, 0, 0, 0, 0, 0, 0};
        return client_->connect(c);
    }
    KVTClient& client() { return *client_; }

    // Builds with `build`, exchanges, and reports status and NAK code.
    template <typename Build>
    int exchange(Build build, VCPacket& reply, int& nak, int timeoutMs = kTimeoutMs) {
        // Large enough for the longest command used here, the 451 bytes of a standard
        // configuration plus the frame around them.
        VCPacket cmd(600);
        cmd.clear();
        int b = build(cmd);
        // When the command cannot be built, nothing is sent, nak keeps its old value and the
        // result comes back negated, which sets it apart from an exchange status.
        if (b != 1) return -b;
        // Status and NAK code answer different questions. Status 1 means that a reply arrived,
        // even if it was a refusal; nak is then 1 for an accepted command or the refusal's code.
        // Status 0 means no answer in time. Tests therefore check both.
        return client_->exchange(cmd, reply, timeoutMs, nak);
    }

private:
    std::unique_ptr<Socket> socket_;
    std::unique_ptr<CommRsc> rsc_;
    std::unique_ptr<KVTCInt> intf_;
    std::unique_ptr<KVTClient> client_;
};

// Little noise and a fixed seed, so that measured values stay close to the model and tolerances
// can be narrow.
SimOptions quiet() {
    SimOptions o;
    o.noise = 1e-3;
    o.seed = 7;
    return o;
}

// A standard configuration of one fundamental with the second harmonic.
StdCfgObj oneFundamental(int rateMs) {
    // Bits 0 and 1 of HarmSel select the fundamental itself and its second harmonic, so one
    // fundamental yields two measurements per dataset. The polling test depends on that number.
    StdCfgObj cfg;
    StdCfgFund f;
    // Fields not set below must be 0, because the configuration is later compared as a whole with
    // a second one made by this function.
    std::memset(&f, 0, sizeof f);
    f.Freq = 13560000;
    f.HarmSel = 0b00011;
    f.DetFilter = 1;
    f.vNoiseLevel = 2.5f;
    f.iNoiseLevel = 0.03f;
    f.viTrackSel = 1;
    f.TrackingMode = 1;
    // The loop variable is a reference; with a copy the frequencies of the states would stay 0.
    for (uint32_t& s : f.StateFreq) s = 13560000;
    cfg.setFundamentals(&f, 1);
    cfg.setDataUpdateRate(rateMs);
    return cfg;
}

}  // namespace

TEST(SimInstrumentTest, HandshakeAndInstrumentIdentity) {
    // The order of these objects matters in every test: they are destroyed in reverse, so the
    // client goes first, then the simulator, and the address is given up last.
    kvt2test::TestAddress addr;
    SimInstrument sim(quiet());
    kvt2test::startSim(sim, addr.host(), kPort);
    EXPECT_TRUE(sim.isRunning());
    EXPECT_EQ(sim.port(), kPort);
    Link link(addr.c_str());
    ASSERT_EQ(link.connect(), 1);
    EXPECT_TRUE(link.client().isConnected());
    EXPECT_EQ(link.client().connInst(), 1);
    EXPECT_EQ(sim.clientIdentityName(), "VelkKVT2API");

    VCT_identity host;
    ASSERT_EQ(link.client().queryHostIdentity(host), 1);
    EXPECT_STREQ(host.name, "KVT2 Simulator");
    EXPECT_EQ(host.revision[0], 2);
    EXPECT_EQ(host.revision[1], 4);
    EXPECT_EQ(host.revisionCode, 20210315u);

    TimeVal hostNow;
    getTimeOfDay(&hostNow);
    // The instrument's clock starts at the host's time. Whole seconds are compared, with two
    // seconds of tolerance for the time between the two readings.
    EXPECT_NEAR(static_cast<double>(sim.instrumentTime().tv_sec), static_cast<double>(hostNow.tv_sec), 2.0);

    EXPECT_EQ(link.client().disconnect(), 1);
    EXPECT_FALSE(link.client().isConnected());
    // Create, connection set-all, identity set-all, the identity query and the delete make five
    // frames. The wait is there because the simulator counts them in its own thread.
    EXPECT_TRUE(kvt2test::waitUntil([&] { return sim.counters().framesReceived >= 5; }));
}

// Uses the client's own proxy classes to build and decode, so a disagreement between client and
// simulator about any layout shows up here. Each step is build, exchange, then decode.
TEST(SimInstrumentTest, EveryRequestOfTheInstrumentClient) {
    kvt2test::TestAddress addr;
    SimInstrument sim(quiet());
    kvt2test::startSim(sim, addr.host(), kPort);
    Link link(addr.c_str());
    ASSERT_EQ(link.connect(), 1);
    VCPacket reply(30000);
    int nak = 0;

    // clock: set, then read back running from the set value
    KVTCHostCfgClass host(1);
    VCT_datetime t = {2021, 4, 20, 13, 5, 9, 123, 456};
    // The proxy takes the record and its size of 16 bytes, which is the only length the instrument
    // accepts for the clock.
    ASSERT_EQ(link.exchange([&](VCPacket& c) { return host.buildSetAttribute(c, 38, &t, 16, true); }, reply, nak), 1);
    ASSERT_EQ(nak, 1);
    EXPECT_EQ(host.decodeSetAttribute(reply, 38), 1);
    ASSERT_EQ(link.exchange([&](VCPacket& c) { return host.buildGetAttribute(c, 38, true); }, reply, nak), 1);
    VCT_datetime now = {};
    ASSERT_EQ(host.decodeGetAttribute(reply, 38, &now, sizeof now), 1);
    EXPECT_EQ(now.year, 2021);
    EXPECT_EQ(now.hour, 13);
    // The clock was set to 13:05:09 and keeps running. There are 51 seconds before the minute
    // changes and this comparison could fail.
    EXPECT_GE(now.second, 9);
    // whole host configuration
    ASSERT_EQ(link.exchange([&](VCPacket& c) { return host.buildGetAll(c); }, reply, nak), 1);
    EXPECT_EQ(host.decodeGetAll(reply), 1);
    EXPECT_EQ(host.hostObj().getPort(), 10050);

    // component information 1..3
    for (uint8_t n = 1; n <= 3; ++n) {
        KVTCComponentInfoClass comp(n);
        ASSERT_EQ(link.exchange([&](VCPacket& c) { return comp.buildGetAll(c); }, reply, nak), 1);
        ASSERT_EQ(comp.decodeGetAll(reply), 1);
        char text[128];
        comp.componentObj().getText(1, text, sizeof text);
        EXPECT_STREQ(text, SimOptions::defaultComponents()[n - 1].text1.c_str());
    }

    // feature set: the instance list, then each feature
    KVTCFeatureClass features;
    ASSERT_EQ(link.exchange([&](VCPacket& c) { return features.buildGetInstanceList(c); }, reply, nak), 1);
    int count = 0;
    // Both arrays and the values below have seven places. The values are indexed by instance
    // number, the highest being 6, and not by position in the list.
    uint8_t classes[7], instances[7];
    ASSERT_EQ(features.decodeInstanceList(reply, count, classes, instances, 7), 1);
    ASSERT_EQ(count, 5);
    float values[7] = {};
    for (int i = 0; i < count; ++i) {
        // A single proxy serves all features; changing its instance directs the next command to
        // another one.
        features.setInstance(instances[i]);
        ASSERT_EQ(link.exchange([&](VCPacket& c) { return features.buildGetAll(c); }, reply, nak), 1);
        ASSERT_EQ(features.decodeGetAll(reply), 1);
        // Feature 5 is not in the list, so its place keeps the initial 0.
        values[instances[i]] = features.featureObj().data_.Value;
    }
    EXPECT_EQ(values[1], 300000.0f);
    EXPECT_EQ(values[2], 253000000.0f);
    EXPECT_EQ(values[4], 12.0f);

    // attenuation: write, read back
    KVTCAttnCfgClass attn(1);
    // Automatic on, attenuations 6 and 18, delay 40. Both attenuations lie under the limit of 30,
    // so the record must come back unchanged.
    KVT_attn a = {1, 6, 18, 40};
    attn.attnObj().setRecord(&a);
    ASSERT_EQ(link.exchange([&](VCPacket& c) { return attn.buildSetAll(c); }, reply, nak), 1);
    EXPECT_EQ(attn.decodeSetAll(reply), 1);
    // Overwrites the proxy's local copy. Without this the comparison below would succeed even if
    // the read brought nothing back.
    attn.attnObj().setDefaults();
    ASSERT_EQ(link.exchange([&](VCPacket& c) { return attn.buildGetAll(c); }, reply, nak), 1);
    ASSERT_EQ(attn.decodeGetAll(reply), 1);
    KVT_attn back;
    attn.attnObj().getRecord(&back);
    EXPECT_EQ(std::memcmp(&a, &back, sizeof a), 0);

    // averaging: write, apply with method 1, read back
    KVTCAvgExCfgClass avg(1);
    avg.avgObj().setEnabled(true);
    avg.avgObj().setMode(1);
    avg.avgObj().setWinSize(8);
    ASSERT_EQ(link.exchange([&](VCPacket& c) { return avg.buildSetAll(c); }, reply, nak), 1);
    EXPECT_EQ(avg.decodeSetAll(reply), 1);
    // Method 1 applies the configuration written before. It takes no arguments, hence the null
    // pointer and the length 0.
    ASSERT_EQ(link.exchange([&](VCPacket& c) { return avg.buildInvokeMethod(c, 1, nullptr, 0, true); }, reply, nak), 1);
    EXPECT_EQ(avg.decodeInvokeMethod(reply, 1, nullptr, 0), 1);
    AvgExObj avgState;
    // Asks the simulator directly, bypassing the protocol, to show that the value really reached
    // the instrument.
    sim.getAveraging(avgState);
    EXPECT_EQ(avgState.getWinSize(), 8);

    // standard configuration on both classes: set-all, method 1, get-all, one attribute
    for (uint8_t cls : {uint8_t(53), uint8_t(35)}) {
        SCOPED_TRACE(int(cls));
        KVTCStdCfgClass std(cls, 1);
        std.stdCfgObj().copyFrom(oneFundamental(20));
        ASSERT_EQ(link.exchange([&](VCPacket& c) { return std.buildSetAll(c); }, reply, nak), 1);
        EXPECT_EQ(std.decodeSetAll(reply), 1);
        ASSERT_EQ(link.exchange([&](VCPacket& c) { return std.buildInvokeMethod(c, 1, nullptr, 0, true); }, reply, nak),
                  1);
        EXPECT_EQ(std.decodeInvokeMethod(reply, 1, nullptr, 0), 1);
        // Clears the local copy for the same reason as with the attenuation: what equals() sees
        // must have come from the instrument.
        std.stdCfgObj().setDefaults();
        ASSERT_EQ(link.exchange([&](VCPacket& c) { return std.buildGetAll(c); }, reply, nak), 1);
        ASSERT_EQ(std.decodeGetAll(reply), 1);
        StdCfgObj expected = oneFundamental(20);
        EXPECT_TRUE(std.stdCfgObj().equals(expected));
        uint32_t rate = 0;
        ASSERT_EQ(link.exchange([&](VCPacket& c) { return std.buildGetAttribute(c, 34, true); }, reply, nak), 1);
        // The output buffer's size is passed along; the rate is a 32-bit number.
        ASSERT_EQ(std.decodeGetAttribute(reply, 34, &rate, sizeof rate), 1);
        EXPECT_EQ(rate, 20u);
    }
    StdCfgObj onInstrument;
    sim.getStdConfig(onInstrument, 53);
    // One fundamental with two harmonic bits set gives two measurements.
    EXPECT_EQ(onInstrument.getNumMeasurements(), 2);
    EXPECT_EQ(nak, 1);
}

// Runs a complete measurement against a known load and checks the physics of each dataset
// received: impedance, phase, forward power and frequency.
TEST(SimInstrumentTest, PolledDatasetsMatchTheModel) {
    kvt2test::TestAddress addr;
    SimOptions o = quiet();
    // The load is 30 + j40 ohms, whose magnitude is 50 and whose angle is about 0.927 radians.
    // With 250 W forward this leads to 125 V and 2.5 A.
    o.load = {30.0, 40.0, 0.0, 1000};
    o.forwardPowerW = 250.0;
    SimInstrument sim(o);
    kvt2test::startSim(sim, addr.host(), kPort);
    Link link(addr.c_str());
    ASSERT_EQ(link.connect(), 1);
    VCPacket reply(28000);
    int nak = 0;

    // The object is named std, yet std:: further down still means the namespace, because the name
    // before :: is looked up among namespaces and types only.
    KVTCStdCfgClass std(53, 1);
    // A dataset is due every 2 ms, so the twenty wanted below take a small part of the ten seconds
    // allowed.
    std.stdCfgObj().copyFrom(oneFundamental(2));
    ASSERT_EQ(link.exchange([&](VCPacket& c) { return std.buildSetAll(c); }, reply, nak), 1);
    // the acquisition class attributes the poll loop sets, then the supervisor starts mode 5
    KVTCStdDAQClass daq(54, 1);
    uint8_t zero = 0, two = 2, one = 1, mode = 5;
    ASSERT_EQ(link.exchange([&](VCPacket& c) { return daq.buildSetAttribute(c, 3, &zero, 1, false); }, reply, nak), 1);
    EXPECT_EQ(daq.decodeSetAttribute(reply, 3), 1);
    ASSERT_EQ(link.exchange([&](VCPacket& c) { return daq.buildSetAttribute(c, 1, &two, 1, false); }, reply, nak), 1);
    ASSERT_EQ(link.exchange([&](VCPacket& c) { return daq.buildSetAttribute(c, 1, &one, 1, false); }, reply, nak), 1);
    VCCSupervisorClass sup;
    // The mode must be set before method 6, as a start without a known mode is refused.
    ASSERT_EQ(link.exchange([&](VCPacket& c) { return sup.buildSetAttribute(c, 1, &mode, 1, false); }, reply, nak), 1);
    EXPECT_EQ(sup.decodeSetAttribute(reply, 1), 1);
    ASSERT_EQ(link.exchange([&](VCPacket& c) { return sup.buildInvokeMethod(c, 6, nullptr, 0, false); }, reply, nak),
              1);
    EXPECT_EQ(sup.decodeInvokeMethod(reply, 6, nullptr, 0), 1);
    EXPECT_TRUE(sim.isAcquiring());

    // poll until 20 datasets arrived
    KVTDataPool pool(100 * (68 + 32 * 2), 68 + 32 * 2);
    StdDataset scratch(255), ds(255);
    int received = 0, emptyPolls = 0;
    std::complex<double> z(30.0, 40.0);
    // Without a deadline, a simulator that produced nothing would keep the loop running for ever.
    // When time runs out, the check of the received count fails instead.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received < 20 && std::chrono::steady_clock::now() < deadline) {
        uint16_t wanted = 255;
        int st = link.exchange([&](VCPacket& c) { return daq.buildInvokeMethod(c, 6, &wanted, 2, true); }, reply, nak);
        ASSERT_EQ(st, 1);
        // An empty queue is reported as a NAK with status 1. It is normal when polling faster than
        // the instrument measures, so the loop waits a moment and asks again.
        if (nak == 23) {  // nothing measured yet
            ++emptyPolls;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        ASSERT_EQ(nak, 1);
        int count = 0;
        ASSERT_EQ(daq.decodeObjectList(reply, &pool, &scratch, count), 1);
        ASSERT_GT(count, 0);
        // Counted per batch, so the total may go past 20; it is later compared with the
        // simulator's own counter.
        received += count;
        // Empties the pool after each reply, so datasets do not pile up from one poll to the next.
        while (pool.get(ds)) {
            ASSERT_EQ(ds.getCount(), 2);
            // The second argument selects the harmonic: 1 is the fundamental, 2 the doubled
            // frequency.
            const StdMeasurement* f = ds.findRecord(1, 1, 0, 1);
            const StdMeasurement* h2 = ds.findRecord(1, 2, 0, 1);
            ASSERT_NE(f, nullptr);
            ASSERT_NE(h2, nullptr);
            // impedance of the load within the noise (0.1 % on V and I)
            EXPECT_NEAR(f->Voltage / f->Current, std::abs(z), 0.01 * std::abs(z));
            EXPECT_NEAR(f->Phase, std::arg(z), 0.01);
            // Real power delivered to the load; for 125 V and 2.5 A at this angle it is 187.5 W.
            double power = double(f->Voltage) * f->Current * std::cos(f->Phase);
            // Forward power in a 50 ohm system, calculated from voltage, current and real power.
            // With the expected values the terms are 78.125 + 93.75 + 78.125 = 250 W. It differs
            // from the 187.5 W delivered because the load is not matched and reflects the rest.
            double forward =
                double(f->Voltage) * f->Voltage / 200.0 + power / 2.0 + double(f->Current) * f->Current * 12.5;
            EXPECT_NEAR(forward, 250.0, 2.5);
            // Value32 holds the measured frequency, so the harmonic must show exactly twice
            // 13560000.
            EXPECT_EQ(f->Value32, 13560000u);
            EXPECT_EQ(h2->Value32, 27120000u);
            EXPECT_LT(h2->Voltage, f->Voltage / 10);
        }
    }
    EXPECT_GE(received, 20);

    // Stops acquisition before the counters are read, as they would otherwise go on changing
    // between the comparisons.
    ASSERT_EQ(link.exchange([&](VCPacket& c) { return sup.buildInvokeMethod(c, 7, nullptr, 0, false); }, reply, nak),
              1);
    EXPECT_EQ(sup.decodeInvokeMethod(reply, 7, nullptr, 0), 1);
    EXPECT_FALSE(sim.isAcquiring());
    SimCounters c = sim.counters();
    EXPECT_EQ(c.datasetsSent, static_cast<uint64_t>(received));
    // Every dataset produced must be accounted for: sent, dropped or still in the queue.
    EXPECT_EQ(c.datasetsProduced, c.datasetsSent + c.datasetsDropped + c.datasetsQueued);
}

// Two clients send requests at the same time; each must get its own replies and its own connection
// instance.
TEST(SimInstrumentTest, SeveralClientsAtOnce) {
    kvt2test::TestAddress addr;
    SimInstrument sim(quiet());
    kvt2test::startSim(sim, addr.host(), kPort);
    Link a(addr.c_str()), b(addr.c_str());
    ASSERT_EQ(a.connect(), 1);
    ASSERT_EQ(b.connect(), 1);
    EXPECT_NE(a.client().connInst(), b.client().connInst());
    ASSERT_TRUE(sim.waitForConnections(2, 5000));

    // Each thread has its own packet, proxy and counter, so nothing but the simulator is shared.
    // Successes are counted here and checked after the join.
    auto work = [](Link& link, int& ok) {
        VCPacket reply(200);
        KVTCAttnCfgClass attn(1);
        for (int i = 0; i < 50; ++i) {
            int nak = 0;
            if (link.exchange([&](VCPacket& c) { return attn.buildGetAll(c); }, reply, nak) == 1 && nak == 1 &&
                attn.decodeGetAll(reply) == 1)
                ++ok;
        }
    };
    int okA = 0, okB = 0;
    // std::thread copies its arguments. A Link cannot be copied, and a copied counter would never
    // reach the test, so both go in by reference.
    std::thread ta(work, std::ref(a), std::ref(okA));
    std::thread tb(work, std::ref(b), std::ref(okB));
    ta.join();
    tb.join();
    EXPECT_EQ(okA, 50);
    EXPECT_EQ(okB, 50);
}

// The refusal shows up as the result of connect(). The TCP connection survives it, so the same
// Link succeeds as soon as the simulator accepts identities again.
TEST(SimInstrumentTest, RefusedIdentityLeavesTheClientUnconnected) {
    kvt2test::TestAddress addr;
    SimInstrument sim(quiet());
    sim.faults().refuseIdentity(true);
    kvt2test::startSim(sim, addr.host(), kPort);
    Link link(addr.c_str());
    EXPECT_EQ(link.connect(), 3);
    EXPECT_FALSE(link.client().isConnected());
    sim.faults().refuseIdentity(false);
    EXPECT_EQ(link.connect(), 1);
    EXPECT_TRUE(link.client().isConnected());
}

// One fault at a time, each followed by a request that must work again.
TEST(SimInstrumentTest, FaultsAsTheClientSeesThem) {
    kvt2test::TestAddress addr;
    SimInstrument sim(quiet());
    kvt2test::startSim(sim, addr.host(), kPort);
    Link link(addr.c_str());
    ASSERT_EQ(link.connect(), 1);
    VCPacket reply(200);
    KVTCAttnCfgClass attn(1);
    // The one request used for every case. It fits the attenuation filter of the first case, class
    // 34 with service 4, and has a short reply.
    auto getAll = [&](int& nak, int timeoutMs) {
        return link.exchange([&](VCPacket& c) { return attn.buildGetAll(c); }, reply, nak, timeoutMs);
    };

    // The first two arguments of nakNext() are class and service, where 0 matches anything. The
    // third case arms a NAK for class 53, which the attenuation request must pass untouched.
    // Status 0 goes with the timeouts, which are kept short so that the test does not last long.
    struct {
        const char* what;
        std::function<void()> arm;
        int timeoutMs;
        int status;  // exchange status, -1: anything but 1
        int nak;     // NAK code when the status is 1
    } cases[] = {
        {"NAK 21 for the attenuation get-all", [&] { sim.faults().nakNext(34, 4, 21); }, 3000, 1, 21},
        {"NAK for any class", [&] { sim.faults().nakNext(0, 0, 13); }, 3000, 1, 13},
        {"a NAK for another class does not apply", [&] { sim.faults().nakNext(53, 4, 21); }, 3000, 1, 1},
        {"silence times out with status 0", [&] { sim.faults().answerNothing(true); }, 300, 0, 0},
        {"a late reply times out", [&] { sim.faults().delayReplies(600); }, 200, 0, 0},
        {"a damaged integrity value is status 12", [&] { sim.faults().corruptIntegrity(); }, 3000, 12, 0},
        // larger than the reply packet, smaller than the client's receive FIFO, which
        // would otherwise overflow and end the connection
        {"an oversized frame is refused", [&] { sim.faults().sendOversized(1, 2000); }, 3000, -1, 0},
        {"garbage is not taken for a reply", [&] { sim.faults().sendGarbage(1, 24); }, 500, -1, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arm();
        // A value that no reply produces, so a code left over from the previous case cannot pass
        // for a result.
        int nak = -1;
        int st = getAll(nak, c.timeoutMs);
        if (c.status < 0) {
            // For oversized frames and garbage the exact status is left open; the one thing that
            // must not happen is an ordinary success.
            EXPECT_FALSE(st == 1 && nak == 1) << "status " << st << " nak " << nak;
        } else {
            EXPECT_EQ(st, c.status);
            if (st == 1) {
                EXPECT_EQ(nak, c.nak);
            }
        }
        // Removes whatever is still armed, such as the NAK for class 53 that found no match. The
        // pause after it is long enough for the delayed case: the reply is due after 600 ms, the
        // client gives up at 200, and another 500 ms brings the total to 700.
        sim.faults().clear();
        // the link is usable again (a late reply may still be on its way: the client skips it)
        std::this_thread::sleep_for(std::chrono::milliseconds(c.timeoutMs < 600 ? 700 - c.timeoutMs : 0));
        nak = -1;
        EXPECT_EQ(getAll(nak, 3000), 1);
        EXPECT_EQ(nak, 1);
        EXPECT_EQ(attn.decodeGetAll(reply), 1);
    }
    // None of the cases may have cost the client its connection.
    EXPECT_TRUE(link.client().isConnected());
}

// Here the simulator ends the connection itself, and the test follows the effect on both sides up
// to a new connection.
TEST(SimInstrumentTest, ClosingTheConnectionOnPurpose) {
    kvt2test::TestAddress addr;
    SimInstrument sim(quiet());
    kvt2test::startSim(sim, addr.host(), kPort);
    Link link(addr.c_str());
    ASSERT_EQ(link.connect(), 1);
    ASSERT_TRUE(sim.waitForConnections(1, 5000));
    VCPacket reply(200);
    KVTCAttnCfgClass attn(1);
    int nak = 0;
    sim.faults().closeAfterFrames(1);  // one more frame is answered, the next closes
    EXPECT_EQ(link.exchange([&](VCPacket& c) { return attn.buildGetAll(c); }, reply, nak), 1);
    // The command goes out but no reply comes, so the status is 0, the same as for a timeout.
    EXPECT_EQ(link.exchange([&](VCPacket& c) { return attn.buildGetAll(c); }, reply, nak), 0);
    EXPECT_TRUE(kvt2test::waitUntil([&] { return !link.client().isConnected(); }));
    // Must be waited for before the next connection is made. While the simulator still holds the
    // old one, instance 1 is taken and the newcomer would get 2.
    EXPECT_TRUE(kvt2test::waitUntil([&] { return sim.openConnections() == 0; }));

    // the instrument takes a new connection, which gets the freed instance again
    Link again(addr.c_str());
    EXPECT_EQ(again.connect(), 1);
    EXPECT_EQ(again.client().connInst(), 1);
}

// Covers the three combinations: both sides with checksums, a single command without one, and a
// client that does not use them at all.
TEST(SimInstrumentTest, Checksum16WhenBothSidesUseIt) {
    kvt2test::TestAddress addr;
    SimOptions o = quiet();
    o.useChecksum16 = true;
    SimInstrument sim(o);
    kvt2test::startSim(sim, addr.host(), kPort);
    // Declared outside the block because the Link and the proxies keep only a pointer to it.
    Checksum16 sum;
    {
        // Commands that a proxy builds with the connection instance already in
        // place keep the proxy's own integrity value, so the proxies get the
        // checksum too; the rest is added when the command is prepared.
        Link link(addr.c_str(), &sum);
        // Has to happen before connect(), whose first commands are already built by these two
        // proxies.
        link.client().connectionClass().setDataIntegrity(&sum);
        link.client().identityClass().setDataIntegrity(&sum);
        ASSERT_EQ(link.connect(), 1);
        VCPacket reply(200);
        KVTCAttnCfgClass attn(1);
        attn.setDataIntegrity(&sum);
        int nak = 0;
        ASSERT_EQ(link.exchange([&](VCPacket& c) { return attn.buildGetAll(c); }, reply, nak), 1);
        EXPECT_EQ(nak, 1);
        EXPECT_EQ(attn.decodeGetAll(reply), 1);
        // a command whose integrity value is 0 is refused with 12
        attn.setDataIntegrity(nullptr);
        // With the connection instance already filled in, the command keeps the proxy's integrity
        // value, which is now 0. Without this line the checksum would be added on sending and the
        // command accepted.
        attn.setConnInst(link.client().connInst());
        // The refusal itself arrives with a valid checksum, so the exchange has status 1 and the
        // code is in nak.
        EXPECT_EQ(link.exchange([&](VCPacket& c) { return attn.buildGetAll(c); }, reply, nak), 1);
        EXPECT_EQ(nak, 12);
    }
    // a client without integrity values is refused: the instrument NAKs 12, and
    // that NAK carries a checksum the client does not accept either
    Link plain(addr.c_str());
    EXPECT_EQ(plain.connect(), 12);
    // At least the NAK for the single command must have been counted.
    EXPECT_GE(sim.counters().naksSent, 1u);
}

// Stopping must not depend on clients leaving first: the Link stays open throughout.
TEST(SimInstrumentTest, StopsWithClientsConnectedAndStartsAgain) {
    kvt2test::TestAddress addr;
    SimInstrument sim(quiet());
    kvt2test::startSim(sim, addr.host(), kPort);
    Link link(addr.c_str());
    ASSERT_EQ(link.connect(), 1);
    auto t0 = std::chrono::steady_clock::now();
    sim.stop();
    // A generous limit, meant to catch a stop() that waits for the client rather than to measure
    // speed.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    EXPECT_FALSE(sim.isRunning());
    EXPECT_EQ(sim.openConnections(), 0);
    VCPacket reply(200);
    KVTCAttnCfgClass attn(1);
    int nak = 0;
    // The client object still exists, but nobody answers; the short timeout keeps the test quick.
    EXPECT_EQ(link.exchange([&](VCPacket& c) { return attn.buildGetAll(c); }, reply, nak, 500), 0);

    // the same address can be served again at once
    kvt2test::startSim(sim, addr.host(), kPort);
    // The old Link is still in scope, so the new connection is made while the client's end of the
    // former one has not been destroyed.
    Link again(addr.c_str());
    EXPECT_EQ(again.connect(), 1);
}

// Port 0 leaves the choice to the operating system, and port() then reports the number actually in
// use.
TEST(SimInstrumentTest, EphemeralPortAndBindFailure) {
    kvt2test::TestAddress addr;
    SimInstrument a(quiet()), b(quiet());
    kvt2test::startSim(a, addr.host(), 0);
    EXPECT_GT(a.port(), 0);
    EXPECT_NE(a.port(), kPort);
    // The address and port are taken by the first simulator, so start() throws instead of
    // returning as if it were serving.
    EXPECT_THROW(b.start(addr.c_str(), a.port()), Exc);
    // A failed start must leave the object in the stopped state.
    EXPECT_FALSE(b.isRunning());
}
