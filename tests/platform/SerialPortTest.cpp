// The serial line to an instrument, tested for real over a pseudo-terminal
// pair: the simulated instrument holds the master side, the SerialPort opens
// the slave device. Opening and its parameter checks, exact-length reads,
// cancelling by close and purge, the write limit, and port-name mapping.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "platform/CancelEvent.h"
#include "platform/IOExc.h"
#include "platform/PseudoTerminal.h"
#include "platform/SerialPort.h"
#include "HexBytes.h"

namespace {

using kvt2test::hexOf;

// A failure limit, not a delay: wait_for returns as soon as the future is ready, so a passing test
// does not spend these five seconds.
constexpr auto kBound = std::chrono::seconds(5);

// Passes the string by pointer and size, so NUL bytes inside it are sent too. There is no result
// to check: a write that fails throws, as the time-out test below shows.
void writeAll(OutputStream* out, const std::string& bytes) {
    out->write(reinterpret_cast<const uint8_t*>(bytes.data()), 0, static_cast<int>(bytes.size()));
}

// Gathers n bytes over as many reads as it takes, since one read may deliver fewer than asked for.
// A result of zero or less ends the loop early, and the caller then gets a short string that fails
// its comparison. The request is not cut to the buffer, so n must be at most 256.
std::string readSome(InputStream* in, int n) {
    std::string out;
    uint8_t buf[256];
    while (static_cast<int>(out.size()) < n) {
        const int got = in->read(buf, 0, n - static_cast<int>(out.size()));
        if (got <= 0) {
            break;
        }
        out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(got));
    }
    return out;
}

// A pty with the client's SerialPort opened on its slave.
class SerialLine : public ::testing::Test {
protected:
    // The pty has to be open first, because only then does its slave path name a device to open. A
    // failed ASSERT here keeps the test body from running, so the tests may use port_ without
    // checking it. The result 1 means opened.
    void SetUp() override {
        ASSERT_TRUE(pty_.open());
        port_ = std::make_unique<SerialPort>(pty_.slavePath(), 4096, 4096);
        ASSERT_EQ(port_->open(9600, 8, 0, 0, 0), 1);
    }

    // Members are destroyed in reverse order, so port_ goes first and closes the slave while the
    // master still exists.
    PseudoTerminal pty_;
    std::unique_ptr<SerialPort> port_;
};

}  // namespace

TEST_F(SerialLine, BytesTravelBothWays) {
    // The explicit length 10 is needed because the first byte is a NUL, at which a plain string
    // literal would end.
    writeAll(port_->getOutputStream(), std::string("\x00\x08\x02\x05\x04\x07\x02\x00\x00\x00", 10));
    const std::string up = readSome(pty_.getInputStream(), 10);
    EXPECT_EQ(hexOf(reinterpret_cast<const uint8_t*>(up.data()), static_cast<int>(up.size())),
              "00 08 02 05 04 07 02 00 00 00");
    // Raw line: bytes the terminal would otherwise translate pass unchanged.
    const std::string special("\r\n\x03\x11\x13\x7f\xff", 7);
    // Under usual terminal settings CR would arrive as LF, 0x03 would raise an interrupt, 0x13 and
    // 0x11 would stop and restart output, and 0x7f would erase a character.
    writeAll(pty_.getOutputStream(), special);
    uint8_t buf[7];
    // One call is enough here, without readSome, because a read on the port waits for the full
    // length.
    ASSERT_EQ(port_->getInputStream()->read(buf, 0, 7), 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 7), special);
}

TEST_F(SerialLine, SecondOpenReportsAlreadyOpen) {
    // The repeated open is reported by its return code, not by an exception, and the first opening
    // stays in force.
    EXPECT_EQ(port_->open(9600, 8, 0, 0, 0), SerialPort::kAlreadyOpen);
    EXPECT_TRUE(port_->isOpen());
}

