// One instrument of `kvt2 serve`, on a thread of its own: connects, sets the
// configuration the scan options ask for (the instrument's own where they
// say nothing), scans, and gathers the entries into datasets. When the
// instrument goes away it reconnects with back-off and sets the same
// configuration again; a configuration changed by another client stops this
// instrument's monitor (as it ends a scan) and leaves the others running.
#pragma once

#include "ConfigFile.h"
#include "MeasuredDataset.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Kvt2Session;

class InstrumentMonitor {
public:
    enum class State { Connecting, Connected, Disconnected, Stopped };
    static const char* stateName(State s);

    // What the instrument says it is, read at each connect.
    struct Identity {
        bool known = false;
        std::string revision;                 // "<name> <major>.<minor> build <code>"
        std::vector<std::string> components;  // "first | second | third" per component
    };

    // A consistent copy of everything the HTTP side shows.
    struct Status {
        int index = 0;
        std::string host;
        State state = State::Connecting;
        std::string message;  // why it is not connected, "" when it is
        Identity identity;
        bool configured = false;
        InstrumentConfig config;  // what this monitor set, once configured
        std::shared_ptr<const MeasuredDataset> latest;
        unsigned long long datasets = 0, reconnects = 0;
    };

    // The configuration to set, from the instrument's current one.
    using ConfigRule = std::function<InstrumentConfig(Kvt2Session&)>;
    struct Callbacks {
        std::function<void(int index, const std::shared_ptr<const MeasuredDataset>&)> dataset;
        std::function<void(int index)> stateChanged;
    };
    struct Settings {
        int index = 0;  // 0..3, also the library handle
        std::string host;
        int timeoutMs = 2000;
        bool verbose = false;  // connection changes on stderr
    };

    InstrumentMonitor(Settings settings, ConfigRule rule, Callbacks callbacks, const std::atomic<bool>& stop);
    ~InstrumentMonitor();  // joins
    InstrumentMonitor(const InstrumentMonitor&) = delete;
    InstrumentMonitor& operator=(const InstrumentMonitor&) = delete;

    void start();
    // Waits for the thread; it ends once the stop flag is set.
    void join();
    Status status() const;

private:
    class ConfigurationChanged;
    void run();
    // Reads datasets until the connection is lost (returns why) or the
    // configuration changes (throws ConfigurationChanged).
    std::string stream(Kvt2Session& session, const InstrumentConfig& wanted);
    void readIdentity(Kvt2Session& session);
    void setState(State state, const std::string& message);
    void publish(MeasuredDataset&& dataset);
    std::string timeText(const VCT_timestamp& t);

    const Settings settings_;
    const ConfigRule rule_;
    const Callbacks callbacks_;
    const std::atomic<bool>& stop_;
    mutable std::mutex lock_;
    Status status_;
    // the computer's UTC offset for the hour of the last time stamp
    uint64_t offsetHour_ = 0;
    int offsetMinutes_ = 0;
    std::thread thread_;
};
