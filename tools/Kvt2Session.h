// One instrument connection of the kvt2 tool, on top of the exported C
// functions: every failing call becomes a Kvt2Error carrying the library's
// status value and message text. Before each call the session looks at the
// tool's stop flag: once Ctrl-C was pressed nothing further is sent.
#pragma once

#include "ConfigFile.h"
#include "VelkKVT2API.h"

#include <atomic>
#include <stdexcept>
#include <string>

class Kvt2Error : public std::runtime_error {
public:
    Kvt2Error(const std::string& call, int status);
    int status() const { return status_; }
    // The library's text for a status value ("VelkKVT2 Error, ...").
    static std::string messageFor(int status);

private:
    int status_;
};

// Thrown instead of making a library call once the stop flag is set.
class Kvt2Interrupted : public std::runtime_error {
public:
    Kvt2Interrupted() : std::runtime_error("interrupted") {}
};

class Kvt2Session {
public:
    Kvt2Session(int handle, bool verbose, const std::atomic<bool>& stop);
    ~Kvt2Session();  // disconnects (stopping a running scan first unless stopped)
    Kvt2Session(const Kvt2Session&) = delete;
    Kvt2Session& operator=(const Kvt2Session&) = delete;

    // Looks at the address first (name, port, time-out) so that a failure
    // names its cause, then connects through the library.
    void connect(const std::string& host, int commandTimeoutMs);
    void disconnect();
    int handle() const { return handle_; }
    const std::string& host() const { return host_; }

    // Throws Kvt2Error unless `status` is the success value.
    static void check(const char* call, int status);
    // Throws Kvt2Interrupted when the stop flag is set.
    void stopPoint() const;

    // The instrument's configuration now. Fundamentals the instrument does not
    // use hold the library's defaults, so that a caller may switch them on.
    InstrumentConfig readConfig();
    // Sets `cfg` (attenuation only when cfg.hasAttn) and reads the standard
    // configuration and the averaging back: a configuration the instrument
    // did not take throws. Returns the measurements per dataset.
    int applyConfig(const InstrumentConfig& cfg);
    // "" when the instrument's configuration is `wanted`, else what differs.
    std::string configDifference(const InstrumentConfig& wanted);
    // The first difference between a configuration set and one read back, ""
    // when the instrument holds what was set (as the library's records carry it).
    static std::string difference(const InstrumentConfig& wanted, const InstrumentConfig& actual);
    // Whether the instrument still answers (reads its clock).
    bool alive();

    void startScan();
    void stopScan();
    bool scanning() const { return scanning_; }
    // getStdSingleDataset: its status value as returned.
    int nextMeasurement(KVT2_DatasetHeader& header, KVT2_Measurement& m);

private:
    int handle_;
    bool verbose_;
    const std::atomic<bool>& stop_;
    std::string host_;
    bool connected_ = false;
    bool scanning_ = false;
};
