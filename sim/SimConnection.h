// One client link of the simulated instrument (a TCP connection or the serial
// line): a thread reads velkcomm frames, checks their integrity, lets the
// dispatcher answer them and sends the reply — bent by the armed faults.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "SimDispatcher.h"
#include "velkcomm/Checksum16.h"
#include "velkcomm/NullDataIntegrity.h"

class IOStream;
class SimFaults;
class SimLog;
struct SimOptions;

// Counters shared by every link of one instrument.
struct SimStats {
    std::atomic<uint64_t> connectionsAccepted{0};
    std::atomic<uint64_t> connectionsOpen{0};
    std::atomic<uint64_t> framesReceived{0};
    std::atomic<uint64_t> repliesSent{0};
    std::atomic<uint64_t> naksSent{0};
};

class SimConnection {
public:
    // `stream` is used for the link; `owned` (may be null) is destroyed with the
    // connection. A serial link keeps going after a malformed frame, a TCP link closes.
    SimConnection(int id, std::unique_ptr<IOStream> owned, IOStream* stream, bool serial, SimDispatcher& dispatcher,
                  SimFaults& faults, const SimOptions& options, SimStats& stats, SimLog& log);
    ~SimConnection();
    SimConnection(const SimConnection&) = delete;
    SimConnection& operator=(const SimConnection&) = delete;

    void start();
    // From any thread: closes the link; the reading thread ends.
    void close();
    void join();
    bool finished() const { return finished_.load(); }
    int id() const { return id_; }

    // Builds the frame of a reply (a NAK when reply.nakCode != 0) into `out`.
    // Exposed for tests.
    static bool buildFrame(const SimReply& reply, const VCT_header& request, VCDataIntegrity* integrity,
                           std::vector<uint8_t>& out);

private:
    void run();
    bool readExact(uint8_t* buf, int n);
    void send(const std::vector<uint8_t>& frame);
    bool pause(int ms);  // false when the link was closed while waiting
    void answer(const VCT_header& request, const uint8_t* payload, int n);
    void sendNak(const VCT_header& request, uint8_t code);

    int id_;
    std::unique_ptr<IOStream> owned_;
    IOStream* p_stream_;
    bool serial_;
    SimDispatcher& dispatcher_;
    SimFaults& faults_;
    SimStats& stats_;
    SimLog& log_;
    Checksum16 checksum_;
    NullDataIntegrity noIntegrity_;
    VCDataIntegrity* p_integrity_;
    SimSession session_;
    std::mt19937 garbage_;
    std::vector<uint8_t> body_;

    std::thread thread_;
    std::atomic<bool> finished_{false};
    std::mutex lock_;
    std::condition_variable closedCv_;
    bool closed_ = false;
};
