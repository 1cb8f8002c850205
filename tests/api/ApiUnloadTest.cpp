// Unloading the shared library while connections are open and scanning:
// dlclose stops the API worker and every connection's threads before the
// code goes, the instrument sees its connections close, and the library
// can be loaded again. The process's thread list (/proc/self/task) shows that
// no thread of the library outlives the unload.
#include <gtest/gtest.h>
#include <dirent.h>
#include <dlfcn.h>

#include <string>

#include "WaitUntil.h"
#include "SimInstrument.h"
#include "TestSim.h"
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

bool scanOn(Exports& x, int handle, const char* address) {
    KVT2_StdConfig hdr;
    KVT2_Fundamental funds[3];
    KVT2_State states[4];
    if (x.connectTCPIP(handle, address, 0) != kOk) return false;
    if (x.initStdConfig(handle, &hdr, funds, states) != kOk) return false;
    hdr.DataUpdateRate = 20;
    if (x.setStdConfig(handle, &hdr, funds, states) != kOk) return false;
    if (x.startScan(handle) != kOk) return false;
    return kvt2test::waitUntil([&] {
        KVT2_DatasetHeader h;
        KVT2_Measurement m;
        return x.getStdSingleDataset(handle, &h, &m) == kOk;
    });
}

}  // namespace

TEST(ApiUnload, DlcloseWhileScanningStopsEverythingAndReloadWorks) {
    kvt2test::TestSim sim;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int before = countThreads();
        ASSERT_GT(before, 0);
        Exports x;
        ASSERT_TRUE(x.load()) << dlerror();
        ASSERT_TRUE(scanOn(x, 0, sim.host()));
        ASSERT_TRUE(scanOn(x, 1, sim.host()));
        EXPECT_TRUE(kvt2test::waitUntil([&] { return sim->openConnections() == 2; }));
        // The worker, and per connection its scanner and listener.
        EXPECT_GE(countThreads(), before + 5);
        // No disconnect, no finalize: the application just unloads the library.
        ASSERT_EQ(dlclose(x.handle), 0);
        EXPECT_TRUE(kvt2test::waitUntil([&] { return sim->openConnections() == 0; }));
        // The code is gone: the loader no longer knows the library.
        EXPECT_EQ(dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
        // Nothing of it is left running: the process has the threads it had.
        EXPECT_TRUE(kvt2test::waitUntil([&] { return countThreads() == before; }))
            << countThreads() << " vs " << before;
    }
    sim.stop();
}

// Unloading an idle library (loaded only, or with a connection that does not
// scan) also leaves no thread behind.
TEST(ApiUnload, DlcloseWhileIdleLeavesNoThread) {
    kvt2test::TestSim sim;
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
            ASSERT_EQ(x.connectTCPIP(2, sim.host(), 0), kOk);
            EXPECT_TRUE(kvt2test::waitUntil([&] { return sim->openConnections() == 1; }));
            EXPECT_GT(countThreads(), before);
        }
        ASSERT_EQ(dlclose(x.handle), 0);
        EXPECT_TRUE(kvt2test::waitUntil([&] { return sim->openConnections() == 0; }));
        EXPECT_EQ(dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
        EXPECT_TRUE(kvt2test::waitUntil([&] { return countThreads() == before; }))
            << countThreads() << " vs " << before;
    }
    sim.stop();
}
