#include "SimAcquisition.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "SimClock.h"
#include "SimModel.h"
#include "SimOptions.h"
#include "device/HarmonicNumbering.h"
#include "device/StdDataset.h"
#include "velkcomm/VCTime.h"

namespace {

// The largest configuration gives 3 funds x (1 + 4 + 6) products x 4 states = 132 records, so the
// clamp in recordCount is not reached with the present limits.
constexpr int kMaxRecords = 255;
constexpr uint8_t kPulsedMeasMode = 2;
constexpr int kMaxCatchUp = 10;  // periods produced at once after a stall

// A pulsed NumStates of 0 still counts as one state, so such a fundamental yields records; the
// upper limit of 4 bounds the index into StateFreq.
int statesOf(const StdCfgData& c, const StdCfgFund& f) {
    if (f.MeasMode != kPulsedMeasMode) return 1;
    int s = std::min<int>(c.NumStates, 4);
    return s < 1 ? 1 : s;
}

// IMF2 is a one-based index into funds. This check has to pass before productFrequency is called
// with a nonzero k, because it reads funds[IMF2 - 1].
bool hasImd(const StdCfgFund& f) {
    return f.IMSel >= 1 && f.IMSel <= 3 && f.IMF2 >= 1 && f.IMF2 <= 3;
}

uint32_t stateFrequency(const StdCfgFund& f, int state) {
    if (f.MeasMode == kPulsedMeasMode && f.StateFreq[state - 1] != 0) return f.StateFreq[state - 1];
    return f.Freq;
}

// The instrument reports each product's frequency in Hz in the record's 32-bit value.
uint32_t productFrequency(const StdCfgData& c, const StdCfgFund& f, int harmonic, int k, int state) {
    // Signed 64-bit arithmetic lets a product leave the 32-bit range before it is clamped. With
    // base 500, f2 300 and k = -2 the sum is -100, which is reported as 0.
    int64_t base = stateFrequency(f, state);
    if (k == 0) return static_cast<uint32_t>(std::min<int64_t>(base * harmonic, UINT32_MAX));
    int64_t f2 = stateFrequency(c.funds[f.IMF2 - 1], state);
    int64_t v = base + k * f2;
    return v < 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(v, UINT32_MAX));
}

}  // namespace

SimAcquisition::SimAcquisition(const SimOptions& options, SimModel& model, SimClock& clock)
    : rateOverrideMs_(options.rateOverrideMs),
      statusFlags_(options.statusFlags),
      model_(model),
      clock_(clock),
      queue_(options.queueCapacity),
      epoch_(std::chrono::steady_clock::now()),
      work_(new StdDataset(kMaxRecords)),
      demand_(new StdDataset(kMaxRecords)) {
    // A zeroed configuration has count 0, so recordCount gives 0 until a real one is stored.
    std::memset(&config_, 0, sizeof(config_));
}

SimAcquisition::~SimAcquisition() {
    stopThread();
}

void SimAcquisition::startThread() {
    std::lock_guard<std::mutex> g(lock_);
    // Assigning a new thread to one that is still joinable would terminate the program, so a
    // repeated start does nothing.
    if (threadRunning_) return;
    threadRunning_ = true;
    thread_ = std::thread(&SimAcquisition::run, this);
}

void SimAcquisition::stopThread() {
    {
        std::lock_guard<std::mutex> g(lock_);
        threadRunning_ = false;
        measuring_ = false;
        // Makes run() discard a dataset it is measuring at this moment.
        ++generation_;
    }
    wake_.notify_all();
    // Joined after lock_ is released, since run() needs that lock to see the flag and leave. The
    // joinable test lets the destructor follow an explicit stop.
    if (thread_.joinable()) thread_.join();
}

void SimAcquisition::begin(const StdCfgData& config) {
    {
        std::lock_guard<std::mutex> g(lock_);
        config_ = config;
        measuring_ = true;
        sequence_ = 0;
        ++generation_;
        // Cleared under the lock that run() holds while pushing, together with the new generation,
        // so no dataset of the earlier run can enter the queue afterwards.
        queue_.clear();
    }
    wake_.notify_all();
}

