// Handle registry of the exported interface.
#include "api/VelkKVT2ClientMap.h"

#include <climits>

#include "client/VelkKVT2Client.h"
#include "platform/SystemError.h"
#include "velkcomm/VCStatus.h"

VelkKVT2ClientMap::VelkKVT2ClientMap() : counter_(0) {
    for (auto& slot : slots_) {
        slot.store(kFreeSlot);
    }
}

VelkKVT2ClientMap::~VelkKVT2ClientMap() {
    try {
        removeAll();
    } catch (...) {
        // Unloading: nothing can be reported any more.
    }
}

VelkKVT2ClientMap::ClientPtr VelkKVT2ClientMap::find(int handle, int& status) {
    if (!isValidHandle(handle)) {
        status = e_vcerrParamRange;
        return nullptr;
    }
    int key = slots_[handle].load();
    if (key == kFreeSlot) {
        status = e_vcerrNotConnected;
        return nullptr;
    }
    CSLock guard(lock_);
    auto it = clients_.find(key);
    if (it == clients_.end() || !it->second) {
        // Removed by finalize; the slot keeps its key until the next connect.
        status = e_vcerrParamRange;
        return nullptr;
    }
    status = e_vcerrSuccess;
    return it->second;
}

VelkKVT2ClientMap::ClientPtr VelkKVT2ClientMap::lookup(int handle, int& status) {
    ClientPtr client = find(handle, status);
    if (!client) {
        SystemError::setLast(static_cast<uint32_t>(status));
    }
    return client;
}

int VelkKVT2ClientMap::connectionKey(int handle, int& key) const {
    if (!isValidHandle(handle)) {
        return e_vcerrParamRange;
    }
    int value = slots_[handle].load();
    if (value == kFreeSlot) {
        return e_vcerrNotConnected;
    }
    key = value;
    return e_vcerrSuccess;
}

int VelkKVT2ClientMap::add(ClientPtr client) {
    if (!client) {
        return 0;
    }
    CSLock guard(lock_);
    // Keys run 1, 2, 3 ... and are never reused; should the counter ever run
    // out it starts again at 1, skipping keys still registered.
    do {
        counter_ = counter_ == INT_MAX ? 1 : counter_ + 1;
    } while (clients_.count(counter_) != 0);
    auto inserted = clients_.emplace(counter_, std::move(client));
    return inserted.second ? counter_ : 0;
}

int VelkKVT2ClientMap::setSlot(int handle, int value) {
    if (!isValidHandle(handle)) {
        return e_vcerrParamRange;
    }
    slots_[handle].store(value);
    return e_vcerrSuccess;
}

void VelkKVT2ClientMap::disconnectQuietly(const ClientPtr& client) {
    try {
        if (client) {
            client->disconnect();
        }
    } catch (...) {
        // The connection goes all the same.
    }
}

int VelkKVT2ClientMap::remove(int handle) {
    int key = 0;
    int status = connectionKey(handle, key);
    if (status != e_vcerrSuccess) {
        return status;
    }
    ClientPtr client;
    {
        CSLock guard(lock_);
        auto it = clients_.find(key);
        if (it == clients_.end()) {
            return e_vcerrParamRange;
        }
        // Disconnected under the lock, so lookups wait for it; the object
        // itself lives on while another thread still holds it.
        disconnectQuietly(it->second);
        client = std::move(it->second);
        clients_.erase(it);
        // Freed only while it still names the removed connection: a connect
        // on this handle may already have bound it to a new one.
        int removed = key;
        slots_[handle].compare_exchange_strong(removed, kFreeSlot);
    }
    // Last reference (normally): the client is destroyed here, outside the lock.
    client.reset();
    return e_vcerrSuccess;
}

void VelkKVT2ClientMap::removeAll() {
    for (;;) {
        ClientPtr client;
        {
            CSLock guard(lock_);
            if (clients_.empty()) {
                return;
            }
            auto it = clients_.begin();
            disconnectQuietly(it->second);
            client = std::move(it->second);
            clients_.erase(it);
        }
        client.reset();
    }
}

int VelkKVT2ClientMap::size() {
    CSLock guard(lock_);
    return static_cast<int>(clients_.size());
}
