// API worker thread: polling of the active handles and the one-by-one
// hand-out of their measurement entries.
#include "api/VelkKVT2APIThread.h"
#include "platform/Diagnostics.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstring>

#include "api/VelkKVT2ClientMap.h"
#include "device/MeasuredLoad.h"
#include "platform/Exc.h"
#include "platform/SysUtil.h"
#include "velkcomm/VCStatus.h"

namespace {

constexpr const char* kThreadName = "api";

// Instrument status flags that reach the application, and their bits there.
struct FlagBit {
    uint32_t instrument;
    uint32_t api;
};
constexpr FlagBit kFlagMap[] = {
    {0x8u, 0x2u}, {0x20000u, 0x4u}, {0x40000u, 0x8u}, {0x80000u, 0x10u}, {0x100000u, 0x20u}, {0x400000u, 0x40u},
};

}  // namespace

VelkKVT2APIThread::VelkKVT2APIThread()
    : Thread(kThreadName),
      p_registry_(nullptr),
      headerBuf_{},
      headerStage_{},
      staging_{},
      entryBuf_{},
      readPos_{},
      setCount_{},
      reading_{},
      ready_{},
      stopped_(1),
      dataWaitMs_(kDataWaitMs),
      fetchedWaitMs_(kPollSleepMs),
      holding_(false),
      cycles_(0) {
    for (int i = 0; i < kNumHandles; ++i) {
        active_[i].store(0);
        numMeasA_[i].store(kDefaultNumMeas);
    }
}

VelkKVT2APIThread::~VelkKVT2APIThread() {
    shutdown();
}

bool VelkKVT2APIThread::isStopped() {
    CSLock guard(lock_);
    return stopped_ != 0;
}

bool VelkKVT2APIThread::isAcquiring() {
    return !isStopped() && isRunning();
}

void VelkKVT2APIThread::requestStop() {
    setRunning(false);
    wakeup_.set();
    dataReady_.set();
    setRunning(false);
    yieldThread();
}

void VelkKVT2APIThread::shutdown() {
    requestStop();
    stop();
}

void VelkKVT2APIThread::startHandle(int handle, int numMeas) {
    if (handle < 0 || handle >= kNumHandles) {
        return;
    }
    numMeasA_[handle].store(numMeas);
    if (isAcquiring()) {
        // Polling goes on; the handle is looked at in the next cycle, now.
        dataReady_.set();
        return;
    }
    {
        CSLock guard(lock_);
        stopped_ = 0;
    }
    wakeup_.set();
    yieldThread();
}

void VelkKVT2APIThread::setNumMeas(int handle, int numMeas) {
    if (handle >= 0 && handle < kNumHandles) {
        numMeasA_[handle].store(numMeas);
    }
}

void VelkKVT2APIThread::setStopped(bool value) {
    {
        CSLock guard(lock_);
        stopped_ = value ? 1 : 0;
    }
    // A stop ends the wait between cycles, so the worker goes back to
    // waiting for the next start at once.
    dataReady_.set();
}

void VelkKVT2APIThread::wakeWorker(int /*ms*/) {
    if (isAcquiring()) {
        dataReady_.set();
        yieldThread();
    }
}

void VelkKVT2APIThread::markActive(int handle, int value) {
    if (handle >= 0 && handle < kNumHandles) {
        active_[handle].store(value);
        // A handle that becomes active is looked at without waiting for its
        // first delivery: that is when the worker hands its event over.
        dataReady_.set();
    }
}

int VelkKVT2APIThread::numMeas(int handle) const {
    // Entries per set, within what the buffers hold.
    int n = numMeasA_[handle].load();
    if (n < 1) {
        return 1;
    }
    return n > kMaxEntries ? kMaxEntries : n;
}

void VelkKVT2APIThread::run() {
    try {
        while (isRunning()) {
            wakeup_.wait(Waitable::kInfinite);
            if (!isRunning()) {
                break;
            }
            wakeup_.reset();
            // Between cycles the thread waits until a scanner delivers
            // datasets or a start, stop or wake request comes. While datasets
            // still wait in a client's pool it fetches the next as soon as
            // the application has read the set, or after kPollSleepMs:
            // queued datasets are not drained past a reader. The event is
            // reset before the cycle, so whatever sets it during the cycle
            // ends the next wait at once.
            for (;;) {
                dataReady_.reset();
                if (isStopped() || !isRunning()) {
                    break;
                }
                const bool more = pollCycle();
                holding_.store(more);
                dataReady_.wait(more ? fetchedWaitMs_.load() : dataWaitMs_.load());
                holding_.store(false);
            }
        }
    } catch (const Exc& e) {
        Diagnostics::line("%s--> Excecption caught: %s", getName(), e.getMessage());
    } catch (...) {
        Diagnostics::line("%s--> Unknown exception caught!", getName());
    }
    Diagnostics::line("%s--> Stopped gracefully.", getName());
}

