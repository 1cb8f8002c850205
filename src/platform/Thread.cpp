// Thread: start, stop, wake and sleep for the library's worker loops.
#include "platform/Thread.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/Exc.h"
#include "platform/SysUtil.h"

namespace {

std::atomic<int> g_threadCounter{0};

constexpr const char* kUnnamedFormat = "Thread-%d";
constexpr const char* kCreateContext = "_beginthreadex()";

}  // namespace

Thread::Thread() : Thread(nullptr, nullptr) {}

Thread::Thread(const char* name) : Thread(nullptr, name) {}

Thread::Thread(Runnable* target, const char* name)
    : handle_(nullptr),
      threadId_(0),
      alive_(false),
      target_(nullptr),
      running_(false),
      blocked_(false) {
    init(target, name);
}

void Thread::init(Runnable* target, const char* name) {
    target_ = target != nullptr ? target : this;
    int number = ++g_threadCounter;
    std::memset(name_, 0, sizeof name_);
    if (name != nullptr) {
        std::strncpy(name_, name, kNameSize - 1);
    } else {
        std::snprintf(name_, sizeof name_, kUnnamedFormat, number);
    }
}

Thread::~Thread() {
    // Owners stop their threads first; this only keeps a forgotten one from
    // outliving the object (or ending the process through std::thread).
    if (handle_ != nullptr) {
        running_.store(false);
        if (handle_->get_id() == std::this_thread::get_id()) {
            handle_->detach();
        } else {
            wakeEvent_.set();
            if (handle_->joinable()) {
                handle_->join();
            }
        }
        delete handle_;
        handle_ = nullptr;
    }
}

int Thread::getThreadCount() { return g_threadCounter.load(); }

void Thread::setName(const char* name) {
    std::memset(name_, 0, sizeof name_);
    if (name != nullptr) {
        std::strncpy(name_, name, kNameSize - 1);
    }
}

bool Thread::hasHandle() {
    CSLock guard(lock_);
    return handle_ != nullptr;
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
    if (handle_ != nullptr) {
        return;
    }
    running_.store(true);
    alive_.store(true);
    try {
        handle_ = new std::thread(&Thread::entry, this);
    } catch (const std::system_error& e) {
        running_.store(false);
        alive_.store(false);
        handle_ = nullptr;
        int err = e.code().value() != 0 ? e.code().value() : EAGAIN;
        throw STDCExc(kCreateContext, err);
    } catch (const std::bad_alloc&) {
        running_.store(false);
        alive_.store(false);
        handle_ = nullptr;
        throw STDCExc(kCreateContext, ENOMEM);
    }
}

void Thread::joinHandle() {
    if (handle_ == nullptr) {
        return;
    }
    if (handle_->joinable()) {
        if (handle_->get_id() == std::this_thread::get_id()) {
            // Called from the thread itself: it cannot wait for itself.
            handle_->detach();
        } else {
            handle_->join();
        }
    }
    delete handle_;
    handle_ = nullptr;
}

void Thread::stop() {
    CSLock guard(lock_);
    if (handle_ == nullptr) {
        return;
    }
    running_.store(false);
    wake();
    joinHandle();
    alive_.store(false);
}

void Thread::terminate() {
    CSLock guard(lock_);
    if (handle_ == nullptr) {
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
