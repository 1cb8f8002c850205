// The simulated KVT2 instrument: serves the velkcomm protocol on a TCP address
// (and optionally on a pseudo-terminal serial line) the way the instrument does,
// produces measurement datasets from a physical model while acquisition runs, and
// can be told to misbehave. Used in-process by tests and tools, and by kvt2sim.
//
//   SimInstrument sim(options);
//   sim.start("127.0.2.1", HostCfgObj::kDefaultPort);
//   sim.faults().nakNext(34, 5, 21);
//   ...
//   sim.stop();
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "SimFaults.h"
#include "SimModel.h"
#include "SimOptions.h"
#include "device/HostCfgObj.h"
#include "platform/TimeUtil.h"

class StdCfgObj;
class AttnCfgObj;
class AvgExObj;
class HostCfgObj;
class SimInstrumentState;
class SimAcquisition;
class SimInstrumentCore;

// Running totals, for soak tests and diagnostics.
struct SimCounters {
    uint64_t connectionsAccepted = 0;
    uint64_t connectionsOpen = 0;
    uint64_t framesReceived = 0;
    uint64_t repliesSent = 0;  // including NAKs
    uint64_t naksSent = 0;
    uint64_t datasetsProduced = 0;
    uint64_t datasetsDropped = 0;  // pushed out of the full queue unread
    uint64_t datasetsSent = 0;
    uint64_t datasetsQueued = 0;  // waiting to be read now
};

class SimInstrument {
public:
    explicit SimInstrument(const SimOptions& options = SimOptions());
    ~SimInstrument();
    SimInstrument(const SimInstrument&) = delete;
    SimInstrument& operator=(const SimInstrument&) = delete;

    // Starts listening on a numeric IPv4 address; port 0 picks a free port.
    // Throws when the address cannot be bound. Calling it twice adds nothing.
    void start(const char* address = "127.0.0.1", int port = HostCfgObj::kDefaultPort);
    // Opens a pseudo-terminal and serves the protocol on it; returns the path
    // the client opens as its serial port. Throws when no terminal can be made.
    std::string startSerial();
    // Closes the listener and every connection, stops acquisition, joins all threads.
    void stop();

    bool isRunning() const;
    int port() const;             // bound TCP port, 0 when not listening
    std::string address() const;  // bound TCP address

    SimFaults& faults();
    SimModel& model();
    SimCounters counters() const;

    // Instrument state as the clients left it.
    bool isAcquiring() const;
    uint8_t supervisorMode() const;  // supervisor class attribute 1
    int openConnections() const;
    void getStdConfig(StdCfgObj& out, uint8_t classId = 53) const;
    void getAttenuation(AttnCfgObj& out) const;
    void getAveraging(AvgExObj& out) const;
    std::string clientIdentityName() const;  // name the last client presented

    // Waits until at least n datasets were produced since start; false on time-out.
    bool waitForDatasets(uint64_t n, int timeoutMs) const;
    // Waits until `connections` connections are open; false on time-out.
    bool waitForConnections(int connections, int timeoutMs) const;

    // The instrument's time now, as the headers of datasets taken now carry it.
    TimeVal instrumentTime() const;

    // Milliseconds since the model started (the time base of SimModel).
    double modelTimeMs() const;

private:
    SimOptions options_;
    SimFaults faults_;
    std::unique_ptr<SimModel> model_;
    std::unique_ptr<SimInstrumentState> state_;
    std::unique_ptr<SimAcquisition> acquisition_;
    std::unique_ptr<SimInstrumentCore> core_;
};
