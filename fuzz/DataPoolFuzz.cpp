// The acquisition class's answer to a dataset request, decoded into the data
// pool the way the poll scanner does it: a count byte and that many datasets
// back to back, each added to the pool through one scratch dataset, then
// taken out again one by one. Input: the number of records the configuration
// gives each dataset (which sizes the pool's slots), a format byte, then the
// reply payload.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "device/KVTCStdDAQClass.h"
#include "device/KVTDataPool.h"
#include "device/StdDataset.h"
#include "velkcomm/VCPacket.h"

namespace {

constexpr int kReplyCapacity = 28000;  // the acquisition client's reply buffer
constexpr int kPoolBytes = 26000;      // the scanner's incoming pool
constexpr uint16_t kScratchCapacity = 255;
constexpr int kMaxBatch = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int entries = data[0] % 48 + 1;
    const uint8_t format = (data[1] & 1) ? StdDataset::kFormatVersionNoState : StdDataset::kFormatVersion;
    const bool calibration = (data[1] & 2) != 0;
    const int payloadLen = static_cast<int>(std::min<size_t>(size - 2, kReplyCapacity - 10));

    std::vector<uint8_t> buf(kReplyCapacity, 0);
    VCPacket reply(buf.data(), kReplyCapacity);
    const uint8_t classId = calibration ? KVTCStdDAQClass::kClassIdCalibration : KVTCStdDAQClass::kClassIdTracking;
    const VCT_header h = {VCPacket::kMsgMethodReply, 1, 3, classId, 1, KVTCStdDAQClass::kMethodGetDatasets};
    reply.setHeader(h);
    if (payloadLen > 0) std::memcpy(reply.payload(), data + 2, static_cast<size_t>(payloadLen));
    reply.setPayloadLength(payloadLen);
    FUZZ_CHECK(reply.finalize() == 1);

    const int slotSize = StdDataset::kImageHeaderSize + StdDataset::kImageRecordSize * entries;
    KVTDataPool pool(kPoolBytes);
    pool.allocate(std::max(kPoolBytes, slotSize * kMaxBatch));
    FUZZ_CHECK(pool.setSlotSize(slotSize));
    const int slots = pool.getSlotCount();

    StdDataset scratch(kScratchCapacity);
    scratch.setFormatVersion(format);
    KVTCStdDAQClass proxy(classId, 1);
    int count = -1;
    const int status = proxy.decodeObjectList(reply, &pool, &scratch, count);
    if (status != 1) {
        FUZZ_CHECK(count == 0);
        return 0;
    }
    const int announced = payloadLen > 0 ? data[2] : 0;
    FUZZ_CHECK(count >= 0 && count <= announced);
    FUZZ_CHECK(pool.getCount() >= 0 && pool.getCount() <= std::min(count, slots));

    // Take them out as the scanner does, keeping a copy of the latest.
    StdDataset work(kScratchCapacity);
    work.setFormatVersion(format);
    StdDataset latest(kScratchCapacity);
    int taken = 0;
    const int inPool = pool.getCount();
    while (pool.get(work)) {
        ++taken;
        FUZZ_CHECK(taken <= inPool);
        FUZZ_CHECK(work.getCount() <= entries);
        // The copy takes the records that carry a fundamental.
        FUZZ_CHECK(latest.copyFrom(work));
        FUZZ_CHECK(latest.getCount() <= work.getCount());
        FUZZ_CHECK(latest.getExpected() == work.getCount());
    }
    FUZZ_CHECK(taken == inPool);
    FUZZ_CHECK(pool.getCount() == 0);

    // A dataset that does not fit a slot is refused and changes nothing in a
    // pool that is not full.
    if (scratch.getCount() > entries && slots > 1) {
        StdDataset one(1);
        const std::vector<uint8_t> empty(StdDataset::kWireHeaderSize, 0);  // no records
        FUZZ_CHECK(one.deserialize(empty.data(), static_cast<int>(empty.size())) > 0);
        FUZZ_CHECK(pool.put(one));
        FUZZ_CHECK(!pool.put(scratch));
        FUZZ_CHECK(pool.getCount() == 1);
        FUZZ_CHECK(pool.get(work) && work.getCount() == 0);
    }
    return 0;
}
