// One instrument connection of the kvt2 tool, on top of the exported C
// functions: every failing call becomes a Kvt2Error carrying the library's
// status value and message text. Before each call the session looks at the
// tool's stop flag: once Ctrl-C was pressed no further command is sent, only
// what winds the session down (stopping a running scan, disconnecting).
#pragma once

#include "ConfigFile.h"
#include "VelkKVT2API.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

class Kvt2Error : public std::runtime_error {
public:
    Kvt2Error(const std::string& call, int status);
    int status() const { return status_; }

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
    ~Kvt2Session();  // stops a running scan and disconnects, also after Ctrl-C
    Kvt2Session(const Kvt2Session&) = delete;
    Kvt2Session& operator=(const Kvt2Session&) = delete;

    // Looks at the address first (name, port) so that a failure names its
    // cause, then connects through the library. `timeoutMs` bounds all of it:
    // resolving the name, the TCP connection and the instrument's handshake.
    void connect(const std::string& host, int timeoutMs);
    // Stops a running scan and disconnects; also after Ctrl-C.
    void disconnect();
    // Whether a connect that outlived its time-out is still inside the
    // library: the process must then end without unloading it.
    static bool connectStillRunning();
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
    // Also after Ctrl-C: a scan left running would go on acquiring.
    void stopScan();
    bool scanning() const { return scanning_; }
    // getStdSingleDataset: its status value as returned.
    int nextMeasurement(KVT2_DatasetHeader& header, KVT2_Measurement& m);

private:
    class ConnectAttempt;
    // The library's connect, waited for until `deadline`; its status, or
    // throws when the deadline or Ctrl-C came first.
    int connectWithin(const std::string& host, int timeoutMs, std::chrono::steady_clock::time_point deadline);

    int handle_;
    bool verbose_;
    const std::atomic<bool>& stop_;
    std::string host_;
    bool connected_ = false;
    bool scanning_ = false;
    // a connect given up on: the next one waits until it has left the library
    std::shared_ptr<ConnectAttempt> abandoned_;
};
