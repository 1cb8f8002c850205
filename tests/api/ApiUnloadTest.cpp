// Unloading the shared library while connections are open and scanning:
// dlclose stops the API worker and every connection's threads before the
// code goes, the instrument sees its connections close, and the library
// can be loaded again.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <chrono>
#include <string>
#include <thread>

#include "SimInstrument.h"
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
    SimInstrument sim;
    sim.start("127.0.0.90", 10050);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Exports x;
        ASSERT_TRUE(x.load()) << dlerror();
        ASSERT_TRUE(scanOn(x, 0, "127.0.0.90"));
        ASSERT_TRUE(scanOn(x, 1, "127.0.0.90"));
        EXPECT_TRUE(sim.waitForConnections(2, 5000));
        // No disconnect, no finalize: the application just unloads the library.
        ASSERT_EQ(dlclose(x.handle), 0);
        EXPECT_TRUE(sim.waitForConnections(0, 5000));
        // The code is gone: the loader no longer knows the library.
        EXPECT_EQ(dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    }
    sim.stop();
}
