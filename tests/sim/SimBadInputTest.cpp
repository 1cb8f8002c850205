// Malformed input to the simulated instrument from a raw TCP peer (each test
// on an address of its own): short frames, bad integrity, frames before the
// handshake, truncated frames and noise get NAKs or a closed connection, and the
// instrument keeps serving afterwards.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SimInstrument.h"
#include "TestSim.h"
#include "device/KVTCInt.h"
#include "device/KVTClient.h"
#include "platform/Exc.h"
#include "platform/IOExc.h"
#include "platform/InetAddress.h"
#include "platform/InputStream.h"
#include "platform/OutputStream.h"
#include "platform/Socket.h"
#include "velkcomm/SocketCommRsc.h"
#include "velkcomm/VCIdentityObj.h"
#include "DeviceStack.h"
#include "HexBytes.h"

namespace {

using kvt2test::bytesOf;
using kvt2test::hexOf;

constexpr int kPort = 10050;
using Bytes = std::vector<uint8_t>;

// Writes and reads plain bytes below the client classes, so a test decides everything in a frame,
// including a length field that does not match the body.
class RawPeer {
public:
    explicit RawPeer(const char* address) : socket_(InetAddress::getByName(address), kPort) {
        // Bounds the waits, so an instrument that stays silent makes a check fail instead of
        // hanging the test.
        socket_.setReceiveTimeout(3000);
    }
    void write(const Bytes& b) { socket_.getOutputStream()->write(b.data(), 0, static_cast<int>(b.size())); }
    // One frame: the length field and its body; empty when the peer closed or nothing came.
    Bytes readFrame() {
        Bytes len(2);
        if (!readExact(len.data(), 2)) return Bytes();
        // The length is big-endian and does not count its own two bytes: 00 09 gives n = 9 and a
        // frame of 11 bytes.
        int n = (len[0] << 8) | len[1];
        Bytes frame(len);
        frame.resize(2 + static_cast<size_t>(n));
        if (!readExact(frame.data() + 2, n)) return Bytes();
        return frame;
    }
    // True when the other side closed the connection (not when the wait timed out).
    bool closedByPeer() {
        uint8_t b;
        try {
            // Data arriving here also means "not closed", and that byte is lost to a later
            // readFrame(). Handlers are tried in order, so the one for the closed stream has to
            // stay ahead of the general one.
            return socket_.getInputStream()->read(&b, 0, 1) <= 0;
        } catch (const IOStreamClosedExc&) {
            return true;
        } catch (const Exc&) {
            return false;
        }
    }

private:
    bool readExact(uint8_t* buf, int n) {
        int got = 0;
        try {
            // TCP keeps no frame boundaries, so a frame may arrive in pieces; the loop goes on
            // until all n bytes are there. With n = 0 it succeeds without reading.
            while (got < n) {
                int r = socket_.getInputStream()->read(buf, got, n - got);
                if (r <= 0) return false;
                got += r;
            }
        } catch (const Exc&) {
            return false;
        }
        return true;
    }
    Socket socket_;
};

// A proper client still gets through.
void expectServing(const char* address) {
    DeviceStack stack;
    EXPECT_EQ(stack.open(address, kPort), 1);
}

}  // namespace

TEST(SimBadInputTest, ShortAndUnexpectedFramesGetNaks) {
    kvt2test::TestAddress addr;
    SimInstrument sim;
    kvt2test::startSim(sim, addr.host(), kPort);
    RawPeer peer(addr.c_str());
    struct {
        const char* what;
        const char* request;
        const char* reply;
    } cases[] = {
        {"a header without integrity bytes", "00 07 02 00 04 22 01 00 00", "00 09 00 00 04 22 01 00 0A 00 00"},
        {"a command before the connection exists", "00 08 02 00 04 22 01 00 00 00", "00 09 00 00 04 22 01 00 05 00 00"},
        {"an integrity value where none is used", "00 08 02 00 08 01 00 00 FF F4", "00 09 00 00 08 01 00 00 0C 00 00"},
        {"a response sent to the instrument", "00 08 01 00 08 01 00 00 00 00", "00 09 00 00 08 01 00 00 04 00 00"},
        {"create at an instance", "00 08 02 00 08 01 03 00 00 00", "00 09 00 00 08 01 03 00 08 00 00"},
        {"the create", "00 08 02 00 08 01 00 00 00 00", "00 08 01 01 08 01 01 00 00 00"},
        {"a connection object of 11 bytes", "00 13 02 01 05 01 01 00 65 90 03 E8 00 00 00 00 00 00 00 00 00",
         "00 09 00 01 05 01 01 00 0A 00 00"},
        {"not identified yet", "00 08 02 01 04 22 01 00 00 00", "00 09 00 01 04 22 01 00 16 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        peer.write(bytesOf(c.request));
        EXPECT_EQ(hexOf(peer.readFrame()), c.reply);
    }
    EXPECT_EQ(sim.counters().naksSent, 7u);
}

TEST(SimBadInputTest, FrameWithoutHeaderClosesTheConnection) {
    kvt2test::TestAddress addr;
    SimInstrument sim;
    kvt2test::startSim(sim, addr.host(), kPort);
    {
        RawPeer peer(addr.c_str());
        peer.write(bytesOf("00 03 01 02 03"));
        EXPECT_TRUE(peer.closedByPeer());
    }
    expectServing(addr.c_str());
}

TEST(SimBadInputTest, TruncatedFrameAndNoiseDoNotHurt) {
    kvt2test::TestAddress addr;
    SimInstrument sim;
    kvt2test::startSim(sim, addr.host(), kPort);
    {
        // announces 100 bytes, sends 10 and goes away
        RawPeer peer(addr.c_str());
        peer.write(bytesOf("00 64 02 00 08 01 00 00 00 00 00 00"));
    }
    {
        // 64 KiB of noise, then goes away
        RawPeer peer(addr.c_str());
        std::mt19937 rng(3);
        Bytes noise(65536);
        for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
        try {
            peer.write(noise);
        } catch (const Exc&) {
            // the instrument may already have closed on a frame without header
        }
    }
    expectServing(addr.c_str());
    EXPECT_TRUE(sim.isRunning());
}
