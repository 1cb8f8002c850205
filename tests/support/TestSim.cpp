#include "TestSim.h"

#include <stdexcept>

#include "platform/Exc.h"

namespace kvt2test {

void startSim(SimInstrument& sim, const std::string& host, int port) {
    std::string reason;
    try {
        sim.start(host.c_str(), port);
        return;
    } catch (const Exc& e) {
        reason = e.getMessage();
    } catch (const std::exception& e) {
        reason = e.what();
    }
    throw std::runtime_error("the simulator cannot listen (" + reason + "): " + TestAddress::inUseMessage(host, port));
}

TestSim::TestSim(const SimOptions& options) : sim_(std::make_unique<SimInstrument>(options)) {
    start();
}

TestSim::~TestSim() {
    sim_->stop();
}

void TestSim::start() {
    startSim(*sim_, address_.host(), address_.port());
}

void TestSim::stop() {
    sim_->stop();
}

void TestSim::renew(const SimOptions& options) {
    sim_->stop();
    sim_ = std::make_unique<SimInstrument>(options);
    start();
}

}  // namespace kvt2test