void SimAcquisition::reconfigure(const StdCfgData& config) {
    {
        std::lock_guard<std::mutex> g(lock_);
        config_ = config;
        // While idle the configuration is just stored. Unlike begin, this method lets the sequence
        // count on.
        if (!measuring_) return;
        ++generation_;
        queue_.clear();
    }
    wake_.notify_all();
}

// Leaves the queue as it is, so datasets finished before the stop stay in it.
void SimAcquisition::end() {
    {
        std::lock_guard<std::mutex> g(lock_);
        measuring_ = false;
        ++generation_;
    }
    wake_.notify_all();
}

bool SimAcquisition::isRunning() const {
    std::lock_guard<std::mutex> g(lock_);
    return measuring_;
}

// Based on the steady clock, so setting SimClock does not make the model time jump.
double SimAcquisition::timeMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - epoch_).count();
}

// The caller must hold lock_, which is not recursive; periodMs is the variant for callers without
// it. The minimum of 1 ms keeps the deadline in run() moving forward.
uint32_t SimAcquisition::periodLocked() const {
    int ms = rateOverrideMs_ > 0 ? rateOverrideMs_ : config_.DataUpdateRate;
    return ms < 1 ? 1u : static_cast<uint32_t>(ms);
}

uint32_t SimAcquisition::periodMs() const {
    std::lock_guard<std::mutex> g(lock_);
    return periodLocked();
}

int SimAcquisition::recordCount(const StdCfgData& c) {
    int n = 0;
    int funds = std::min<int>(c.count, 3);
    for (int i = 0; i < funds; ++i) {
        const StdCfgFund& f = c.funds[i];
        int products = 1;
        for (int bit = HarmonicNumbering::kFirstSelection; bit <= HarmonicNumbering::kLastSelection; ++bit)
            if (f.HarmSel & (1u << bit)) ++products;
        if (hasImd(f)) products += 2 * f.IMSel;
        n += products * statesOf(c, f);
    }
    return std::min(n, kMaxRecords);
}

int SimAcquisition::measure(const StdCfgData& c, SimModel& model, double tMs, const SimClock& clock, uint32_t sequence,
                            uint32_t intervalUs, uint32_t statusFlags, StdDataset& ds) {
    int n = recordCount(c);
    ds.setFormatVersion(StdDataset::kFormatVersion);
    ds.resize(static_cast<uint16_t>(n), true);

    // Both times of the header are the instrument's time base; the stamp is
    // its local time, in the host's zone.
    const TimeVal tv = clock.acquisitionTime();
    VCT_timestamp ts;
    timeValToTimestamp(&tv, &ts);

    StdDatasetHeader* h = ds.headerPtr();
    h->StatusFlags = statusFlags;
    h->Timestamp = ts;
    h->IntervalUs = intervalUs;
    h->Value16 = static_cast<uint16_t>(sequence & 0xFFFF);
    h->InstrumentTime = tv;

    int funds = std::min<int>(c.count, 3);
    int added = 0;
    auto add = [&](int fund, const StdCfgFund& f, int harmonic, int k, int state) {
        if (added >= n) return;
        SimPhasor p = model.measure(harmonic, k, state, tMs);
        StdMeasurement r;
        std::memset(&r, 0, sizeof(r));
        r.Fund = static_cast<uint8_t>(fund);
        r.Harmonic = static_cast<uint8_t>(harmonic);
        r.ImdK = static_cast<int8_t>(k);
        r.State = static_cast<uint8_t>(state);
        r.Value32 = productFrequency(c, f, harmonic, k, state);
        r.Voltage = static_cast<float>(p.voltage);
        r.Current = static_cast<float>(p.current);
        r.Phase = static_cast<float>(p.phase);
        r.Fourth = static_cast<float>(p.voltage * p.current * std::cos(p.phase));
        if (ds.addRecord(&r)) ++added;
    };
    for (int i = 0; i < funds; ++i) {
        const StdCfgFund& f = c.funds[i];
        int states = statesOf(c, f);
        h->FundBytes[i] = 1;  // fundamental in use and tracked
        for (int s = 1; s <= states; ++s) add(i + 1, f, 1, 0, s);
        for (int bit = HarmonicNumbering::kFirstSelection; bit <= HarmonicNumbering::kLastSelection; ++bit)
            if (f.HarmSel & (1u << bit))
                for (int s = 1; s <= states; ++s) add(i + 1, f, HarmonicNumbering::multipleOf(bit), 0, s);
        if (hasImd(f))
            for (int k = -static_cast<int>(f.IMSel); k <= f.IMSel; ++k)
                if (k != 0)
                    for (int s = 1; s <= states; ++s) add(i + 1, f, 1, k, s);
    }
    return added;
}

