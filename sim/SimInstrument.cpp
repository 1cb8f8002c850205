#include "SimInstrument.h"

#include <chrono>
#include <thread>

#include "SimAcquisition.h"
#include "SimDispatcher.h"
#include "SimInstrumentState.h"
#include "SimLog.h"
#include "SimServer.h"

namespace {

// Polls a condition until it holds or the time is up.
template <typename Pred>
bool waitUntil(Pred pred, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The condition is tested before the clock, so a timeout of 0 still gets one check and a
        // condition met during the last sleep counts.
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace

// What the instrument runs on: the parts that exist from construction to destruction.
class SimInstrumentCore {
public:
    // The server is given the dispatcher and the log, so it is declared last: built after them and
    // destroyed before them.
    SimInstrumentCore(const SimOptions& o, SimFaults& faults, SimInstrumentState& state, SimAcquisition& acq)
        : log(o.logLevel), dispatcher(state, acq, o, faults), server(dispatcher, faults, o, log) {}
    SimLog log;
    SimDispatcher dispatcher;
    SimServer server;
};

SimInstrument::SimInstrument(const SimOptions& options)
    : options_(options),
      model_(new SimModel(options_)),
      state_(new SimInstrumentState(options_)),
      acquisition_(new SimAcquisition(options_, *model_, state_->clock)) {
    core_.reset(new SimInstrumentCore(options_, faults_, *state_, *acquisition_));
}

SimInstrument::~SimInstrument() {
    stop();
    // The core goes first because its dispatcher was handed the state and the acquisition.
    core_.reset();
}

void SimInstrument::start(const char* address, int port) {
    acquisition_->startThread();
    core_->server.listen(address, port);
}

std::string SimInstrument::startSerial() {
    acquisition_->startThread();
    return core_->server.openSerial();
}

void SimInstrument::stop() {
    // Clients are cut off before the acquisition thread they depend on is stopped.
    core_->server.stop();
    acquisition_->stopThread();
}

bool SimInstrument::isRunning() const {
    return core_->server.isListening();
}

int SimInstrument::port() const {
    return core_->server.port();
}

std::string SimInstrument::address() const {
    return core_->server.address();
}

SimFaults& SimInstrument::faults() {
    return faults_;
}

SimModel& SimInstrument::model() {
    return *model_;
}

SimCounters SimInstrument::counters() const {
    // Each value is read on its own while the instrument may be running, so the totals are not one
    // consistent snapshot.
    SimCounters c;
    SimStats& s = core_->server.stats();
    c.connectionsAccepted = s.connectionsAccepted.load();
    c.connectionsOpen = s.connectionsOpen.load();
    c.framesReceived = s.framesReceived.load();
    c.repliesSent = s.repliesSent.load();
    c.naksSent = s.naksSent.load();
    SimDatasetQueue& q = acquisition_->queue();
    c.datasetsProduced = q.produced();
    c.datasetsDropped = q.dropped();
    c.datasetsSent = q.sent();
    c.datasetsQueued = static_cast<uint64_t>(q.size());
    return c;
}

bool SimInstrument::isAcquiring() const {
    return acquisition_->isRunning();
}

uint8_t SimInstrument::supervisorMode() const {
    std::lock_guard<std::recursive_mutex> g(state_->lock);
    return state_->supervisorMode;
}

int SimInstrument::openConnections() const {
    return static_cast<int>(core_->server.stats().connectionsOpen.load());
}

void SimInstrument::getStdConfig(StdCfgObj& out, uint8_t classId) const {
    std::lock_guard<std::recursive_mutex> g(state_->lock);
    StdCfgObj* cfg = state_->stdConfigOf(classId);
    // A classId without a standard configuration leaves out as the caller passed it.
    if (cfg != nullptr) out.copyFrom(*cfg);
}

void SimInstrument::getAttenuation(AttnCfgObj& out) const {
    std::lock_guard<std::recursive_mutex> g(state_->lock);
    out.copyFrom(state_->attn);
}

void SimInstrument::getAveraging(AvgExObj& out) const {
    std::lock_guard<std::recursive_mutex> g(state_->lock);
    out.copyFrom(state_->avg);
}

std::string SimInstrument::clientIdentityName() const {
    std::lock_guard<std::recursive_mutex> g(state_->lock);
    return state_->clientName;
}

bool SimInstrument::waitForDatasets(uint64_t n, int timeoutMs) const {
    // Compares the running total, not the queue size, so datasets already sent or dropped still
    // count.
    return waitUntil([&] { return acquisition_->queue().produced() >= n; }, timeoutMs);
}

bool SimInstrument::waitForConnections(int connections, int timeoutMs) const {
    // Sees only connections open at the moment of a poll; one that opens and closes between two
    // polls can be missed.
    return waitUntil([&] { return openConnections() >= connections; }, timeoutMs);
}

TimeVal SimInstrument::instrumentTime() const {
    return state_->clock.acquisitionTime();
}

double SimInstrument::modelTimeMs() const {
    return acquisition_->timeMs();
}
