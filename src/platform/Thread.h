// A long-running activity of the library (API worker, poll scanner, input-stream
// listener, heartbeat). The work loop run() repeats while isRunning() and sleeps
// on the thread's wake event, so stop() can cut a sleep short.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/AutoEvent.h"
#include "platform/CriticalSection.h"
#include "platform/Runnable.h"

class Thread : public Runnable {
public:
    static constexpr int kNameSize = 256;

    // Unnamed threads are called "Thread-%d" after the process-wide counter,
    // which every construction (named or not) advances.
    Thread();
    explicit Thread(const char* name);
    Thread(Runnable* target, const char* name);
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // A subclass stops its thread in its own destructor, while the members
    // its run() uses still exist; a debug build asserts that it did. A thread
    // still running here (only a target's) is asked to stop and joined so no
    // system thread outlives the object.
    ~Thread() override;

    // The target's run(); subclasses without a target override it.
    void run() override {}
    // Creates the system thread unless one exists. Throws STDCExc on failure.
    virtual void start();
    // Called after terminateIfBlocked() has ended a blocked thread.
    virtual void onTerminated() {}

    // Clears the keep-running flag, wakes the thread and waits for it to end.
    // Never call it from the thread itself or from run().
    void stop();
    // Ends the thread now: clears the flag, wakes it, lets cancelBlockedCall()
    // release a call that closing cannot interrupt, and joins it.
    void terminate();
    // terminate() only while the thread has marked itself blocked.
    void terminateIfBlocked();

    void setBlocked(bool blocked) { blocked_.store(blocked); }
    bool isBlocked() const { return blocked_.load(); }
    bool isRunning() const { return running_.load(); }
    void setRunning(bool running) { running_.store(running); }
    bool isAlive() const { return alive_.load(); }
    // True while a system thread is held (started and not yet joined).
    bool hasHandle();

    // Waits on the wake event for ms milliseconds; 0 yields instead. Returns
    // at once while the keep-running flag is clear, so a stop is never missed.
    void sleep(unsigned ms);
    // Pulses the wake event (lost when the thread is not sleeping), then yields.
    void wake();

    const char* getName() const { return name_; }
    void setName(const char* name);
    uint32_t getThreadId() const { return threadId_.load(); }

    // Number of Thread objects constructed in this process so far.
    static int getThreadCount();

protected:
    // Hook for terminate(): release a call the thread is stuck in (close or
    // cancel its descriptor). The default does nothing.
    virtual void cancelBlockedCall() {}

private:
    void init(Runnable* target, const char* name);
    static void entry(Thread* self);
    void joinHandle();

    std::thread thread_;
    std::atomic<uint32_t> threadId_;
    std::atomic<bool> alive_;
    Runnable* target_;
    std::atomic<bool> running_;
    AutoEvent wakeEvent_;
    std::atomic<bool> blocked_;
    char name_[kNameSize];
    CriticalSection lock_;
};
