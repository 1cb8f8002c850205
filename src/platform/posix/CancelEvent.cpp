// A pulsed cancel signal that a poll() on a descriptor can wait for: a pipe
// whose read end becomes readable while a pulse is pending for the waiters of
// that moment; the last of them to leave drains it again.
#include "platform/CancelEvent.h"

#include "platform/DescriptorSource.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

CancelEvent::CancelEvent() : pipeRead_(-1), pipeWrite_(-1), waiters_(0), generation_(0) {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        pipeRead_ = fds[0];
        pipeWrite_ = fds[1];
    }
}

CancelEvent::~CancelEvent() {
    if (pipeRead_ >= 0) {
        ::close(static_cast<int>(pipeRead_));
    }
    if (pipeWrite_ >= 0) {
        ::close(static_cast<int>(pipeWrite_));
    }
}

bool CancelEvent::set() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (pipeWrite_ < 0) {
        return false;
    }
    if (waiters_ > 0) {
        ++generation_;
        const uint8_t token = 1;
        // A full pipe already wakes everyone: the result does not matter.
        [[maybe_unused]] ssize_t n = ::write(static_cast<int>(pipeWrite_), &token, 1);
    }
    return true;
}

CancelEvent::WaitResult CancelEvent::waitFor(intptr_t d, bool forWrite, int timeoutMs, DescriptorSource* source) {
    unsigned long long startGeneration;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (pipeRead_ < 0) {
            return kFailed;
        }
        ++waiters_;
        startGeneration = generation_;
    }
    // Registered first, checked second: a close either comes before this
    // check (seen here) or after the registration (its pulse wakes the poll).
    const bool closed = source != nullptr && !source->stillHolds(d);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    WaitResult result = closed ? kCancelled : kFailed;
    while (!closed) {
        int waitMs = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            waitMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        pollfd fds[2] = {{static_cast<int>(d), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0},
                         {static_cast<int>(pipeRead_), POLLIN, 0}};
        const int n = ::poll(fds, 2, waitMs);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result = kFailed;
            break;
        }
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (generation_ != startGeneration) {
                result = kCancelled;
                break;
            }
        }
        if (fds[0].revents != 0) {
            result = kReady;
            break;
        }
        if (n == 0) {
            result = kTimeout;
            break;
        }
        if (timeoutMs >= 0 && Clock::now() >= deadline) {
            result = kTimeout;
            break;
        }
        // The pipe still holds a pulse meant for earlier waiters: let them
        // leave and drain it, then wait again.
        ::usleep(1000);
    }

    std::lock_guard<std::mutex> guard(mutex_);
    if (--waiters_ == 0) {
        uint8_t drain[64];
        while (::read(static_cast<int>(pipeRead_), drain, sizeof drain) > 0) {}
    }
    return result;
}
