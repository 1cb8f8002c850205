// The simulated instrument's network side: listens on a TCP address, accepts
// any number of clients, each on its own SimConnection, and optionally serves
// one serial line on a pseudo-terminal.
#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "SimConnection.h"

class PseudoTerminal;
class ServerSocket;
class SimDispatcher;
class SimFaults;
class SimLog;
struct SimOptions;

class SimServer {
public:
    SimServer(SimDispatcher& dispatcher, SimFaults& faults, const SimOptions& options, SimLog& log);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Throws when the address cannot be bound; a second call does nothing.
    void listen(const char* address, int port);
    // Returns the slave path of the serial line; throws when no terminal can be made.
    std::string openSerial();
    void stop();

    bool isListening() const;
    int port() const;
    std::string address() const;
    int openConnections();
    SimStats& stats() { return stats_; }

private:
    void acceptLoop();
    void reapFinished();

    SimDispatcher& dispatcher_;
    SimFaults& faults_;
    const SimOptions& options_;
    SimLog& log_;
    SimStats stats_;

    mutable std::mutex lock_;
    std::unique_ptr<ServerSocket> listener_;
    std::thread acceptThread_;
    std::string address_;
    int port_ = 0;
    std::unique_ptr<PseudoTerminal> pty_;
    std::string serialPath_;
    std::list<std::unique_ptr<SimConnection>> connections_;
    int nextId_ = 1;
};
