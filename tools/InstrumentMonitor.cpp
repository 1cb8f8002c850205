/*
 * Keeps one instrument scanning from a background thread. The run loop connects, reads the
 * identity, applies the configuration and hands over to stream, which gathers single entries into
 * datasets until the connection fails or the configuration differs. A lost connection leads to a
 * back-off wait and a fresh session, while a refused or changed configuration ends the thread for
 * good. Other threads see progress through status(), a copy taken under lock_, and through the
 * callbacks, which run on the monitor's thread with that lock released.
 */
#include "InstrumentMonitor.h"

#include "Kvt2Session.h"
#include "MeasurementWriter.h"
#include "ReconnectBackoff.h"
#include "StatusMessage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// The status on which stream polls again instead of treating the call as failed.
constexpr int kNoData = KVT2_STATUS_BASE + 23;
// The configuration is read back this often while data flows, so that a
// change by another client is noticed even when its datasets reach us.
constexpr long kConfigCheckMs = 2000;

using Clock = std::chrono::steady_clock;

// Fractions are cut off, so 1999.9 ms counts as 1999. The steady clock keeps the result free of
// changes to the system time.
long msBetween(Clock::time_point from, Clock::time_point to) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// The length is bounded by the field's size, so a field filled to its last byte without a
// terminator is still read within its limits.
std::string text(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

bool sameStamp(const VCT_timestamp& a, const VCT_timestamp& b) {
    return a.date == b.date && a.time == b.time && a.microseconds == b.microseconds;
}

// Wall-clock time, unlike the steady clock used for the intervals; 1500000 microseconds become
// 1.5.
double unixNow() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1e6;
}

}  // namespace

// A type of its own so that run can tell a changed configuration, which ends the monitor, from
// other failures, which are retried.
class InstrumentMonitor::ConfigurationChanged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

const char* InstrumentMonitor::stateName(State s) {
    switch (s) {
        case State::Connecting:
            return "connecting";
        case State::Connected:
            return "connected";
        case State::Disconnected:
            return "disconnected";
        case State::Stopped:
            return "stopped";
    }
    return "unknown";
}

// Only a reference to the stop flag is kept, so the flag must outlive the monitor. Index and host
// are filled in here so that status() is meaningful before start().
InstrumentMonitor::InstrumentMonitor(Settings settings, ConfigRule rule, Callbacks callbacks,
                                     const std::atomic<bool>& stop)
    : settings_(std::move(settings)), rule_(std::move(rule)), callbacks_(std::move(callbacks)), stop_(stop) {
    status_.index = settings_.index;
    status_.host = settings_.host;
}

// The thread uses this object's members, so it has to end before they go. Joining does not set the
// stop flag: unless run has already ended, the owner must set it first or this waits on.
InstrumentMonitor::~InstrumentMonitor() {
    join();
}

// Call once: assigning over a thread that is still joinable terminates the program.
void InstrumentMonitor::start() {
    thread_ = std::thread([this] { run(); });
}

void InstrumentMonitor::join() {
    if (thread_.joinable()) thread_.join();
}

InstrumentMonitor::Status InstrumentMonitor::status() const {
    std::lock_guard<std::mutex> guard(lock_);
    return status_;
}

// Repeating the same state and message does nothing. The lock covers just the update, because a
// callback that calls status() would otherwise deadlock on the non-recursive mutex.
void InstrumentMonitor::setState(State state, const std::string& message) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (status_.state == state && status_.message == message) return;
        status_.state = state;
        status_.message = message;
    }
    if (settings_.verbose || state == State::Stopped || state == State::Disconnected) {
        const std::string what = message.empty() ? "" : ": " + message;
        std::fprintf(stderr, "kvt2: %s %s%s\n", settings_.host.c_str(), stateName(state), what.c_str());
    }
    if (callbacks_.stateChanged) callbacks_.stateChanged(settings_.index);
}

