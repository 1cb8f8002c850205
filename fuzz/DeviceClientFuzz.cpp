// A connected device client whose instrument answers with fuzzed bytes. The
// client runs what a connect and a first poll do (handshake, the instrument's
// identity, component information, features, the configuration reads, one
// dataset request, the disconnect) over a real socket-backed communication
// resource with its listener thread. The peer inside the target answers each
// command it reads, or a short pause without one, with the next chunk of the
// input (two length bytes, then that many bytes, sent as they are: frames,
// pieces of frames or garbage), and hangs up when the input is used up, so
// one input runs in milliseconds. Whatever arrives, the client must neither
// crash nor hang nor read past a buffer.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "FuzzCheck.h"
#include "client/CCAttnConfig.h"
#include "client/CCAvgExConfig.h"
#include "client/CCComponentInfo.h"
#include "client/CCFeatures.h"
#include "client/CCHostConfig.h"
#include "client/CCStdTrkConfig.h"
#include "client/CCStdTrkDAQ.h"
#include "device/KVTCInt.h"
#include "device/KVTClient.h"
#include "device/KVTDataPool.h"
#include "device/StdDataset.h"
#include "platform/CriticalSection.h"
#include "platform/Exc.h"
#include "platform/Socket.h"
#include "platform/SocketStreamSource.h"
#include "velkcomm/SocketCommRsc.h"
#include "velkcomm/VCIdentityObj.h"

namespace {

constexpr int kIdleMs = 2;       // the peer's pause before it sends unasked
constexpr int kMaxChunks = 256;  // bounds one input's run time

bool writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// The instrument's side: counts command frames as they come in and answers
// each (or a pause) with the next chunk.
void runPeer(int fd, const uint8_t* data, size_t size) {
    size_t pos = 0;
    int chunks = 0;
    bool spoken = false;
    std::vector<uint8_t> in;
    bool open = true;
    while (open) {
        pollfd pfd = {fd, POLLIN, 0};
        const int r = ::poll(&pfd, 1, kIdleMs);
        // Unasked only once the client has spoken: it opens with a command.
        bool answer = (r == 0) && spoken;
        if (r > 0) {
            uint8_t tmp[4096];
            const ssize_t got = ::recv(fd, tmp, sizeof tmp, 0);
            if (got <= 0) break;  // the client hung up
            in.insert(in.end(), tmp, tmp + got);
            // Whole command frames received so far.
            while (in.size() >= 2) {
                const size_t frame = 2u + ((static_cast<size_t>(in[0]) << 8) | in[1]);
                if (in.size() < frame) break;
                in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(frame));
                answer = true;
                spoken = true;
            }
        } else if (r < 0 && errno != EINTR) {
            break;
        }
        if (!answer) continue;
        if (pos >= size || chunks++ >= kMaxChunks) {
            // Nothing more to say: hang up the sending side, keep draining.
            ::shutdown(fd, SHUT_WR);
            for (;;) {
                uint8_t tmp[4096];
                const ssize_t got = ::recv(fd, tmp, sizeof tmp, 0);
                if (got <= 0 && !(got < 0 && errno == EINTR)) break;
            }
            open = false;
            break;
        }
        size_t len = 0;
        if (size - pos >= 2) {
            len = (static_cast<size_t>(data[pos]) << 8) | data[pos + 1];
            pos += 2;
        } else {
            pos = size;
        }
        if (len > size - pos) len = size - pos;
        if (len > 0 && !writeAll(fd, data + pos, len)) open = false;
        pos += len;
    }
}

template <class Fn>
void step(Fn fn) {
    try {
        fn();
    } catch (const Exc&) {
        // I/O failures are the caller's to handle; the client must stay usable.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 60000) return 0;
    int fds[2];
    FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0);
    std::thread peer(runPeer, fds[1], data, size);
    {
        SocketStreamSource accepted(fds[0]);
        Socket socket(accepted);
        SocketCommRsc rsc(&socket, SocketCommRsc::kDefaultFifoCapacity, "ClientSock");
        KVTCInt interface(&rsc);
        interface.open();
        KVTClient client(&interface);
        VCT_identity id;
        VCIdentityObj::libraryIdentity(id);
        client.setIdentity(id);
        VCT_conn conn{};
        conn.connParam1 = 26000;
        conn.connParam2 = 1000;
        int status = 0;
        step([&] { status = client.connect(conn); });
        if (status == 1) {
            CriticalSection exchangeLock;
            step([&] {
                VCT_identity host;
                std::memset(&host, 0, sizeof host);
                // The name the instrument gave ends inside its field.
                if (client.queryHostIdentity(host) == 1)
                    FUZZ_CHECK(std::memchr(host.name, 0, sizeof host.name) != nullptr);
            });
            step([&] { CCComponentInfo(&client, 1, &exchangeLock).read(); });
            step([&] { CCFeatures(&client, &exchangeLock).read(); });
            step([&] { CCAttnConfig(&client, &exchangeLock).read(); });
            step([&] { CCAvgExConfig(&client, &exchangeLock).read(); });
            step([&] { CCHostConfig(&client, &exchangeLock).read(); });
            step([&] { CCStdTrkConfig(&client, &exchangeLock).read(); });
            step([&] {
                KVTDataPool pool(26000);
                pool.allocate(26000);
                pool.setSlotSize(StdDataset::kImageHeaderSize + StdDataset::kImageRecordSize * 8);
                StdDataset scratch(255);
                int count = -1;
                CCStdTrkDAQ daq(&client, &exchangeLock);
                if (daq.exeGetDatasets(&pool, &scratch, count, 16) == 1) FUZZ_CHECK(count >= 0 && count <= 255);
            });
            step([&] { client.disconnect(); });
        }
        interface.close();
    }
    peer.join();
    ::close(fds[1]);
    return 0;
}