TEST_F(SerialLine, ReadWaitsForTheWholeLength) {
    writeAll(pty_.getOutputStream(), "abcd");
    std::promise<void> started;
    auto reader = std::async(std::launch::async, [&] {
        uint8_t buf[10];
        // Signalled just before the read, so that the 100 ms wait below measures the read and not
        // the start of the thread.
        started.set_value();
        const int got = port_->getInputStream()->read(buf, 0, 10);
        return std::make_pair(got, std::string(reinterpret_cast<char*>(buf), 10));
    });
    started.get_future().wait();
    // Four bytes are not enough.
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // The six new bytes complete the request, 4 + 6 = 10. The read then returns both parts in
    // order, so the first four were kept while it waited.
    writeAll(pty_.getOutputStream(), "efghij");
    ASSERT_EQ(reader.wait_for(kBound), std::future_status::ready);
    const auto result = reader.get();
    EXPECT_EQ(result.first, 10);
    EXPECT_EQ(result.second, "abcdefghij");
}

TEST_F(SerialLine, CloseFromAnotherThreadEndsAWaitingRead) {
    std::promise<void> started;
    auto reader = std::async(std::launch::async, [&] {
        uint8_t buf[4];
        started.set_value();
        try {
            // Nothing is ever sent in this test, so only the close can end this read.
            port_->getInputStream()->read(buf, 0, 4);
            return std::string("returned");
        } catch (const IOStreamClosedExc&) {
            return std::string("closed");
        }
    });
    started.get_future().wait();
    // Gives the reader time to get from the signal into the read itself. If it is slower than
    // that, the answer is the same, because a read on a closed port throws the same exception.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    port_->close();
    ASSERT_EQ(reader.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(reader.get(), "closed");
    EXPECT_FALSE(port_->isOpen());
    uint8_t byte = 0;
    // The stream objects can still be fetched after the close; it is their operations that throw,
    // available() included.
    EXPECT_THROW(port_->getInputStream()->read(&byte, 0, 1), IOStreamClosedExc);
    EXPECT_THROW(port_->getOutputStream()->write(&byte, 0, 1), IOStreamClosedExc);
    EXPECT_THROW(port_->getInputStream()->available(), IOStreamClosedExc);
    // The port opens again after a close.
    EXPECT_EQ(port_->open(9600, 8, 0, 0, 0), 1);
}

TEST_F(SerialLine, PurgeDropsPendingInputAndReleasesAWaitingRead) {
    // With neither flag set there is nothing to purge, and the call returns false without
    // throwing.
    EXPECT_FALSE(port_->purge(false, false));
    writeAll(pty_.getOutputStream(), "stale");
    // Wait until the line has delivered the bytes, then drop them.
    for (int i = 0; i < 500 && port_->getInputStream()->available() < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // All five bytes must be in before the purge. One that arrived after it would be counted by
    // the check for zero below.
    ASSERT_EQ(port_->getInputStream()->available(), 5);
    EXPECT_TRUE(port_->purge(true, false));
    EXPECT_EQ(port_->getInputStream()->available(), 0);

    std::promise<void> started;
    auto reader = std::async(std::launch::async, [&] {
        uint8_t buf[4];
        started.set_value();
        try {
            port_->getInputStream()->read(buf, 0, 4);
            return std::string("returned");
        } catch (const IOStreamClosedExc&) {
            // Closing and purging end a read with different exceptions. Separate answers let the
            // test tell a cancelled read on an open port from a closed port.
            return std::string("closed");
        } catch (const SerialPortIOExc&) {
            return std::string("cancelled");
        }
    });
    started.get_future().wait();
    // A purge pulse is lost when nobody waits yet: repeat it until the read ends.
    std::future_status status = std::future_status::timeout;
    // At most 250 rounds of 20 ms, about five seconds in all; the loop stops in the first round
    // that finds the reader finished.
    for (int i = 0; i < 250 && status != std::future_status::ready; ++i) {
        port_->purge(true, true);
        status = reader.wait_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(status, std::future_status::ready);
    EXPECT_EQ(reader.get(), "cancelled");
    EXPECT_TRUE(port_->isOpen());
}

TEST(SerialPortTest, OpenRefusesInvalidLineParameters) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    struct Case {
        const char* what;
        int baud, dataBits, parity, stopBits, handshake;
        bool opens;
    };
    // The rows show the coding of the arguments. Parity runs from 0 to 4 as none, odd, even, mark
    // and space, so 7E2 is passed as 7, 2, 2. Handshake is 0 for none, 1 for hardware and 2 for
    // XON/XOFF. The values just outside, such as parity 5 or handshake 3, are refused.
    const Case cases[] = {
        {"9600 8N1", 9600, 8, 0, 0, 0, true},
        {"115200 7E2 hardware handshake", 115200, 7, 2, 2, 1, true},
        {"300 5 bits odd XON/XOFF", 300, 5, 1, 0, 2, true},
        {"mark parity", 19200, 8, 3, 0, 0, true},
        {"space parity", 19200, 8, 4, 1, 0, true},
        {"stop bits take any value", 9600, 8, 0, 7, 0, true},
        {"baud 1000", 1000, 8, 0, 0, 0, false},
        {"baud 0", 0, 8, 0, 0, 0, false},
        {"data bits 9", 9600, 9, 0, 0, 0, false},
        {"data bits 4", 9600, 4, 0, 0, 0, false},
        {"parity 5", 9600, 8, 5, 0, 0, false},
        {"parity -1", 9600, 8, -1, 0, 0, false},
        {"handshake 3", 9600, 8, 0, 0, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new port for each row, destroyed at the end of the round, so no row meets a port that
        // is already open or settings held by an earlier object.
        SerialPort port(pty.slavePath(), 64, 64);
        const int result = port.open(c.baud, c.dataBits, c.parity, c.stopBits, c.handshake);
        if (c.opens) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(port.isOpen());
        } else {
            // A refusal is neither 1 nor 0. The exact code is left open here, and the port must
            // end up closed.
            EXPECT_NE(result, 1);
            EXPECT_NE(result, 0);
            EXPECT_FALSE(port.isOpen());
        }
    }
}

TEST(SerialPortTest, DevicesThatCannotServe) {
    // No name: empty path, cannot open.
    SerialPort unnamed(nullptr, 1, 1);
    // A null name yields an empty string, so the path can be used as text without a null check.
    EXPECT_STREQ(unnamed.getDevicePath(), "");
    // Queue sizes have a lower limit: the 1 asked for becomes 16.
    EXPECT_EQ(unnamed.getInQueueSize(), 16);
    EXPECT_EQ(unnamed.getOutQueueSize(), 16);
    EXPECT_EQ(unnamed.open(9600, 8, 0, 0, 0), SerialPort::kCannotOpen);
    EXPECT_FALSE(unnamed.isOpen());

    SerialPort missing("/dev/kvt2-no-such-line", 64, 64);
    EXPECT_EQ(missing.open(9600, 8, 0, 0, 0), SerialPort::kCannotOpen);

    // A device that is not a serial line: refused, but left open.
    SerialPort notALine("/dev/null", 64, 64);
    EXPECT_EQ(notALine.open(9600, 8, 0, 0, 0), SerialPort::kCannotOpen);
    // The same code as for the missing device, yet this port holds an open descriptor. After
    // kCannotOpen a caller therefore has to look at isOpen() and close the port if needed.
    EXPECT_TRUE(notALine.isOpen());
    notALine.close();
    EXPECT_FALSE(notALine.isOpen());

    // Closed ports refuse purge and time-out changes.
    EXPECT_THROW(unnamed.purge(true, false), IOStreamClosedExc);
    EXPECT_THROW(unnamed.setBlocking(true), IOStreamClosedExc);
}

TEST(SerialPortTest, PortNamesMapToDevicePaths) {
    // The mapping is static and outlives this test's objects, so it is taken out again at the end.
    SerialPort::mapPortName("COM7", "/dev/ttyUSB3");
    struct Case {
        const char* name;
        const char* path;
    };
    // COMn becomes ttyS(n-1), so COM12 gives /dev/ttyS11, unless a mapping is set, as for COM7.
    // COM0 has no such number and is treated as a plain device name, which gets /dev/ in front. A
    // path under /dev/ stays as it is, while other names with a slash, the name "..", and empty or
    // null names give an empty path.
    const Case cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM12", "/dev/ttyS11"},
        {"COM7", "/dev/ttyUSB3"},
        {"/dev/pts/4", "/dev/pts/4"},
        {"ttyACM0", "/dev/ttyACM0"},
        {"COM0", "/dev/COM0"},
        {"../etc/passwd", ""},
        {"a/b", ""},
        {"..", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        char path[SerialPort::kPathSize];
        SerialPort::devicePathFor(c.name, path, sizeof path);
        EXPECT_STREQ(path, c.path);
        // The constructor must resolve names by the same rule as the static function.
        EXPECT_STREQ(SerialPort(c.name, 16, 16).getDevicePath(), c.path);
    }
    // A null path removes the mapping, and COM7 falls back to the numbering rule: 7 - 1 = 6.
    SerialPort::mapPortName("COM7", nullptr);
    char path[SerialPort::kPathSize];
    SerialPort::devicePathFor("COM7", path, sizeof path);
    EXPECT_STREQ(path, "/dev/ttyS6");
}

TEST(SerialPortTest, ComNameMappedToAPseudoTerminal) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    SerialPort::mapPortName("COM42", pty.slavePath());
    SerialPort port("COM42", 64, 64);
    // Removed before the open on purpose: the port resolved its name in the constructor, so it
    // still reaches the pseudo-terminal.
    SerialPort::mapPortName("COM42", nullptr);
    ASSERT_EQ(port.open(57600, 8, 0, 0, 0), 1);
    writeAll(pty.getOutputStream(), "hi");
    uint8_t buf[2];
    ASSERT_EQ(port.getInputStream()->read(buf, 0, 2), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "hi");
}

TEST(SerialPortTest, WriteThatTheLineDoesNotTakeTimesOut) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    SerialPort port(pty.slavePath(), 64, 64);
    ASSERT_EQ(port.open(9600, 8, 0, 0, 0), 1);
    // Nobody reads the master: the line's buffers fill and the write stalls.
    const std::string lots(4 * 1024 * 1024, 'x');
    const auto start = std::chrono::steady_clock::now();
    try {
        writeAll(port.getOutputStream(), lots);
        // Reached only if the write returns, which would mean that all 4 MiB were accepted.
        FAIL() << "the line took 4 MiB without a reader";
    } catch (const SerialPortIOExc& e) {
        EXPECT_STREQ(e.getMessage(), "Write timeout.");
    }
    const auto took = std::chrono::steady_clock::now() - start;
    // The time covers filling the buffers as well as the stall. The lower bound catches a write
    // that gives up too early, the upper one a write that hangs on.
    EXPECT_GE(took, std::chrono::milliseconds(5900));
    EXPECT_LT(took, std::chrono::milliseconds(9000));
    EXPECT_TRUE(port.isOpen());
}