void InstrumentMonitor::run() {
    ReconnectBackoff backoff;
    bool everConnected = false;
    bool haveWanted = false;
    InstrumentConfig wanted;
    while (!stop_) {
        setState(State::Connecting, "");
        Kvt2Session session(settings_.index, false, stop_);
        std::string lost;
        bool connected = false;
        try {
            session.connect(settings_.host, settings_.timeoutMs);
            readIdentity(session);
            try {
                // the configuration rule runs once; a reconnect sets the same again
                if (!haveWanted) wanted = rule_(session);
                haveWanted = true;
                session.applyConfig(wanted);
            } catch (const Kvt2Error&) {
                throw;  // the connection failed while configuring
            } catch (const Kvt2Interrupted&) {
                throw;
            } catch (const std::exception& e) {
                // an instrument that refuses what was asked for: not worth retrying
                setState(State::Stopped, e.what());
                return;
            }
            {
                std::lock_guard<std::mutex> guard(lock_);
                status_.configured = true;
                status_.config = wanted;
                // The first successful configuration is not a reconnect; everConnected turns true
                // only after a scan has started.
                if (everConnected) ++status_.reconnects;
            }
            session.startScan();
            // Set after startScan, so an attempt that fails in any earlier step counts as a
            // failure for the back-off.
            everConnected = connected = true;
            backoff.reset();
            setState(State::Connected, "");
            lost = stream(session, wanted);
        } catch (const Kvt2Interrupted&) {
            break;
        } catch (const ConfigurationChanged& e) {
            setState(State::Stopped, e.what());
            // Returning rather than breaking keeps Stopped as the final state; the line after the
            // loop would replace it with Disconnected.
            return;
        } catch (const std::exception& e) {
            lost = e.what();
        }
        if (stop_) break;
        try {
            session.disconnect();
        } catch (const std::exception&) {
            // the connection is gone already
        }
        // The wait grows only for attempts that never got to scanning. After a working connection
        // is lost, the delay starts from the reset value.
        if (!connected) backoff.failed();
        char retry[64];
        std::snprintf(retry, sizeof retry, "; retrying in %.1f s", backoff.nextMs() / 1000.0);
        setState(State::Disconnected, lost + retry);
        if (!backoff.wait(stop_)) break;
    }
    setState(State::Disconnected, "kvt2 serve stopped");
}

// The identity is gathered in a local and moved into the status at the end, so a reader never sees
// it half filled, and a failure midway leaves the previous one in place.
void InstrumentMonitor::readIdentity(Kvt2Session& session) {
    Identity id;
    KVT2_Revision rev{};
    session.stopPoint();
    Kvt2Session::check("getKVT2Revision", kvt2dll_getKVT2Revision(session.handle(), &rev));
    id.revision = text(rev.name, sizeof rev.name) + " " + std::to_string(rev.major) + "." + std::to_string(rev.minor) +
                  " build " + std::to_string(rev.build);
    for (int component = 0; component < 3; ++component) {
        KVT2_SystemInfo info{};
        info.component = component;
        session.stopPoint();
        Kvt2Session::check("getSystemInfo", kvt2dll_getSystemInfo(session.handle(), &info));
        id.components.push_back(text(info.firstText, sizeof info.firstText) + " | " +
                                text(info.secondText, sizeof info.secondText) + " | " +
                                text(info.thirdText, sizeof info.thirdText));
    }
    id.known = true;
    std::lock_guard<std::mutex> guard(lock_);
    status_.identity = std::move(id);
}

