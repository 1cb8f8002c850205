// Standard dataset: wire forms 53 and 37, refused payloads, the in-memory
// image, record search and counts, copies and the header accessors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HexBytes.h"
#include "device/StdDataset.h"

namespace {

using kvt2test::bytesOf;
using kvt2test::hexOf;

// Big-endian wire form of the example, 58 header bytes and one 26-byte record. The header starts
// with the status flags (4 bytes) and the record count (2), so 00 01 at offset 4 announces one
// record. In the record, 00 CE E8 C0 is 13560000, four floats follow from 3F 80 00 00 (1.0), and
// the last byte is the state. Tests compare this text with hexOf output, so spacing and upper case
// matter.
const char* kExampleHex =
    "00 00 00 08 00 01 01 34 62 F4 00 01 FD CD 00 01 E2 40 00 00 00 00 01 02 03 04 05 06 00 07 "
    "00 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 60 7E D1 85 00 01 E2 40 00 09 "
    "01 01 00 00 00 00 CE E8 C0 3F 80 00 00 40 00 00 00 3F 00 00 00 00 00 00 00 01";

// Builds a record whose unnamed fields are zero. The memset matters because records are later
// compared as 32 raw bytes and serialised whole, so leftover stack bytes would make results
// random. A fund of 0 marks an empty slot.
StdMeasurement rec(uint8_t fund, uint8_t harmonic, int8_t k, uint8_t state, float v = 1.0f) {
    StdMeasurement m;
    std::memset(&m, 0, sizeof m);
    m.Fund = fund;
    m.Harmonic = harmonic;
    m.ImdK = k;
    m.State = state;
    m.Voltage = v;
    return m;
}

// The dataset of the worked example: one record at 13.56 MHz.
void fillExample(StdDataset& ds) {
    // Values differ from field to field, so two swapped fields would show up in the serialised
    // bytes.
    ds.setStatusFlags(8);
    // Date and time are decimal digits packed into integers: 20210420 is 2021-04-20 and 130509 is
    // 13:05:09. The instrument time set below is the same moment as Unix seconds, 1618923909 in
    // UTC.
    VCT_timestamp ts{20210420, 130509, 123456};
    ds.setTimestamp(&ts);
    StdDatasetHeader* h = ds.headerPtr();
    h->Bytes3[0] = 1;
    h->Bytes3[1] = 2;
    h->Bytes3[2] = 3;
    ds.setFundByte(0, 4);
    ds.setFundByte(1, 5);
    ds.setFundByte(2, 6);
    ds.setValue16(7);
    const uint16_t nine[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    ds.setValues9(nine);
    TimeVal tv{1618923909, 123456};
    ds.setInstrumentTime(&tv);
    ds.setTailValue16(9);
    StdMeasurement m = rec(1, 1, 0, 1, 1.0f);
    m.Value32 = 13560000;
    m.Current = 2.0f;
    m.Phase = 0.5f;
    m.Fourth = 0.0f;
    // A fatal assertion leaves just this helper, not the calling test, which then goes on with a
    // dataset that has no record.
    ASSERT_TRUE(ds.addRecord(&m));
}

TEST(StdDatasetTest, ExampleSerialisesToEightyFourBytes) {
    // The capacity is also the initial expected count, so a single added record completes this
    // dataset.
    StdDataset ds(1);
    fillExample(ds);
    EXPECT_TRUE(ds.isComplete());
    EXPECT_EQ(84, ds.serializedSize());
    // The buffer is larger than the result, so the return value must be the 84 bytes written (58 +
    // 26) and not the room offered.
    std::vector<uint8_t> b(100, 0xAA);
    ASSERT_EQ(84, ds.serialize(b.data(), 100));
    EXPECT_EQ(kExampleHex, hexOf(b.data(), 84));
    // One byte too little room is refused with 0 instead of giving a truncated payload.
    EXPECT_EQ(0, ds.serialize(b.data(), 83));
    EXPECT_EQ(0, ds.serialize(nullptr, 100));
}

TEST(StdDatasetTest, ExampleDeserialisesToTheSameFields) {
    const std::vector<uint8_t> b = bytesOf(kExampleHex);
    // Capacity 4 with a one-record payload shows that the expected count is taken from the wire:
    // it becomes 1, and the dataset is complete although three slots stay free.
    StdDataset ds(4);
    ds.setLocalValue32(77);
    ASSERT_EQ(84, ds.deserialize(b.data(), static_cast<int>(b.size())));
    EXPECT_EQ(1, ds.getCount());
    EXPECT_EQ(1, ds.getExpected());
    EXPECT_TRUE(ds.isComplete());
    EXPECT_EQ(8u, ds.getStatusFlags());
    VCT_timestamp ts{};
    ds.getTimestamp(&ts);
    EXPECT_EQ(20210420u, ts.date);
    EXPECT_EQ(130509u, ts.time);
    EXPECT_EQ(123456u, ts.microseconds);
    TimeVal tv{};
    ds.getInstrumentTime(&tv);
    EXPECT_EQ(1618923909, tv.tv_sec);
    EXPECT_EQ(123456, tv.tv_usec);
    EXPECT_EQ(6, ds.getFundByte(2));
    // There are three fund bytes, so index 3 is out of range and reads as 0.
    EXPECT_EQ(0, ds.getFundByte(3));
    uint16_t nine[9];
    ds.getValues9(nine);
    EXPECT_EQ(8, nine[8]);
    EXPECT_EQ(7, ds.getValue16());
    EXPECT_EQ(9, ds.getTailValue16());
    EXPECT_EQ(77u, ds.getLocalValue32());  // not on the wire: kept
    const StdMeasurement* m = ds.getRecord(0);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(13560000u, m->Value32);
    EXPECT_EQ(2.0f, m->Current);
    EXPECT_EQ(0.5f, m->Phase);
    EXPECT_EQ(1, m->State);
    // Serialising the result again also covers the header and record fields not checked one by one
    // above.
    std::vector<uint8_t> again(84);
    ASSERT_EQ(84, ds.serialize(again.data(), 84));
    EXPECT_EQ(kExampleHex, hexOf(again));
}

TEST(StdDatasetTest, SizesOfBothFormats) {
    StdDataset ds(2);
    StdMeasurement first = rec(1, 1, 0, 1);
    ASSERT_TRUE(ds.addRecord(&first));
    StdMeasurement second = rec(1, 2, 0, 3);
    ASSERT_TRUE(ds.addRecord(&second));
    std::vector<uint8_t> b(200);
    // 58 + 2 * 26 = 110 on the wire with the state byte, while the in-memory image takes 68 + 2 *
    // 32 = 132.
    EXPECT_EQ(110, ds.serializedSize());
    EXPECT_EQ(110, ds.serialize(b.data(), 200));
    EXPECT_EQ(132, ds.imageSize());
    // Without the state byte a record takes 25 bytes, giving 58 + 2 * 25 = 108. The version
    // changes the size at once, with the records already stored.
    ds.setFormatVersion(StdDataset::kFormatVersionNoState);
    EXPECT_EQ(108, ds.serializedSize());
    ASSERT_EQ(108, ds.serialize(b.data(), 200));
    // The second record follows after 25 bytes, with no state byte.
    EXPECT_EQ("01 02 00 00 00", hexOf(&b[58 + 25], 5));

    StdDataset old(2);
    // The version has to be set before reading, since it decides the record stride: 108 bytes are
    // too few for two 26-byte records.
    old.setFormatVersion(StdDataset::kFormatVersionNoState);
    ASSERT_EQ(108, old.deserialize(b.data(), 108));
    // The state was 3 before serialising. This format does not carry it, so it comes back as 0.
    EXPECT_EQ(0, old.getRecord(1)->State);
    EXPECT_EQ(2, old.getRecord(1)->Harmonic);
    EXPECT_EQ(0, old.deserialize(b.data(), 107));
}

TEST(StdDatasetTest, RefusedPayloadsLeaveTheDatasetUnchanged) {
    StdDataset ds(2);
    const std::vector<uint8_t> example = bytesOf(kExampleHex);
    // Gives the dataset recognisable contents, one record and status flags 8, that the refused
    // payloads below must not disturb.
    ASSERT_EQ(84, ds.deserialize(example.data(), 84));

    struct Case {
        const char* what;
        int length;
        uint16_t count;
    };
    // Each length sits at a limit: 57 is one below the 58-byte header, 109 one below two full
    // records, and 136 holds three whole records but exceeds the capacity of 2. The count 0xFFFF
    // would need 58 + 65535 * 26 = 1703968 bytes, a size that does not fit in 16 bits.
    const Case cases[] = {
        {"shorter than 40 bytes", 39, 0},
        {"57 bytes announcing no records", 57, 0},
        {"one byte short of two records", 58 + 2 * 26 - 1, 2},
        {"more records than the capacity", 58 + 3 * 26, 3},
        {"count far beyond the payload", 84, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b(static_cast<size_t>(c.length), 0);
        // The count is stored high byte first, right after the four status flag bytes.
        b[4] = static_cast<uint8_t>(c.count >> 8);
        b[5] = static_cast<uint8_t>(c.count);
        EXPECT_EQ(0, ds.deserialize(b.data(), c.length));
        EXPECT_EQ(1, ds.getCount());
        EXPECT_EQ(1, ds.getExpected());
        // The payload's own flags are zero, so a header copied before the checks were finished
        // would turn this 8 into 0.
        EXPECT_EQ(8u, ds.getStatusFlags());
    }
    EXPECT_EQ(0, ds.deserialize(nullptr, 100));

    // A bare header of 58 bytes is a valid payload with count 0. It replaces the example, and 0 of
    // 0 records counts as complete.
    std::vector<uint8_t> empty(58, 0);
    EXPECT_EQ(58, ds.deserialize(empty.data(), 58));
    EXPECT_EQ(0, ds.getCount());
    EXPECT_TRUE(ds.isComplete());
    StdDataset none;  // no records at all still takes an empty dataset
    EXPECT_EQ(58, none.deserialize(empty.data(), 58));
}

TEST(StdDatasetTest, RecordsSearchAndCounts) {
    StdDataset ds(8);
    // Fund 1 has four records, one of them with a nonzero ImdK, and fund 2 has two, one with a
    // nonzero ImdK. The first two differ in state alone, so a search that ignored the state would
    // return the wrong one.
    const StdMeasurement recs[] = {rec(1, 1, 0, 1), rec(1, 1, 0, 2), rec(1, 1, -1, 2),
                                   rec(1, 3, 0, 1), rec(2, 1, 0, 1), rec(2, 1, 2, 1)};
    for (const StdMeasurement& r : recs) ASSERT_TRUE(ds.addRecord(&r));
    // Fund 0 means an empty slot, so such a record is refused and the count stays at 6.
    StdMeasurement empty = rec(0, 1, 0, 1);
    EXPECT_FALSE(ds.addRecord(&empty));
    EXPECT_FALSE(ds.addRecord(nullptr));
    EXPECT_EQ(6, ds.getCount());
    EXPECT_FALSE(ds.isComplete());

    EXPECT_EQ(ds.getRecord(2), ds.findRecord(1, 1, -1, 2));
    // ImdK is signed: -1 is stored as the byte 0xFF, and the search must match it as -1.
    EXPECT_EQ(0xFF, static_cast<uint8_t>(ds.findRecord(1, 1, -1, 2)->ImdK));
    EXPECT_EQ(nullptr, ds.findRecord(1, 1, -1, 1));
    EXPECT_EQ(nullptr, ds.findRecord(0, 1, 0, 1));
    EXPECT_EQ(4, ds.countForFund(1));
    EXPECT_EQ(3, ds.countNonImdForFund(1));
    EXPECT_EQ(1, ds.countImdForFund(1));
    EXPECT_EQ(1, ds.countImdForFund(2));
    // Two slots are still unused and have fund 0, yet they are not counted as records of a fund 0.
    EXPECT_EQ(0, ds.countForFund(0));
    EXPECT_EQ(0, ds.countForFund(3));

    // Slots below the capacity are reachable, also above the count; setRecord
    // leaves the count alone, and records beyond the count are not searched.
    EXPECT_NE(nullptr, ds.getRecord(7));
    EXPECT_EQ(nullptr, ds.getRecord(8));
    EXPECT_EQ(nullptr, ds.getRecord(-1));
    StdMeasurement late = rec(3, 1, 0, 1);
    EXPECT_TRUE(ds.setRecord(7, &late));
    EXPECT_FALSE(ds.setRecord(8, &late));
    EXPECT_EQ(6, ds.getCount());
    EXPECT_EQ(nullptr, ds.findRecord(3, 1, 0, 1));

    StdMeasurement two[2] = {rec(3, 1, 0, 1), rec(3, 1, 0, 2)};
    // Adding continues at the count, not after the highest filled slot: these two go to slots 6
    // and 7, and the second overwrites the record placed in slot 7 by setRecord.
    EXPECT_TRUE(ds.addRecord(&two[0]));
    EXPECT_TRUE(ds.addRecord(&two[1]));
    EXPECT_FALSE(ds.addRecord(&two[0]));  // full
}

TEST(StdDatasetTest, IntervalAndHeaderAccessors) {
    StdDataset ds(2);
    const struct {
        uint32_t us;
        uint32_t ms;
    } cases[] = {{1500, 2}, {1499, 1}, {0, 0}, {499, 0}, {500, 1}, {4294967295u, 4294967}};
    for (const auto& c : cases) {
        ds.setIntervalUs(c.us);
        EXPECT_EQ(c.ms, ds.getIntervalMs()) << c.us;
    }
    ds.setIntervalMs(25);
    EXPECT_EQ(25000u, ds.getIntervalUs());

    StdDatasetHeader h;
    std::memset(&h, 0, sizeof h);
    h.Count = 9;
    h.StatusFlags = 3;
    ds.setHeader(&h);
    EXPECT_EQ(2, ds.getCount());  // limited to the capacity
    StdDatasetHeader out;
    ds.getHeader(&out);
    EXPECT_EQ(3u, out.StatusFlags);
    // Writes outside indexes 0 to 2 are ignored. The last valid byte is checked too, to show that
    // it was not changed instead.
    ds.setFundByte(3, 9);
    ds.setFundByte(-1, 9);
    EXPECT_EQ(0, ds.getFundByte(3));
    EXPECT_EQ(0, ds.headerPtr()->FundBytes[2]);
}

TEST(StdDatasetTest, ImageExportAndImport) {
    StdDataset src(3);
    StdMeasurement a = rec(1, 1, 0, 1, 1.5f), b = rec(1, 2, 0, 1, 2.5f);
    src.addRecord(&a);
    src.addRecord(&b);
    std::vector<uint8_t> img(68 + 32 * 3);
    EXPECT_EQ(0, src.exportImage(img.data(), static_cast<int>(img.size())));  // 2 of 3: incomplete
    // Export requires the count to equal the expected count. The capacity of 3 was expected at
    // first, so lowering this to 2 makes the same two records exportable.
    src.setExpected(2);
    EXPECT_EQ(0, src.exportImage(img.data(), 68 + 32 * 2 - 1));
    ASSERT_EQ(132, src.exportImage(img.data(), static_cast<int>(img.size())));

    StdDataset dst(2);
    ASSERT_EQ(132, dst.importImage(img.data(), 132));
    EXPECT_EQ(2, dst.getExpected());
    EXPECT_TRUE(dst.isComplete());
    EXPECT_EQ(2.5f, dst.getRecord(1)->Voltage);

    struct Case {
        const char* what;
        int capacity;
        int length;
    };
    // The image holds two records in 132 bytes. The first length, 100, is exactly an image of one
    // record, so the count inside the image has to be compared with the capacity; 131 and 67 are
    // one byte short of the image and of its 68-byte header.
    const Case refused[] = {
        {"image count above the capacity", 1, 100},
        {"length shorter than the image", 4, 131},
        {"length shorter than a header", 4, 67},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        StdDataset d(static_cast<uint16_t>(c.capacity));
        // Works on a copy because each case cuts it to another length.
        std::vector<uint8_t> buf(img.begin(), img.end());
        buf.resize(static_cast<size_t>(c.length), 0);
        EXPECT_EQ(0, d.importImage(buf.data(), c.length));
        EXPECT_EQ(0, d.getCount());
    }
    // Room beyond this dataset's largest image (a larger pool slot) is fine.
    std::vector<uint8_t> roomy(img.begin(), img.end());
    roomy.resize(1024, 0);
    StdDataset two(2);
    EXPECT_EQ(132, two.importImage(roomy.data(), 1024));
    EXPECT_EQ(2, two.getCount());

    // Without a record array both image directions return 0, unlike the empty wire payload, which
    // a dataset of this kind accepts.
    StdDataset noArray;
    EXPECT_EQ(0, noArray.importImage(img.data(), 132));
    EXPECT_EQ(0, noArray.exportImage(img.data(), 132));
}

TEST(StdDatasetTest, CopySkipsEmptySlots) {
    StdDataset src(3);
    StdMeasurement a = rec(1, 1, 0, 1), c = rec(2, 1, 0, 1);
    src.setRecord(0, &a);
    src.setRecord(2, &c);  // slot 1 stays empty
    src.setStatusFlags(5);
    // setRecord does not raise the count, so it is set by hand to make the copy look at all three
    // slots, the empty one included.
    src.headerPtr()->Count = 3;

    StdDataset dst(3);
    ASSERT_TRUE(dst.copyFrom(src));
    EXPECT_EQ(3, dst.getExpected());
    // The copy closes the gap: the record from slot 2 lands in slot 1. The count becomes 2 while
    // the expected 3 is carried over, which leaves the copy incomplete.
    EXPECT_EQ(2, dst.getCount());
    EXPECT_FALSE(dst.isComplete());
    EXPECT_EQ(5u, dst.getStatusFlags());
    EXPECT_EQ(2, dst.getRecord(1)->Fund);

    StdDataset small(2);
    // Refused although the two filled records alone would fit into two slots.
    EXPECT_FALSE(small.copyFrom(src));
    StdDataset none;
    EXPECT_FALSE(none.copyFrom(src));
    EXPECT_FALSE(dst.equals(dst));
    // The cast selects the call through the base class reference, which must work for a standard
    // dataset as well.
    EXPECT_TRUE(dst.copyFrom(static_cast<const KVTDataset&>(src)));
}

// A copy replaces the whole contents: whatever the target held before (and
// however it got there), no slot beyond the new count keeps an old record.
TEST(StdDatasetTest, ShorterCopyLeavesNoStaleRecords) {
    // Makes a complete image of n records of fund 3, a fund the copied sources do not use, so
    // leftovers can be recognised. The check inside is an EXPECT because a fatal assertion cannot
    // be used in a function that returns a value.
    auto image = [](int n) {
        StdDataset d(static_cast<uint16_t>(n));
        for (int i = 0; i < n; ++i) {
            StdMeasurement m = rec(3, static_cast<uint8_t>(i + 1), 0, 1, 9.0f);
            d.addRecord(&m);
        }
        std::vector<uint8_t> img(static_cast<size_t>(68 + 32 * n));
        EXPECT_EQ(68 + 32 * n, d.exportImage(img.data(), static_cast<int>(img.size())));
        return img;
    };
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture anything and receive the two
        // images as arguments.
        void (*fill)(StdDataset&, const std::vector<uint8_t>&, const std::vector<uint8_t>&);
    };
    const Case cases[] = {
        {"records added",
         [](StdDataset& d, const std::vector<uint8_t>&, const std::vector<uint8_t>&) {
             for (uint8_t h = 1; h <= 6; ++h) {
                 StdMeasurement m = rec(3, h, 0, 1, 9.0f);
                 d.addRecord(&m);
             }
         }},
        {"a larger image, then a smaller one over it",
         [](StdDataset& d, const std::vector<uint8_t>& six, const std::vector<uint8_t>& three) {
             // After the second import the count is 3, so clearing by count alone would not reach
             // slots 3 to 5, which the first image filled.
             d.importImage(six.data(), static_cast<int>(six.size()));
             d.importImage(three.data(), static_cast<int>(three.size()));
         }},
        {"a record set beyond the count",
         [](StdDataset& d, const std::vector<uint8_t>&, const std::vector<uint8_t>&) {
             StdMeasurement m = rec(3, 1, 0, 1, 9.0f);
             // Slot 7 is filled while the count stays 0, so the target's count says nothing about
             // which slots need clearing.
             d.setRecord(7, &m);
         }},
        {"a record written through getRecord",
         [](StdDataset& d, const std::vector<uint8_t>&, const std::vector<uint8_t>&) {
             *d.getRecord(5) = rec(3, 1, 0, 1, 9.0f);
         }},
        {"a larger copy",
         [](StdDataset& d, const std::vector<uint8_t>& six, const std::vector<uint8_t>&) {
             StdDataset big(6);
             big.importImage(six.data(), static_cast<int>(six.size()));
             d.copyFrom(big);
         }},
    };
    const std::vector<uint8_t> six = image(6), three = image(3);
    StdMeasurement zero;
    std::memset(&zero, 0, sizeof zero);
    // Length 0 is the extreme case: nothing is copied, yet the target must still be wiped.
    for (int shorter : {2, 0}) {
        StdDataset src(2);
        // The source has capacity 2, so without this the run with no records would be incomplete,
        // and so would its copy.
        src.setExpected(static_cast<uint16_t>(shorter));
        for (int i = 0; i < shorter; ++i) {
            StdMeasurement m = rec(1, static_cast<uint8_t>(i + 1), 0, 1, 1.0f + i);
            src.addRecord(&m);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", then " + std::to_string(shorter) + " records");
            StdDataset dst(8);
            c.fill(dst, six, three);
            ASSERT_TRUE(dst.copyFrom(src));
            EXPECT_EQ(shorter, dst.getCount());
            EXPECT_TRUE(dst.isComplete());
            for (int i = 0; i < shorter; ++i) EXPECT_EQ(0, std::memcmp(dst.getRecord(i), src.getRecord(i), 32)) << i;
            // Looks at the raw slots up to the capacity, because searches and counts stop at the
            // count and would not see a leftover.
            for (int i = shorter; i < 8; ++i) EXPECT_EQ(0, std::memcmp(dst.getRecord(i), &zero, 32)) << i;
            // Every fill above stores a record with exactly these keys, so finding one would mean
            // it survived the copy.
            EXPECT_EQ(nullptr, dst.findRecord(3, 1, 0, 1));
            EXPECT_EQ(0, dst.countForFund(3));
            std::vector<uint8_t> out(68 + 32 * 8, 0xEE);
            // The size follows the new count, 132 bytes for two records and 68 for none, although
            // the buffer has room for eight.
            EXPECT_EQ(68 + 32 * shorter, dst.exportImage(out.data(), static_cast<int>(out.size())));
        }
    }
}

TEST(StdDatasetTest, ResizeAndBorrowedRecords) {
    StdDataset ds(2);
    StdMeasurement a = rec(1, 1, 0, 1);
    ds.addRecord(&a);
    // The first argument becomes the expected count, and the second asks for the records to be
    // cleared. The array is replaced just when it is too small, so the capacity stays 2 here.
    EXPECT_TRUE(ds.resize(1, false));  // smaller: array and records kept
    EXPECT_EQ(2, ds.getCapacity());
    EXPECT_EQ(1, ds.getExpected());
    EXPECT_EQ(1, ds.getCount());
    EXPECT_TRUE(ds.isComplete());
    EXPECT_TRUE(ds.resize(1, true));
    EXPECT_EQ(0, ds.getCount());
    EXPECT_EQ(0, ds.getRecord(0)->Fund);
    ds.addRecord(&a);
    // Growing drops the old record even though clearing was not requested, so callers must add
    // their records again.
    EXPECT_TRUE(ds.resize(5, false));  // larger: new array, cleared
    EXPECT_EQ(5, ds.getCapacity());
    EXPECT_EQ(0, ds.getCount());

    StdMeasurement borrowed[2] = {rec(1, 1, 0, 1, 3.0f), rec(1, 2, 0, 1, 4.0f)};
    StdDatasetHeader h;
    std::memset(&h, 0, sizeof h);
    h.Count = 2;
    {
        // The view works directly on the caller's array and takes its capacity from the header's
        // count of 2.
        StdDataset view(&h, borrowed);
        EXPECT_EQ(2, view.getCapacity());
        EXPECT_TRUE(view.isComplete());
        EXPECT_EQ(4.0f, view.getRecord(1)->Voltage);
        view.resize(2, true);  // not replaced: clears the borrowed array, stays borrowed
    }
    // The zero shows that the clearing went through to the caller's array. The array is on the
    // stack, so the view's destructor must not free it.
    EXPECT_EQ(0, borrowed[1].Fund);  // still alive after the view is gone
    StdDataset nothing(&h, nullptr);
    EXPECT_EQ(0, nothing.getCapacity());
    EXPECT_EQ(0, nothing.getCount());
}

}  // namespace