TEST(SerialPortTest, CloseReleasesAStalledWrite) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    SerialPort port(pty.slavePath(), 64, 64);
    ASSERT_EQ(port.open(9600, 8, 0, 0, 0), 1);
    const std::string lots(4 * 1024 * 1024, 'x');
    auto writer = std::async(std::launch::async, [&] {
        try {
            writeAll(port.getOutputStream(), lots);
            return std::string("returned");
        } catch (const IOStreamClosedExc&) {
            return std::string("closed");
        } catch (const SerialPortIOExc& e) {
            // A time-out would come back as its message text and fail the last check, which shows
            // that text.
            return std::string(e.getMessage());
        }
    });
    EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    port.close();
    // Two seconds is well under the 5.9 seconds that a timed-out write takes at least, so a writer
    // that is ready by now was released by the close.
    ASSERT_EQ(writer.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    const std::string how = writer.get();
    EXPECT_TRUE(how == "returned" || how == "closed") << how;
}

TEST(SerialPortTest, PseudoTerminalMasterReadEndsOnClose) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    // Opening twice is refused with false.
    EXPECT_FALSE(pty.open());
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(std::string(pty.slavePath()).rfind("/dev/", 0), 0u);
    auto reader = std::async(std::launch::async, [&] {
        uint8_t buf[8];
        try {
            pty.getInputStream()->read(buf, 0, 8);
            return std::string("returned");
        } catch (const IOStreamClosedExc&) {
            return std::string("closed");
        }
    });
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    pty.close();
    ASSERT_EQ(reader.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(reader.get(), "closed");
    EXPECT_FALSE(pty.isOpen());
}

