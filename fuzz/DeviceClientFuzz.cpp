// A connected device client whose instrument answers with fuzzed bytes. The
// client runs what a connect and a first poll do (handshake, the instrument's
// identity, component information, features, the configuration reads, one
// dataset request, the disconnect) over a real socket-backed communication
// resource with its listener thread. The peer inside the target answers each
// command it reads, or the client's wait for more, with the next chunk of the
// input (two length bytes, then that many bytes, sent as they are: frames,
// pieces of frames or garbage), and hangs up when the input is used up.
// The peer never waits for a time-out of the client: it sends unasked as soon
// as the client's reader is blocked with everything sent already taken off
// the socket, so one input runs in well under a millisecond of waiting.
// Whatever arrives, the client must neither crash nor hang nor read past a
// buffer.
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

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

constexpr int kMaxChunks = 256;  // bounds one input's run time
// How often the peer looks at the client while nothing arrives, and how many
// looks in a row must find it waiting. One look can come just after the
// listener took bytes off the socket and before the reader saw them; the
// chunk it sends then arrives early, which is one more order of bytes the
// client must take, not a wrong one.
constexpr long kLookNs = 5000;
constexpr int kWaitingLooks = 1;

// The client's communication resource as the peer sees it: whether a reader
// is blocked waiting for bytes. Cleared before the resource goes.
class ClientView {
public:
    void attach(SocketCommRsc* rsc) {
        std::lock_guard<std::mutex> g(lock_);
        p_rsc_ = rsc;
    }
    bool readerWaits() {
        std::lock_guard<std::mutex> g(lock_);
        return p_rsc_ != nullptr && p_rsc_->isBusy();
    }

private:
    std::mutex lock_;
    SocketCommRsc* p_rsc_ = nullptr;
};

// Whether every byte written on fd has been read by the other side.
bool allTaken(int fd) {
    int queued = 0;
    return ::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued == 0;
}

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
// each (or the client's wait) with the next chunk.
void runPeer(int fd, const uint8_t* data, size_t size, ClientView* client) {
    ::prctl(PR_SET_TIMERSLACK, 1UL);  // looks as short as asked
    size_t pos = 0;
    int chunks = 0;
    bool spoken = false;
    int waitingLooks = 0;
    std::vector<uint8_t> in;
    bool open = true;
    while (open) {
        pollfd pfd = {fd, POLLIN, 0};
        const timespec look = {0, kLookNs};
        const int r = ::ppoll(&pfd, 1, &look, nullptr);
        bool answer = false;
        if (r == 0 && spoken && client->readerWaits() && allTaken(fd)) {
            // Unasked only once the client has spoken (it opens with a
            // command) and while it waits for more than it has.
            answer = ++waitingLooks >= kWaitingLooks;
        } else {
            waitingLooks = 0;
        }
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
        waitingLooks = 0;
        // The next chunk that says something: an empty one leaves the client
        // waiting, and the wait is answered with the chunk after it.
        size_t len = 0;
        while (len == 0 && pos < size && chunks++ < kMaxChunks) {
            if (size - pos >= 2) {
                len = (static_cast<size_t>(data[pos]) << 8) | data[pos + 1];
                pos += 2;
            } else {
                pos = size;
            }
            if (len > size - pos) len = size - pos;
        }
        if (len == 0) {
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
        if (!writeAll(fd, data + pos, len)) open = false;
        pos += len;
    }
}

// The thread the peer runs on, kept from one input to the next: starting a
// thread per input costs more than most inputs take.
class PeerThread {
public:
    PeerThread() : thread_([this] { loop(); }) {}
    ~PeerThread() {
        {
            std::lock_guard<std::mutex> g(lock_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void start(int fd, const uint8_t* data, size_t size, ClientView* client) {
        std::lock_guard<std::mutex> g(lock_);
        job_ = Job{fd, data, size, client};
        pending_ = true;
        wake_.notify_all();
    }
    void join() {
        std::unique_lock<std::mutex> g(lock_);
        wake_.wait(g, [this] { return !pending_; });
    }

private:
    struct Job {
        int fd;
        const uint8_t* data;
        size_t size;
        ClientView* client;
    };
    void loop() {
        std::unique_lock<std::mutex> g(lock_);
        for (;;) {
            wake_.wait(g, [this] { return pending_ || quit_; });
            if (quit_) return;
            const Job job = job_;
            g.unlock();
            runPeer(job.fd, job.data, job.size, job.client);
            g.lock();
            pending_ = false;
            wake_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    Job job_{};
    bool pending_ = false;
    bool quit_ = false;
    std::thread thread_;
};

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
    ClientView view;
    static PeerThread peer;
    peer.start(fds[1], data, size, &view);
    {
        SocketStreamSource accepted(fds[0]);
        Socket socket(accepted);
        SocketCommRsc rsc(&socket, SocketCommRsc::kDefaultFifoCapacity, "ClientSock");
        view.attach(&rsc);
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
        view.attach(nullptr);
    }
    peer.join();
    ::close(fds[1]);
    return 0;
}
