// One standard dataset as the acquisition class sends it, in either record
// format (with or without the pulse-state byte). Input: a byte choosing the
// format, a byte giving the dataset's record capacity, then the wire bytes.
// What the decoder accepts must encode to the same bytes again and survive
// the trip through the in-memory image the data pool keeps.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "device/StdDataset.h"

namespace {

std::vector<uint8_t> encode(StdDataset& ds) {
    const int size = ds.serializedSize();
    std::vector<uint8_t> out(static_cast<size_t>(size), 0);
    FUZZ_CHECK(ds.serialize(out.data(), size) == size);
    if (size > 0) {
        std::vector<uint8_t> shortBuf(static_cast<size_t>(size));
        FUZZ_CHECK(ds.serialize(shortBuf.data(), size - 1) == 0);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t format = (data[0] & 1) ? StdDataset::kFormatVersionNoState : StdDataset::kFormatVersion;
    const uint16_t capacity = data[1];
    const uint8_t* wire = data + 2;
    const int length = static_cast<int>(size - 2 > 100000 ? 100000 : size - 2);
    const int recSize =
        format == StdDataset::kFormatVersionNoState ? StdDataset::kWireRecordSizeNoState : StdDataset::kWireRecordSize;

    StdDataset ds(capacity);
    ds.setFormatVersion(format);
    const int used = ds.deserialize(wire, length);
    FUZZ_CHECK(used >= 0 && used <= length);
    if (used == 0) return 0;
    FUZZ_CHECK(ds.getCount() <= ds.getCapacity());
    // Without a record array an empty dataset reads but cannot be written.
    if (capacity == 0) {
        FUZZ_CHECK(used == StdDataset::kWireHeaderSize && ds.getCount() == 0);
        return 0;
    }
    FUZZ_CHECK(used == StdDataset::kWireHeaderSize + recSize * ds.getCount());
    (void)ds.isValid();

    std::vector<uint8_t> wire1 = encode(ds);
    FUZZ_CHECK(static_cast<int>(wire1.size()) == used);
    StdDataset again(capacity);
    again.setFormatVersion(format);
    FUZZ_CHECK(again.deserialize(wire1.data(), static_cast<int>(wire1.size())) == used);
    FUZZ_CHECK(encode(again) == wire1);

    // Through the image form, as the pool stores it.
    const int imageLen = ds.imageSize();
    std::vector<uint8_t> image(static_cast<size_t>(imageLen));
    FUZZ_CHECK(ds.exportImage(image.data(), imageLen) == imageLen);
    StdDataset fromImage(capacity);
    fromImage.setFormatVersion(format);
    FUZZ_CHECK(fromImage.importImage(image.data(), imageLen) == imageLen);
    FUZZ_CHECK(encode(fromImage) == wire1);

    // A copy into a dataset with less room is refused, not cut short.
    if (capacity > 0 && ds.getCount() > 0) {
        StdDataset small(static_cast<uint16_t>(ds.getCount() - 1));
        small.setFormatVersion(format);
        FUZZ_CHECK(!small.copyFrom(ds));
        FUZZ_CHECK(small.importImage(image.data(), imageLen) == 0);
    }
    return 0;
}
