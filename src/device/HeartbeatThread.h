// Keeps a connection alive from the client side: every heartbeat period it
// sends a heartbeat frame for the connection instance, and closes the
// interface when the instrument has left too many of them unanswered.
#pragma once

#include <cstdint>

#include "platform/CriticalSection.h"
#include "platform/ManualEvent.h"
#include "platform/Thread.h"
#include "velkcomm/VCConnectionObj.h"

class KVTCInt;

class HeartbeatThread : public Thread {
public:
    static constexpr int kSendTimeoutMs = 2000;

    // p_int is not owned. The thread is named "Heartbeat%d" after a
    // process-wide counter starting at 1.
    HeartbeatThread(KVTCInt* p_int, uint8_t connInst);
    // Halts a thread that still runs.
    ~HeartbeatThread() override;

    void run() override;

    // Takes new connection settings; wakes the thread when heartbeats are due.
    void setConnRecord(const VCT_conn& conn);
    void getConnRecord(VCT_conn& conn);
    void setConnInst(uint8_t connInst);
    uint8_t connInst();
    // The instrument answered: nothing is outstanding any more.
    void resetOutstanding();
    int outstanding();
    // Stops the thread: clears its flag, ends its wait and joins it. Use this
    // rather than Thread::stop(), which cannot end the wait on the pacing event.
    void halt();

private:
    bool heartbeatsDue(const VCT_conn& conn, uint8_t connInst) const;

    KVTCInt* p_int_;
    int outstanding_;
    uint8_t connInst_;
    VCT_conn conn_;
    ManualEvent event_;
    CriticalSection lock_;
};
