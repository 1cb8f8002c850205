#include "EventStream.h"

#include <algorithm>

EventStream::EventStream(std::size_t history, std::size_t queueCapacity)
    : historyCapacity_(std::max<std::size_t>(history, 1)), queueCapacity_(std::max<std::size_t>(queueCapacity, 1)) {}

std::string EventStream::frame(uint64_t id, const std::string& type, const std::string& data) {
    std::string out = "id: " + std::to_string(id) + "\nevent: ";
    for (char c : type)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            out += c;
    out += "\ndata: ";
    // CR, LF and CR LF all end a line in the stream: each starts a data line
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
            out += "\ndata: ";
        } else {
            out += c;
        }
    }
    return out + "\n\n";
}

std::optional<uint64_t> EventStream::parseLastEventId(const std::string& header) {
    if (header.empty() || header.size() > 19) return std::nullopt;
    uint64_t v = 0;
    for (char c : header) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return v;
}

uint64_t EventStream::publish(const std::string& type, const std::string& data) {
    std::lock_guard<std::mutex> guard(lock_);
    const uint64_t id = nextId_++;
    auto text = std::make_shared<const std::string>(frame(id, type, data));
    history_.push_back({id, text});
    if (history_.size() > historyCapacity_) history_.pop_front();
    for (const auto& client : clients_) client->push(text);
    return id;
}

std::shared_ptr<ClientQueue> EventStream::subscribe(std::optional<uint64_t> lastEventId) {
    auto client = std::make_shared<ClientQueue>(queueCapacity_);
    std::lock_guard<std::mutex> guard(lock_);
    if (closed_) {
        client->close();
        return client;
    }
    if (lastEventId && *lastEventId < nextId_) {
        // what the client missed and is still kept; more than its queue holds
        // drops the oldest, and is counted like any other drop
        for (const Kept& k : history_)
            if (k.id > *lastEventId) client->push(k.text);
    }
    clients_.insert(client);
    return client;
}

void EventStream::unsubscribe(const std::shared_ptr<ClientQueue>& client) {
    std::lock_guard<std::mutex> guard(lock_);
    if (clients_.erase(client)) droppedByGone_ += client->dropped();
}

void EventStream::close() {
    std::lock_guard<std::mutex> guard(lock_);
    closed_ = true;
    for (const auto& client : clients_) client->close();
}

std::size_t EventStream::clients() const {
    std::lock_guard<std::mutex> guard(lock_);
    return clients_.size();
}

unsigned long long EventStream::dropped() const {
    std::lock_guard<std::mutex> guard(lock_);
    unsigned long long n = droppedByGone_;
    for (const auto& client : clients_) n += client->dropped();
    return n;
}

uint64_t EventStream::lastId() const {
    std::lock_guard<std::mutex> guard(lock_);
    return nextId_ - 1;
}
