// Communication resources over a real loopback TCP connection (and a serial
// line over a pseudo-terminal): reads with time limits out of the listener-fed
// FIFO, the time-out text, lost connections waking a waiting reader, FIFO
// overflow, closing, and the listener thread names.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "TestAddress.h"
#include "WaitUntil.h"
#include "platform/IOExc.h"
#include "platform/IOStream.h"
#include "platform/InetAddress.h"
#include "platform/InputStream.h"
#include "platform/OutputStream.h"
#include "platform/PseudoTerminal.h"
#include "platform/SerialPort.h"
#include "platform/ServerSocket.h"
#include "platform/Socket.h"
#include "velkcomm/IOStreamCommRsc.h"
#include "velkcomm/NullDataIntegrity.h"
#include "velkcomm/SerialPortCommRsc.h"
#include "velkcomm/SocketCommRsc.h"

namespace {

constexpr auto kBound = std::chrono::seconds(5);
constexpr int kLongMs = 5000;

void onEnd(void* context) {
    static_cast<std::atomic<int>*>(context)->fetch_add(1);
}

// A resource over a client socket connected to a peer the test controls.
class SocketRsc {
public:
    explicit SocketRsc(int fifoCapacity = SocketCommRsc::kDefaultFifoCapacity, bool frameWake = false) {
        server_.bind(address_.c_str(), 0);
        socket_ = std::make_unique<Socket>(InetAddress::getByName(address_.c_str()), server_.getLocalPort());
        peer_ = server_.accept();
        rsc_ = std::make_unique<SocketCommRsc>(socket_.get(), fifoCapacity, "ClientSock", onEnd, &ended_);
        rsc_->setFrameWake(frameWake);
        rsc_->open();
    }
    void send(const std::string& bytes) {
        peer_->getOutputStream()->write(reinterpret_cast<const uint8_t*>(bytes.data()), 0,
                                        static_cast<int>(bytes.size()));
    }
    // Waits (bounded) until the listener has put n bytes into the FIFO.
    void awaitBuffered(int n) { ASSERT_GE(rsc_->waitAvailable(n, kLongMs), n); }

    kvt2test::TestAddress address_;
    ServerSocket server_;
    std::unique_ptr<Socket> socket_;
    std::unique_ptr<Socket> peer_;
    std::atomic<int> ended_{0};
    std::unique_ptr<SocketCommRsc> rsc_;
};

std::string text(const uint8_t* buf, int n) {
    return std::string(reinterpret_cast<const char*>(buf), n > 0 ? n : 0);
}

// A transport whose read goes on after the stream is closed, until the test
// opens a gate: a listener that takes its time to leave its read.
class GatedStream : public IOStream {
public:
    class Input : public InputStream {
    public:
        explicit Input(GatedStream& owner) : owner_(owner) {}
        int available() override { return -1; }
        int read(uint8_t*, int, int) override {
            std::unique_lock<std::mutex> lock(owner_.mutex_);
            owner_.reading_ = true;
            owner_.cond_.notify_all();
            owner_.cond_.wait(lock, [&] { return owner_.gateOpen_; });
            throw IOStreamClosedExc();
        }
        bool isInterruptible() override { return true; }
        void close() override {}

    private:
        GatedStream& owner_;
    };
    class Output : public OutputStream {
    public:
        void flush() override {}
        void write(const uint8_t*, int, int) override {}
        bool isInterruptible() override { return true; }
        void close() override {}
    };

