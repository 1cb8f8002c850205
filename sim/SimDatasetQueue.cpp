/*
 * Keeps serialized datasets in a bounded first-in-first-out buffer between the code that measures
 * them and the code that builds replies. Each method takes the same mutex, so pushes and takes may
 * come from different threads. The counters outlive the items: dropping or clearing datasets never
 * lowers them.
 */
#include "SimDatasetQueue.h"

SimDatasetQueue::SimDatasetQueue(int capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

void SimDatasetQueue::push(std::vector<uint8_t> dataset) {
    std::lock_guard<std::mutex> g(lock_);
    while (static_cast<int>(items_.size()) >= capacity_) {
        items_.pop_front();
        ++dropped_;
    }
    items_.push_back(std::move(dataset));
    ++produced_;
}

int SimDatasetQueue::takeBatch(std::vector<uint8_t>& out, int maxCount, int maxBytes) {
    std::lock_guard<std::mutex> g(lock_);
    int taken = 0;
    while (taken < maxCount && !items_.empty()) {
        const std::vector<uint8_t>& next = items_.front();
        // Bytes already in `out` count towards maxBytes. A dataset that would not fit stays at the
        // front for a later call, so none is split.
        if (static_cast<int64_t>(out.size()) + static_cast<int64_t>(next.size()) > maxBytes) break;
        out.insert(out.end(), next.begin(), next.end());
        items_.pop_front();
        ++taken;
    }
    sent_ += static_cast<uint64_t>(taken);
    return taken;
}

void SimDatasetQueue::clear() {
    std::lock_guard<std::mutex> g(lock_);
    items_.clear();
}

void SimDatasetQueue::countDirect(uint64_t n) {
    std::lock_guard<std::mutex> g(lock_);
    produced_ += n;
    sent_ += n;
}

int SimDatasetQueue::size() const {
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<int>(items_.size());
}

uint64_t SimDatasetQueue::produced() const {
    std::lock_guard<std::mutex> g(lock_);
    return produced_;
}

uint64_t SimDatasetQueue::dropped() const {
    std::lock_guard<std::mutex> g(lock_);
    return dropped_;
}

uint64_t SimDatasetQueue::sent() const {
    std::lock_guard<std::mutex> g(lock_);
    return sent_;
}
