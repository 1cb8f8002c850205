// The export operations that do more than pass a call through: connecting
// and rebinding handles, the standard-configuration bookkeeping, scanning,
// and closing down, against scripted clients.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "FakeClient.h"
#include "api/VelkKVT2Library.h"
#include "platform/SystemError.h"

namespace {

// The factory set in SetUp builds a FakeClient from the current member values on each connect, so
// a test scripts the next connect by changing connectStatus_, numMeasReply_ or throwOnCreate_
// beforehand. A client that already exists is changed through last_, which also holds a shared
// reference and so keeps the newest fake alive until it is reset.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        lib_.setClientFactory([this](const char* address, int timeout) -> VelkKVT2Library::ClientPtr {
            // Recorded before the possible throw, so lastTimeout_ shows that a client was asked
            // for even when none could be made.
            lastAddress_ = address;
            lastTimeout_ = timeout;
            if (throwOnCreate_) throw std::runtime_error("no client");
            auto c = std::make_shared<FakeClient>(connectStatus_, &live_);
            c->numMeasReply = numMeasReply_;
            last_ = c;
            return c;
        });
    }
    void TearDown() override { lib_.detach(); }

    int connect(int handle) { return lib_.connectTCPIP(handle, "127.0.0.1", 0); }

    // Declared ahead of last_ and lib_, so it is destroyed after them and the pointer given to
    // each fake stays valid while clients go away.
    std::atomic<int> live_{0};
    int connectStatus_ = 1;
    int numMeasReply_ = 1;
    bool throwOnCreate_ = false;
    std::string lastAddress_;
    // The tests pass 0 or 250000, so -1 means the factory has not run.
    int lastTimeout_ = -1;
    std::shared_ptr<FakeClient> last_;
    VelkKVT2Library lib_;

    KVT2_StdConfig hdr_{};
    KVT2_Fundamental funds_[3]{};
    KVT2_State states_[4]{};
};

}  // namespace

TEST_F(LibraryTest, ConnectOutsideTheHandlesTouchesNothing) {
    for (int h : {4, -1, 7}) {
        SCOPED_TRACE(h);
        // Cleared in each pass, so the 6 read below comes from this connect and not from the pass
        // before.
        SystemError::setLast(0);
        EXPECT_EQ(connect(h), 2);
        EXPECT_EQ(SystemError::getLast(), 6u);
    }
    // The handle is checked before the sockets are set up and before the factory is called, so a
    // refused handle has no side effects.
    EXPECT_FALSE(lib_.socketsInitialised());
    EXPECT_EQ(lastTimeout_, -1);  // no client was created
    // On a good handle a null address returns the same 2; only the last error, 40 instead of 6,
    // tells the two refusals apart.
    EXPECT_EQ(lib_.connectTCPIP(0, nullptr, 0), 2);
    EXPECT_EQ(SystemError::getLast(), 40u);
    EXPECT_EQ(lastTimeout_, -1);
}