bool VelkKVT2APIThread::pollCycle() {
    cycles_.fetch_add(1);
    bool more = false;
    for (int i = 0; i < kNumHandles; ++i) {
        if (active_[i].load() != 1) {
            continue;
        }
        VelkKVT2ClientMap* registry = p_registry_.load();
        if (registry == nullptr) {
            return more;
        }
        std::fill(std::begin(staging_), std::end(staging_), StdMeasurement{});
        int status = 0;
        // The copy keeps the client alive while the fetch runs, even if the
        // application disconnects it meanwhile; no lock of ours is held.
        VelkKVT2ClientMap::ClientPtr client = registry->find(i, status);
        if (!client) {
            continue;
        }
        // The client's scanner wakes this thread with each batch it delivers.
        client->setDataNotify(&dataReady_);
        // One reading of the count serves the fetch and the publish: a start
        // that records another count meanwhile takes effect with the next
        // fetch.
        const int n = numMeas(i);
        int count = 0;
        status = client->getStdData(n, &headerStage_[i], staging_, &count);
        if (client->hasPendingData()) {
            more = true;
        }
        client.reset();
        // A set short of n entries would hand out zeroed staging entries as
        // measurements: it is not published.
        if (status == e_vcerrSuccess && count >= n) {
            publish(i, n);
        }
    }
    return more;
}

void VelkKVT2APIThread::publish(int handle, int n) {
    CSLock guard(lock_);
    if (reading_[handle] == 1) {
        // The application is part-way through the previous set: the new one
        // is dropped, its header with it.
        return;
    }
    // A set goes out with the header of the dataset its entries came from,
    // however long the application takes over it.
    headerBuf_[handle] = headerStage_[handle];
    for (int k = 0; k < n; ++k) {
        entryBuf_[handle][k] = staging_[k];
    }
    setCount_[handle] = n;
    ready_[handle] = 1;
}

int VelkKVT2APIThread::fetchSingle(int handle, KVT2_DatasetHeader* header, KVT2_Measurement* measurement) {
    if (handle < 0 || handle >= kNumHandles || header == nullptr || measurement == nullptr) {
        return e_vcerrNoData;
    }
    CSLock guard(lock_);
    if (ready_[handle] == 0) {
        std::memset(header, 0, sizeof *header);
        std::memset(measurement, 0, sizeof *measurement);
        return e_vcerrNoData;
    }
    reading_[handle] = 1;
    fillHeader(headerBuf_[handle], header);
    int pos = readPos_[handle];
    if (pos < 0 || pos >= kMaxEntries) {
        pos = 0;
    }
    fillMeasurement(entryBuf_[handle][pos], measurement);
    readPos_[handle] = readPos_[handle] + 1;
    if (readPos_[handle] >= setCount_[handle]) {
        readPos_[handle] = 0;
        reading_[handle] = 0;
        ready_[handle] = 0;
        // The set is read: a worker holding back the next one may go on.
        if (holding_.load()) {
            dataReady_.set();
        }
    }
    return e_vcerrSuccess;
}

void VelkKVT2APIThread::fillHeader(const StdDatasetHeader& in, KVT2_DatasetHeader* header) {
    uint32_t flags = 0;
    for (const FlagBit& f : kFlagMap) {
        if ((in.StatusFlags & f.instrument) != 0) {
            flags |= f.api;
        }
    }
    header->flags = flags;
    header->numEntries = in.Count;
    header->timestamp = in.Timestamp;
    static_assert(sizeof header->fundStatus == sizeof in.FundBytes, "one status byte per fundamental");
    std::memcpy(header->fundStatus, in.FundBytes, sizeof header->fundStatus);
}

void VelkKVT2APIThread::fillMeasurement(const StdMeasurement& entry, KVT2_Measurement* m) {
    m->fund = entry.Fund;
    m->harmonic = entry.Harmonic;
    m->imdOrder = entry.ImdK;
    m->state = entry.State;
    m->statusA = entry.StatusA;
    m->statusB = entry.StatusB;
    m->value = static_cast<int32_t>(entry.Value32);
    m->voltage = entry.Voltage;
    m->current = entry.Current;
    const MeasuredLoad load = MeasuredLoad::of(entry);
    m->phase = static_cast<float>(load.phaseDeg);
    m->impedance = load.impedance;
    m->resistance = load.resistance;
    m->reactance = load.reactance;
    m->power = load.power;
    m->forwardPower = load.forwardPower;
    m->reflectedPower = load.reflectedPower;
}