    void close() override {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    InputStream* getInputStream() override { return &input_; }
    OutputStream* getOutputStream() override { return &output_; }
    void attachStreams() override {}

    bool awaitReading() {
        std::unique_lock<std::mutex> lock(mutex_);
        return cond_.wait_for(lock, kBound, [&] { return reading_; });
    }
    void openGate() {
        std::lock_guard<std::mutex> lock(mutex_);
        gateOpen_ = true;
        cond_.notify_all();
    }
    bool isClosed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return closed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    bool reading_ = false;
    bool gateOpen_ = false;
    bool closed_ = false;
    Input input_{*this};
    Output output_;
};

// Opens the gate on every way out, so no listener is left in its read.
struct GateOpener {
    GatedStream& stream;
    ~GateOpener() { stream.openGate(); }
};

}  // namespace

TEST(CommRscTest, CloseDoesNotWaitForTheListenerUnderTheCallersLock) {
    GatedStream stream;
    GateOpener opener{stream};
    IOStreamCommRsc rsc(&stream, 64, "Gated", nullptr);
    rsc.open();
    ASSERT_TRUE(stream.awaitReading());
    // The caller closes under a lock that another thread needs too (as a
    // disconnect does under the client's state lock).
    std::mutex shared;
    std::promise<void> locked;
    auto closer = std::async(std::launch::async, [&] {
        std::lock_guard<std::mutex> guard(shared);
        locked.set_value();
        rsc.close();
    });
    locked.get_future().wait();
    auto other = std::async(std::launch::async, [&] { std::lock_guard<std::mutex> guard(shared); });
    EXPECT_EQ(other.wait_for(std::chrono::seconds(2)), std::future_status::ready)
        << "the close held the lock while the listener was still in its read";
    EXPECT_FALSE(rsc.isOpen());
    EXPECT_TRUE(stream.isClosed());
    stream.openGate();
    ASSERT_EQ(closer.wait_for(kBound), std::future_status::ready);
    ASSERT_EQ(other.wait_for(kBound), std::future_status::ready);
    // The destructor joins the listener, out of its read now.
}

TEST(CommRscTest, ReadTakesBufferedBytesFirst) {
    SocketRsc r;
    EXPECT_TRUE(r.rsc_->isOpen());
    EXPECT_TRUE(r.rsc_->isConnected());
    EXPECT_EQ(&r.rsc_->dataIntegrity(), &NullDataIntegrity::shared());
    r.send("12345");
    r.awaitBuffered(5);
    uint8_t buf[8] = {0};
    EXPECT_EQ(r.rsc_->read(buf, 2, 0), 2);
    EXPECT_EQ(text(buf, 2), "12");
    EXPECT_EQ(r.rsc_->available(), 3);
    // peek leaves the bytes, readAvailable takes what is there without waiting.
    EXPECT_EQ(r.rsc_->peek(buf, 8), 3);
    EXPECT_EQ(text(buf, 3), "345");
    EXPECT_EQ(r.rsc_->readAvailable(buf, 8), 3);
    EXPECT_EQ(text(buf, 3), "345");
    EXPECT_EQ(r.rsc_->readAvailable(buf, 8), 0);
    EXPECT_FALSE(r.rsc_->isBusy());
}

TEST(CommRscTest, ReadWaitsUntilTheLastMissingByteArrives) {
    SocketRsc r;
    r.send("abcd");
    r.awaitBuffered(4);
    std::promise<void> started;
    auto reader = std::async(std::launch::async, [&] {
        uint8_t buf[10] = {0};
        started.set_value();
        const int got = r.rsc_->read(buf, 10, kLongMs);
        return text(buf, got);
    });
    started.get_future().wait();
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_TRUE(kvt2test::waitUntil([&] { return r.rsc_->isBusy(); }));
    r.send("efghij");
    ASSERT_EQ(reader.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(reader.get(), "abcdefghij");
    EXPECT_FALSE(r.rsc_->isBusy());
}

TEST(CommRscTest, TimeoutReportsWhatWasMissingAndLosesTheTakenBytes) {
    SocketRsc r;
    r.send("abcd");
    r.awaitBuffered(4);
    uint8_t buf[10];
    const auto start = std::chrono::steady_clock::now();
    try {
        r.rsc_->read(buf, 10, 200);
        FAIL() << "no time-out";
    } catch (const TimeoutIOExc& e) {
        EXPECT_STREQ(e.getMessage(), "Time=200ms, numAvail=0,bytesToRead=6,bytesRead=4");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
    EXPECT_FALSE(r.rsc_->isBusy());
    // The four bytes are gone; later bytes are read normally.
    r.send("xy");
    EXPECT_EQ(r.rsc_->read(buf, 2, kLongMs), 2);
    EXPECT_EQ(text(buf, 2), "xy");
}

TEST(CommRscTest, WithFrameWakeAWaitingReaderWakesForTheWholeFrame) {
    // A reader waiting for the first bytes of a frame that arrives in two
    // pieces is woken once, by the piece that completes it; without frame
    // wake the first piece wakes it. The frame: length 6, then "abcdef".
    for (const bool frameWake : {true, false}) {
        SCOPED_TRACE(frameWake ? "frame wake" : "every piece wakes");
        SocketRsc r(SocketCommRsc::kDefaultFifoCapacity, frameWake);
        auto reader = std::async(std::launch::async, [&] {
            uint8_t buf[4] = {0};
            const int got = r.rsc_->read(buf, 4, kLongMs);
            return text(buf, got);
        });
        ASSERT_TRUE(kvt2test::waitUntil([&] { return r.rsc_->isBusy(); }));
        r.send(std::string("\0\6ab", 4));
        if (frameWake) {
            // The piece is in the FIFO, and the reader still waits for the rest.
            ASSERT_TRUE(kvt2test::waitUntil([&] { return r.rsc_->available() == 4; }));
            EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
            r.send("cdef");
        }
        ASSERT_EQ(reader.wait_for(kBound), std::future_status::ready);
        EXPECT_EQ(reader.get(), std::string("\0\6ab", 4));
        if (!frameWake) {
            r.send("cdef");
        }
        uint8_t rest[4];
        EXPECT_EQ(r.rsc_->read(rest, 4, kLongMs), 4);
        EXPECT_EQ(text(rest, 4), "cdef");
    }
}

TEST(CommRscTest, WithFrameWakeBytesOfAFrameThatStopsShortAreTakenWhenTheWaitEnds) {
    // The rest of the frame (length 9) does not come: a reader waiting for
    // bytes of it is not woken early, but at the end of its wait it takes
    // the bytes it asked for; a time-out is only for bytes not there. The
    // frame's rest and a later frame are then read normally.
    SocketRsc r(SocketCommRsc::kDefaultFifoCapacity, true);
    r.send(std::string("\0\x09", 2));
    ASSERT_TRUE(kvt2test::waitUntil([&] { return r.rsc_->available() == 2; }));
    uint8_t buf[8];
    EXPECT_EQ(r.rsc_->read(buf, 2, kLongMs), 2) << "bytes already there are taken at once";
    const auto start = std::chrono::steady_clock::now();
    auto reader = std::async(std::launch::async, [&] {
        uint8_t part[3] = {0};
        const int got = r.rsc_->read(part, 3, 300);
        return text(part, got);
    });
    ASSERT_TRUE(kvt2test::waitUntil([&] { return r.rsc_->isBusy(); }));
    r.send("abc");
    ASSERT_EQ(reader.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(reader.get(), "abc");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
    try {
        r.rsc_->read(buf, 1, 200);
        FAIL() << "no time-out";
    } catch (const TimeoutIOExc& e) {
        EXPECT_STREQ(e.getMessage(), "Time=200ms, numAvail=0,bytesToRead=1,bytesRead=0");
    }
    r.send(
        std::string("defghi"
                    "\0\2xy",
                    10));
    EXPECT_EQ(r.rsc_->read(buf, 8, kLongMs), 8);
    EXPECT_EQ(text(buf, 8), std::string("defghi\0\2", 8));
    EXPECT_EQ(r.rsc_->read(buf, 2, kLongMs), 2);
    EXPECT_EQ(text(buf, 2), "xy");
}

TEST(CommRscTest, TryReadAndTryWriteReportWithCodes) {
    SocketRsc r;
    uint8_t buf[8];
    EXPECT_EQ(r.rsc_->tryRead(buf, 0, 10), 0);
    r.send("ab");
    r.awaitBuffered(2);
    // A time-out gives the count already taken.
    EXPECT_EQ(r.rsc_->tryRead(buf, 5, 100), 2);
    EXPECT_EQ(text(buf, 2), "ab");
    r.send("cdef");
    EXPECT_EQ(r.rsc_->tryRead(buf, 4, kLongMs), 4);
    EXPECT_EQ(text(buf, 4), "cdef");

    EXPECT_EQ(r.rsc_->tryWrite(reinterpret_cast<const uint8_t*>("x"), 0, 10), IOStreamCommRsc::kNothingToWrite);
    EXPECT_EQ(r.rsc_->write(reinterpret_cast<const uint8_t*>("x"), 0, 10), 0);
    EXPECT_EQ(r.rsc_->tryWrite(reinterpret_cast<const uint8_t*>("hello"), 5, 10), 5);
    uint8_t got[5];
    int n = 0;
    while (n < 5) {
        const int k = r.peer_->getInputStream()->read(got, n, 5 - n);
        ASSERT_GT(k, 0);
        n += k;
    }
    EXPECT_EQ(text(got, 5), "hello");

    // The peer goes away while a reader waits: -2, woken with nothing.
    std::promise<void> started;
    auto reader = std::async(std::launch::async, [&] {
        uint8_t b[4];
        started.set_value();
        return r.rsc_->tryRead(b, 4, kLongMs);
    });
    started.get_future().wait();
    EXPECT_TRUE(kvt2test::waitUntil([&] { return r.rsc_->isBusy(); }));
    r.peer_->close();
    ASSERT_EQ(reader.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(reader.get(), IOStreamCommRsc::kWokenEmpty);
    EXPECT_TRUE(kvt2test::waitUntil([&] { return !r.rsc_->isOpen(); }));
    EXPECT_EQ(r.rsc_->tryRead(buf, 4, 10), IOStreamCommRsc::kNotOpen);
    EXPECT_EQ(r.rsc_->tryWrite(buf, 4, 10), IOStreamCommRsc::kNotOpen);
}

TEST(CommRscTest, PeerClosingWakesAWaitingReaderWithClosed) {
    SocketRsc r;
    r.send("zz");  // unread bytes are dropped when the connection ends
    r.awaitBuffered(2);
    std::promise<void> started;
    auto reader = std::async(std::launch::async, [&] {
        uint8_t buf[10];
        started.set_value();
        try {
            r.rsc_->read(buf, 10, kLongMs);
            return std::string("returned");
        } catch (const IOStreamClosedExc&) {
            return std::string("closed");
        } catch (const TimeoutIOExc&) {
            return std::string("timeout");
        }
    });
    started.get_future().wait();
    EXPECT_TRUE(kvt2test::waitUntil([&] { return r.rsc_->isBusy(); }));
    const auto start = std::chrono::steady_clock::now();
    r.peer_->close();
    ASSERT_EQ(reader.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(reader.get(), "closed");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kLongMs / 2));

    // From now on every operation reports the lost connection, and the
    // listener told its owner once.
    EXPECT_TRUE(kvt2test::waitUntil([&] { return !r.rsc_->isOpen(); }));
    EXPECT_FALSE(r.rsc_->isConnected());
    uint8_t buf[1];
    EXPECT_THROW(r.rsc_->read(buf, 1, 100), IOStreamClosedExc);
    EXPECT_THROW(r.rsc_->write(buf, 1, 100), IOStreamClosedExc);
    EXPECT_THROW(r.rsc_->available(), IOStreamClosedExc);
    EXPECT_THROW(r.rsc_->flushInput(), IOStreamClosedExc);
    EXPECT_THROW(r.rsc_->peek(buf, 1), IOStreamClosedExc);
    EXPECT_THROW(r.rsc_->readAvailable(buf, 1), IOStreamClosedExc);
    EXPECT_THROW(r.rsc_->waitAvailable(1, 10), IOStreamClosedExc);
    EXPECT_EQ(r.ended_.load(), 1);
}

TEST(CommRscTest, FifoOverflowEndsTheListener) {
    SocketRsc r(16);
    r.send(std::string(200, 'o'));
    EXPECT_TRUE(kvt2test::waitUntil([&] { return !r.rsc_->isConnected(); }));
    EXPECT_TRUE(kvt2test::waitUntil([&] { return !r.rsc_->isOpen(); }));
    uint8_t buf[4];
    EXPECT_THROW(r.rsc_->read(buf, 4, 100), IOStreamClosedExc);
    EXPECT_EQ(r.ended_.load(), 1);
}

TEST(CommRscTest, ReplyLargerThanTheFifoArrivesWhileTheReaderDrains) {
    // A batch of datasets can be larger than the receive FIFO: the listener
    // takes only what fits and the rest waits in the transport.
    SocketRsc r(16);
    std::string sent;
    for (int i = 0; i < 300; ++i) sent += static_cast<char>('a' + i % 26);
    r.send(sent);
    std::string got;
    uint8_t buf[10];
    while (got.size() < sent.size()) {
        const int n = r.rsc_->read(buf, std::min<int>(10, static_cast<int>(sent.size() - got.size())), kLongMs);
        ASSERT_GT(n, 0);
        got += text(buf, n);
    }
    EXPECT_EQ(got, sent);
    EXPECT_TRUE(r.rsc_->isConnected());
    EXPECT_EQ(r.ended_.load(), 0);
}

TEST(CommRscTest, CloseStopsTheListenerAndReleasesAReader) {
    SocketRsc r;
    std::promise<void> started;
    auto reader = std::async(std::launch::async, [&] {
        uint8_t buf[4];
        started.set_value();
        try {
            r.rsc_->read(buf, 4, kLongMs);
            return std::string("returned");
        } catch (const IOStreamClosedExc&) {
            return std::string("closed");
        } catch (const TimeoutIOExc&) {
            return std::string("timeout");
        }
    });
    started.get_future().wait();
    EXPECT_TRUE(kvt2test::waitUntil([&] { return r.rsc_->isBusy(); }));
    r.rsc_->close();
    EXPECT_FALSE(r.rsc_->isOpen());
    EXPECT_FALSE(r.socket_->isOpen());
    ASSERT_EQ(reader.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(reader.get(), "closed");
    // A close is not the listener ending by itself.
    EXPECT_EQ(r.ended_.load(), 0);
    uint8_t buf[1];
    EXPECT_THROW(r.rsc_->read(buf, 1, 10), IOStreamClosedExc);
    EXPECT_NO_THROW(r.rsc_->close());
}

TEST(CommRscTest, OpenTwiceAndBufferHandling) {
    SocketRsc r;
    EXPECT_THROW(r.rsc_->open(), IOStreamAlreadyOpenExc);
    r.send("abcd");
    // waitAvailable returns at once when enough is buffered.
    r.awaitBuffered(4);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(r.rsc_->waitAvailable(4, kLongMs), 4);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kLongMs / 2));
    // Too few bytes: waits its time and reports what is there.
    EXPECT_EQ(r.rsc_->waitAvailable(8, 50), 4);
    r.rsc_->flushInput();
    EXPECT_EQ(r.rsc_->available(), 0);
    r.send("ef");
    r.awaitBuffered(2);
    EXPECT_TRUE(r.rsc_->resizeBuffer(20000));
    EXPECT_EQ(r.rsc_->available(), 0);
    EXPECT_TRUE(r.rsc_->resizeBuffer(10));
}

TEST(CommRscTest, ThreadNamesCountResourcesAndTheStartIsAnnounced) {
    kvt2test::TestAddress addr;
    ServerSocket server;
    server.bind(addr.c_str(), 0);
    Socket a(InetAddress::getByName(addr.c_str()), server.getLocalPort());
    Socket b(InetAddress::getByName(addr.c_str()), server.getLocalPort());
    testing::internal::CaptureStdout();
    SocketCommRsc first(&a, 100, "ClientSock");
    SocketCommRsc second(&b, 100, "ClientSock");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "starting TCPIP Communication\nstarting TCPIP Communication\n");
    const std::string name = first.getName();
    ASSERT_EQ(name.rfind("ClientSockTh", 0), 0u) << name;
    const int number = std::atoi(name.c_str() + 12);
    EXPECT_GE(number, 1);
    EXPECT_EQ(std::string(second.getName()), "ClientSockTh" + std::to_string(number + 1));
    EXPECT_EQ(first.socket(), &a);
    // Not opened yet: nothing runs, reads report a closed resource.
    EXPECT_FALSE(first.isOpen());
    uint8_t buf[1];
    EXPECT_THROW(first.read(buf, 1, 10), IOStreamClosedExc);
}

TEST(CommRscTest, DestroyingAnOpenResourceEndsItsListener) {
    SocketRsc r;
    auto done = std::async(std::launch::async, [&] { r.rsc_.reset(); });
    ASSERT_EQ(done.wait_for(kBound), std::future_status::ready);
    EXPECT_FALSE(r.socket_->isOpen());
    EXPECT_EQ(r.ended_.load(), 0);
}

TEST(CommRscTest, SerialResourceOverAPseudoTerminal) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    SerialPort port(pty.slavePath(), SerialPortCommRsc::kDefaultFifoCapacity, SerialPortCommRsc::kDefaultFifoCapacity);
    ASSERT_EQ(port.open(115200, 8, 0, 0, 0), 1);
    testing::internal::CaptureStdout();
    SerialPortCommRsc rsc(&port, "COM1", SerialPortCommRsc::kDefaultFifoCapacity);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "starting Serial Communication\n");
    EXPECT_EQ(std::string(rsc.getName()).rfind("RS232Th", 0), 0u) << rsc.getName();
    rsc.open();

    const uint8_t frame[] = {0x00, 0x08, 0x02, 0x05, 0x04, 0x07, 0x02, 0x00, 0x00, 0x00};
    EXPECT_EQ(rsc.write(frame, sizeof frame, 1000), 10);
    uint8_t up[10];
    int n = 0;
    while (n < 10) {
        const int k = pty.getInputStream()->read(up, n, 10 - n);
        ASSERT_GT(k, 0);
        n += k;
    }
    EXPECT_EQ(text(up, 10), text(frame, 10));

    pty.getOutputStream()->write(reinterpret_cast<const uint8_t*>("reply"), 0, 5);
    uint8_t down[5];
    EXPECT_EQ(rsc.read(down, 5, kLongMs), 5);
    EXPECT_EQ(text(down, 5), "reply");

    rsc.close();
    EXPECT_FALSE(rsc.isOpen());
    EXPECT_FALSE(port.isOpen());
}