// The cancel signal the serial streams wait on beside their device.
TEST(SerialCancelEventTest, PulseReleasesOnlyCurrentWaiters) {
    // By the rules of pipe(), fds[0] is the end to read from and fds[1] the end to write to.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    CancelEvent cancel;

    // Nothing to read, nobody waiting: a pulse now is lost.
    EXPECT_TRUE(cancel.set());
    // The second argument picks the direction, false for readable and true for writable. The third
    // is the time limit, and -1 waits without one.
    EXPECT_EQ(cancel.waitFor(fds[0], false, 50), CancelEvent::kTimeout);

    // A waiter is released by the pulse, repeated until it has been seen.
    auto waiter = std::async(std::launch::async, [&] { return cancel.waitFor(fds[0], false, -1); });
    std::future_status status = std::future_status::timeout;
    for (int i = 0; i < 250 && status != std::future_status::ready; ++i) {
        cancel.set();
        status = waiter.wait_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(status, std::future_status::ready);
    EXPECT_EQ(waiter.get(), CancelEvent::kCancelled);

    // The pulse is gone afterwards; data makes the descriptor ready.
    EXPECT_EQ(cancel.waitFor(fds[0], false, 20), CancelEvent::kTimeout);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_EQ(cancel.waitFor(fds[0], false, 1000), CancelEvent::kReady);
    // With a single byte in the pipe there is still room, so the writing end is ready at once.
    EXPECT_EQ(cancel.waitFor(fds[1], true, 1000), CancelEvent::kReady);
    close(fds[1]);
    close(fds[0]);
}

TEST(SerialCancelEventTest, WaitForADescriptorItsSourceNoLongerHoldsEndsAtOnce) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    PseudoTerminalSource source(nullptr);
    // From here on the source owns the reading end and closes it, which is why the test closes
    // only fds[1] at the end.
    ASSERT_TRUE(source.setDescriptor(fds[0]));
    const intptr_t held = source.borrow();
    ASSERT_EQ(held, fds[0]);
    // Closed while borrowed: the descriptor stays valid until given back,
    // but a wait on it no longer blocks.
    source.close();
    EXPECT_FALSE(source.isOpen());
    CancelEvent cancel;
    const auto start = std::chrono::steady_clock::now();
    // The pipe is empty and there is no time limit, so only the source passed as the last argument
    // can end this wait: it no longer holds the descriptor.
    EXPECT_EQ(cancel.waitFor(held, false, -1, &source), CancelEvent::kCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // F_GETFD fails with -1 on a descriptor that is not open, which makes it a probe. The number
    // is still valid here and is gone once the borrower has given it back.
    EXPECT_NE(fcntl(fds[0], F_GETFD), -1);
    source.giveBack(held);
    EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);
    close(fds[1]);
}