// Called by run() without lock_; work_ needs no lock because only this path touches it.
std::vector<uint8_t> SimAcquisition::produceOne(const StdCfgData& config, uint32_t sequence, uint32_t periodMs) {
    std::vector<uint8_t> wire;
    if (recordCount(config) == 0) return wire;
    measure(config, model_, timeMs(), clock_, sequence, periodMs * 1000u, statusFlags_, *work_);
    wire.resize(static_cast<size_t>(work_->serializedSize()));
    int len = work_->serialize(wire.data(), static_cast<int>(wire.size()));
    // Trims the buffer to the bytes written; a failed serialization leaves it empty, and run()
    // does not queue an empty result.
    wire.resize(len > 0 ? static_cast<size_t>(len) : 0u);
    return wire;
}

std::vector<uint8_t> SimAcquisition::measureNow() {
    StdCfgData config;
    uint32_t sequence = 0, period = 0;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!measuring_) return std::vector<uint8_t>();
        config = config_;
        // Taken under lock_, so this dataset and those of the producer thread never share a
        // counter value within a run.
        sequence = sequence_++;
        period = periodLocked();
    }
    std::vector<uint8_t> wire;
    if (recordCount(config) == 0) return wire;
    // Callers take turns with demand_ here. lock_ is already released, so a measurement on request
    // does not hold up the producer or a configuration change.
    std::lock_guard<std::mutex> g(demandLock_);
    measure(config, model_, timeMs(), clock_, sequence, period * 1000u, statusFlags_, *demand_);
    wire.resize(static_cast<size_t>(demand_->serializedSize()));
    int len = demand_->serialize(wire.data(), static_cast<int>(wire.size()));
    wire.resize(len > 0 ? static_cast<size_t>(len) : 0u);
    return wire;
}

void SimAcquisition::run() {
    using clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lk(lock_);
    clock::time_point next = clock::now();
    while (threadRunning_) {
        if (!measuring_) {
            wake_.wait(lk, [this] { return !threadRunning_ || measuring_; });
            // The first dataset is due one full period after measuring starts.
            next = clock::now() + std::chrono::milliseconds(periodLocked());
            continue;
        }
        uint64_t generation = generation_;
        uint32_t period = periodLocked();
        // True means a stop or a new generation, which restarts the period; false means the
        // deadline passed and a dataset is due.
        if (wake_.wait_until(lk, next, [&] { return !threadRunning_ || generation_ != generation; })) {
            next = clock::now() + std::chrono::milliseconds(periodLocked());
            continue;
        }
        StdCfgData config = config_;
        uint32_t sequence = sequence_++;
        lk.unlock();
        std::vector<uint8_t> wire = produceOne(config, sequence, period);
        lk.lock();
        // a dataset measured with a configuration that was replaced meanwhile is not kept
        if (!wire.empty() && generation_ == generation) queue_.push(std::move(wire));
        // Counting from the deadline instead of the present time keeps the measuring time from
        // adding up as drift.
        next += std::chrono::milliseconds(period);
        clock::time_point now = clock::now();
        // At a 100 ms period a lag of up to 1000 ms is made up by datasets without waiting; beyond
        // that the missed periods are dropped.
        if (next + std::chrono::milliseconds(period) * kMaxCatchUp < now) next = now;
    }
}
