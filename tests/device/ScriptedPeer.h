// A scripted instrument on loopback for the device-client tests: it accepts
// one connection and plays a script of frames, and the library's side of that
// connection (socket, resource, interface, client).
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestAddress.h"
#include "WaitUntil.h"
#include "device/KVTCInt.h"
#include "device/KVTClient.h"
#include "platform/Exc.h"
#include "platform/InetAddress.h"
#include "platform/ServerSocket.h"
#include "platform/Socket.h"
#include "velkcomm/SocketCommRsc.h"
#include "HexBytes.h"

using Bytes = std::vector<uint8_t>;
using kvt2test::hexOf;
using Clock = std::chrono::steady_clock;

// A whole frame: length, header, payload, integrity 0 (the library's
// connections use no integrity) unless one is given.
inline Bytes frameOf(VCT_header h, const Bytes& payload, uint16_t integrity = 0) {
    const size_t length = 8 + payload.size();
    Bytes f{static_cast<uint8_t>(length >> 8),
            static_cast<uint8_t>(length),
            h.msgType,
            h.connInst,
            h.service,
            h.classId,
            h.instance,
            h.attrId};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(static_cast<uint8_t>(integrity >> 8));
    f.push_back(static_cast<uint8_t>(integrity));
    return f;
}

// The instrument's side: accepts one connection and runs a script on it.
class FakeInstrument {
public:
    class Peer {
    public:
        explicit Peer(Socket& s) : s_(s) {}
        // One frame as received (length field included); empty when the
        // client closed the connection or nothing came within 5 s.
        Bytes readFrame() {
            Bytes len = readExactly(2);
            if (len.size() != 2) return {};
            Bytes body = readExactly((len[0] << 8) | len[1]);
            len.insert(len.end(), body.begin(), body.end());
            return len;
        }
        void send(const Bytes& b) { s_.getOutputStream()->write(b.data(), 0, static_cast<int>(b.size())); }
        // Waits until the client closes its side.
        void drain() {
            uint8_t b[64];
            while (s_.getInputStream()->read(b, 0, sizeof b) > 0) {}
        }
        void close() { s_.close(); }

    private:
        Bytes readExactly(int n) {
            Bytes out(static_cast<size_t>(n));
            int got = 0;
            while (got < n) {
                const int r = s_.getInputStream()->read(out.data(), got, n - got);
                if (r <= 0) return {};
                got += r;
            }
            return out;
        }
        Socket& s_;
    };

    // Listens on a test address of its own (any free port).
    FakeInstrument() {
        try {
            server_.bind(address_.c_str(), 0);
        } catch (const Exc& e) {
            throw std::runtime_error(std::string("the scripted instrument cannot listen (") + e.getMessage() +
                                     "): " + kvt2test::TestAddress::inUseMessage(address_.host(), 0));
        }
    }

    ~FakeInstrument() { wait(); }

    // Ends the peer: stops listening, closes the connection, joins the script.
    void wait() {
        server_.close();
        {
            std::lock_guard<std::mutex> g(mutex_);
            if (conn_) conn_->close();
        }
        if (thread_.joinable()) thread_.join();
    }

    void run(std::function<void(Peer&)> script) {
        thread_ = std::thread([this, script] {
            try {
                std::unique_ptr<Socket> s = server_.accept();
                if (!s) return;
                s->setReceiveTimeout(5000);
                Socket* p_s = s.get();
                {
                    std::lock_guard<std::mutex> g(mutex_);
                    conn_ = std::move(s);
                }
                Peer peer(*p_s);
                script(peer);
            } catch (const Exc&) {
                // The test checks what the client saw; the peer just stops.
            }
        });
    }

    // Frames the peer recorded with note().
    void note(const Bytes& f) {
        std::lock_guard<std::mutex> g(mutex_);
        frames_.push_back(f);
    }
    std::vector<Bytes> frames() {
        std::lock_guard<std::mutex> g(mutex_);
        return frames_;
    }

    const char* address() const { return address_.c_str(); }
    int port() const { return server_.getLocalPort(); }

private:
    kvt2test::TestAddress address_;
    ServerSocket server_;
    std::mutex mutex_;
    std::unique_ptr<Socket> conn_;
    std::vector<Bytes> frames_;
    std::thread thread_;
};

// The library's side of one connection: socket, resource, interface, client.
struct Connection {
    Socket socket;
    SocketCommRsc rsc;
    KVTCInt intf;
    KVTClient client;

    explicit Connection(FakeInstrument& peer) try
        : socket(InetAddress::getByName(peer.address()), peer.port()),
          rsc(&socket, SocketCommRsc::kDefaultFifoCapacity, "ClientSock"),
          intf(&rsc),
          client(&intf) {
        EXPECT_TRUE(intf.open());
    } catch (const Exc& e) {
        throw std::runtime_error(
            kvt2test::TestAddress::connectFailedMessage(peer.address(), peer.port(), e.getMessage()));
    }
    ~Connection() { intf.close(); }
};
