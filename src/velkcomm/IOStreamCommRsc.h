// A communication resource over any byte stream (socket or serial line): a
// listener thread fills a receive FIFO and readers wait on the FIFO's event
// until enough bytes have arrived or their time-out passes.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/ByteFIFO.h"
#include "platform/ManualEvent.h"
#include "velkcomm/CommRsc.h"
#include "velkcomm/InputStreamListener.h"

class IOStream;

class IOStreamCommRsc : public CommRsc {
public:
    static constexpr int kNameSize = 100;
    // How long closing waits for the listener to leave its read.
    static constexpr int kListenerStopWaitMs = 300;

    // tryRead/tryWrite results.
    static constexpr int kNotOpen = -1;
    static constexpr int kNothingToWrite = -2;
    static constexpr int kWriteFailed = -3;
    static constexpr int kWokenEmpty = -2;
    static constexpr int kWaitFailed = -4;
    static constexpr int kReadFailed = -6;

    // The thread name is "%sTh%d" from namePrefix and a process-wide counter
    // (the first resource gets 1). A null integrity selects the shared null
    // integrity object. The listener is not created here.
    IOStreamCommRsc(IOStream* stream, int fifoCapacity, const char* namePrefix, VCDataIntegrity* integrity,
                    ListenerEndFn onListenerEnd = nullptr, void* context = nullptr);
    IOStreamCommRsc(const IOStreamCommRsc&) = delete;
    IOStreamCommRsc& operator=(const IOStreamCommRsc&) = delete;
    // Stops a running listener (which closes the stream) and deletes it; the
    // stream object itself belongs to the caller.
    ~IOStreamCommRsc() override;

    // IOStreamAlreadyOpenExc when open; else starts the listener thread
    // (joining one that was stopped before).
    void open() override;
    // Stops the listener and closes the stream, which ends a read the
    // listener is in; a waiting reader is released. It does not wait for
    // the thread: the caller may hold locks other threads need. The thread
    // is joined by the next open() or the destructor.
    void close() override;
    void flushInput() override;
    int write(const uint8_t* buffer, int n, int timeoutMs) override;
    int tryWrite(const uint8_t* buffer, int n, int timeoutMs) override;
    // Blocks until n bytes were read; TimeoutIOExc when they do not arrive in
    // time, IOStreamClosedExc when the connection is or gets lost.
    int read(uint8_t* buffer, int n, int timeoutMs) override;
    int tryRead(uint8_t* buffer, int n, int timeoutMs) override;
    int readAvailable(uint8_t* buffer, int n) override;
    int peek(uint8_t* buffer, int n) override;
    int waitAvailable(int n, int timeoutMs) override;
    int available() override;
    bool isOpen() override;
    bool isBusy() override { return busy_.load(); }
    bool resizeBuffer(int n) override;
    VCDataIntegrity& dataIntegrity() override { return *p_integrity_; }
    bool isConnected() override;

    // Creates the listener over the stream's input side.
    virtual void startListener();

    // The stream carries frames (a two-byte big-endian length field, then
    // that many bytes): a waiting reader is woken once the frame it reads is
    // whole in the FIFO (or the FIFO is full), not for every piece the
    // transport delivers. Set before open(); flushInput() starts the count
    // afresh at the next byte, where the reader expects a frame to start.
    void setFrameWake(bool on);

    const char* getName() const { return name_; }

protected:
    // Tells the listener to stop, closes the stream and wakes a reader.
    void requestListenerStop();
    // requestListenerStop(), then waits up to kListenerStopWaitMs for the
    // listener to leave and ends one blocked in a read that closing cannot
    // interrupt.
    void stopListener();
    // Waits on the event until the FIFO's threshold (missing bytes) is
    // reached, the listener stops, or timeoutMs passes; the wait result.
    int waitForThreshold(int missing, int timeoutMs);

    ByteFIFO fifo_;
    InputStreamListener* p_listener_;
    ListenerEndFn onListenerEnd_;
    void* p_context_;
    IOStream* p_stream_;
    ManualEvent event_;
    std::atomic<bool> busy_;
    VCDataIntegrity* p_integrity_;
    char name_[kNameSize];
};
