// Datasets of the simulated instrument: which records a configuration yields,
// that their values follow the physical model, that they travel in the standard
// dataset's wire form, and the bounded queue that keeps them until polled.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <thread>
#include <tuple>
#include <vector>

#include "SimAcquisition.h"
#include "SimClock.h"
#include "SimDatasetQueue.h"
#include "SimModel.h"
#include "SimOptions.h"
#include "device/StdCfgObj.h"
#include "device/StdDataset.h"
#include "velkcomm/VCTime.h"

namespace {

using Key = std::tuple<int, int, int, int>;  // fundamental, harmonic number, k, state

// The memset comes first so that every field not named here is zero. The defaults describe a plain
// fundamental: bit 0 of HarmSel alone, no intermodulation, and mode 0, in which a configured state
// count adds no records.
StdCfgFund fund(uint32_t freq, uint16_t harmSel = 1, uint8_t imf2 = 0, uint8_t imSel = 0, int measMode = 0) {
    StdCfgFund f;
    std::memset(&f, 0, sizeof(f));
    f.Freq = freq;
    f.HarmSel = harmSel;
    f.IMF2 = imf2;
    f.IMSel = imSel;
    f.DetFilter = 1;
    f.MeasMode = measMode;
    f.TrackingMode = 1;
    // The same frequency in every state lets ValuesFollowTheModel expect one product frequency per
    // record, whatever its state.
    for (uint32_t& s : f.StateFreq) s = freq;
    return f;
}

// The record is produced by StdCfgObj instead of being filled by hand, so the simulator gets its
// configuration in the form the device library builds. An empty list is allowed: it passes a count
// of 0, and data() may then be null.
StdCfgData config(std::vector<StdCfgFund> funds, int states = 1, int rate = 10) {
    StdCfgObj o;
    o.setFundamentals(funds.data(), static_cast<int>(funds.size()));
    o.setNumStates(static_cast<uint8_t>(states));
    o.setDataUpdateRate(rate);
    StdCfgData d;
    o.getRecord(d);
    return d;
}

// Keys keep the order of the records, so comparing two key vectors checks the order as well as the
// selection.
std::vector<Key> keysOf(StdDataset& ds) {
    std::vector<Key> keys;
    for (int i = 0; i < ds.getCount(); ++i) {
        const StdMeasurement* r = ds.getRecord(i);
        keys.emplace_back(r->Fund, r->Harmonic, r->ImdK, r->State);
    }
    return keys;
}

// Without noise the values can be held to the model within tight relative tolerances.
SimOptions quietOptions() {
    SimOptions o;
    o.noise = 0.0;
    return o;
}

}  // namespace

// Bit n of HarmSel selects harmonic n + 1, so 0b00101 gives harmonics 1 and 3. The expected order
// is fundamental by fundamental, then harmonics, then products from negative to positive k, with
// all states of one product together: harmonic 1 in states 1, 2, 3 comes before harmonic 3 in
// state 1.
TEST(SimAcquisitionTest, RecordsFollowTheConfiguration) {
    struct {
        const char* what;
        StdCfgData cfg;
        std::vector<Key> keys;
    } cases[] = {
        {"one fundamental", config({fund(13560000)}), {Key{1, 1, 0, 1}}},
        {"harmonics 2 and 3", config({fund(13560000, 0b00111)}), {Key{1, 1, 0, 1}, Key{1, 2, 0, 1}, Key{1, 3, 0, 1}}},
        {"bit 0 alone is the fundamental", config({fund(2000000, 0b00001)}), {Key{1, 1, 0, 1}}},
        {"intermodulation of order 1 with fundamental 2",
         config({fund(13560000, 1, 2, 1), fund(2000000)}),
         {Key{1, 1, 0, 1}, Key{1, 1, -1, 1}, Key{1, 1, 1, 1}, Key{2, 1, 0, 1}}},
        {"pulsed fundamental in three states",
         config({fund(13560000, 0b00101, 0, 0, 2)}, 3),
         {Key{1, 1, 0, 1}, Key{1, 1, 0, 2}, Key{1, 1, 0, 3}, Key{1, 3, 0, 1}, Key{1, 3, 0, 2}, Key{1, 3, 0, 3}}},
        {"states count only in the pulsed mode", config({fund(13560000, 1, 0, 0, 0)}, 3), {Key{1, 1, 0, 1}}},
        {"no fundamentals", config({}), {}},
    };
    SimOptions o = quietOptions();
    SimModel model(o);
    SimClock clock;
    // One dataset serves all cases, so records left over from one would show up in the next. The
    // last case expects none right after a case that yielded one.
    StdDataset ds(255);
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        int n = SimAcquisition::measure(c.cfg, model, 0.0, clock, 7, 10000, 0, ds);
        EXPECT_EQ(n, static_cast<int>(c.keys.size()));
        EXPECT_EQ(SimAcquisition::recordCount(c.cfg), n);
        EXPECT_EQ(keysOf(ds), c.keys);
        EXPECT_TRUE(ds.isComplete());
        StdCfgObj obj(c.cfg);
        // This is an upper bound for every case; PulsedCountMatchesTheHostsMeasurementCount asks
        // for equality on one configuration.
        EXPECT_LE(n, obj.getNumMeasurements()) << "a dataset must fit the slot the host sizes for it";
    }
}

