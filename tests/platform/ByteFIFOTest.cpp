// ByteFIFO: bounded writes, overwrite by put, wrap-around, searches, and the
// threshold event a reader waits on while a listener thread writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/ByteFIFO.h"
#include "platform/ManualEvent.h"
#include "HexBytes.h"

namespace {

using kvt2test::hexOf;

std::string contents(ByteFIFO& f) {
    std::vector<uint8_t> out(static_cast<size_t>(f.getCount()) + 1);
    int n = f.peekBytes(out.data(), f.getCount());
    return hexOf(out.data(), n);
}

TEST(ByteFIFOTest, UnallocatedFifoRefusesEverything) {
    ByteFIFO f;
    uint8_t buf[4] = {1, 2, 3, 4};
    EXPECT_EQ(-1, f.write(buf, 4));
    EXPECT_EQ(-1, f.read(buf, 4));
    // Without a buffer, read, write and indexOf answer -1, but the peeks answer 0. For peek and
    // peekAt that looks the same as a stored zero byte, so a caller who must know the difference
    // has to ask getCount.
    EXPECT_EQ(0, f.peekBytes(buf, 4));
    EXPECT_EQ(-1, f.indexOf(1));
    EXPECT_EQ(0, f.peek());
    EXPECT_EQ(0, f.peekAt(0));
    EXPECT_FALSE(f.release());
    f.discard(true);
    EXPECT_EQ(0, f.getCapacity());
    EXPECT_EQ(0, f.getCount());
}

TEST(ByteFIFOTest, NullArgumentsAreRefused) {
    ByteFIFO f(4);
    uint8_t buf[3] = {1, 2, 3};
    EXPECT_EQ(-1, f.write(nullptr, 3));
    EXPECT_EQ(0, f.getCount());
    EXPECT_EQ(3, f.write(buf, 3));
    EXPECT_EQ(-1, f.read(nullptr, 3));
    EXPECT_EQ(0, f.peekBytes(nullptr, 3));
    EXPECT_EQ(3, f.getCount());
    // A negative length counts as nothing to do and gives 0, unlike a null pointer, which gives
    // -1.
    EXPECT_EQ(0, f.write(buf, -5));
    EXPECT_EQ(0, f.read(buf, -5));
}

TEST(ByteFIFOTest, WriteStoresOnlyWhatFits) {
    ByteFIFO f(4);
    const uint8_t first[3] = {1, 2, 3};
    const uint8_t more[5] = {4, 5, 6, 7, 8};
    ASSERT_EQ(3, f.write(first, 3));
    // One slot is free, so just the 4 goes in. The return value is the caller's sole hint that
    // four bytes were left over.
    EXPECT_EQ(1, f.write(more, 5));
    EXPECT_EQ("01 02 03 04", contents(f));
    EXPECT_EQ(0, f.write(more, 5)) << "a full FIFO never overwrites through write";
}

TEST(ByteFIFOTest, PutOnAFullFifoOverwritesTheOldest) {
    ByteFIFO f(4);
    const uint8_t data[4] = {1, 2, 3, 4};
    f.write(data, 4);
    // Unlike write, put takes its byte even when the FIFO is full: the 1 is lost and the count
    // stays at the capacity.
    f.put(9);
    EXPECT_EQ(4, f.getCount());
    EXPECT_EQ("02 03 04 09", contents(f));
}

TEST(ByteFIFOTest, ReadMoreThanHeldEmptiesAndResets) {
    ByteFIFO f(8);
    const uint8_t data[3] = {7, 8, 9};
    f.write(data, 3);
    uint8_t out[10] = {};
    EXPECT_EQ(3, f.read(out, 10));
    EXPECT_EQ("07 08 09", hexOf(out, 3));
    EXPECT_EQ(0, f.getCount());
    // Indexes are back at 0: the next byte goes into slot 0 again, which we see
    // by filling the buffer exactly without any wrap.
    const uint8_t full[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(8, f.write(full, 8));
    EXPECT_EQ("01 02 03 04 05 06 07 08", contents(f));
}

TEST(ByteFIFOTest, BytesComeBackInOrderAcrossTheEnd) {
    ByteFIFO f(5);
    const uint8_t a[4] = {1, 2, 3, 4};
    const uint8_t b[4] = {5, 6, 7, 8};
    uint8_t out[8];
    f.write(a, 4);
    ASSERT_EQ(3, f.read(out, 3));  // oldest is now in slot 3
    ASSERT_EQ(4, f.write(b, 4));   // slots 4, 0, 1, 2
    EXPECT_EQ("04 05 06 07 08", contents(f));
    EXPECT_EQ(4, f.peek());
    EXPECT_EQ(6, f.peekAt(2));
    EXPECT_EQ(0, f.peekAt(-1));
    EXPECT_EQ(0, f.peekAt(f.getCount()));
    // indexOf counts from the oldest byte, not from slot 0.
    EXPECT_EQ(0, f.indexOf(4));
    EXPECT_EQ(3, f.indexOf(7));
    EXPECT_EQ(-1, f.indexOf(1));
    ASSERT_EQ(5, f.read(out, 8));
    EXPECT_EQ("04 05 06 07 08", hexOf(out, 5));
}

TEST(ByteFIFOTest, BlocksOfAnySizeMatchAPlainQueue) {
    // Writes, reads, peeks and discards of random sizes against a model:
    // every wrap position of the block copies is reached.
    for (int capacity : {1, 7, 64, 1000}) {
        SCOPED_TRACE(capacity);
        ByteFIFO fifo(capacity);
        std::deque<uint8_t> model;
        // The capacity is the seed, so a failing run repeats with the same steps.
        std::mt19937 rng(static_cast<unsigned>(capacity));
        uint8_t next = 0;
        for (int step = 0; step < 3000; ++step) {
            // Lengths run from 0 to capacity + 2, so empty blocks and blocks larger than the whole
            // FIFO both occur.
            const int len = static_cast<int>(rng() % static_cast<unsigned>(capacity + 3));
            std::vector<uint8_t> buf(static_cast<size_t>(len) + 1, 0xEE);
            switch (rng() % 4) {
                case 0:
                case 1: {
                    // next advances by the full len even if part of the block is refused, so the
                    // model may take just the n bytes that were stored.
                    for (int i = 0; i < len; ++i) buf[static_cast<size_t>(i)] = next++;
                    const int n = fifo.write(buf.data(), len);
                    ASSERT_EQ(n, std::min<int>(len, capacity - static_cast<int>(model.size())));
                    model.insert(model.end(), buf.begin(), buf.begin() + n);
                    break;
                }
                case 2: {
                    const int n = fifo.read(buf.data(), len);
                    ASSERT_EQ(n, std::min<int>(len, static_cast<int>(model.size())));
                    for (int i = 0; i < n; ++i) {
                        ASSERT_EQ(buf[static_cast<size_t>(i)], model.front());
                        model.pop_front();
                    }
                    // n is at most len, so the extra element makes index n valid even for a full
                    // block. It still holds the filler unless read copied too much.
                    ASSERT_EQ(buf[static_cast<size_t>(n)], 0xEE) << "wrote past what it returned";
                    break;
                }
                default: {
                    const int n = fifo.peekBytes(buf.data(), len);
                    ASSERT_EQ(n, std::min<int>(len, static_cast<int>(model.size())));
                    for (int i = 0; i < n; ++i) ASSERT_EQ(buf[static_cast<size_t>(i)], model[static_cast<size_t>(i)]);
                    // For n of 0 or 1 this is 0, and discarding 0 bytes must change nothing.
                    const int drop = n / 2;
                    fifo.discard(false, drop);
                    model.erase(model.begin(), model.begin() + drop);
                }
            }
            ASSERT_EQ(fifo.getCount(), static_cast<int>(model.size()));
        }
    }
}

TEST(ByteFIFOTest, DiscardAndReallocate) {
    ByteFIFO f(6);
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    f.write(data, 5);
    f.discard(false, 2);
    EXPECT_EQ("03 04 05", contents(f));
    // Three bytes are held; discarding more than that empties the FIFO.
    f.discard(false, 10);
    EXPECT_EQ(0, f.getCount());
    f.write(data, 5);
    f.discard(true);
    EXPECT_EQ(0, f.getCount());
    // Puts two bytes back so that allocate has something to lose.
    f.write(data, 2);
    EXPECT_TRUE(f.allocate(3));
    EXPECT_EQ(0, f.getCount()) << "allocate loses the contents";
    EXPECT_EQ(3, f.getCapacity());
    EXPECT_TRUE(f.release());
    EXPECT_EQ(0, f.getCapacity());
    EXPECT_FALSE(f.allocate(0));
}

TEST(ByteFIFOTest, ThresholdSignalsAtOnceAndZeroResets) {
    ByteFIFO f(16);
    ManualEvent ev;
    f.setEvent(&ev);
    EXPECT_EQ(&ev, f.getEvent());
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    f.write(data, 5);
    EXPECT_EQ(258, ev.wait(0)) << "no threshold, no signal";
    // The five bytes are already there and no further write may come, so setThreshold itself has
    // to compare and signal. Otherwise a reader arming after the last byte would wait in vain.
    f.setThreshold(5);
    EXPECT_EQ(0, ev.wait(0));
    // Zero switches the threshold off and takes the signal back, so the next wait starts from a
    // clear event.
    f.setThreshold(0);
    EXPECT_EQ(258, ev.wait(0));
    // Five bytes are held against seven. The two single writes bring six, still quiet, and then
    // seven.
    f.setThreshold(7);
    EXPECT_EQ(258, ev.wait(0));
    f.write(data, 1);
    EXPECT_EQ(258, ev.wait(0));
    f.write(data, 1);
    EXPECT_EQ(0, ev.wait(0)) << "the write that reaches the threshold signals";
}

TEST(ByteFIFOTest, BytesOfAnUnfinishedUnitDoNotCountTowardTheThreshold) {
    // Units: a two-byte big-endian count, then that many bytes. The threshold
    // is set before the writes; a reader may take bytes before the last one.
    using S = std::string;
    struct Case {
        const char* what;
        int capacity;
        bool units;
        std::vector<std::string> writes;
        int threshold;
        int readBeforeLast;
        bool signalled;
    };
    // The threshold counts bytes of whole units, their counts included. In "\0\1a\0\4b" the first
    // unit makes up three of the six bytes, so 3 is reached and 4 is not. "\1\0" announces 256
    // bytes and 255 follow, one short. "\40" is octal for 32, more than eight slots can hold: once
    // the FIFO is full the signal comes anyway, since the unit could never become whole and the
    // reader would wait for ever.
    const Case cases[] = {
        {"a unit in three pieces", 64, true, {S("\0\5", 2), "ab", "cde"}, 1, 0, true},
        {"a unit one byte short", 64, true, {S("\0\5", 2), "ab", "cd"}, 1, 0, false},
        {"a count split over two writes", 64, true, {S("\0", 1), S("\3xyz", 4)}, 1, 0, true},
        {"a split count, body short", 64, true, {S("\0", 1), S("\3x", 2)}, 1, 0, false},
        {"a whole unit and the start of the next", 64, true, {S("\0\1a\0\4b", 6)}, 3, 0, true},
        {"...but no more than the whole unit", 64, true, {S("\0\1a\0\4b", 6)}, 4, 0, false},
        {"an empty unit", 64, true, {S("\0\0", 2)}, 2, 0, true},
        {"a count above 255", 400, true, {S("\1\0", 2), S(255, 'x')}, 1, 0, false},
        {"a unit longer than the FIFO fills it", 8, true, {S("\0\40", 2), "abcdef"}, 1, 0, true},
        {"the reader took bytes of the open unit", 64, true, {S("\0\6abcd", 6), "e"}, 1, 5, false},
        {"the reader took bytes, then the unit is whole", 64, true, {S("\0\6abcd", 6), "ef"}, 1, 5, true},
        {"without units every byte counts", 64, false, {S("\0\5", 2), "ab"}, 4, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteFIFO f(c.capacity);
        ManualEvent ev;
        f.setEvent(&ev);
        f.setLengthPrefixedUnits(c.units);
        f.setThreshold(c.threshold);
        uint8_t taken[64];
        for (size_t i = 0; i < c.writes.size(); ++i) {
            // "\0\6abcd" is six of a unit's eight bytes. After five are read, "e" brings the
            // seventh, and "ef" completes the unit. The FIFO must therefore follow the open unit
            // by what was written, not by what it still holds. The threshold is armed again after
            // the read, as a reader does before it waits for more.
            if (i + 1 == c.writes.size() && c.readBeforeLast > 0) {
                ASSERT_EQ(c.readBeforeLast, f.read(taken, c.readBeforeLast));
                f.setThreshold(c.threshold);
            }
            const std::string& w = c.writes[i];
            ASSERT_EQ(static_cast<int>(w.size()),
                      f.write(reinterpret_cast<const uint8_t*>(w.data()), static_cast<int>(w.size())));
        }
        EXPECT_EQ(c.signalled, ev.wait(0) == 0);
        // The query has to apply the same rule for units as the event does.
        EXPECT_EQ(c.signalled, f.isThresholdReached());
    }
}

TEST(ByteFIFOTest, DiscardingEverythingStartsTheUnitsAfresh) {
    // A reader that drops what is buffered expects the next byte to start a
    // unit; so does the FIFO, whatever the dropped bytes announced.
    ByteFIFO f(64);
    ManualEvent ev;
    f.setEvent(&ev);
    f.setLengthPrefixedUnits(true);
    const uint8_t garbage[3] = {0x7F, 0xFF, 1};  // announces 32767 bytes
    f.write(garbage, 3);
    f.discard(true);
    f.setThreshold(1);
    const uint8_t unit[4] = {0, 2, 'o', 'k'};
    // If the old count still applied, these bytes would belong to the unit of 32767, and even the
    // fourth would bring no signal.
    f.write(unit, 3);
    EXPECT_EQ(258, ev.wait(0)) << "a unit one byte short";
    f.write(unit + 3, 1);
    EXPECT_EQ(0, ev.wait(0)) << "the whole unit";
}

TEST(ByteFIFOTest, ArmingAThresholdNotReachedClearsAnEarlierSignal) {
    // A writer signals after it has let go of the lock, so its signal can
    // come after the reader it was meant for has gone; the next wait must
    // not take that for its own.
    ByteFIFO f(16);
    ManualEvent ev;
    f.setEvent(&ev);
    const uint8_t data[4] = {1, 2, 3, 4};
    f.write(data, 2);
    ev.set();  // the late signal
    f.setThreshold(3);
    EXPECT_EQ(258, ev.wait(0));
    EXPECT_FALSE(f.isThresholdReached());
    f.write(data, 1);
    EXPECT_EQ(0, ev.wait(0));
    // The event has just been seen set. With the bytes gone, arming for even a single byte must
    // not leave that signal standing.
    f.discard(true);
    f.setThreshold(1);
    EXPECT_EQ(258, ev.wait(0)) << "an emptied FIFO has reached nothing";
}

TEST(ByteFIFOTest, ReaderWaitsForAWriterThread) {
    // The receive pattern: take what is there, set a threshold for the rest,
    // wait with a time-out, clear the threshold, read the rest.
    ByteFIFO f(64);
    ManualEvent ev;
    f.setEvent(&ev);
    const int total = 40;
    std::thread writer([&] {
        for (int i = 0; i < total; ++i) {
            uint8_t b = static_cast<uint8_t>(i);
            // write answers 0 when the FIFO is full, and the byte is then offered again. The 40
            // bytes fit into 64, so here that does not come up.
            while (f.write(&b, 1) != 1) {
                std::this_thread::yield();
            }
        }
    });
    std::vector<uint8_t> got;
    uint8_t buf[64];
    while (static_cast<int>(got.size()) < total) {
        // Asks for no more than is still missing, so the loop ends with exactly total bytes.
        int n = f.read(buf, total - static_cast<int>(got.size()));
        got.insert(got.end(), buf, buf + n);
        int missing = total - static_cast<int>(got.size());
        if (missing == 0) {
            break;
        }
        // Bytes may arrive between the read above and this call. setThreshold counts them too, so
        // no wake-up is lost. After 10 bytes, say, missing is 30: the event fires once 30 are
        // held, and the next read takes them in one go.
        f.setThreshold(missing);
        int rc = ev.wait(5000);
        // Disarms and resets before the next round, so that this signal cannot end a later wait
        // early.
        f.setThreshold(0);
        ASSERT_EQ(0, rc) << "the writer's bytes must signal the reader";
    }
    writer.join();
    ASSERT_EQ(static_cast<size_t>(total), got.size());
    for (int i = 0; i < total; ++i) {
        EXPECT_EQ(i, got[static_cast<size_t>(i)]);
    }
}

TEST(ByteFIFOTest, LockMakesSeveralCallsAtomic) {
    ByteFIFO f(1024);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // One call writes the pair and one call takes it, so another thread may find 0 or 2 bytes
        // but never 1.
        uint8_t pair[2] = {0xAA, 0x55};
        while (!stop) {
            f.write(pair, 2);
            uint8_t drop[2];
            f.read(drop, 2);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        f.lock();
        int count = f.getCount();
        // Under the lock the count cannot change between the two reads.
        EXPECT_EQ(count, f.getCount());
        EXPECT_EQ(0, count % 2) << "write and read of a pair never interleave";
        f.unlock();
    }
    stop = true;
    writer.join();
}

TEST(ByteFIFOTest, SingleByteCallsWaitForTheLock) {
    // Another thread holds the lock (as an owner making several calls
    // atomic does): each single-byte call waits for it instead of changing
    // or reading the ring underneath.
    struct Call {
        const char* what;
        int (*call)(ByteFIFO&);
        int result;
        const char* after;
    };
    // Each wrapper turns its call into an int. The one for put yields a fixed 0, so its effect
    // shows in the contents alone.
    const Call calls[] = {
        {"peek", [](ByteFIFO& f) { return int{f.peek()}; }, 1, "01 02 03"},
        {"peekAt", [](ByteFIFO& f) { return int{f.peekAt(2)}; }, 3, "01 02 03"},
        {"put", [](ByteFIFO& f) { return (f.put(9), 0); }, 0, "01 02 03 09"},
        {"get", [](ByteFIFO& f) { return int{f.get()}; }, 1, "02 03"},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.what);
        ByteFIFO f(8);
        const uint8_t data[3] = {1, 2, 3};
        ASSERT_EQ(3, f.write(data, 3));
        // Two promises fix the order: the call under test starts once the holder has the lock, and
        // the holder lets go when told.
        std::promise<void> locked;
        std::promise<void> release;
        std::thread holder([&] {
            f.lock();
            locked.set_value();
            release.get_future().wait();
            f.unlock();
        });
        locked.get_future().wait();
        // std::launch::async forces a thread of its own. A deferred call would report deferred
        // instead of timeout, and would later run on this thread.
        auto result = std::async(std::launch::async, [&] { return c.call(f); });
        EXPECT_EQ(std::future_status::timeout, result.wait_for(std::chrono::milliseconds(100)))
            << "went ahead while another thread held the lock";
        release.set_value();
        holder.join();
        // Once the lock is free, the call has to finish with the same result and contents as if
        // nobody had held it up.
        ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(5)));
        EXPECT_EQ(c.result, result.get());
        EXPECT_EQ(c.after, contents(f));
    }
}

}  // namespace
