// Process-wide state of the exported interface and the export operations
// that open and close connections, keep the standard-configuration
// bookkeeping and start and stop the hand-out of measurements.
#include "api/VelkKVT2Library.h"

#include <cstring>
#include <string_view>

#include "client/KVT2Status.h"
#include "client/VelkKVT2Client.h"
#include "platform/SysUtil.h"
#include "platform/SystemError.h"
#include "platform/WinSock.h"
#include "platform/TextCopy.h"
#include "velkcomm/VCIdentityObj.h"

// The revision the exports report is the one the handshake presents.
static_assert(std::string_view(VelkKVT2Library::kRevisionName) == VCIdentityObj::kLibraryName &&
                  VelkKVT2Library::kRevisionMajor == VCIdentityObj::kLibraryMajor &&
                  VelkKVT2Library::kRevisionMinor == VCIdentityObj::kLibraryMinor &&
                  VelkKVT2Library::kRevisionBuild == VCIdentityObj::kLibraryBuild,
              "one library revision");

namespace {

// The live instance, for the unload hook. Constant-initialised, so it is
// valid at any point of loading and unloading.
std::atomic<VelkKVT2Library*> g_library{nullptr};

}  // namespace

VelkKVT2Library& VelkKVT2Library::instance() {
    // Created on the first call rather than while the library's objects are
    // being constructed, so that every object of the lower layers exists
    // before the worker starts. The unload hook destroys it before them.
    static VelkKVT2Library* library = new VelkKVT2Library();
    return *library;
}

VelkKVT2Library* VelkKVT2Library::existing() {
    return g_library.load();
}

VelkKVT2Library::VelkKVT2Library() : detached_(false), socketsInitialised_(0) {
    for (int i = 0; i < kNumHandles; ++i) {
        stdCfgInitialised_[i].store(0);
        updateRate_[i].store(kInitialHandleUpdateRate);
        numMeasurements_[i].store(1);
    }
    attach();
    VelkKVT2Library* expected = nullptr;
    g_library.compare_exchange_strong(expected, this);
}

VelkKVT2Library::~VelkKVT2Library() {
    VelkKVT2Library* self = this;
    g_library.compare_exchange_strong(self, nullptr);
    detach();
}

void VelkKVT2Library::attach() {
    worker_.setRegistry(&registry_);
    try {
        worker_.start();
    } catch (...) {
        // Without a worker no measurements are handed out; every other
        // export still works.
    }
    detached_.store(false);
}

void VelkKVT2Library::detach() {
    if (detached_.exchange(true)) {
        return;
    }
    // The worker first, so that it is not fetching while the connections go.
    try {
        worker_.shutdown();
    } catch (...) {}
    try {
        registry_.removeAll();
    } catch (...) {}
    if (socketsInitialised_.load() == 1) {
        try {
            stopWinSock();
        } catch (...) {}
    }
}

void VelkKVT2Library::setClientFactory(ClientFactory factory) {
    CSLock guard(factoryLock_);
    factory_ = std::move(factory);
}

VelkKVT2Library::ClientPtr VelkKVT2Library::createClient(const char* address, int commandTimeout) {
    ClientFactory factory;
    {
        CSLock guard(factoryLock_);
        factory = factory_;
    }
    if (factory) {
        return factory(address, commandTimeout);
    }
    return std::make_shared<VelkKVT2Client>(address, VelkKVT2Client::kTcpPort, kComPort, VelkKVT2Client::kFifoCapacity,
                                            commandTimeout);
}

VelkKVT2Library::ClientPtr VelkKVT2Library::lookup(int handle, int& status,
                                                   std::initializer_list<const void*> records) {
    ClientPtr client = registry_.lookup(handle, status);
    if (!client) {
        return nullptr;
    }
    for (const void* record : records) {
        if (record == nullptr) {
            status = e_vcerrBadArgument;
            SystemError::setLast(e_vcerrBadArgument);
            return nullptr;
        }
    }
    return client;
}

int VelkKVT2Library::getDLLRevision(KVT2_Revision* rev) {
    if (rev == nullptr) {
        SystemError::setLast(e_vcerrBadArgument);
        return e_vcerrBadArgument;
    }
    std::memset(rev->name, 0, sizeof rev->name);
    copyText(rev->name, sizeof rev->name, kRevisionName);
    rev->major = kRevisionMajor;
    rev->minor = kRevisionMinor;
    rev->build = kRevisionBuild;
    return e_vcerrSuccess;
}

int VelkKVT2Library::connectTCPIP(int handle, const char* address, int commandTimeout) {
    if (!VelkKVT2ClientMap::isValidHandle(handle)) {
        SystemError::setLast(kConnectFailedError);
        return e_vcerrNotConnected;
    }
    if (address == nullptr) {
        // Refused before anything is touched, like an invalid handle.
        SystemError::setLast(e_vcerrBadArgument);
        return e_vcerrNotConnected;
    }
    if (socketsInitialised_.load() == 0) {
        try {
            startWinSock();
        } catch (...) {
            registry_.setSlot(handle, VelkKVT2ClientMap::kFreeSlot);
            SystemError::setLast(kConnectFailedError);
            return e_vcerrNotConnected;
        }
        socketsInitialised_.exchange(1);
    }
    ClientPtr client;
    try {
        client = createClient(address, commandTimeout);
        int status = client ? client->connect(kModeTcp) : e_vcerrUnknown;
        if (status == e_vcerrSuccess) {
            int key = registry_.add(client);
            if (key != 0) {
                // Intended: a connect on a handle that is still connected
                // rebinds the handle and leaves the earlier connection open
                // (it stays registered until finalize), as applications
                // that reconnect without disconnecting expect.
                registry_.setSlot(handle, key);
                return e_vcerrSuccess;
            }
        }
        registry_.setSlot(handle, VelkKVT2ClientMap::kFreeSlot);
        // The client is gone before the error is recorded: its teardown
        // (joining threads, closing handles) may change the thread's last
        // error on the way.
        client.reset();
        SystemError::setLast(kConnectFailedError);
        return e_vcerrNotConnected;
    } catch (...) {
        registry_.setSlot(handle, VelkKVT2ClientMap::kFreeSlot);
        try {
            client.reset();
        } catch (...) {}
        SystemError::setLast(kConnectExceptionError);
        return e_vcerrNotConnected;
    }
}

