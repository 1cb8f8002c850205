// Thread: start, stop, wake and sleep for the library's worker loops.
#include "platform/Thread.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/Exc.h"
#include "platform/SysUtil.h"
#include "platform/TextCopy.h"

namespace {

std::atomic<int> g_threadCounter{0};

constexpr const char* kUnnamedFormat = "Thread-%d";
constexpr const char* kCreateContext = "_beginthreadex()";

}  // namespace

Thread::Thread() : Thread(nullptr, nullptr) {}

Thread::Thread(const char* name) : Thread(nullptr, name) {}

Thread::Thread(Runnable* target, const char* name)
    : threadId_(0), alive_(false), target_(nullptr), running_(false), blocked_(false) {
    init(target, name);
}

void Thread::init(Runnable* target, const char* name) {
    target_ = target != nullptr ? target : this;
    int number = ++g_threadCounter;
    std::memset(name_, 0, sizeof name_);
    if (name != nullptr) {
        copyText(name_, sizeof name_, name);
    } else {
        std::snprintf(name_, sizeof name_, kUnnamedFormat, number);
    }
}

Thread::~Thread() {
    // Joining here would run the subclass's loop on a half-destroyed object:
    // a subclass stops its thread in its own destructor.
    assert((!thread_.joinable() || target_ != this || thread_.get_id() == std::this_thread::get_id()) &&
           "a Thread subclass stops its thread before its destructor ends");
    if (thread_.joinable()) {
        running_.store(false);
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            wakeEvent_.set();
            thread_.join();
        }
    }
}

int Thread::getThreadCount() {
    return g_threadCounter.load();
}

void Thread::setName(const char* name) {
    std::memset(name_, 0, sizeof name_);
    copyText(name_, sizeof name_, name);
}

bool Thread::hasHandle() {
    CSLock guard(lock_);
    return thread_.joinable();
}

void Thread::entry(Thread* self) {
    self->threadId_.store(getCurrentThreadId());
    setCurrentThreadName(self->name_);
    try {
        self->target_->run();
    } catch (...) {
        // A work loop that throws simply ends its thread.
    }
    self->running_.store(false);
    self->alive_.store(false);
}

void Thread::start() {
    CSLock guard(lock_);
    if (thread_.joinable()) {
        return;
    }
    running_.store(true);
    alive_.store(true);
    try {
        thread_ = std::thread(&Thread::entry, this);
    } catch (const std::system_error& e) {
        running_.store(false);
        alive_.store(false);
        int err = e.code().value() != 0 ? e.code().value() : EAGAIN;
        throw STDCExc(kCreateContext, err);
    } catch (const std::bad_alloc&) {
        running_.store(false);
        alive_.store(false);
        throw STDCExc(kCreateContext, ENOMEM);
    }
}

void Thread::joinHandle() {
    if (!thread_.joinable()) {
        return;
    }
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Called from the thread itself: it cannot wait for itself.
        thread_.detach();
    } else {
        thread_.join();
    }
}

void Thread::stop() {
    CSLock guard(lock_);
    if (!thread_.joinable()) {
        return;
    }
    running_.store(false);
    wake();
    joinHandle();
    alive_.store(false);
}

void Thread::terminate() {
    CSLock guard(lock_);
    if (!thread_.joinable()) {
        return;
    }
    // Threads cannot be killed safely here: the call the thread is stuck in
    // is released instead (the owner closes or cancels it), then it is joined.
    running_.store(false);
    wakeEvent_.set();
    cancelBlockedCall();
    joinHandle();
    alive_.store(false);
}

void Thread::terminateIfBlocked() {
    bool terminated = false;
    {
        CSLock guard(lock_);
        if (blocked_.load()) {
            terminate();
            terminated = true;
        }
    }
    if (terminated) {
        blocked_.store(false);
        onTerminated();
    }
}

void Thread::sleep(unsigned ms) {
    if (ms == 0) {
        yieldThread();
        return;
    }
    int timeout = ms > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(ms);
    // A stop request (running_ cleared, then a pulse) ends the sleep even when
    // it comes just before the wait begins; an ordinary wake() is still a pulse.
    EventObject* h = wakeEvent_.getHandle();
    if (h != nullptr) {
        h->waitWhile(timeout, running_);
    }
}

void Thread::wake() {
    wakeEvent_.set();
    yieldThread();
}