TEST(SimAcquisitionTest, PulsedCountMatchesTheHostsMeasurementCount) {
    // harmonics 2 and 3, order 1, two states: (1 + 2 + 2) x 2 = 10
    StdCfgData c = config({fund(13560000, 0b00110, 1, 1, 2)}, 2);
    StdCfgObj obj(c);
    // The leading 1 in the sum is the fundamental, counted although bit 0 of 0b00110 is clear; the
    // last 2 stands for k = -1 and k = 1.
    EXPECT_EQ(SimAcquisition::recordCount(c), 10);
    EXPECT_EQ(obj.getNumMeasurements(), 10);
}

TEST(SimAcquisitionTest, ValuesFollowTheModel) {
    SimOptions o = quietOptions();
    o.load = {30.0, 40.0, 0.0, 1000};
    o.forwardPowerW = 100.0;
    o.harmonicLevel = 1e-2;
    o.imdLevel = 1e-3;
    SimModel model(o);
    SimClock clock;
    StdDataset ds(255);
    StdCfgData c = config({fund(13560000, 0b00011, 2, 1, 2), fund(2000000)}, 2);
    // An empty dataset would let the loop below pass without checking a single record.
    ASSERT_GT(SimAcquisition::measure(c, model, 0.0, clock, 0, 10000, 0x8, ds), 0);

    // The load of 30 + 40j ohms has magnitude 50 and an angle of about 0.927 rad, which each
    // record must show as Voltage / Current and as Phase.
    std::complex<double> z(30.0, 40.0);
    for (int i = 0; i < ds.getCount(); ++i) {
        const StdMeasurement* r = ds.getRecord(i);
        SCOPED_TRACE(testing::Message() << "record " << i);
        // Fatal, because the next check divides by the current.
        ASSERT_GT(r->Current, 0.0f);
        EXPECT_NEAR(r->Voltage / r->Current, std::abs(z), 1e-4 * std::abs(z));
        EXPECT_NEAR(r->Phase, std::arg(z), 1e-5);
        double pf = model.forwardPowerOf(r->Harmonic, r->ImdK, r->State);
        double power = double(r->Voltage) * r->Current * std::cos(r->Phase);
        double forward = double(r->Voltage) * r->Voltage / 200.0 + power / 2.0 + double(r->Current) * r->Current * 12.5;
        // The relative part absorbs the rounding of the float fields, which hold about seven
        // digits; the 1e-9 keeps the bound usable when pf is tiny.
        EXPECT_NEAR(forward, pf, 1e-4 * pf + 1e-9);
        EXPECT_NEAR(r->Fourth, power, 1e-4 * pf + 1e-9);
        // the record's value is the product frequency
        uint32_t f1 = 13560000, f2 = 2000000;
        // With k = -1 this is 13560000 - 2000000 = 11560000. f2 is unsigned, so the negative
        // product wraps modulo 2^32 and the sum wraps back to the right value.
        uint32_t expected = r->Fund == 2 ? f2 : (r->ImdK != 0 ? f1 + r->ImdK * f2 : f1 * r->Harmonic);
        EXPECT_EQ(r->Value32, expected);
    }
    EXPECT_EQ(ds.getStatusFlags(), 0x8u);
    EXPECT_EQ(ds.getIntervalUs(), 10000u);
    // The index starts at 0: two configured fundamentals mark bytes 0 and 1 and leave byte 2 at
    // zero.
    EXPECT_EQ(ds.getFundByte(0), 1);
    EXPECT_EQ(ds.getFundByte(1), 1);
    EXPECT_EQ(ds.getFundByte(2), 0);
}

// A client sets the clock to whatever its wall shows; the datasets still
// carry the instrument's true time, as seconds since 1970 and as the local
// time of the instrument's zone (the host's).
TEST(SimAcquisitionTest, HeaderCarriesTheTrueTimeWhateverTheClockWasSetTo) {
    SimOptions o = quietOptions();
    SimModel model(o);
    SimClock clock;
    VCT_datetime t = {2021, 4, 20, 13, 5, 9, 123, 456};
    clock.set(t);
    StdDataset ds(255);
    TimeVal before, after;
    getTimeOfDay(&before);
    // The sequence number 0x12345 is wider than 16 bits on purpose, so that the check below sees
    // the cut. The two host readings around the call bracket the time it may store.
    SimAcquisition::measure(config({fund(13560000)}), model, 0.0, clock, 0x12345, 5000, 0, ds);
    getTimeOfDay(&after);
    EXPECT_EQ(ds.getValue16(), 0x2345);  // low 16 bits of the sequence number

    TimeVal tv;
    ds.getInstrumentTime(&tv);
    const double taken = tv.tv_sec + tv.tv_usec / 1e6;
    EXPECT_GE(taken, before.tv_sec + before.tv_usec / 1e6);
    EXPECT_LE(taken, after.tv_sec + after.tv_usec / 1e6);

    VCT_timestamp ts, local;
    ds.getTimestamp(&ts);
    // The local stamp is derived from the dataset's own instrument time, not from a new reading,
    // so even the microseconds must match exactly.
    ASSERT_TRUE(timeValToTimestamp(&tv, &local));
    EXPECT_EQ(ts.date, local.date);
    EXPECT_EQ(ts.time, local.time);
    EXPECT_EQ(ts.microseconds, local.microseconds);
    // 20210420 is the date the clock was set to; finding it here would mean the set clock had
    // leaked into the header.
    EXPECT_NE(ts.date, 20210420u);
}

