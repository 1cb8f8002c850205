// Unloading the shared library while connections are open and scanning:
// dlclose stops the API worker and every connection's threads before the
// code goes, the instrument sees its connections close, and the library
// can be loaded again. The process's thread list (/proc/self/task) shows that
// no thread of the library outlives the unload.
#include <gtest/gtest.h>
#include <dirent.h>
#include <dlfcn.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "SimInstrument.h"
#include "TestAddress.h"
#include "VelkKVT2API.h"

namespace {

const std::string kLibrary = std::string(KVT2_BINARY_DIR) + "/libVelkKVT2API.so";
constexpr int kOk = KVT2_STATUS_BASE + 1;

// The exports this test uses, looked up in one loaded copy of the library.
struct Exports {
    void* handle = nullptr;
    int (*connectTCPIP)(int, const char*, int) = nullptr;
    int (*initStdConfig)(int, KVT2_StdConfig*, KVT2_Fundamental*, KVT2_State*) = nullptr;
    int (*setStdConfig)(int, KVT2_StdConfig*, const KVT2_Fundamental*, const KVT2_State*) = nullptr;
    int (*startScan)(int) = nullptr;
    int (*getStdSingleDataset)(int, KVT2_DatasetHeader*, KVT2_Measurement*) = nullptr;

    bool load() {
        handle = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return false;
        connectTCPIP = reinterpret_cast<decltype(connectTCPIP)>(dlsym(handle, "kvt2dll_connectTCPIP"));
        initStdConfig = reinterpret_cast<decltype(initStdConfig)>(dlsym(handle, "kvt2dll_initStdConfig"));
        setStdConfig = reinterpret_cast<decltype(setStdConfig)>(dlsym(handle, "kvt2dll_setStdConfig"));
        startScan = reinterpret_cast<decltype(startScan)>(dlsym(handle, "kvt2dll_startScan"));
        getStdSingleDataset =
            reinterpret_cast<decltype(getStdSingleDataset)>(dlsym(handle, "kvt2dll_getStdSingleDataset"));
        return connectTCPIP && initStdConfig && setStdConfig && startScan && getStdSingleDataset;
    }
};

// The process's threads as the system lists them.
int countThreads() {
    DIR* d = opendir("/proc/self/task");
    if (d == nullptr) return -1;
    int n = 0;
    while (struct dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

// Polls `cond` for at most five seconds.
bool waitUntil(const std::function<bool()>& cond) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool scanOn(Exports& x, int handle, const char* address) {
    KVT2_StdConfig hdr;
    KVT2_Fundamental funds[3];
    KVT2_State states[4];
    if (x.connectTCPIP(handle, address, 0) != kOk) return false;
    if (x.initStdConfig(handle, &hdr, funds, states) != kOk) return false;
    hdr.DataUpdateRate = 20;
    if (x.setStdConfig(handle, &hdr, funds, states) != kOk) return false;
    if (x.startScan(handle) != kOk) return false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        KVT2_DatasetHeader h;
        KVT2_Measurement m;
        if (x.getStdSingleDataset(handle, &h, &m) == kOk) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

}  // namespace

TEST(ApiUnload, DlcloseWhileScanningStopsEverythingAndReloadWorks) {
    kvt2test::TestAddress addr;
    SimInstrument sim;
    sim.start(addr.c_str(), addr.port());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int before = countThreads();
        ASSERT_GT(before, 0);
        Exports x;
        ASSERT_TRUE(x.load()) << dlerror();
        ASSERT_TRUE(scanOn(x, 0, addr.c_str()));
        ASSERT_TRUE(scanOn(x, 1, addr.c_str()));
        EXPECT_TRUE(waitUntil([&] { return sim.openConnections() == 2; }));
        // The worker, and per connection its scanner and listener.
        EXPECT_GE(countThreads(), before + 5);
        // No disconnect, no finalize: the application just unloads the library.
        ASSERT_EQ(dlclose(x.handle), 0);
        EXPECT_TRUE(waitUntil([&] { return sim.openConnections() == 0; }));
        // The code is gone: the loader no longer knows the library.
        EXPECT_EQ(dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
        // Nothing of it is left running: the process has the threads it had.
        EXPECT_TRUE(waitUntil([&] { return countThreads() == before; })) << countThreads() << " vs " << before;
    }
    sim.stop();
}

// Unloading an idle library (loaded only, or with a connection that does not
// scan) also leaves no thread behind.
TEST(ApiUnload, DlcloseWhileIdleLeavesNoThread) {
    kvt2test::TestAddress addr;
    SimInstrument sim;
    sim.start(addr.c_str(), addr.port());
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected, not scanning" : "loaded only");
        const int before = countThreads();
        ASSERT_GT(before, 0);
        Exports x;
        ASSERT_TRUE(x.load()) << dlerror();
        KVT2_StdConfig hdr;
        KVT2_Fundamental funds[3];
        KVT2_State states[4];
        // Any call reaches the library's entry; an unknown handle is refused.
        EXPECT_NE(x.initStdConfig(3, &hdr, funds, states), kOk);
        if (connected) {
            ASSERT_EQ(x.connectTCPIP(2, addr.c_str(), 0), kOk);
            EXPECT_TRUE(waitUntil([&] { return sim.openConnections() == 1; }));
            EXPECT_GT(countThreads(), before);
        }
        ASSERT_EQ(dlclose(x.handle), 0);
        EXPECT_TRUE(waitUntil([&] { return sim.openConnections() == 0; }));
        EXPECT_EQ(dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
        EXPECT_TRUE(waitUntil([&] { return countThreads() == before; })) << countThreads() << " vs " << before;
    }
    sim.stop();
}
