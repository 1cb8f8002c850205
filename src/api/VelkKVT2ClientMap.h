// The handle registry: binds each of the application's four handles to the
// instrument connection opened on it. Every handle export starts here; the
// API worker reaches each handle's client through it as well.
#pragma once

#include <atomic>
#include <map>
#include <memory>

#include "VelkKVT2API.h"
#include "platform/CriticalSection.h"

class VelkKVT2Client;

class VelkKVT2ClientMap {
public:
    using ClientPtr = std::shared_ptr<VelkKVT2Client>;

    static constexpr int kNumHandles = KVT2_NUM_HANDLES;
    // Mark of a free slot; connection keys are always positive.
    static constexpr int kFreeSlot = -1;

    VelkKVT2ClientMap();
    ~VelkKVT2ClientMap();
    VelkKVT2ClientMap(const VelkKVT2ClientMap&) = delete;
    VelkKVT2ClientMap& operator=(const VelkKVT2ClientMap&) = delete;

    static bool isValidHandle(int handle) { return handle >= 0 && handle < kNumHandles; }

    // The handle frame of the exports: the handle's client, or null with
    // status 15 (handle outside 0..3, or its connection was removed) or 2
    // (free handle); the calling thread's last system error is set to the
    // same number on failure.
    ClientPtr lookup(int handle, int& status);
    // The same without touching the last system error (the worker's lookup).
    ClientPtr find(int handle, int& status);

    // 15 for a handle outside 0..3, 2 for a free slot, else 1 and the key.
    int connectionKey(int handle, int& key) const;

    // Registers a client under the next key and returns the key; 0 for a
    // null client.
    int add(ClientPtr client);
    // Stores a key or kFreeSlot; 15 for a handle outside 0..3, else 1.
    int setSlot(int handle, int value);
    // Disconnects and drops the handle's connection and frees the slot
    // unless a new connection has taken it meanwhile: 2 for a free slot, 15
    // when the key is no longer registered, else 1.
    // The client object itself goes when the last operation still running
    // on it returns.
    int remove(int handle);
    // Disconnects and drops every connection; the slots stay as they are.
    void removeAll();

    // Number of registered connections.
    int size();

private:
    static void disconnectQuietly(const ClientPtr& client);

    CriticalSection lock_;
    std::map<int, ClientPtr> clients_;
    int counter_;
    std::atomic<int> slots_[kNumHandles];
};
