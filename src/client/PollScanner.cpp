// The poll loop of one connection: configure, start acquisition, fetch, stamp, deliver.
#include "client/PollScanner.h"

#include <cstring>

#include "client/CCAvgExConfig.h"
#include "client/CCDAQ.h"
#include "client/CCStdCalConfig.h"
#include "client/CCStdCalDAQ.h"
#include "client/CCStdTrkConfig.h"
#include "client/CCStdTrkDAQ.h"
#include "client/CCSupervisor.h"
#include "device/HarmonicNumbering.h"
#include "device/KVTDataPool.h"
#include "device/StdCfgObj.h"
#include "platform/SysUtil.h"
#include "velkcomm/VCStatus.h"
#include "velkcomm/VCTime.h"

// The acquisition control addresses the active instance 2 while the data are
// fetched, and instance 1 after prepare().
static constexpr uint8_t kActiveInstPolling = 2;
static constexpr uint8_t kActiveInstIdle = 1;
static constexpr uint8_t kDaqMethodPoll = 0;

PollScanner::PollScanner(KVTClient* deviceClient, CriticalSection* exchangeLock, KVTDataPool* outPool,
                         ManualEvent* outEvent)
    : Scanner(deviceClient, exchangeLock, outPool, outEvent),
      p_trkDaq_(std::make_unique<CCStdTrkDAQ>(deviceClient, exchangeLock)),
      p_calDaq_(std::make_unique<CCStdCalDAQ>(deviceClient, exchangeLock)),
      work_(kDatasetCapacity),
      polling_(0),
      abort_(0),
      abortEvent_(),
      restart_(0),
      stopping_(false),
      p_inPool_(std::make_unique<KVTDataPool>(kInPoolBytes)),
      startEvent_(),
      doneEvent_(),
      interval_(kMinIntervalMs),
      latest_(kDatasetCapacity) {
    std::memset(&latestHeader_, 0, sizeof(latestHeader_));
    conn_.connParam1 = kConnReplySize;
    conn_.connParam2 = kConnParam2;
}

PollScanner::~PollScanner() {
    // The thread uses the members below; it ends before they go.
    requestStop();
    stop();
}

int PollScanner::maxDatasetsFor(int entriesPerDataset) {
    if (entriesPerDataset < 1) entriesPerDataset = 1;
    int n = (kDaqReplyBufSize - kReplyOverhead) / (entriesPerDataset * kBytesPerEntry);
    if (n > kMaxBatch) n = kMaxBatch;
    if (n < 1) n = 1;
    return n;
}

int PollScanner::waitFor(int intervalMs) {
    int w = intervalMs;
    if (w < kMinIntervalMs) w = kMinIntervalMs;
    if (w > kMaxIntervalMs) w = kMaxIntervalMs;
    return w / 2;
}

int PollScanner::prepare() {
    try {
        p_daqControl_->setDaqMethod(kDaqMethodPoll);
        p_daqControl_->setActiveInst(kActiveInstPolling);
        p_daqControl_->setActiveInst(kActiveInstIdle);
        return e_vcerrSuccess;
    } catch (...) {
        return e_vcerrUnknown;
    }
}

void PollScanner::requestStop() {
    setRunning(false);
    {
        CSLock guard(runLock_);
        stopping_ = true;
        abort_.store(1);
        abortEvent_.set();
    }
    startEvent_.set();
    setRunning(false);
    yieldThread();
}

void PollScanner::clearAbort() {
    abort_.store(0);
    // Once the thread is being stopped the event stays set, so a start that
    // comes after requestStop() cannot make the last pause wait.
    if (!stopping_) abortEvent_.reset();
}

bool PollScanner::isPolling() {
    return polling_.load() == 1 && isRunning();
}

bool PollScanner::startPolling(int mode, int intervalMs) {
    CSLock guard(runLock_);
    if (isPolling()) {
        // A run that is being stopped (a stop that timed out while the
        // instrument answered slowly) is followed by a new one with these
        // settings; a run that goes on is left as it is.
        if (abort_.load() != 0) {
            interval_.store(intervalMs);
            mode_.store(mode);
            restart_.store(1);
        }
        return true;
    }
    interval_.store(intervalMs);
    doneEvent_.reset();
    clearAbort();
    restart_.store(0);
    mode_.store(mode);
    // Polling from now on, so a stop that comes before the thread has woken
    // still waits for the run to end.
    polling_.store(1);
    startEvent_.set();
    yieldThread();
    return true;
}

int PollScanner::stopPolling(int timeoutMs) {
    {
        CSLock guard(runLock_);
        if (!isPolling()) return e_vcerrSuccess;
        restart_.store(0);
        abort_.store(1);
        abortEvent_.set();
    }
    return doneEvent_.wait(timeoutMs) == Waitable::kWaitSignalled ? e_vcerrSuccess : e_vcerrUnknown;
}

int PollScanner::stopAcquisition() {
    p_supervisor_->stop();
    return stopPolling(kStopAcquisitionTimeoutMs);
}

