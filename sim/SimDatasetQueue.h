// The instrument's store of measured datasets that no client has fetched yet:
// a bounded queue of datasets in their wire form. When it is full the oldest
// dataset is dropped to make room, as the instrument's own buffer does.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class SimDatasetQueue {
public:
    explicit SimDatasetQueue(int capacity);

    void push(std::vector<uint8_t> dataset);
    // Appends whole datasets to `out`, oldest first, while fewer than maxCount
    // were taken and the next one keeps `out` within maxBytes. Returns the number taken.
    int takeBatch(std::vector<uint8_t>& out, int maxCount, int maxBytes);
    void clear();
    // Datasets measured on demand and sent at once, past the queue.
    void countDirect(uint64_t n);

    int size() const;
    uint64_t produced() const;
    uint64_t dropped() const;
    uint64_t sent() const;

private:
    mutable std::mutex lock_;
    std::deque<std::vector<uint8_t>> items_;
    int capacity_;
    uint64_t produced_ = 0;
    uint64_t dropped_ = 0;
    uint64_t sent_ = 0;
};
