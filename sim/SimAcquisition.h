// The instrument's acquisition: while a client has started it through the
// supervisor, a producer thread measures one dataset per data update period from
// the standard configuration in force and queues it until a client polls it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "SimDatasetQueue.h"
#include "device/StdCfgObj.h"

class SimClock;
class SimModel;
class StdDataset;
struct SimOptions;

class SimAcquisition {
public:
    SimAcquisition(const SimOptions& options, SimModel& model, SimClock& clock);
    ~SimAcquisition();

    void startThread();
    void stopThread();

    // Starts measuring with this configuration; the queue starts empty.
    void begin(const StdCfgData& config);
    // A new configuration while running: datasets of the old one are discarded.
    void reconfigure(const StdCfgData& config);
    void end();
    bool isRunning() const;

    SimDatasetQueue& queue() { return queue_; }
    double timeMs() const;  // model time base
    uint32_t periodMs() const;
    // One dataset of the configuration in force, measured now, in its wire form;
    // empty when not acquiring or the configuration holds no fundamental.
    std::vector<uint8_t> measureNow();

    // Fills `ds` with the records of one measurement of `config` at model time tMs.
    // Returns the number of records.
    static int measure(const StdCfgData& config, SimModel& model, double tMs, const SimClock& clock, uint32_t sequence,
                       uint32_t intervalUs, uint32_t statusFlags, StdDataset& ds);
    // Records one dataset of `config` holds.
    static int recordCount(const StdCfgData& config);

private:
    void run();
    std::vector<uint8_t> produceOne(const StdCfgData& config, uint32_t sequence, uint32_t periodMs);
    uint32_t periodLocked() const;

    int rateOverrideMs_;
    uint32_t statusFlags_;
    SimModel& model_;
    SimClock& clock_;
    SimDatasetQueue queue_;
    std::chrono::steady_clock::time_point epoch_;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::thread thread_;
    bool threadRunning_ = false;
    bool measuring_ = false;
    uint64_t generation_ = 0;  // changes with every begin/reconfigure/end
    StdCfgData config_;
    uint32_t sequence_ = 0;
    std::unique_ptr<StdDataset> work_;    // used by the producer thread only
    std::mutex demandLock_;               // guards demand_
    std::unique_ptr<StdDataset> demand_;  // datasets measured on request
};
