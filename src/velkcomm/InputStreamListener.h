// The listener thread of a communication resource: it pulls whatever the
// socket or serial line delivers into the resource's receive FIFO, so that
// readers only ever wait on the FIFO. When the stream ends, overflows the FIFO
// or fails three times in a row it stops feeding and wakes a waiting reader.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/ManualEvent.h"
#include "platform/Thread.h"

class ByteFIFO;
class InputStream;

// Called on the listener thread when it stops by itself (not by close()).
using ListenerEndFn = void (*)(void* context);

class InputStreamListener : public Thread {
public:
    static constexpr int kMinReadBufferSize = 128;
    static constexpr int kMaxConsecutiveErrors = 3;
    // How long a full FIFO may wait for its reader before it counts as an
    // overflow that ends the listener.
    static constexpr int kFullWaitMs = 1000;

    InputStreamListener(InputStream* input, ByteFIFO* fifo, const char* name, ListenerEndFn onListenerEnd = nullptr,
                        void* context = nullptr);
    ~InputStreamListener() override;

    void run() override;
    // Marks the listener feeding before its thread runs, so a reader that
    // comes right after open() does not take it for a lost connection.
    void start() override;
    // True while the listener delivers data.
    bool isFeeding() const { return feeding_.load(); }
    // Asks the thread to end without waiting for it: it stops feeding and
    // leaves a wait for room at once; a read in progress ends when its
    // stream is closed.
    void requestStop();
    // Waits up to timeoutMs for the thread to leave its loop; true when it
    // has (or never ran).
    bool waitForEnd(int timeoutMs);

private:
    // Free bytes in the FIFO, waiting up to kFullWaitMs for the reader while
    // there are none; 0 when it stayed full or the thread is stopping.
    int waitForRoom();
    // Drops unread bytes and wakes a reader waiting on the FIFO's event.
    void endFeeding();

    InputStream* p_input_;
    ByteFIFO* p_fifo_;
    uint8_t* p_readBuf_;
    int32_t readBufSize_;
    std::atomic<bool> feeding_;
    // Set once run() is over, reset by start().
    ManualEvent endEvent_;
    ListenerEndFn onListenerEnd_;
    void* p_context_;
};
