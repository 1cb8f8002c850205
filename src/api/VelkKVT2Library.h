// The library's process-wide state behind the 21 exports: the handle
// registry, the API worker thread, the per-handle configuration bookkeeping,
// and the export operations that do more than pass one call to a client.
#pragma once

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>

#include "VelkKVT2API.h"
#include "api/VelkKVT2APIThread.h"
#include "api/VelkKVT2ClientMap.h"
#include "client/ConfigCheck.h"
#include "platform/CriticalSection.h"

class VelkKVT2Client;

class VelkKVT2Library {
public:
    using ClientPtr = VelkKVT2ClientMap::ClientPtr;
    // Creates the client for a connect: (address, commandTimeout).
    using ClientFactory = std::function<ClientPtr(const char* address, int commandTimeout)>;

    static constexpr int kNumHandles = VelkKVT2ClientMap::kNumHandles;
    // The update rate a handle's scans use until kvt2dll_setStdConfig gives
    // it the configuration's.
    static constexpr int kInitialHandleUpdateRate = 100;
    static constexpr int kMinUpdateRate = static_cast<int>(ConfigCheck::kMinUpdateRate);
    // What every connect uses.
    static constexpr int kComPort = 0;
    static constexpr int kModeTcp = 0;
    // kvt2dll_setStdConfig gives the instrument time to take the new
    // configuration before the application goes on.
    static constexpr int kSetStdConfigSettleMs = 500;
    static constexpr int kStopScanTimeoutMs = 1000;
    static constexpr int kWakeAllowanceMs = 1000;

    // Last system errors a failed connect leaves.
    static constexpr int kConnectFailedError = 6;
    static constexpr int kConnectExceptionError = 15;

    // The library's revision.
    static constexpr const char* kRevisionName = "VelkKVT2API";
    static constexpr uint16_t kRevisionMajor = KVT2_LIBRARY_MAJOR;
    static constexpr uint16_t kRevisionMinor = KVT2_LIBRARY_MINOR;
    static constexpr uint32_t kRevisionBuild = KVT2_LIBRARY_BUILD;

    // The one instance; created and attached (worker started) on first use.
    static VelkKVT2Library& instance();
    // The instance if it exists and has not been destroyed, else null.
    static VelkKVT2Library* existing();

    VelkKVT2Library();
    ~VelkKVT2Library();
    VelkKVT2Library(const VelkKVT2Library&) = delete;
    VelkKVT2Library& operator=(const VelkKVT2Library&) = delete;

    // What the system's load notification does: binds the worker to the
    // registry and starts it (a running worker is left alone).
    void attach();
    // Unload: stops and joins the worker, disconnects every connection and
    // stops the socket library. Safe to call more than once.
    void detach();

    VelkKVT2ClientMap& registry() { return registry_; }
    VelkKVT2APIThread& worker() { return worker_; }

    // Replaces the client construction (tests); null restores the default.
    void setClientFactory(ClientFactory factory);

    // The handle frame plus a null check of the operation's records: the
    // handle's client, or null with status 15/2 (last system error the
    // same) or 40 for a null record (last system error 40).
    ClientPtr lookup(int handle, int& status, std::initializer_list<const void*> records = {});

    // Operations of the exports; each returns a status.
    static int getDLLRevision(KVT2_Revision* rev);
    int connectTCPIP(int handle, const char* address, int commandTimeout);
    int disconnect(int handle);
    int initStdConfig(int handle, KVT2_StdConfig* hdr, KVT2_Fundamental* funds, KVT2_State* states);
    int setStdConfig(int handle, KVT2_StdConfig* hdr, const KVT2_Fundamental* funds, const KVT2_State* states);
    int startScan(int handle);
    int stopScan(int handle);
    int getStdNumMeasurements(int handle, int* count);
    int getStdSingleDataset(int handle, KVT2_DatasetHeader* header, KVT2_Measurement* measurement);
    int finalize();

    // Per-handle bookkeeping (handle 0..3).
    int stdCfgInitialised(int handle) const { return stdCfgInitialised_[handle].load(); }
    int updateRate(int handle) const { return updateRate_[handle].load(); }
    int numMeasurements(int handle) const { return numMeasurements_[handle].load(); }
    bool socketsInitialised() const { return socketsInitialised_.load() != 0; }

private:
    ClientPtr createClient(const char* address, int commandTimeout);

    VelkKVT2APIThread worker_;
    VelkKVT2ClientMap registry_;
    CriticalSection factoryLock_;
    ClientFactory factory_;
    std::atomic<bool> detached_;

    std::atomic<int> stdCfgInitialised_[kNumHandles];
    std::atomic<int> updateRate_[kNumHandles];
    std::atomic<int> numMeasurements_[kNumHandles];
    std::atomic<int> socketsInitialised_;
};
