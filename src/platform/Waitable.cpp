// Waitable and the event object behind it: manual- and auto-reset events with
// set, pulse and reset, built on a mutex and a condition variable.
#include "platform/Waitable.h"

#include <chrono>
#include <thread>

EventObject::EventObject(bool manualReset) : manualReset_(manualReset) {}

EventObject::~EventObject() {
    // A waiter released by set() may return and have the event destroyed
    // before that set() is done notifying.
    while (notifying_.load(std::memory_order_acquire) != 0) {
        std::this_thread::yield();
    }
}

void EventObject::set() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        signalled_ = true;
        if (waiters_ == 0) {
            return;  // a later waiter sees the flag; nobody to wake
        }
        notifying_.fetch_add(1, std::memory_order_relaxed);
    }
    // Notified after the lock is let go, so the woken thread does not wake
    // only to wait for the lock again: one wake-up per signal, not two.
    if (manualReset_) {
        cond_.notify_all();
    } else {
        cond_.notify_one();
    }
    notifying_.fetch_sub(1, std::memory_order_release);
}

void EventObject::pulse() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (manualReset_) {
        // Every thread waiting now passes; later waiters do not.
        ++generation_;
        signalled_ = false;
        cond_.notify_all();
        return;
    }
    signalled_ = false;
    if (waiters_ > pulseTokens_) {
        ++pulseTokens_;
        cond_.notify_all();
    }
}

void EventObject::reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    signalled_ = false;
}

int EventObject::wait(int timeoutMs) {
    static const std::atomic<bool> kAlways{true};
    return waitWhile(timeoutMs, kAlways);
}

int EventObject::waitWhile(int timeoutMs, const std::atomic<bool>& keepWaiting) {
    std::unique_lock<std::mutex> guard(mutex_);
    const unsigned long long startGeneration = generation_;
    bool aborted = false;
    auto passes = [&] {
        if (!keepWaiting.load()) {
            aborted = true;
            return true;
        }
        if (signalled_) {
            return true;
        }
        return manualReset_ ? generation_ != startGeneration : pulseTokens_ > 0;
    };
    ++waiters_;
    bool ok;
    if (timeoutMs < 0) {
        cond_.wait(guard, passes);
        ok = true;
    } else {
        ok = cond_.wait_for(guard, std::chrono::milliseconds(timeoutMs), passes);
    }
    --waiters_;
    if (!ok) {
        return Waitable::kWaitTimeout;
    }
    if (aborted) {
        return Waitable::kWaitSignalled;  // nothing consumed
    }
    if (!manualReset_) {
        // One waiter passes per signal or pulse.
        if (signalled_) {
            signalled_ = false;
        } else if (pulseTokens_ > 0) {
            --pulseTokens_;
        }
    }
    return Waitable::kWaitSignalled;
}

unsigned EventObject::getWaiterCount() {
    std::lock_guard<std::mutex> guard(mutex_);
    return waiters_;
}

Waitable::~Waitable() = default;

int Waitable::wait(int timeoutMs) {
    if (handle_ == nullptr) {
        return kWaitFailed;
    }
    return handle_->wait(timeoutMs);
}