bool PollScanner::findEntry(int fund, int harmonic, int imdOrder, int state, StdMeasurement* out) {
    if (out == nullptr) return false;
    CSLock guard(latestLock_);
    const int multiple = HarmonicNumbering::multipleOf(harmonic);
    const StdMeasurement* r = latest_.findRecord(static_cast<uint8_t>(fund), static_cast<uint8_t>(multiple),
                                                 static_cast<int8_t>(imdOrder), static_cast<uint8_t>(state));
    if (r == nullptr) return false;
    *out = *r;
    return true;
}

int PollScanner::getHeader(StdDatasetHeader* out) {
    CSLock guard(latestLock_);
    latest_.getHeader(&latestHeader_);
    if (latestHeader_.Count == 0) return e_vcerrNoData;
    if (out) *out = latestHeader_;
    return e_vcerrSuccess;
}

void PollScanner::endPoll() {
    {
        CSLock guard(runLock_);
        restart_.store(0);
        polling_.store(0);
        doneEvent_.set();
    }
    yieldThread();
}

bool PollScanner::finishRun(bool ok) {
    {
        CSLock guard(runLock_);
        if (ok && restart_.load() != 0 && isRunning()) {
            restart_.store(0);
            clearAbort();
            doneEvent_.reset();
            return true;
        }
        restart_.store(0);
        polling_.store(0);
        doneEvent_.set();
    }
    yieldThread();
    return false;
}

void PollScanner::run() {
    while (isRunning()) {
        startEvent_.wait(Waitable::kInfinite);
        if (!isRunning()) break;
        startEvent_.reset();
        polling_.store(1);
        bool again = true;
        while (again) {
            bool ok = false;
            try {
                switch (mode_.load()) {
                    case kModeStd:
                        ok = pollStd();
                        break;
                    case 2:
                    case 6:
                        ok = false;
                        break;
                    default:
                        ok = pollCal();
                        break;
                }
            } catch (...) {
                ok = false;
            }
            if (!ok) setRunning(false);
            again = finishRun(ok);
        }
    }
    endPoll();
}

void PollScanner::pollLoop(CCStdTrkDAQ& daq, int entriesPerDataset, int waitMs) {
    const int slotSize = StdDataset::kImageHeaderSize + StdDataset::kImageRecordSize * entriesPerDataset;
    const int maxDatasets = maxDatasetsFor(entriesPerDataset);
    // Room for a whole batch, so no dataset of a reply is overwritten before
    // it is taken out.
    int bytes = slotSize * maxDatasets;
    if (bytes < kInPoolBytes) bytes = kInPoolBytes;
    p_inPool_->allocate(bytes);
    p_inPool_->setSlotSize(slotSize);

    while (abort_.load() == 0 && isRunning()) {
        p_inPool_->reset();
        int count = 0;
        int status = daq.exeGetDatasets(p_inPool_.get(), &work_, count, maxDatasets);
        if (status == e_vcerrSuccess && count > 0) {
            bool delivered = false;
            while (abort_.load() == 0 && isRunning() && p_inPool_->get(work_)) {
                // Local time of the instrument's acquisition time.
                TimeVal tv;
                work_.getInstrumentTime(&tv);
                VCT_timestamp ts;
                std::memset(&ts, 0, sizeof(ts));
                timeValToTimestamp(&tv, &ts);
                work_.setTimestamp(&ts);
                {
                    CSLock guard(latestLock_);
                    latest_.copyFrom(work_);
                }
                pushDataset(work_);
                delivered = true;
            }
            // One wake-up per batch: the reader takes the whole batch at
            // once instead of racing the hand-over dataset by dataset.
            if (delivered) notifyDelivery();
        }
        // Also after a refused or failed fetch (no data waiting yet, a
        // time-out): the next request waits for the next cycle instead of
        // following at once. The wait is the request's only other wake-up
        // besides its reply: no yield before it, which would add a switch.
        // It is on the event a stop sets, so a stop that comes after the
        // check ends it all the same.
        if (abort_.load() == 0) {
            beforeCycleWait();
            abortEvent_.wait(waitMs);
        }
    }
}

bool PollScanner::pollStd() {
    return pollRun(*p_trkConfig_, *p_trkDaq_, kModeStd, waitFor(interval_.load()));
}

bool PollScanner::pollCal() {
    return pollRun(*p_calConfig_, *p_calDaq_, kModeCal, kCalWaitMs);
}

bool PollScanner::pollRun(CCStdTrkConfig& config, CCStdTrkDAQ& daq, int mode, int waitMs) {
    // The statuses of the five set-up requests (two writes, the method,
    // averaging, the start) are not looked at, on purpose: a refused one
    // shows in the fetches that follow, as the instrument has always been
    // driven.
    config.write();
    config.invokeMethod1();
    sendAvgConfig();
    config.write();

    int n = config.config().getNumMeasurements();
    if (n < 1) n = 1;
    p_supervisor_->start(mode);
    mode_.store(mode);
    if (p_outPool_) p_outPool_->reset();
    p_daqControl_->setActiveInst(kActiveInstPolling);

    pollLoop(daq, n, waitMs);

    if (isRunning()) p_supervisor_->stop();
    return true;
}
