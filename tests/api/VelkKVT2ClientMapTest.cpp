// The handle registry: keys, slots, the handle frame's statuses and last
// system errors, removal, and clients kept alive by running operations.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "FakeClient.h"
#include "api/VelkKVT2ClientMap.h"
#include "platform/SystemError.h"

namespace {

// The optional counter goes up while a fake client exists and down when it is destroyed, which
// lets the tests see exactly when the last reference is gone.
std::shared_ptr<FakeClient> fake(std::atomic<int>* live = nullptr) {
    return std::make_shared<FakeClient>(1, live);
}

}  // namespace

TEST(VelkKVT2ClientMap, FrameStatusesAndLastSystemError) {
    VelkKVT2ClientMap map;
    int key = map.add(fake());
    ASSERT_EQ(key, 1);
    map.setSlot(1, key);
    // Handles run from 0 to 3. A free slot gives 2, and a handle outside that range gives 15.
    struct Case {
        const char* what;
        int handle;
        int status;
    } cases[] = {
        {"free handle", 0, 2}, {"connected handle", 1, 1}, {"handle 4", 4, 15},
        {"handle 7", 7, 15},   {"handle -1", -1, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the value checked below can only come from this lookup. A
        // successful lookup leaves it at 0.
        SystemError::setLast(0);
        int status = -1;
        auto client = map.lookup(c.handle, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(client != nullptr, c.status == 1);
        EXPECT_EQ(SystemError::getLast(), c.status == 1 ? 0u : static_cast<uint32_t>(c.status));
        // The worker's variant gives the same answer and leaves the error alone.
        SystemError::setLast(0);
        int status2 = -1;
        EXPECT_EQ(map.find(c.handle, status2) != nullptr, c.status == 1);
        EXPECT_EQ(status2, c.status);
        EXPECT_EQ(SystemError::getLast(), 0u);
    }
}

TEST(VelkKVT2ClientMap, KeysCountUpAndAreNeverTakenForAFreeSlot) {
    VelkKVT2ClientMap map;
    // A null client is refused with 0 and uses up no key, since the first real registration below
    // still gets 1.
    EXPECT_EQ(map.add(nullptr), 0);
    // Connect and disconnect the same handle eight times: the sixth and later
    // connections behave like the first ones.
    for (int i = 1; i <= 8; ++i) {
        SCOPED_TRACE(i);
        int key = map.add(fake());
        // Keys go on counting after a removal and are not reused, so an old key cannot come to
        // mean a newer client.
        EXPECT_EQ(key, i);
        ASSERT_EQ(map.setSlot(2, key), 1);
        int k = 0;
        EXPECT_EQ(map.connectionKey(2, k), 1);
        EXPECT_EQ(k, i);
        int status = 0;
        EXPECT_NE(map.lookup(2, status), nullptr);
        EXPECT_EQ(map.remove(2), 1);
        EXPECT_EQ(map.connectionKey(2, k), 2);
        EXPECT_EQ(map.lookup(2, status), nullptr);
        EXPECT_EQ(status, 2);
    }
    EXPECT_EQ(map.size(), 0);
    int k = 0;
    EXPECT_EQ(map.connectionKey(4, k), 15);
    EXPECT_EQ(map.setSlot(4, 1), 15);
    EXPECT_EQ(map.setSlot(-1, 1), 15);
}

TEST(VelkKVT2ClientMap, RemoveDisconnectsAndDestroysTheClient) {
    std::atomic<int> live{0};
    VelkKVT2ClientMap map;
    auto client = fake(&live);
    // Valid only while the registry holds the client. It must not be used after the remove below.
    FakeClient* raw = client.get();
    // Moved in, so the registry is the only owner and remove alone brings the live count to 0.
    map.setSlot(0, map.add(std::move(client)));
    EXPECT_EQ(live.load(), 1);
    EXPECT_EQ(raw->disconnects.load(), 0);
    EXPECT_EQ(map.remove(0), 1);
    EXPECT_EQ(live.load(), 0);
    // The first remove freed the slot, so the second reports a free handle, not a bad one.
    EXPECT_EQ(map.remove(0), 2);
    EXPECT_EQ(map.remove(9), 15);
}

TEST(VelkKVT2ClientMap, RemoveAllKeepsSlotsSoLookupsGiveBadHandle) {
    std::atomic<int> live{0};
    VelkKVT2ClientMap map;
    for (int h = 0; h < 4; ++h) {
        map.setSlot(h, map.add(fake(&live)));
    }
    EXPECT_EQ(live.load(), 4);
    map.removeAll();
    EXPECT_EQ(live.load(), 0);
    EXPECT_EQ(map.size(), 0);
    for (int h = 0; h < 4; ++h) {
        int status = 0;
        EXPECT_EQ(map.lookup(h, status), nullptr);
        // 15 instead of 2, because the slot still holds a key that no longer leads to a client.
        // remove gives the same answer and does not free the slot either.
        EXPECT_EQ(status, 15) << h;
        EXPECT_EQ(SystemError::getLast(), 15u);
        EXPECT_EQ(map.remove(h), 15) << h;
    }
    // The next registration on a handle overwrites the stale slot.
    map.setSlot(3, map.add(fake(&live)));
    int status = 0;
    EXPECT_NE(map.lookup(3, status), nullptr);
    EXPECT_EQ(status, 1);
}

TEST(VelkKVT2ClientMap, ClientRemovedDuringAnOperationLivesUntilItReturns) {
    std::atomic<int> live{0};
    VelkKVT2ClientMap map;
    auto client = fake(&live);
    FakeClient* raw = client.get();
    // Closed before the operation starts, so getRevision is certain to be held inside the client.
    raw->closeGate();
    map.setSlot(0, map.add(std::move(client)));

    auto op = std::async(std::launch::async, [&] {
        int status = 0;
        // This local reference is what keeps the client alive once the registry has let go of it.
        auto c = map.lookup(0, status);
        if (!c) return -1;
        KVT2_Revision rev;
        return c->getRevision(&rev);
    });
    ASSERT_TRUE(raw->waitUntilInside(5000));
    // Another thread disconnects while the operation is still inside the client.
    EXPECT_EQ(map.remove(0), 1);
    EXPECT_EQ(raw->disconnects.load(), 1);
    EXPECT_EQ(live.load(), 1);
    raw->openGate();
    // The bounded wait reports a stuck operation before get() would block on it.
    ASSERT_EQ(op.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(op.get(), 1);
    // The operation's reference is released before its result is ready, so the client is already
    // gone here.
    EXPECT_EQ(live.load(), 0);
}

TEST(VelkKVT2ClientMap, DestroyingTheRegistryDisconnectsEverything) {
    std::atomic<int> live{0};
    {
        VelkKVT2ClientMap map;
        map.setSlot(0, map.add(fake(&live)));
        // This client has a key but no slot. The registry owns it all the same and must release it
        // too.
        map.add(fake(&live));
        EXPECT_EQ(live.load(), 2);
    }
    EXPECT_EQ(live.load(), 0);
}
