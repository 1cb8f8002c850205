// An output stream that hands its bytes to a plug-in host through a callback
// (notification 21) instead of writing to a descriptor. Its source is a
// CallbackStreamSource that knows the plug-in client holding the host callback.
#pragma once

#include <cstdint>

#include "platform/OutputStream.h"
#include "platform/StreamSource.h"

// The plug-in side that forwards notifications to its host, while the host's
// callback is installed and enabled.
class CallbackClient {
public:
    static constexpr int kNotifyOutput = 21;

    virtual ~CallbackClient() = default;
    virtual void notifyHost(int notification, const uint8_t* data, int length) = 0;
};

class CallbackStreamSource : public StreamSource {
public:
    explicit CallbackStreamSource(CallbackClient* client = nullptr) : p_client_(client), open_(client != nullptr) {}
    void close() override { open_ = false; }
    bool isOpen() override { return open_; }
    // Null once closed or when no client was given.
    virtual CallbackClient* getClient() { return open_ ? p_client_ : nullptr; }

private:
    CallbackClient* p_client_;  // not owned
    bool open_;
};

class CallbackOutputStream : public OutputStream {
public:
    CallbackOutputStream() = default;
    explicit CallbackOutputStream(CallbackStreamSource* source) : OutputStream(source) {}

    void close() override;
    bool isInterruptible() override { return false; }
    void flush() override {}
    // Passes (buf + offset, length) to the client; nothing without buf, source or client.
    void write(const uint8_t* buf, int offset, int length) override;
};
