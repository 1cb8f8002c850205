// A simulated instrument on a test address of its own, for the suites that
// drive the client, the exports or the tools against the simulator. It starts
// in the constructor and stops with the object; a start that fails names the
// address, the port and who holds it.
//
//   kvt2test::TestSim sim;                       // listening on sim.host():10050
//   kvt2dll_connect(h, sim.host(), ...);
//   sim->faults().answerNothing(true);
#pragma once

#include <memory>
#include <string>

#include "SimInstrument.h"
#include "TestAddress.h"

namespace kvt2test {

// Starts sim on host:port; a failure throws std::runtime_error carrying
// TestAddress::inUseMessage(host, port) and the simulator's own reason.
void startSim(SimInstrument& sim, const std::string& host, int port);

class TestSim {
public:
    explicit TestSim(const SimOptions& options = SimOptions());
    ~TestSim();
    TestSim(const TestSim&) = delete;
    TestSim& operator=(const TestSim&) = delete;

    SimInstrument& sim() { return *sim_; }
    SimInstrument* operator->() { return sim_.get(); }
    const TestAddress& address() const { return address_; }
    const char* host() const { return address_.c_str(); }
    int port() const { return address_.port(); }
    std::string endpoint() const { return address_.endpoint(); }

    // Starts listening again on the same address (after stop()).
    void start();
    // Closes the listener and every connection.
    void stop();
    // Stops this instrument and starts a fresh one with options on the same
    // address: an instrument switched off and on again.
    void renew(const SimOptions& options = SimOptions());

private:
    TestAddress address_;
    std::unique_ptr<SimInstrument> sim_;
};

}  // namespace kvt2test
