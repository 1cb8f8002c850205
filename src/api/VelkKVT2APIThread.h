// The API worker thread ("api"): while scanning it fetches the measurement
// entries of every handle whose standard configuration is set, keeps the
// latest complete set per handle, and hands the entries out one at a time
// with their derived impedance and power values.
#pragma once

#include <atomic>
#include <cstdint>

#include "VelkKVT2API.h"
#include "client/VelkKVT2Client.h"
#include "device/StdDataset.h"
#include "platform/CriticalSection.h"
#include "platform/ManualEvent.h"
#include "platform/Thread.h"

class VelkKVT2ClientMap;

class VelkKVT2APIThread : public Thread {
public:
    static constexpr int kNumHandles = KVT2_NUM_HANDLES;
    static constexpr int kMaxEntries = VelkKVT2Client::kMaxEntries;
    static constexpr int kDefaultNumMeas = 1;
    // While no dataset arrives the worker waits until a scanner delivers
    // one; this is the longest it waits before looking anyway.
    static constexpr int kDataWaitMs = 100;
    // While datasets still wait in a client's pool the worker fetches the
    // next one as soon as the application has read the published set, or
    // after this long at the latest; a set the application is part-way
    // through is never replaced, neither its entries nor its header.
    static constexpr int kPollSleepMs = 1;

    VelkKVT2APIThread();
    ~VelkKVT2APIThread() override;

    void setRegistry(VelkKVT2ClientMap* registry) { p_registry_.store(registry); }

    void run() override;

    // Polling runs and the thread is alive.
    virtual bool isAcquiring();
    // Ends the run loop; stop() then joins the thread.
    virtual void requestStop();
    // Asks the thread to stop and waits for it.
    void shutdown();

    // kvt2dll_startScan: records the entries per dataset for the handle and
    // lets polling start (for every active handle).
    void startHandle(int handle, int numMeas);
    // kvt2dll_setStdConfig: the entries per dataset of the handle's new
    // configuration, recorded before the handle takes part in polling, so
    // that no fetch for it uses the count of an earlier configuration.
    void setNumMeas(int handle, int numMeas);
    // kvt2dll_stopScan (value 1): polling stops for all handles together.
    void setStopped(bool value);
    bool isStopped();
    // Cuts the current wait for data short while polling (ms is not used).
    void wakeWorker(int ms);
    // kvt2dll_setStdConfig: the handle takes part in polling from now on.
    void markActive(int handle, int value);
    // The longest wait between cycles while no data arrive (kDataWaitMs).
    void setDataWaitMs(int ms) { dataWaitMs_.store(ms); }
    // The longest wait while datasets wait in a pool (kPollSleepMs).
    void setFetchedWaitMs(int ms) { fetchedWaitMs_.store(ms); }
    // Poll cycles run so far (idle ones included).
    long cycleCount() const { return cycles_.load(); }

    // One measurement of the handle's latest set: 1, or 23 (records zeroed)
    // when no set is ready.
    int fetchSingle(int handle, KVT2_DatasetHeader* header, KVT2_Measurement* measurement);

    // Fills the application's header record from a dataset's header.
    static void fillHeader(const StdDatasetHeader& in, KVT2_DatasetHeader* header);
    // Fills the application's measurement record from a dataset's entry and
    // the load it shows (MeasuredLoad: impedance, resistance, reactance,
    // power and forward/reflected power).
    static void fillMeasurement(const StdMeasurement& entry, KVT2_Measurement* measurement);

private:
    // One fetch from every active handle; true when one of them still has
    // datasets waiting in its pool.
    bool pollCycle();
    // Publishes the first n staged entries as the handle's set.
    void publish(int handle, int n);
    int numMeas(int handle) const;

    std::atomic<VelkKVT2ClientMap*> p_registry_;

    // The header of each handle's published set, taken with its entries,
    // and the header of each handle's latest fetch.
    StdDatasetHeader headerBuf_[kNumHandles];
    StdDatasetHeader headerStage_[kNumHandles];
    StdMeasurement staging_[kMaxEntries];
    StdMeasurement entryBuf_[kNumHandles][kMaxEntries];

    std::atomic<int> active_[kNumHandles];
    std::atomic<int> numMeasA_[kNumHandles];

    // Guarded by lock_. setCount_ is the number of entries of the handle's
    // published set: a set ends after its own entries, whatever count a
    // later configuration or start records.
    int readPos_[kNumHandles];
    int setCount_[kNumHandles];
    uint8_t reading_[kNumHandles];
    uint8_t ready_[kNumHandles];
    uint8_t stopped_;

    ManualEvent wakeup_;
    // Set by the scanners of the polled clients whenever they have delivered
    // datasets, by the application's reading of the last entry of a set
    // while the worker holds back, and by start, stop and wake requests:
    // ends the wait between poll cycles.
    ManualEvent dataReady_;
    std::atomic<int> dataWaitMs_;
    std::atomic<int> fetchedWaitMs_;
    // The worker is holding back a fetch until the application reads.
    std::atomic<bool> holding_;
    std::atomic<long> cycles_;
    CriticalSection lock_;
};
