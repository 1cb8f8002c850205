// The event stream of kvt2 serve: the wire form of an event, the
// Last-Event-ID a client sends back (hostile input), resuming from the kept
// events, and a stalled client whose bounded queue drops its oldest events,
// counted, while publishing never waits for it.
#include "ClientQueue.h"
#include "EventStream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Copies the strings out of their shared pointers, so that comparisons look at the text and not at
// the addresses.
std::vector<std::string> texts(const std::vector<std::shared_ptr<const std::string>>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(*e);
    return out;
}

}  // namespace

TEST(EventStreamTest, FramesOneEventWithEveryLineAsItsOwnDataLine) {
    // CR LF, LF and a lone CR each end one line, and each line gets its own data field. Empty data
    // still gives one empty data field. In the last case the line breaks, the colon and the space
    // are dropped from the type, so it cannot start a field of its own.
    const struct {
        const char* what;
        std::string type, data, framed;
    } cases[] = {
        {"one line", "dataset", "{\"a\":1}", "id: 7\nevent: dataset\ndata: {\"a\":1}\n\n"},
        {"LF", "state", "a\nb", "id: 7\nevent: state\ndata: a\ndata: b\n\n"},
        {"CR LF counts once", "state", "a\r\nb", "id: 7\nevent: state\ndata: a\ndata: b\n\n"},
        {"lone CR", "state", "a\rb", "id: 7\nevent: state\ndata: a\ndata: b\n\n"},
        {"empty data", "state", "", "id: 7\nevent: state\ndata: \n\n"},
        {"a type cannot break the frame", "x\n\ndata: evil", "1", "id: 7\nevent: xdataevil\ndata: 1\n\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.framed, EventStream::frame(7, c.type, c.data)) << c.what;
}

TEST(EventStreamTest, LastEventIdIsANumberOrNothing) {
    // The header is accepted only if all of it is digits and the number fits in 64 bits:
    // 18446744073709551616 is 2^64, one more than the largest. The entry with a zero byte is built
    // with an explicit length of 3, and its literal is split because "\02" would be read as one
    // octal escape.
    const struct {
        std::string header;
        std::optional<uint64_t> id;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"9999999999999999999", 9999999999999999999ull},
        {"", std::nullopt},
        {"18446744073709551616", std::nullopt},  // 20 digits: past 64 bits
        {"-1", std::nullopt},
        {"12 ", std::nullopt},
        {" 12", std::nullopt},
        {"0x10", std::nullopt},
        {"12\r\nX-Evil: 1", std::nullopt},
        {std::string("1\0"
                     "2",
                     3),
         std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.id, EventStream::parseLastEventId(c.header)) << c.header;
}

TEST(EventStreamTest, AReconnectingClientGetsWhatItMissedWhileItIsKept) {
    // The two limits are independent: 5 events are kept for clients that come back, while a
    // connected client's queue may hold 100.
    EventStream stream(/*history=*/5, /*queueCapacity=*/100);
    // Ids start at 1 and rise by one, and publish() returns the id it gave.
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(uint64_t(i), stream.publish("dataset", std::to_string(i)));
    // kept: 4..8
    auto resumed = stream.subscribe(uint64_t{5});
    EXPECT_EQ((std::vector<std::string>{EventStream::frame(6, "dataset", "6"), EventStream::frame(7, "dataset", "7"),
                                        EventStream::frame(8, "dataset", "8")}),
              texts(resumed->take(std::chrono::milliseconds(0))));
    // missed more than is kept: what is kept
    auto late = stream.subscribe(uint64_t{1});
    // Having seen event 1, this client missed the seven events 2 to 8. Only five are kept, so it
    // gets 4 to 8 and no error.
    EXPECT_EQ(5u, late->take(std::chrono::milliseconds(0)).size());
    // up to date, new, or an id from before a restart of the server: live events only
    for (std::optional<uint64_t> id :
         {std::optional<uint64_t>(8), std::optional<uint64_t>(), std::optional<uint64_t>(5000)}) {
        auto fresh = stream.subscribe(id);
        // An id of 8 or beyond has nothing after it. 5000 must not be taken as a position to wait
        // for, or the client would miss the events that follow.
        EXPECT_EQ(0u, fresh->size());
        stream.publish("dataset", "next");
        EXPECT_EQ(1u, fresh->take(std::chrono::milliseconds(0)).size());
        stream.unsubscribe(fresh);
    }
    // The three clients of the loop have unsubscribed, which leaves resumed and late.
    EXPECT_EQ(2u, stream.clients());
}

TEST(EventStreamTest, AStalledClientLosesItsOldestEventsCountedAndNeverBlocksPublishing) {
    EventStream stream(/*history=*/16, /*queueCapacity=*/8);
    auto stalled = stream.subscribe(std::nullopt);
    auto reader = stream.subscribe(std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> read;
    for (int i = 1; i <= 20000; ++i) {
        stream.publish("dataset", std::to_string(i));
        // The reader empties its queue after every fourth event, well under its capacity of 8. As
        // 20000 is divisible by 4, nothing is left over after the loop.
        if (i % 4 == 0)
            for (auto& e : reader->take(std::chrono::milliseconds(0))) read.push_back(*e);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    // the stalled client holds only its capacity: the newest events
    EXPECT_EQ(8u, stalled->size());
    // 20000 published less the 8 still held gives 19992 lost, so the oldest survivor is event
    // 19993.
    EXPECT_EQ(20000u - 8u, stalled->dropped());
    const auto kept = texts(stalled->take(std::chrono::milliseconds(0)));
    ASSERT_EQ(8u, kept.size());
    EXPECT_EQ(EventStream::frame(19993, "dataset", "19993"), kept.front());
    EXPECT_EQ(EventStream::frame(20000, "dataset", "20000"), kept.back());
    // the client that keeps up lost nothing
    EXPECT_EQ(0u, reader->dropped());
    ASSERT_EQ(20000u, read.size());
    EXPECT_EQ(EventStream::frame(1, "dataset", "1"), read.front());
    // drops are counted for the server, also after the client left
    EXPECT_EQ(20000u - 8u, stream.dropped());
    // The stream's total must not shrink when the queue that lost the events goes away.
    stream.unsubscribe(stalled);
    EXPECT_EQ(20000u - 8u, stream.dropped());
    EXPECT_LT(took, std::chrono::seconds(5));  // loose: nothing waited for the stalled client
}

TEST(EventStreamTest, ClosingWakesAWaitingClientAndRefusesNewOnes) {
    EventStream stream(4, 4);
    auto client = stream.subscribe(std::nullopt);
    std::thread closer([&] {
        // Gives the main thread time to enter take(), so that close() has a waiting client to
        // wake.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stream.close();
    });
    const auto start = std::chrono::steady_clock::now();
    // The wait allows 30 seconds and the check below only 10, so a client that merely timed out
    // would fail.
    EXPECT_TRUE(client->take(std::chrono::seconds(30)).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(client->closed());
    closer.join();
    // After closing, subscribe() still returns a queue that can be asked, but one that is closed
    // from the start, so callers need no null check.
    EXPECT_TRUE(stream.subscribe(std::nullopt)->closed());
}

TEST(ClientQueueTest, TakeWaitsAtMostItsLimitAndReturnsEverythingQueued) {
    ClientQueue q(3);
    const auto start = std::chrono::steady_clock::now();
    // With nothing queued, take() uses up its whole limit and returns an empty list; running out
    // of time is not an error.
    EXPECT_TRUE(q.take(std::chrono::milliseconds(30)).empty());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(30));
    EXPECT_LT(waited, std::chrono::seconds(5));
    // The fourth push exceeds the capacity of 3 and pushes out "a", which is counted as one drop.
    for (const char* s : {"a", "b", "c", "d"}) q.push(std::make_shared<const std::string>(s));
    EXPECT_EQ((std::vector<std::string>{"b", "c", "d"}), texts(q.take(std::chrono::milliseconds(0))));
    EXPECT_EQ(1u, q.dropped());
    EXPECT_EQ(0u, q.size());
}

TEST(ClientQueueTest, GatheringCollectsWhatComesWithinItsTimeInOneTake) {
    ClientQueue q(100);
    q.push(std::make_shared<const std::string>("first"));
    std::thread producer([&] {
        for (int i = 0; i < 5; ++i) q.push(std::make_shared<const std::string>(std::to_string(i)));
    });
    const auto start = std::chrono::steady_clock::now();
    producer.join();  // the five arrive while the take gathers (or before it)
    // The first duration limits the wait for a first event, the second is how long to go on
    // collecting once there is one. Since "first" is already queued, only the 40 ms apply.
    const auto events = q.take(std::chrono::seconds(5), std::chrono::milliseconds(40));
    const auto took = std::chrono::steady_clock::now() - start;
    // "first" and the producer's five come back in a single call.
    EXPECT_EQ(6u, events.size());
    EXPECT_GE(took, std::chrono::milliseconds(40));
    EXPECT_LT(took, std::chrono::seconds(5));
    // closing ends a gathering at once
    q.push(std::make_shared<const std::string>("x"));
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        q.close();
    });
    const auto t0 = std::chrono::steady_clock::now();
    // One event is queued, so this call is gathering when close() arrives. It returns at once and
    // empty: what was still queued is not delivered after closing.
    EXPECT_TRUE(q.take(std::chrono::seconds(30), std::chrono::seconds(30)).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    closer.join();
}