std::string InstrumentMonitor::stream(Kvt2Session& session, const InstrumentConfig& wanted) {
    const long intervalMs = std::max<long>(wanted.std.DataUpdateRate, 2);
    // A look at the instrument when nothing came for a few update intervals.
    const long quietMs = std::max(1000L, 5L * intervalMs);
    const std::string& host = settings_.host;
    Clock::time_point lastData = Clock::now(), lastProbe = lastData, lastCheck = lastData;
    // "" while the instrument answers with our configuration, else why not
    auto inspect = [&](Clock::time_point now) -> std::string {
        if (!session.alive()) return "connection to " + host + " lost";
        std::string difference;
        try {
            difference = session.configDifference(wanted);
        } catch (const Kvt2Error&) {
            return "connection to " + host + " lost";
        }
        if (!difference.empty())
            throw ConfigurationChanged("the configuration of " + host +
                                       " was changed by another client: " + difference);
        const long silent = msBetween(lastData, now);
        // An instrument that answers with the right configuration can still be silent. At an
        // interval of 100 ms the limit is 10 s, at 1000 ms it is 20 s; the returned reason makes
        // run reconnect.
        if (silent >= std::max(10000L, 20L * intervalMs))
            return "no data from " + host + " for " + std::to_string(silent / 1000) + " s";
        return "";
    };
    MeasuredDataset building;
    bool open = false;  // `building` holds entries
    while (!stop_) {
        KVT2_DatasetHeader header{};
        KVT2_Measurement m{};
        const int status = session.nextMeasurement(header, m);
        const Clock::time_point now = Clock::now();
        if (status == kNoData) {
            // The second condition spaces the probes. Without it, once the quiet time is reached,
            // every 1 ms poll would read the configuration back.
            if (msBetween(lastData, now) >= quietMs && msBetween(lastProbe, now) >= quietMs) {
                lastProbe = now;
                const std::string why = inspect(now);
                if (!why.empty()) return why;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (status != KVT2_STATUS_SUCCESS) {
            const std::string why = inspect(now);
            // A lost connection or long silence explains the failure better than the status code,
            // which is reported only when inspect finds nothing. Either way stream ends and run
            // reconnects.
            return why.empty() ? "getStdSingleDataset: " + statusMessage(status) : why;
        }
        lastData = now;
        // An entry outside the record's ranges (fundamental 1..3, multiple from
        // 1, state 1..4) measures no product: with two instruments scanning,
        // the first dataset of one has been seen to carry an all-zero entry.
        if (m.fund < 1 || m.fund > 3 || m.harmonic < 1 || m.state < 1 || m.state > 4) continue;
        // The library hands the latest dataset's entries out again while no
        // new one has come: an entry already held under this stamp repeats it.
        if (open && sameStamp(building.header.timestamp, header.timestamp)) {
            const bool repeated = std::any_of(building.entries.begin(), building.entries.end(), [&](const auto& e) {
                return e.fund == m.fund && e.harmonic == m.harmonic && e.imdOrder == m.imdOrder && e.state == m.state;
            });
            if (repeated) continue;
        } else if (open) {
            // A new stamp closes the dataset being built even if it is short of entries, so
            // entries of two stamps are never mixed.
            publish(std::move(building));  // a dataset of which entries went missing
            building = MeasuredDataset{};
            open = false;
        }
        if (!open) {
            building.header = header;
            building.time = timeText(header.timestamp);
            building.receivedUnixSeconds = unixNow();
            open = true;
        }
        building.entries.push_back(m);
        // With numEntries 3 the third distinct entry publishes the dataset; with 0 the first one
        // does.
        if (building.entries.size() >= std::max<std::size_t>(header.numEntries, 1)) {
            publish(std::move(building));
            building = MeasuredDataset{};
            open = false;
        }
        if (msBetween(lastCheck, now) >= kConfigCheckMs) {
            lastCheck = now;
            // Data has just arrived, so the silence test cannot trigger here; this catches a lost
            // connection or, by exception, a changed configuration.
            const std::string why = inspect(now);
            if (!why.empty()) return why;
        }
    }
    // Reached only through the stop flag, which run tests before it would use the empty reason.
    return "";
}

// Number and latest change under one lock, so status() sees them agree; the first dataset gets
// number 1. Readers share a const object, which stays alive while anyone holds it, even after a
// newer one replaces it.
void InstrumentMonitor::publish(MeasuredDataset&& dataset) {
    std::shared_ptr<const MeasuredDataset> shared;
    {
        std::lock_guard<std::mutex> guard(lock_);
        dataset.number = ++status_.datasets;
        shared = std::make_shared<const MeasuredDataset>(std::move(dataset));
        status_.latest = shared;
    }
    if (callbacks_.dataset) callbacks_.dataset(settings_.index, shared);
}

std::string InstrumentMonitor::timeText(const VCT_timestamp& t) {
    // offsets change on the hour at the earliest: one look-up per hour of data
    const uint64_t hour = uint64_t(t.date) * 100 + t.time / 10000;
    if (hour != offsetHour_) {
        // The C library's time-zone look-up (mktime, localtime) keeps state of
        // its own: the monitors take turns.
        static std::mutex zoneLock;
        // The mutex is static and so shared by all monitors, whereas the cached hour and offset
        // belong to this one.
        std::lock_guard<std::mutex> guard(zoneLock);
        offsetHour_ = hour;
        offsetMinutes_ = MeasurementWriter::localUtcOffsetMinutes(t);
    }
    return MeasurementWriter::timeText(t, offsetMinutes_);
}
