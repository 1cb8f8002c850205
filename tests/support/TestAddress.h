// A loopback address that no other test process holds while this object
// lives: simulators and instruments in tests listen on it, so suites that CTest
// runs side by side (in one tree or in several checkouts) never meet on a port.
//
//   kvt2test::TestAddress addr;            // e.g. 127.71.3.18
//   sim.start(addr.c_str(), addr.port());
//
// The address is held by a socket bound to it on kLockPort (no listen), which
// the system releases when the process ends, however it ends. A note beside it
// in the temporary folder names the holder, for messages about a port in use.
#pragma once

#include <cstdint>
#include <string>

#include "VelkKVT2API.h"

namespace kvt2test {

// An address of the documentation range 192.0.2.0/24: for tests that only
// parse an address and never contact it. (Some machines do route that range,
// so an address where nothing answers is a held TestAddress instead.)
inline constexpr const char* kDocumentationAddress = "192.0.2.1";

class TestAddress {
public:
    // The port the instrument listens on.
    static constexpr int kInstrumentPort = KVT2_TCP_PORT;
    // The port whose bind marks an address as taken.
    static constexpr int kLockPort = 10049;

    // Takes a free address; throws std::runtime_error saying why when none is found.
    TestAddress();
    ~TestAddress();
    TestAddress(TestAddress&& other) noexcept;
    TestAddress& operator=(TestAddress&& other) noexcept;
    TestAddress(const TestAddress&) = delete;
    TestAddress& operator=(const TestAddress&) = delete;

    const std::string& host() const { return host_; }
    const char* c_str() const { return host_.c_str(); }
    int port() const { return kInstrumentPort; }
    // "host:port".
    std::string endpoint() const;

    // Who holds host, from its note: "pid 4711 (Suite.Case)", or "no test
    // process of this project" when no live holder left a note.
    static std::string holderOf(const std::string& host);
    // The message for a bind that failed: "127.71.3.18:10050 is in use, held by pid 4711 (Suite.Case)".
    static std::string inUseMessage(const std::string& host, int port);
    // The message for a connect that failed: "cannot connect to
    // 127.71.3.18:10050 (reason); the address is held by pid 4711 (Suite.Case)".
    static std::string connectFailedMessage(const std::string& host, int port, const std::string& reason);

private:
    void release();

    std::string host_;
    intptr_t lock_ = -1;
};

}  // namespace kvt2test
