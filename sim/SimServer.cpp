#include "SimServer.h"

#include <chrono>

#include "SimLog.h"
#include "SimOptions.h"
#include "platform/Exc.h"
#include "platform/IOExc.h"
#include "platform/PseudoTerminal.h"
#include "platform/ServerSocket.h"
#include "platform/Socket.h"

SimServer::SimServer(SimDispatcher& dispatcher, SimFaults& faults, const SimOptions& options, SimLog& log)
    : dispatcher_(dispatcher), faults_(faults), options_(options), log_(log) {}

SimServer::~SimServer() {
    stop();
}

void SimServer::listen(const char* address, int port) {
    std::lock_guard<std::mutex> g(lock_);
    if (listener_) return;
    std::unique_ptr<ServerSocket> s(new ServerSocket());
    s->bind(address, port);
    address_ = address ? address : "";
    port_ = s->getLocalPort();
    listener_ = std::move(s);
    acceptThread_ = std::thread(&SimServer::acceptLoop, this);
    // kvt2sim announces the address on standard output; a log line here
    // would say it a second time.
}

std::string SimServer::openSerial() {
    std::lock_guard<std::mutex> g(lock_);
    if (pty_) return serialPath_;
    std::unique_ptr<PseudoTerminal> pty(new PseudoTerminal());
    if (!pty->open()) throw IOExc("no pseudo-terminal available");
    serialPath_ = pty->slavePath();
    std::unique_ptr<SimConnection> c(
        new SimConnection(nextId_++, nullptr, pty.get(), true, dispatcher_, faults_, options_, stats_, log_));
    pty_ = std::move(pty);
    c->start();
    connections_.push_back(std::move(c));
    return serialPath_;
}

void SimServer::acceptLoop() {
    for (;;) {
        std::unique_ptr<Socket> socket;
        try {
            // Waits without lock_, so other methods are not blocked. listener_ stays valid because
            // stop resets it only after this thread has ended.
            socket = listener_->accept();
        } catch (const Exc& e) {
            log_.print(SimLog::kConnections, "accept failed: %s", e.getMessage());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // do not spin on a broken listener
            continue;
        }
        if (!socket) return;  // the listener was closed
        std::lock_guard<std::mutex> g(lock_);
        reapFinished();
        // Taken before the move, which empties socket.
        Socket* raw = socket.get();
        std::unique_ptr<SimConnection> c(
            new SimConnection(nextId_++, std::move(socket), raw, false, dispatcher_, faults_, options_, stats_, log_));
        c->start();
        connections_.push_back(std::move(c));
    }
}

// The caller must hold lock_. Each finished connection is joined before it is destroyed.
void SimServer::reapFinished() {
    for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->finished()) {
            (*it)->join();
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void SimServer::stop() {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (listener_) listener_->close();
    }
    // lock_ is free during this join because acceptLoop may need it to register a last socket; the
    // swap below then picks that connection up.
    if (acceptThread_.joinable()) acceptThread_.join();
    std::list<std::unique_ptr<SimConnection>> gone;
    {
        std::lock_guard<std::mutex> g(lock_);
        gone.swap(connections_);
    }
    for (auto& c : gone) c->close();
    for (auto& c : gone) c->join();
    gone.clear();
    std::lock_guard<std::mutex> g(lock_);
    listener_.reset();
    if (pty_) pty_->close();
    pty_.reset();
    serialPath_.clear();
    port_ = 0;
}

bool SimServer::isListening() const {
    std::lock_guard<std::mutex> g(lock_);
    return listener_ != nullptr;
}

int SimServer::port() const {
    std::lock_guard<std::mutex> g(lock_);
    return port_;
}

std::string SimServer::address() const {
    std::lock_guard<std::mutex> g(lock_);
    return address_;
}

int SimServer::openConnections() {
    return static_cast<int>(stats_.connectionsOpen.load());
}
