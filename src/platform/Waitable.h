// Something a thread can wait for with a time-out: the base of the events
// that pace scanners, wake listeners' readers and release waiting exchanges.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

// The signalling object behind an event (what a kernel event is elsewhere):
// manual-reset or auto-reset, with set, pulse and reset.
class EventObject {
public:
    explicit EventObject(bool manualReset);
    // Waits for a set() still notifying outside the lock.
    ~EventObject();
    EventObject(const EventObject&) = delete;
    EventObject& operator=(const EventObject&) = delete;

    // Signalled until reset (manual) or until one waiter passes (auto).
    void set();
    // Releases the waiters present now (manual: all, auto: exactly one);
    // the object is non-signalled afterwards. Lost when nobody waits.
    void pulse();
    void reset();
    // 0 when signalled, 258 on time-out; a negative time-out waits without limit.
    int wait(int timeoutMs);
    // As wait(), but also returns 0 once *keepWaiting is false. The flag is
    // checked under the object's lock, so clearing it and then calling
    // set() or pulse() can never be missed by a thread about to wait.
    int waitWhile(int timeoutMs, const std::atomic<bool>& keepWaiting);
    bool isManualReset() const { return manualReset_; }
    // Threads inside wait() right now (for tests and diagnostics).
    unsigned getWaiterCount();

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    const bool manualReset_;
    bool signalled_ = false;
    unsigned waiters_ = 0;
    unsigned pulseTokens_ = 0;           // auto: waiters released by pulses, not yet gone
    unsigned long long generation_ = 0;  // manual: bumped by each pulse
    std::atomic<int> notifying_{0};      // set() calls between unlock and notify
};

class Waitable {
public:
    static constexpr int kWaitSignalled = 0;
    static constexpr int kWaitTimeout = 258;
    static constexpr int kWaitFailed = -1;
    static constexpr int kInfinite = -1;

    Waitable() = default;
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;
    virtual ~Waitable();

    // 0 signalled, 258 time-out, -1 failed or no object; -1 waits without limit.
    virtual int wait(int timeoutMs);

    EventObject* getHandle() const { return handle_.get(); }
    // Takes the object; a previous one is closed.
    void setHandle(std::unique_ptr<EventObject> h) { handle_ = std::move(h); }

private:
    std::unique_ptr<EventObject> handle_;
};
