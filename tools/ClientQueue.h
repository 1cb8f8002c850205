// The events waiting for one client of `kvt2 serve`'s event stream. The
// acquisition puts events in and never waits: the queue holds at most its
// capacity, and when it is full the oldest event goes and is counted, so a
// slow or stalled browser neither slows the instruments nor grows memory.
// The client's connection thread takes events out, waiting a bounded time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ClientQueue {
public:
    explicit ClientQueue(std::size_t capacity);

    // Adds an event (its whole framed text); drops the oldest when full.
    void push(std::shared_ptr<const std::string> event);
    // Waits up to `limit` for events and takes all of them; empty after the
    // limit or once the queue is closed. With `gather`, once the first event
    // is there it waits that much longer for more to come along, so that a
    // fast instrument costs one write per gathering, not one per event.
    std::vector<std::shared_ptr<const std::string>> take(std::chrono::milliseconds limit,
                                                         std::chrono::milliseconds gather = {});
    // Wakes a waiting take for good: the server is stopping.
    void close();
    bool closed() const;

    std::size_t size() const;
    std::size_t capacity() const { return capacity_; }
    // Events that were dropped because the client did not keep up.
    unsigned long long dropped() const;

private:
    const std::size_t capacity_;
    mutable std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::shared_ptr<const std::string>> events_;
    unsigned long long dropped_ = 0;
    bool closed_ = false;
    bool gathering_ = false;  // a take is gathering events
};
