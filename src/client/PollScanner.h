// The acquisition thread of one instrument connection ("Scanner"): on a start
// it sends the standard configuration and the averaging settings, starts the
// acquisition and then fetches batches of datasets, stamps each with its local
// time, hands it to the owning client's data pool and keeps the latest.
#pragma once

#include <atomic>
#include <memory>

#include "client/Scanner.h"
#include "device/StdDataset.h"
#include "platform/ManualEvent.h"

class CCStdCalDAQ;
class CCStdTrkDAQ;
class KVTDataPool;

class PollScanner : public Scanner {
public:
    // Entries of the work and latest datasets.
    static constexpr int kDatasetCapacity = 255;
    // Storage of the pool datasets arrive in.
    static constexpr int kInPoolBytes = 26000;
    // Estimates behind the batch size: reply overhead and bytes per entry.
    static constexpr int kReplyOverhead = 60;
    static constexpr int kBytesPerEntry = 25;
    static constexpr int kMaxBatch = 255;
    // Limits of the poll interval; the thread sleeps half of it.
    static constexpr int kMinIntervalMs = 2;
    static constexpr int kMaxIntervalMs = 1000;
    // Pause between the cycles of a calibration poll run.
    static constexpr int kCalWaitMs = 50;

    PollScanner(KVTClient* deviceClient, CriticalSection* exchangeLock, KVTDataPool* outPool, ManualEvent* outEvent);
    // Stops and joins the thread.
    ~PollScanner() override;

    void run() override;

    int prepare() override;
    void requestStop() override;
    bool startPolling(int mode, int intervalMs) override;
    int stopPolling(int timeoutMs) override;
    bool isPolling() override;
    bool findEntry(int fund, int harmonic, int imdOrder, int state, StdMeasurement* out) override;
    int getHeader(StdDatasetHeader* out) override;

    // Supervisor stop, then stopPolling(kStopAcquisitionTimeoutMs).
    int stopAcquisition();
    static constexpr int kStopAcquisitionTimeoutMs = 2000;

    // Datasets fetched per request for n entries per dataset.
    static int maxDatasetsFor(int entriesPerDataset);
    // Sleep between empty cycles for a poll interval.
    static int waitFor(int intervalMs);

protected:
    void endPoll() override;
    bool pollStd() override;
    bool pollCal() override;
    // One poll run in a mode (standard or calibration): set-up, fetches
    // until a stop, then acquisition stopped.
    bool pollRun(CCStdTrkConfig& config, CCStdTrkDAQ& daq, int mode, int waitMs);
    // Called on the thread after a cycle found the run going on and before
    // it waits for the next one: a stop may land right here.
    virtual void beforeCycleWait() {}
    // True once the current run has been asked to stop.
    bool stopRequested() const { return abort_.load() != 0; }

private:
    // Ends a poll run: starts the next one at once when a start came while
    // the run was being stopped (true), else marks polling over (false).
    bool finishRun(bool ok);
    // A new run is not stopped: clears abort_ and its event (under runLock_).
    void clearAbort();

    // Fetches and delivers until the run is stopped; daq is the acquisition
    // client of the mode, waitMs the pause after a cycle.
    void pollLoop(CCStdTrkDAQ& daq, int entriesPerDataset, int waitMs);

    std::unique_ptr<CCStdTrkDAQ> p_trkDaq_;
    std::unique_ptr<CCStdCalDAQ> p_calDaq_;
    StdDataset work_;
    std::atomic<int> polling_;
    std::atomic<int> abort_;
    // Set together with abort_ and reset with it: the pause between cycles
    // waits on it, so a stop ends the pause whenever it comes.
    ManualEvent abortEvent_;
    // A start that came while the current run was stopping: the run is
    // followed by a new one instead of the start being lost.
    std::atomic<int> restart_;
    // requestStop() came: the thread is ending (under runLock_).
    bool stopping_;
    // Orders start, stop and the end of a run.
    CriticalSection runLock_;
    std::unique_ptr<KVTDataPool> p_inPool_;
    ManualEvent startEvent_;
    ManualEvent doneEvent_;
    std::atomic<int> interval_;
    StdDataset latest_;
    StdDatasetHeader latestHeader_;
    CriticalSection latestLock_;
};
