// Shared pieces of the end-to-end tests: a simulated instrument on a test's
// own loopback address, a connection through the exports, bounded waits.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "WaitUntil.h"
#include "SimInstrument.h"
#include "TestSim.h"
#include "VelkKVT2API.h"

namespace e2e {

constexpr int kPort = KVT2_TCP_PORT;
constexpr int kOk = KVT2_STATUS_BASE + 1;

inline int ret(int status) {
    return KVT2_STATUS_BASE + status;
}

// A simulator listening on a test address of its own for the duration of a test.
class Instrument {
public:
    explicit Instrument(const SimOptions& options = SimOptions()) : sim_(options) {}
    SimInstrument& sim() { return sim_.sim(); }
    const char* address() const { return sim_.host(); }

private:
    kvt2test::TestSim sim_;
};

// The records of a standard configuration as initStdConfig returns them.
struct StdConfig {
    KVT2_StdConfig hdr{};
    KVT2_Fundamental funds[3]{};
    KVT2_State states[4]{};
    int init(int handle) { return kvt2dll_initStdConfig(handle, &hdr, funds, states); }
    int set(int handle) { return kvt2dll_setStdConfig(handle, &hdr, funds, states); }
    int get(int handle) { return kvt2dll_getStdConfig(handle, &hdr, funds, states); }
};

// Reads measurements until `count` have been handed out or time runs out.
inline int readMeasurements(int handle, int count, std::vector<KVT2_Measurement>& out, KVT2_DatasetHeader* lastHeader,
                            int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (static_cast<int>(out.size()) < count && std::chrono::steady_clock::now() < end) {
        KVT2_DatasetHeader h;
        KVT2_Measurement m;
        int r = kvt2dll_getStdSingleDataset(handle, &h, &m);
        if (r == kOk) {
            out.push_back(m);
            if (lastHeader) *lastHeader = h;
        } else if (r == ret(23)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } else {
            return r;
        }
    }
    return kOk;
}

inline std::string lastErrorText(int code) {
    KVT2_ErrorInfo info{};
    info.code = code;
    kvt2dll_getLastError(&info);
    return info.text;
}

}  // namespace e2e