TEST_F(LibraryTest, FailedConnectFreesTheSlotAndDestroysTheClient) {
    // All three failures return 2 from the connect. A client that answers 3 or 0 leaves 6 as the
    // last error, an exception from the factory leaves 15.
    struct Case {
        const char* what;
        int connectStatus;
        bool throws;
        uint32_t lastError;
    } cases[] = {
        {"instrument refuses the identity", 3, false, 6},
        {"no answer", 0, false, 6},
        {"client cannot be created", 1, true, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connectStatus_ = c.connectStatus;
        throwOnCreate_ = c.throws;
        last_.reset();
        EXPECT_EQ(connect(1), 2);
        EXPECT_EQ(SystemError::getLast(), c.lastError);
        // The test's own reference has to go first, or the count would stay at 1 even after the
        // library let go of the client. In the throwing case it is already empty.
        last_.reset();
        EXPECT_EQ(live_.load(), 0);
        int key = 0;
        // The registry answers 2 for a slot without a connection, which shows that nothing of the
        // failed attempt stayed behind.
        EXPECT_EQ(lib_.registry().connectionKey(1, key), 2);
    }
    // Unlike a refused handle, these attempts got as far as the socket set-up, and their failure
    // does not undo it.
    EXPECT_TRUE(lib_.socketsInitialised());
}

TEST_F(LibraryTest, ConnectPassesAddressTimeoutAndTcpMode) {
    ASSERT_EQ(lib_.connectTCPIP(2, "192.0.2.7", 250000), 1);
    EXPECT_EQ(lastAddress_, "192.0.2.7");
    EXPECT_EQ(lastTimeout_, 250000);
    EXPECT_EQ(last_->lastMode.load(), 0);
    int key = 0;
    EXPECT_EQ(lib_.registry().connectionKey(2, key), 1);
    // Keys count connections and not handles: the first connection gets key 1 although it sits on
    // handle 2.
    EXPECT_EQ(key, 1);
}

TEST_F(LibraryTest, ReconnectRebindsTheHandleAndKeepsTheFirstConnection) {
    ASSERT_EQ(connect(0), 1);
    // Kept so that the disconnect counter can still be read after finalize has removed the client
    // from the registry.
    auto first = last_;
    ASSERT_EQ(connect(0), 1);
    auto second = last_;
    // Connecting again neither closes nor unregisters the first client. Handle 0 now names the
    // second one, and the first can no longer be reached through a handle.
    EXPECT_EQ(lib_.registry().size(), 2);
    int status = 0;
    EXPECT_EQ(lib_.lookup(0, status).get(), second.get());
    // A failed connect on the handle frees it; the first two stay registered.
    connectStatus_ = 3;
    EXPECT_EQ(connect(0), 2);
    EXPECT_EQ(lib_.lookup(0, status), nullptr);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(lib_.registry().size(), 2);
    EXPECT_EQ(first->disconnects.load(), 0);
    // Finalize walks the registered connections rather than the handles: it closes both clients
    // although handle 0 is free by now.
    EXPECT_EQ(lib_.finalize(), 1);
    EXPECT_EQ(first->disconnects.load(), 1);
    EXPECT_EQ(second->disconnects.load(), 1);
}

TEST_F(LibraryTest, DisconnectThenFreeHandle) {
    ASSERT_EQ(connect(3), 1);
    auto c = last_;
    // Both references held by the test must go, so that the library owns the last one and the
    // count of 0 below proves that disconnect destroyed the client.
    last_.reset();
    c.reset();
    EXPECT_EQ(lib_.disconnect(3), 1);
    EXPECT_EQ(live_.load(), 0);
    // A slot that has been freed answers 2, a number outside the four handles answers 15.
    EXPECT_EQ(lib_.disconnect(3), 2);
    EXPECT_EQ(SystemError::getLast(), 2u);
    EXPECT_EQ(lib_.disconnect(9), 15);
}

// A connect on the same handle that completes while a disconnect is still
// dropping the old client keeps its slot: the disconnect frees only the
// slot that still names the connection it removed.
TEST_F(LibraryTest, AConnectLandingDuringADisconnectKeepsItsHandle) {
    ASSERT_EQ(connect(0), 1);
    auto first = last_;
    last_.reset();
    int reconnect = 0;
    // Plays the second caller without a thread: the hook runs inside disconnect(0), when the old
    // client is destroyed, and connects handle 0 again before that call returns.
    first->onDestroy = [this, &reconnect] { reconnect = connect(0); };
    // With last_ and first both empty the library holds the only reference, so the hook fires
    // during the disconnect and not later.
    first.reset();
    EXPECT_EQ(lib_.disconnect(0), 1);
    ASSERT_EQ(reconnect, 1);
    int n = 0;
    EXPECT_EQ(lib_.getStdNumMeasurements(0, &n), 1) << "the new connection is reachable on its handle";
    EXPECT_EQ(live_.load(), 1);
    // The factory stored the new client here while the hook ran; unless it is dropped, the count
    // could not reach 0.
    last_.reset();
    EXPECT_EQ(lib_.disconnect(0), 1);
    EXPECT_EQ(live_.load(), 0) << "and it can be closed";
}

TEST_F(LibraryTest, FinalizeLeavesStaleSlotsThatFailWithBadHandle) {
    ASSERT_EQ(connect(0), 1);
    ASSERT_EQ(connect(1), 1);
    // Finalize empties the registry but does not touch the slots, so handles 0 and 1 still carry
    // the keys of connections that are gone.
    EXPECT_EQ(lib_.finalize(), 1);
    EXPECT_EQ(lib_.registry().size(), 0);
    for (int h : {0, 1}) {
        int status = 0;
        EXPECT_EQ(lib_.lookup(h, status), nullptr);
        // A stale slot is told apart from a free one: 15 here, where a free handle gives 2.
        // Disconnecting it gives 15 as well and does not free it.
        EXPECT_EQ(status, 15);
        EXPECT_EQ(lib_.disconnect(h), 15);
    }
    EXPECT_TRUE(lib_.socketsInitialised());
    // A stale slot needs no clean-up first; the new connection simply takes its place.
    ASSERT_EQ(connect(0), 1);
    int status = 0;
    EXPECT_NE(lib_.lookup(0, status), nullptr);
}

TEST_F(LibraryTest, SetStdConfigNeedsItsOwnInitAndAlwaysSettles) {
    ASSERT_EQ(connect(0), 1);
    numMeasReply_ = 5;
    // The connected fake took its reply when it was created, so the new value has to be set on it
    // directly.
    last_->numMeasReply = 5;
    // The rows depend on their order. An accepted set uses up the init, which is why the third row
    // is refused with 136 right after the second passed. Rates 0 and 1 come back as 2 in the
    // caller's header, even when the set is refused; 50 and 40 stay as they are.
    struct Case {
        const char* what;
        bool init;
        uint32_t rate;
        uint32_t rateAfter;
        int status;
    } cases[] = {
        {"without init", false, 0, 2, 136},
        {"with init, rate 1 is raised", true, 1, 2, 1},
        {"second set without a new init", false, 50, 50, 136},
        {"with init again", true, 40, 40, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.init) {
            ASSERT_EQ(lib_.initStdConfig(0, &hdr_, funds_, states_), 1);
            EXPECT_EQ(lib_.stdCfgInitialised(0), 1);
        }
        hdr_.DataUpdateRate = c.rate;
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(lib_.setStdConfig(0, &hdr_, funds_, states_), c.status);
        // Holds for the refused rows too. Only a lower bound is tested, so a slow machine cannot
        // fail it.
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
        EXPECT_EQ(hdr_.DataUpdateRate, c.rateAfter);
        // The rate is recorded as passed, before the raise.
        EXPECT_EQ(lib_.updateRate(0), static_cast<int>(c.rate));
        EXPECT_EQ(lib_.stdCfgInitialised(0), 0);
    }
    // Of the four sets only the two with an init before them reached the client, the last one with
    // rate 40.
    EXPECT_EQ(last_->setStdCalls.load(), 2);
    EXPECT_EQ(last_->lastSetRate.load(), 40u);
    EXPECT_EQ(lib_.numMeasurements(0), 5);
    int n = 0;
    EXPECT_EQ(lib_.getStdNumMeasurements(0, &n), 1);
    EXPECT_EQ(n, 5);
}

TEST_F(LibraryTest, RefusedConfigurationKeepsTheBookkeeping) {
    ASSERT_EQ(connect(1), 1);
    ASSERT_EQ(lib_.initStdConfig(1, &hdr_, funds_, states_), 1);
    last_->opStatus = 47;
    // Differs from the starting count of 1, so a count taken over from a refused set would show
    // below.
    last_->numMeasReply = 9;
    hdr_.DataUpdateRate = 100;
    EXPECT_EQ(lib_.setStdConfig(1, &hdr_, funds_, states_), 47);
    // A set refused by the client leaves the init mark standing, whereas an accepted one clears
    // it.
    EXPECT_EQ(lib_.stdCfgInitialised(1), 1);
    EXPECT_EQ(lib_.numMeasurements(1), 1);
    // A failed init does not mark the handle initialised.
    last_->opStatus = 2;
    EXPECT_EQ(lib_.initStdConfig(2, &hdr_, funds_, states_), 2);  // free handle
    EXPECT_EQ(lib_.stdCfgInitialised(2), 0);
}

TEST_F(LibraryTest, SetStdConfigOnAFreeHandleStillSettles) {
    auto t0 = std::chrono::steady_clock::now();
    hdr_.DataUpdateRate = 0;
    EXPECT_EQ(lib_.setStdConfig(2, &hdr_, funds_, states_), 2);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    // The handle is looked up before the rate is raised or recorded: 0 is not turned into 2, and
    // the recorded rate is still the initial 100.
    EXPECT_EQ(hdr_.DataUpdateRate, 0u);
    EXPECT_EQ(lib_.updateRate(2), 100);
}

TEST_F(LibraryTest, NullRecordsAreRefusedAfterTheHandleFrame) {
    ASSERT_EQ(connect(0), 1);
    KVT2_DatasetHeader h;
    KVT2_Measurement m;
    // The first seven rows give a null record where no handle stands in the way, and answer 40.
    // The last three combine null records with a bad handle: the free handle 1 answers 2 and
    // handles 4 and 5 answer 15, so the handle is judged first.
    struct Case {
        const char* what;
        int handle;
        std::function<int()> call;
        int status;
    } cases[] = {
        {"init header", 0, [&] { return lib_.initStdConfig(0, nullptr, funds_, states_); }, 40},
        {"init funds", 0, [&] { return lib_.initStdConfig(0, &hdr_, nullptr, states_); }, 40},
        {"set states", 0, [&] { return lib_.setStdConfig(0, &hdr_, funds_, nullptr); }, 40},
        {"dataset header", 0, [&] { return lib_.getStdSingleDataset(0, nullptr, &m); }, 40},
        {"dataset measurement", 0, [&] { return lib_.getStdSingleDataset(0, &h, nullptr); }, 40},
        {"num measurements", 0, [&] { return lib_.getStdNumMeasurements(0, nullptr); }, 40},
        {"revision", 0, [&] { return VelkKVT2Library::getDLLRevision(nullptr); }, 40},
        {"free handle first", 1, [&] { return lib_.initStdConfig(1, nullptr, nullptr, nullptr); }, 2},
        {"bad handle first", 5, [&] { return lib_.getStdSingleDataset(5, nullptr, nullptr); }, 15},
        {"num measurements, bad handle", 4, [&] { return lib_.getStdNumMeasurements(4, nullptr); }, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this a row could pass on the last error left by the row before, since most rows
        // expect the same 40.
        SystemError::setLast(0);
        EXPECT_EQ(c.call(), c.status);
        EXPECT_EQ(SystemError::getLast(), static_cast<uint32_t>(c.status));
    }
    // Neither refused init left a mark, and the set with null states did not reach the client.
    EXPECT_EQ(lib_.stdCfgInitialised(0), 0);
    EXPECT_EQ(last_->setStdCalls.load(), 0);
}

TEST_F(LibraryTest, ScanStartsAndStopsTheWorkerForEveryHandle) {
    ASSERT_EQ(connect(0), 1);
    auto c0 = last_;
    ASSERT_EQ(connect(1), 1);
    auto c1 = last_;
    for (int h : {0, 1}) {
        ASSERT_EQ(lib_.initStdConfig(h, &hdr_, funds_, states_), 1);
        // Recorded per handle by the set that follows; startScan later hands this 25 to the
        // client.
        hdr_.DataUpdateRate = 25;
        ASSERT_EQ(lib_.setStdConfig(h, &hdr_, funds_, states_), 1);
    }
    // Configuring both handles is not enough to start the worker; only an accepted startScan does.
    EXPECT_FALSE(lib_.worker().isAcquiring());
    EXPECT_EQ(lib_.startScan(0), 1);
    EXPECT_EQ(c0->lastStartRate.load(), 25);
    EXPECT_TRUE(lib_.worker().isAcquiring());
    EXPECT_EQ(lib_.startScan(1), 1);
    // Stopping one handle stops the hand-out for both.
    EXPECT_EQ(lib_.stopScan(0), 1);
    // The caller gives no timeout to stopScan; the library passes 1000 to the client itself.
    EXPECT_EQ(c0->lastStopTimeout.load(), 1000);
    EXPECT_FALSE(lib_.worker().isAcquiring());
    // A refused start leaves the worker alone.
    c0->opStatus = 2;
    EXPECT_EQ(lib_.startScan(0), 2);
    EXPECT_FALSE(lib_.worker().isAcquiring());
    EXPECT_EQ(lib_.stopScan(3), 2);
}

TEST_F(LibraryTest, SingleDatasetBeforeAnyScanIsNoData) {
    ASSERT_EQ(connect(2), 1);
    KVT2_DatasetHeader h;
    KVT2_Measurement m;
    // All bits set makes the flags nonzero and the floating-point fields NaN, so the zeros found
    // afterwards must have been written by the call.
    std::memset(&h, 0xFF, sizeof h);
    std::memset(&m, 0xFF, sizeof m);
    // 23 means connected but without data, and both records are cleared all the same. The free
    // handle 3 answers 2 instead.
    EXPECT_EQ(lib_.getStdSingleDataset(2, &h, &m), 23);
    EXPECT_EQ(h.flags, 0u);
    EXPECT_EQ(m.impedance, 0.0);
    EXPECT_EQ(lib_.getStdSingleDataset(3, &h, &m), 2);
}

TEST_F(LibraryTest, NumMeasurementsStartsAtOneAndRevisionIsTheLibrarys) {
    for (int h = 0; h < 4; ++h) {
        int n = -1;
        // No handle is connected in this test: the count is answered from the library's own
        // records, so a free handle is no error here.
        EXPECT_EQ(lib_.getStdNumMeasurements(h, &n), 1);
        EXPECT_EQ(n, 1);
    }
    KVT2_Revision rev;
    std::memset(&rev, 0xFF, sizeof rev);
    EXPECT_EQ(VelkKVT2Library::getDLLRevision(&rev), 1);
    EXPECT_STREQ(rev.name, "VelkKVT2API");
    // The name has 11 characters and ends at index 11. Checking 12 and 255 shows that the rest of
    // the field was cleared too and holds no leftover 0xFF.
    EXPECT_EQ(rev.name[255], '\0');
    EXPECT_EQ(rev.name[12], '\0');
    EXPECT_EQ(rev.major, 3);
    EXPECT_EQ(rev.minor, 6);
    EXPECT_EQ(rev.build, 20210420u);
}
