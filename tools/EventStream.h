// The event stream of `kvt2 serve` (Server-Sent Events): every dataset and
// every change of an instrument's connection becomes one numbered event,
// kept for a while so that a client that reconnects with Last-Event-ID
// gets what it missed, and handed to each connected client's bounded queue.
// Publishing never waits for a client.
#pragma once

#include "ClientQueue.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

class EventStream {
public:
    // history: events kept for resuming; queueCapacity: per client
    EventStream(std::size_t history, std::size_t queueCapacity);

    // The wire form of one event: "id: N\nevent: TYPE\ndata: LINE\n...\n\n";
    // a line break in `data` starts another data line (the client joins them
    // with "\n" again), and `type` keeps only letters, digits, '-' and '_'.
    static std::string frame(uint64_t id, const std::string& type, const std::string& data);
    // The number in a Last-Event-ID header; nothing unless it is all digits
    // (at most 19 of them).
    static std::optional<uint64_t> parseLastEventId(const std::string& header);

    // Numbers, frames, keeps and hands out an event; returns its number.
    uint64_t publish(const std::string& type, const std::string& data);

    // A new client. With `lastEventId` the queue starts with the kept events
    // after it (the newest ones when there are more than the queue holds);
    // an id the server never gave (from before a restart) starts afresh.
    std::shared_ptr<ClientQueue> subscribe(std::optional<uint64_t> lastEventId);
    void unsubscribe(const std::shared_ptr<ClientQueue>& client);
    // Closes every queue and refuses new clients (their queues come closed).
    void close();

    std::size_t clients() const;
    // Events dropped from client queues, of clients gone and still there.
    unsigned long long dropped() const;
    uint64_t lastId() const;

private:
    struct Kept {
        uint64_t id;
        std::shared_ptr<const std::string> text;
    };
    const std::size_t historyCapacity_;
    const std::size_t queueCapacity_;
    mutable std::mutex lock_;
    uint64_t nextId_ = 1;
    std::deque<Kept> history_;
    std::set<std::shared_ptr<ClientQueue>> clients_;
    unsigned long long droppedByGone_ = 0;
    bool closed_ = false;
};
