/*
 * Hands event texts from pushing threads to a taking thread, with one mutex guarding the deque,
 * the drop count and both flags. A take sleeps until an event or the close arrives, then may sleep
 * on while further pushes collect silently. Closing is final: later pushes are discarded and takes
 * return nothing.
 */
#include "ClientQueue.h"

#include <algorithm>

// At least 1, because at capacity 0 the first push would call pop_front on an empty deque.
ClientQueue::ClientQueue(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

void ClientQueue::push(std::shared_ptr<const std::string> event) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (closed_) return;
        if (events_.size() >= capacity_) {
            events_.pop_front();
            ++dropped_;
        }
        events_.push_back(std::move(event));
        if (gathering_) return;  // the taker is gathering: no wake-up for each event
    }
    ready_.notify_one();
}

std::vector<std::shared_ptr<const std::string>> ClientQueue::take(std::chrono::milliseconds limit,
                                                                  std::chrono::milliseconds gather) {
    std::unique_lock<std::mutex> guard(lock_);
    ready_.wait_for(guard, limit, [this] { return closed_ || !events_.empty(); });
    if (!closed_ && !events_.empty() && gather.count() > 0) {
        // only closing ends the gathering early; pushes do not wake it
        gathering_ = true;
        // The wait releases the lock, so pushes go on meanwhile, and a full queue still drops its
        // oldest event.
        ready_.wait_for(guard, gather, [this] { return closed_; });
        gathering_ = false;
    }
    std::vector<std::shared_ptr<const std::string>> out;
    if (closed_) return out;
    out.assign(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
    events_.clear();
    return out;
}

void ClientQueue::close() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        closed_ = true;
        events_.clear();
    }
    ready_.notify_all();
}

bool ClientQueue::closed() const {
    std::lock_guard<std::mutex> guard(lock_);
    return closed_;
}

std::size_t ClientQueue::size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return events_.size();
}

unsigned long long ClientQueue::dropped() const {
    std::lock_guard<std::mutex> guard(lock_);
    return dropped_;
}