TEST(SimAcquisitionTest, WireFormReadsBackWhole) {
    SimOptions o;
    o.seed = 5;
    SimModel model(o);
    SimClock clock;
    StdDataset out(255), in(255);
    StdCfgData c = config({fund(13560000, 0b11111, 2, 3, 2), fund(27120000, 1, 0, 0, 2), fund(40680000)}, 4);
    int n = SimAcquisition::measure(c, model, 0.0, clock, 1, 2000, 0x20000, out);
    // First fundamental: itself, four harmonics and k from -3 to 3 without 0, in four states. The
    // second is pulsed and adds 4, the third is not and adds 1, so n is 49.
    ASSERT_EQ(n, (1 + 4 + 6) * 4 + 4 + 1);
    std::vector<uint8_t> wire(static_cast<size_t>(out.serializedSize()));
    // A header of 58 bytes plus 26 per record, 1332 bytes for 49 records.
    ASSERT_EQ(out.serialize(wire.data(), static_cast<int>(wire.size())), 58 + 26 * n);
    ASSERT_EQ(in.deserialize(wire.data(), static_cast<int>(wire.size())), 58 + 26 * n);
    ASSERT_EQ(in.getCount(), n);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(std::memcmp(in.getRecord(i), out.getRecord(i), sizeof(StdMeasurement)), 0) << i;
    EXPECT_EQ(in.getStatusFlags(), 0x20000u);
}

TEST(SimAcquisitionTest, QueueDropsTheOldestWhenFull) {
    SimDatasetQueue q(3);
    // Each dataset is filled with its own number, so a byte tells which one it is. Pushing 4 and 5
    // evicts 1 and 2, leaving 3, 4 and 5.
    for (uint8_t i = 1; i <= 5; ++i) q.push(std::vector<uint8_t>(10, i));
    EXPECT_EQ(q.size(), 3);
    EXPECT_EQ(q.produced(), 5u);
    EXPECT_EQ(q.dropped(), 2u);

    std::vector<uint8_t> out;
    // the byte limit stops before a dataset that would not fit whole
    EXPECT_EQ(q.takeBatch(out, 10, 25), 2);
    ASSERT_EQ(out.size(), 20u);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[10], 4);
    out.clear();
    EXPECT_EQ(q.takeBatch(out, 1, 1000), 1);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(q.takeBatch(out, 10, 1000), 0);
    // The batches of 2 and 1 add up to 3 sent, which with the 2 dropped accounts for all 5
    // produced.
    EXPECT_EQ(q.sent(), 3u);
}

TEST(SimAcquisitionTest, ProducesAtTheRateWhileRunning) {
    SimOptions o = quietOptions();
    o.rateOverrideMs = 2;
    SimModel model(o);
    SimClock clock;
    // The model and the clock are declared first, so they are destroyed after the acquisition that
    // was given them.
    SimAcquisition acq(o, model, clock);
    acq.startThread();
    // Starting the thread does not start measuring; that takes begin().
    EXPECT_FALSE(acq.isRunning());
    acq.begin(config({fund(13560000)}));
    EXPECT_TRUE(acq.isRunning());

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (acq.queue().produced() < 10 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(acq.queue().produced(), 10u);

    // a new configuration discards what was measured with the old one
    acq.reconfigure(config({fund(13560000, 0b00111)}));
    std::vector<uint8_t> batch;
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (acq.queue().takeBatch(batch, 1, 100000) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    StdDataset ds(255);
    ASSERT_GT(ds.deserialize(batch.data(), static_cast<int>(batch.size())), 0);
    // Three records identify the new configuration, harmonics 1 to 3. A dataset left from the old
    // one would hold a single record.
    EXPECT_EQ(ds.getCount(), 3);

    acq.end();
    EXPECT_FALSE(acq.isRunning());
    uint64_t after = acq.queue().produced();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // ten periods
    // One dataset of slack covers a measurement already under way when end() was called; a loop
    // still running would add about ten.
    EXPECT_LE(acq.queue().produced(), after + 1);
    acq.stopThread();
}
