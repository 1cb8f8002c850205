// Data pool: the ring of dataset images with overwrite of the oldest, newest
// and indexed reads, slot sizing, refused images, and a producer and a
// consumer thread working on one pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "device/KVTDataPool.h"
#include "device/StdDataset.h"

namespace {

constexpr int kOneRecordImage = 68 + 32;

// A complete dataset of n records whose status flags and voltages carry tag.
void makeDataset(StdDataset& ds, uint32_t tag, int n = 1) {
    ds.resize(static_cast<uint16_t>(n), true);
    ds.setStatusFlags(tag);
    for (int i = 0; i < n; ++i) {
        StdMeasurement m;
        std::memset(&m, 0, sizeof m);
        m.Fund = 1;
        m.Harmonic = static_cast<uint8_t>(i + 1);
        m.State = 1;
        m.Voltage = static_cast<float>(tag);
        ds.addRecord(&m);
    }
}

// Takes every stored dataset and returns their tags in order.
std::vector<uint32_t> drain(KVTDataPool& pool) {
    std::vector<uint32_t> tags;
    StdDataset ds(4);
    while (pool.get(ds)) tags.push_back(ds.getStatusFlags());
    return tags;
}

void putTags(KVTDataPool& pool, std::initializer_list<uint32_t> tags) {
    for (uint32_t t : tags) {
        StdDataset ds;
        makeDataset(ds, t);
        ASSERT_TRUE(pool.put(ds)) << t;
    }
}

TEST(KVTDataPoolTest, FullRingOverwritesTheOldest) {
    KVTDataPool pool(3 * kOneRecordImage, kOneRecordImage);
    ASSERT_EQ(3, pool.getSlotCount());
    putTags(pool, {'A', 'B', 'C', 'D'});
    EXPECT_EQ(3, pool.getCount());
    EXPECT_EQ(0, pool.getFreeSlots());
    EXPECT_EQ((std::vector<uint32_t>{'B', 'C', 'D'}), drain(pool));
    StdDataset ds(1);
    EXPECT_FALSE(pool.get(ds));
    EXPECT_EQ(0, pool.getCount());
}

TEST(KVTDataPoolTest, OrderSurvivesManyWrapArounds) {
    KVTDataPool pool(3 * kOneRecordImage, kOneRecordImage);
    uint32_t next = 0;
    uint32_t expected = 0;
    StdDataset out(1);
    for (int round = 0; round < 50; ++round) {
        const int puts = 1 + round % 5;  // sometimes more than the ring holds
        for (int i = 0; i < puts; ++i) {
            StdDataset ds;
            makeDataset(ds, next++);
            ASSERT_TRUE(pool.put(ds));
        }
        if (expected + 3 < next) expected = next - 3;  // the oldest were replaced
        const int gets = round % 3;
        for (int i = 0; i < gets && pool.getCount() > 0; ++i) {
            ASSERT_TRUE(pool.get(out));
            EXPECT_EQ(expected++, out.getStatusFlags());
            EXPECT_EQ(static_cast<float>(out.getStatusFlags()), out.getRecord(0)->Voltage);
        }
    }
    for (uint32_t t : drain(pool)) EXPECT_EQ(expected++, t);
    EXPECT_EQ(next, expected);
}

TEST(KVTDataPoolTest, TakeNewestAndPeek) {
    KVTDataPool pool(4 * kOneRecordImage, kOneRecordImage);
    putTags(pool, {'A', 'B'});
    StdDataset ds(1);
    ASSERT_TRUE(pool.peek(ds, 1));
    EXPECT_EQ('B', ds.getStatusFlags());
    ASSERT_TRUE(pool.peekOldest(ds));
    EXPECT_EQ('A', ds.getStatusFlags());
    EXPECT_FALSE(pool.peek(ds, 2));
    EXPECT_FALSE(pool.peek(ds, -1));
    EXPECT_EQ(2, pool.getCount());

    putTags(pool, {'C'});
    ASSERT_TRUE(pool.takeNewest(ds));
    EXPECT_EQ('C', ds.getStatusFlags());
    EXPECT_EQ(0, pool.getCount());
    EXPECT_FALSE(pool.takeNewest(ds));

    // After a wrap the newest is still the last one put.
    putTags(pool, {'1', '2', '3', '4', '5', '6'});
    ASSERT_TRUE(pool.peek(ds, 3));
    EXPECT_EQ('6', ds.getStatusFlags());
    ASSERT_TRUE(pool.takeNewest(ds));
    EXPECT_EQ('6', ds.getStatusFlags());
    EXPECT_EQ(0, pool.getCount());
}

TEST(KVTDataPoolTest, ReplaceAndDropOldest) {
    KVTDataPool pool(3 * kOneRecordImage, kOneRecordImage);
    putTags(pool, {'A', 'B', 'C'});
    StdDataset x;
    makeDataset(x, 'X');
    EXPECT_TRUE(pool.replace(x, 1));
    EXPECT_FALSE(pool.replace(x, 3));
    pool.dropOldest();
    EXPECT_EQ((std::vector<uint32_t>{'X', 'C'}), drain(pool));
    pool.dropOldest();  // on an empty pool: stays empty
    EXPECT_EQ(0, pool.getCount());
    putTags(pool, {'D'});
    EXPECT_EQ((std::vector<uint32_t>{'D'}), drain(pool));
}

TEST(KVTDataPoolTest, SlotSizing) {
    KVTDataPool pool(1000);
    EXPECT_EQ(1000, pool.getSize());
    EXPECT_EQ(0, pool.getSlotCount());
    EXPECT_FALSE(pool.isValid());
    StdDataset ds;
    makeDataset(ds, 'A');
    EXPECT_FALSE(pool.put(ds));  // allocated but not sized

    ASSERT_TRUE(pool.setSlotSize(kOneRecordImage));
    EXPECT_EQ(10, pool.getSlotCount());
    EXPECT_TRUE(pool.isValid());
    putTags(pool, {'A', 'B'});
    pool.setTag(42);

    // Too large: refused, nothing changes.
    EXPECT_FALSE(pool.setSlotSize(1001));
    EXPECT_FALSE(pool.setSlotSize(-1));
    EXPECT_EQ(kOneRecordImage, pool.getSlotSize());
    EXPECT_EQ(10, pool.getSlotCount());
    EXPECT_EQ(2, pool.getCount());
    EXPECT_EQ(42, pool.getTag());
    StdDataset out(1);
    ASSERT_TRUE(pool.peekOldest(out));
    EXPECT_EQ('A', out.getStatusFlags());

    // Zero: empties the pool, keeps the slot count.
    EXPECT_TRUE(pool.setSlotSize(0));
    EXPECT_EQ(0, pool.getCount());
    EXPECT_EQ(10, pool.getSlotCount());
    EXPECT_EQ(0, pool.getTag());
    EXPECT_FALSE(pool.put(ds));

    EXPECT_TRUE(pool.setSlotSizeLimited(kOneRecordImage, 4));
    EXPECT_EQ(4, pool.getSlotCount());
    putTags(pool, {'1', '2', '3', '4', '5'});
    EXPECT_EQ((std::vector<uint32_t>{'2', '3', '4', '5'}), drain(pool));

    EXPECT_TRUE(pool.configure(2, 2 * kOneRecordImage));  // fits in the buffer we have
    EXPECT_EQ(1000, pool.getSize());
    EXPECT_EQ(5, pool.getSlotCount());
    EXPECT_TRUE(pool.configure(20, 100));  // needs a larger buffer
    EXPECT_EQ(2000, pool.getSize());
    EXPECT_EQ(20, pool.getSlotCount());

    EXPECT_TRUE(pool.release());
    EXPECT_EQ(0, pool.getSize());
    EXPECT_EQ(0, pool.getSlotCount());
    EXPECT_FALSE(pool.put(ds));
    EXPECT_FALSE(pool.setSlotSize(10));

    KVTDataPool empty;
    EXPECT_FALSE(empty.put(ds));
    EXPECT_FALSE(empty.get(out));
    EXPECT_FALSE(empty.peek(out, 0));
    EXPECT_FALSE(empty.takeNewest(out));
    uint8_t b[4];
    EXPECT_EQ(0, empty.serialize(b, 4));
    EXPECT_EQ(0, empty.serializedSize());
}

TEST(KVTDataPoolTest, RefusedImagesChangeNothing) {
    KVTDataPool pool(3 * kOneRecordImage, kOneRecordImage);
    putTags(pool, {'A'});

    StdDataset incomplete(3);
    makeDataset(incomplete, 'I', 2);
    incomplete.setExpected(3);
    EXPECT_FALSE(pool.put(incomplete));
    EXPECT_EQ(1, pool.getCount());

    StdDataset tooLarge;
    makeDataset(tooLarge, 'L', 2);  // 132-byte image into 100-byte slots
    EXPECT_FALSE(pool.put(tooLarge));
    EXPECT_EQ(1, pool.getCount());

    // A target whose capacity is below the image's count: the image stays.
    KVTDataPool big(3 * (68 + 32 * 3), 68 + 32 * 3);
    StdDataset three;
    makeDataset(three, 'T', 3);
    ASSERT_TRUE(big.put(three));
    StdDataset small(2);
    EXPECT_FALSE(big.get(small));
    EXPECT_EQ(1, big.getCount());
    StdDataset enough(3);
    ASSERT_TRUE(big.get(enough));
    EXPECT_EQ('T', enough.getStatusFlags());
    EXPECT_EQ(3, enough.getCount());

    // On a full pool a refused put still makes room by dropping the oldest.
    putTags(pool, {'B', 'C'});
    EXPECT_FALSE(pool.put(incomplete));
    EXPECT_EQ((std::vector<uint32_t>{'B', 'C'}), drain(pool));
}

TEST(KVTDataPoolTest, SlotsLargerThanTheTargetsImage) {
    // Slots sized for a larger configuration still hand out smaller datasets.
    KVTDataPool pool(4 * 1024, 1024);
    StdDataset two;
    makeDataset(two, 'S', 2);
    ASSERT_TRUE(pool.put(two));
    StdDataset target(2);  // largest image 132 bytes, slot 1024
    ASSERT_TRUE(pool.get(target));
    EXPECT_EQ('S', target.getStatusFlags());
    EXPECT_EQ(0, pool.getCount());
}

TEST(KVTDataPoolTest, ProducerAndConsumerThreads) {
    constexpr uint32_t kCount = 3000;
    constexpr int kRecords = 4;
    KVTDataPool pool(8 * (68 + 32 * kRecords), 68 + 32 * kRecords);
    std::atomic<bool> producerDone{false};

    std::thread producer([&] {
        StdDataset ds;
        for (uint32_t t = 1; t <= kCount; ++t) {
            makeDataset(ds, t, kRecords);
            EXPECT_TRUE(pool.put(ds));
        }
        producerDone = true;
    });

    uint32_t last = 0;
    uint32_t received = 0;
    StdDataset ds(kRecords);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pool.get(ds)) {
            // Tags rise (older ones may have been replaced) and every record of
            // an image belongs to it.
            const uint32_t t = ds.getStatusFlags();
            EXPECT_GT(t, last);
            last = t;
            ++received;
            for (int i = 0; i < kRecords; ++i) EXPECT_EQ(static_cast<float>(t), ds.getRecord(i)->Voltage);
        } else if (producerDone) {
            break;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_TRUE(producerDone);
    EXPECT_EQ(kCount, last);
    EXPECT_GE(received, 8u);
    EXPECT_EQ(0, pool.getCount());
}

}  // namespace