int VelkKVT2Library::disconnect(int handle) {
    int status = 0;
    {
        ClientPtr client = registry_.lookup(handle, status);
        if (!client) {
            return status;
        }
    }
    // The registry frees the slot itself, and only if no connect has bound
    // the handle anew while the old client was going.
    return registry_.remove(handle);
}

int VelkKVT2Library::initStdConfig(int handle, KVT2_StdConfig* hdr, KVT2_Fundamental* funds, KVT2_State* states) {
    int status = 0;
    ClientPtr client = lookup(handle, status, {hdr, funds, states});
    if (!client) {
        return status;
    }
    status = client->initStdConfig(hdr, funds, states);
    if (status == e_vcerrSuccess) {
        stdCfgInitialised_[handle].store(1);
    }
    return status;
}

int VelkKVT2Library::setStdConfig(int handle, KVT2_StdConfig* hdr, const KVT2_Fundamental* funds,
                                  const KVT2_State* states) {
    int status = 0;
    ClientPtr client = lookup(handle, status, {hdr, funds, states});
    if (client) {
        updateRate_[handle].store(static_cast<int>(hdr->DataUpdateRate));
        if (hdr->DataUpdateRate < static_cast<uint32_t>(kMinUpdateRate)) {
            hdr->DataUpdateRate = kMinUpdateRate;
        }
        if (stdCfgInitialised_[handle].load() != 1) {
            status = e_vcerrStdCfgNotInit;
        } else {
            int numMeasReq = 1;
            status = client->setStdConfig(hdr, funds, states, &numMeasReq);
            if (status == e_vcerrSuccess) {
                stdCfgInitialised_[handle].store(0);
                // The worker polls an active handle also while another one
                // is scanning: it has the new count before the first fetch.
                numMeasurements_[handle].store(numMeasReq);
                worker_.setNumMeas(handle, numMeasReq);
                worker_.markActive(handle, 1);
            }
        }
        client.reset();
    }
    sleepMs(kSetStdConfigSettleMs);
    return status;
}

int VelkKVT2Library::startScan(int handle) {
    int status = 0;
    ClientPtr client = lookup(handle, status);
    if (!client) {
        return status;
    }
    int rate = updateRate_[handle].load();
    status = client->startScan(rate);
    if (status == e_vcerrSuccess) {
        worker_.wakeWorker(kWakeAllowanceMs);
        worker_.startHandle(handle, numMeasurements_[handle].load());
    }
    return status;
}

int VelkKVT2Library::stopScan(int handle) {
    int status = 0;
    ClientPtr client = lookup(handle, status);
    if (!client) {
        return status;
    }
    status = client->stopScan(kStopScanTimeoutMs);
    if (status == e_vcerrSuccess) {
        worker_.setStopped(true);
    }
    return status;
}

int VelkKVT2Library::getStdNumMeasurements(int handle, int* count) {
    if (!VelkKVT2ClientMap::isValidHandle(handle)) {
        SystemError::setLast(e_vcerrParamRange);
        return e_vcerrParamRange;
    }
    if (count == nullptr) {
        SystemError::setLast(e_vcerrBadArgument);
        return e_vcerrBadArgument;
    }
    *count = numMeasurements_[handle].load();
    return e_vcerrSuccess;
}

int VelkKVT2Library::getStdSingleDataset(int handle, KVT2_DatasetHeader* header, KVT2_Measurement* measurement) {
    int status = 0;
    ClientPtr client = lookup(handle, status, {header, measurement});
    if (!client) {
        return status;
    }
    int key = 0;
    status = registry_.connectionKey(handle, key);
    if (status != e_vcerrSuccess) {
        return status;
    }
    return worker_.fetchSingle(handle, header, measurement);
}

int VelkKVT2Library::finalize() {
    int status = e_vcerrSuccess;
    try {
        registry_.removeAll();
    } catch (...) {
        status = e_vcerrUnknown;
    }
    if (socketsInitialised_.load() == 1) {
        try {
            stopWinSock();
        } catch (...) {
            status = e_vcerrUnknown;
        }
    }
    return status;
}

// The system's load and unload notifications. Loading needs nothing: the
// instance is created by the first export. Unloading (dlclose, or process
// exit) stops the worker, closes every connection and destroys the instance
// while the objects of the lower layers they use still exist. When the system
// is ending the process it has already ended every other thread, perhaps
// inside one of our locks: nothing is stopped or destroyed then, since the
// process and all it holds go at once.
__attribute__((destructor)) static void velkKVT2OnUnload() {
    VelkKVT2Library* library = VelkKVT2Library::existing();
    if (library == nullptr || isProcessEnding()) {
        return;
    }
    library->detach();
    delete library;
}
