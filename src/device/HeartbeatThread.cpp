// The heartbeat loop of one connection and its count of unanswered beats.
#include "device/HeartbeatThread.h"

#include <atomic>
#include <cstdio>

#include "device/KVTCInt.h"
#include "platform/Waitable.h"

namespace {

// Runs one connection's beat loop: each round copies the settings under the lock, waits out the
// period on an event, counts a beat as outstanding and sends it, until resetOutstanding() clears
// the count. The same event also wakes the loop for new settings and for shutdown. Call
// setConnInst() before setConnRecord(), because only the latter signals the event when beats are
// due.
std::atomic<int> g_heartbeatCounter{0};

constexpr int kHbNameSize = 32;

// "Heartbeat%d" with the next number of the process-wide counter.
const char* nextName(char (&name)[kHbNameSize]) {
    std::snprintf(name, sizeof name, "Heartbeat%d", ++g_heartbeatCounter);
    return name;
}

}  // namespace

HeartbeatThread::HeartbeatThread(KVTCInt* p_int, uint8_t connInst)
    : Thread(), p_int_(p_int), outstanding_(0), connInst_(connInst), conn_{} {
    char name[kHbNameSize];
    setName(nextName(name));
    VCConnectionObj defaults;
    defaults.getRecord(conn_);
}

HeartbeatThread::~HeartbeatThread() {
    halt();
}

void HeartbeatThread::halt() {
    // The flag must fall before the event is set: the loop resets the event after waking and then
    // tests the flag, so the other order could lose the wake-up and leave stop() joining a thread
    // that waits again.
    setRunning(false);
    event_.set();
    stop();
}

bool HeartbeatThread::heartbeatsDue(const VCT_conn& conn, uint8_t connInst) const {
    return conn.heartbeatEnable != 0 && conn.heartbeatSend != 0 && conn.heartbeatMissLimit != 0 && connInst != 0;
}

void HeartbeatThread::setConnRecord(const VCT_conn& conn) {
    CSLock guard(lock_);
    conn_ = conn;
    if (heartbeatsDue(conn_, connInst_)) event_.set();
}

void HeartbeatThread::getConnRecord(VCT_conn& conn) {
    CSLock guard(lock_);
    conn = conn_;
}

void HeartbeatThread::setConnInst(uint8_t connInst) {
    CSLock guard(lock_);
    connInst_ = connInst;
}

uint8_t HeartbeatThread::connInst() {
    CSLock guard(lock_);
    return connInst_;
}

void HeartbeatThread::resetOutstanding() {
    CSLock guard(lock_);
    outstanding_ = 0;
}

int HeartbeatThread::outstanding() {
    CSLock guard(lock_);
    return outstanding_;
}

void HeartbeatThread::run() {
    while (isRunning()) {
        VCT_conn conn;
        uint8_t inst;
        {
            CSLock guard(lock_);
            conn = conn_;
            inst = connInst_;
        }
        if (!heartbeatsDue(conn, inst)) {
            // Nothing to send until new settings arrive.
            event_.wait(Waitable::kInfinite);
            event_.reset();
            continue;
        }
        event_.wait(conn.heartbeatPeriodMs);
        event_.reset();
        if (!isRunning() || p_int_ == nullptr || !p_int_->isOpen()) break;
        {
            CSLock guard(lock_);
            // With a limit of 3, beats go out at counts 0, 1 and 2; a fourth round without an
            // answer finds 3 and closes the interface.
            if (outstanding_ >= conn.heartbeatMissLimit) {
                // The instrument has stopped answering: give the connection up.
                p_int_->close();
                break;
            }
            // Counted before the send, so an answer that arrives while sendHeartbeat() is still
            // returning clears this beat too.
            ++outstanding_;
        }
        try {
            p_int_->sendHeartbeat(inst, kSendTimeoutMs);
        } catch (...) {
            setRunning(false);
        }
    }
}
