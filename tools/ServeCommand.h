// `kvt2 serve HOST...`: scans one to four instruments, each on its own
// monitor thread, and serves what they measure over HTTP: the live page,
// Prometheus metrics, the instruments and their latest datasets as JSON, and
// an event stream with one event per dataset. Read-only (no request reaches
// an instrument) and without authentication, so it listens on loopback
// unless told otherwise.
#pragma once

#include "InstrumentMonitor.h"
#include "ListenAddress.h"
#include "RfLoad.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct ServeOptions {
    std::vector<std::string> hosts;
    std::string listen = ListenAddress::kDefault;
    int timeoutMs = 2000;
    bool quiet = false;
    double z0 = RfLoad::kDefaultZ0;
    // events kept for clients that reconnect, and per client at most
    std::size_t historyEvents = 4096;
    std::size_t clientQueueEvents = 1024;
};

class ServeCommand {
public:
    static constexpr std::size_t kMaxInstruments = 4;
    // More event-stream clients than this are turned away (each holds a thread).
    static constexpr std::size_t kMaxStreamClients = 16;

    // Throws std::runtime_error for a wrong host list or listen address.
    ServeCommand(ServeOptions options, InstrumentMonitor::ConfigRule rule, const std::atomic<bool>& stop);
    ~ServeCommand();
    ServeCommand(const ServeCommand&) = delete;
    ServeCommand& operator=(const ServeCommand&) = delete;

    // Listens, starts the monitors and serves until the stop flag is set;
    // then stops the scans and disconnects. Returns the exit code (130).
    int run();

private:
    struct Server;
    std::vector<InstrumentMonitor::Status> statuses() const;

    ServeOptions options_;
    ListenAddress listen_;
    InstrumentMonitor::ConfigRule rule_;
    const std::atomic<bool>& stop_;
    std::unique_ptr<Server> server_;
};
