// Micro-benchmarks of the paths every measurement dataset takes inside the
// library: the velkcomm frame, the dataset's wire form, the data pool, the byte
// FIFO behind the socket, the batch reply of the acquisition class and the
// derived values the API worker adds to each entry.
//
// Every benchmark runs on one thread and reports bytes per second, so the
// figures can be compared with the rate the instrument delivers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "VelkKVT2API.h"
#include "api/VelkKVT2APIThread.h"
#include "device/KVTCStdDAQClass.h"
#include "device/KVTDataPool.h"
#include "device/StdDataset.h"
#include "platform/ByteFIFO.h"
#include "velkcomm/Checksum16.h"
#include "velkcomm/VCPacket.h"
#include "velkcomm/VCTime.h"

namespace {

// A dataset of the largest standard configuration: 20 measurements.
constexpr int kRecords = 20;
constexpr int kWireSize = StdDataset::kWireHeaderSize + StdDataset::kWireRecordSize * kRecords;     // 578
constexpr int kImageSize = StdDataset::kImageHeaderSize + StdDataset::kImageRecordSize * kRecords;  // 708
// The connection asks the instrument for replies of at most 26000 bytes.
constexpr int kReplyCapacity = 26000;
// Datasets the instrument fits into one reply of that size.
constexpr int kBatch = (kReplyCapacity - 1) / kWireSize;  // 44
// Datasets the scanner asks for per poll: (26000 - 60) / (20 x 25).
constexpr int kMaxDatasets = (26000 - 60) / (kRecords * 25);  // 51
// The scanner's own pool holds a whole batch of those (at least 26000 bytes);
// the client's pool holds 100 images of 255 entries.
constexpr int kScannerPoolBytes = kImageSize * kMaxDatasets > 26000 ? kImageSize* kMaxDatasets : 26000;
constexpr int kClientPoolBytes = 100 * (68 + 32 * 255);
// Header of the reply to the dataset poll (method 6 of class 54, instance 1).
constexpr VCT_header kPollReplyHeader = {VCPacket::kMsgMethodReply, 1, 3, 54, 1, 6};
constexpr VCT_header kPollCommandHeader = {VCPacket::kMsgCommand, 1, 3, 54, 1, 6};

void fillDataset(StdDataset& ds, uint32_t seq) {
    ds.setFormatVersion(StdDataset::kFormatVersion);
    ds.resize(kRecords, true);
    StdDatasetHeader* h = ds.headerPtr();
    h->StatusFlags = 0x8;
    h->IntervalUs = 2000;
    h->FundBytes[0] = 1;
    h->FundBytes[1] = 1;
    h->Value16 = static_cast<uint16_t>(seq);
    h->InstrumentTime.tv_sec = 1765700000 + static_cast<int32_t>(seq / 500);
    h->InstrumentTime.tv_usec = static_cast<int32_t>((seq % 500) * 2000);
    for (int i = 0; i < kRecords; ++i) {
        StdMeasurement r;
        std::memset(&r, 0, sizeof r);
        r.Fund = static_cast<uint8_t>(1 + i / 10);
        r.Harmonic = static_cast<uint8_t>(1 + i % 5);
        r.ImdK = 0;
        r.State = 1;
        r.Value32 = 13560000u * r.Harmonic;
        r.Voltage = 70.7f / static_cast<float>(r.Harmonic);
        r.Current = 1.414f / static_cast<float>(r.Harmonic);
        r.Phase = 0.01f * static_cast<float>(i);
        r.Fourth = r.Voltage * r.Current;
        ds.addRecord(&r);
    }
}

std::vector<uint8_t> wireOf(uint32_t seq) {
    StdDataset ds(kRecords);
    fillDataset(ds, seq);
    std::vector<uint8_t> w(static_cast<size_t>(ds.serializedSize()));
    int n = ds.serialize(w.data(), static_cast<int>(w.size()));
    w.resize(n > 0 ? static_cast<size_t>(n) : 0u);
    return w;
}

// The whole reply frame to a poll: count byte and kBatch datasets.
std::vector<uint8_t> pollReplyFrame(VCDataIntegrity* integrity) {
    std::vector<uint8_t> payload;
    payload.push_back(static_cast<uint8_t>(kBatch));
    for (int i = 0; i < kBatch; ++i) {
        std::vector<uint8_t> w = wireOf(static_cast<uint32_t>(i));
        payload.insert(payload.end(), w.begin(), w.end());
    }
    VCPacket p(static_cast<int>(payload.size()) + VCPacket::kMinCapacity);
    p.setHeader(kPollReplyHeader);
    std::memcpy(p.payload(), payload.data(), payload.size());
    p.setPayloadLength(static_cast<int>(payload.size()));
    p.setIntegrity(integrity ? integrity->compute(p.integrityData(), p.integrityLength()) : 0);
    p.finalize();
    return std::vector<uint8_t>(p.buffer(), p.buffer() + p.totalSize());
}

// --- packets ---------------------------------------------------------------

// The poll command the scanner sends once per cycle.
void BM_PacketBuildPoll(benchmark::State& state) {
    uint8_t buf[20];
    Checksum16 sum;
    const bool withSum = state.range(0) != 0;
    for (auto _ : state) {
        VCPacket p(buf, sizeof buf);
        p.setHeader(kPollCommandHeader);
        uint8_t* pl = p.payload();
        pl[0] = 0;
        pl[1] = kBatch;
        p.setPayloadLength(2);
        p.setIntegrity(withSum ? sum.compute(p.integrityData(), p.integrityLength()) : 0);
        benchmark::DoNotOptimize(p.finalize());
        benchmark::DoNotOptimize(buf);
    }
    state.SetBytesProcessed(state.iterations() * 12);
}

// A full poll reply frame: header, 25 KB payload copy, integrity, finalize.
void BM_PacketBuildReply(benchmark::State& state) {
    const std::vector<uint8_t> frame = pollReplyFrame(nullptr);
    const int payloadLen = static_cast<int>(frame.size()) - VCPacket::kMinCapacity;
    VCPacket p(kReplyCapacity + VCPacket::kMinCapacity);
    Checksum16 sum;
    const bool withSum = state.range(0) != 0;
    for (auto _ : state) {
        p.setHeader(kPollReplyHeader);
        std::memcpy(p.payload(), frame.data() + VCPacket::kPayloadOffset, static_cast<size_t>(payloadLen));
        p.setPayloadLength(payloadLen);
        p.setIntegrity(withSum ? sum.compute(p.integrityData(), p.integrityLength()) : 0);
        benchmark::DoNotOptimize(p.finalize());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}

// Receiving that frame: adopt the body, read the header, check the integrity.
void BM_PacketParseReply(benchmark::State& state) {
    Checksum16 sum;
    const bool withSum = state.range(0) != 0;
    const std::vector<uint8_t> frame = pollReplyFrame(withSum ? &sum : nullptr);
    std::vector<uint8_t> rx(frame);
    VCPacket p(rx.data(), static_cast<int>(rx.size()));
    const int body = static_cast<int>(frame.size()) - VCPacket::kLengthFieldSize;
    for (auto _ : state) {
        int st = p.parseReceived(body);
        VCT_header h;
        p.getHeader(h);
        uint16_t v = withSum ? sum.compute(p.integrityData(), p.integrityLength()) : 0;
        benchmark::DoNotOptimize(st);
        benchmark::DoNotOptimize(h);
        benchmark::DoNotOptimize(v == p.integrity());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}

// --- datasets --------------------------------------------------------------

void BM_DatasetSerialize(benchmark::State& state) {
    StdDataset ds(kRecords);
    fillDataset(ds, 1);
    std::vector<uint8_t> out(static_cast<size_t>(ds.serializedSize()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ds.serialize(out.data(), static_cast<int>(out.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWireSize);
}

void BM_DatasetDeserialize(benchmark::State& state) {
    const std::vector<uint8_t> wire = wireOf(1);
    StdDataset ds(255);
    ds.setFormatVersion(StdDataset::kFormatVersion);
    if (ds.deserialize(wire.data(), static_cast<int>(wire.size())) != kWireSize) {
        state.SkipWithError("the dataset does not read back");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ds.deserialize(wire.data(), static_cast<int>(wire.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWireSize);
}

// --- data pool -------------------------------------------------------------

// One dataset in and out of the client's pool (put exports the image, get
// imports it); bytes are the image size once per put/get pair.
void BM_PoolPutGet(benchmark::State& state) {
    KVTDataPool pool(kClientPoolBytes);
    if (!pool.setSlotSize(kImageSize)) {
        state.SkipWithError("slot size refused");
        return;
    }
    StdDataset in(kRecords);
    fillDataset(in, 1);
    StdDataset out(255);
    for (auto _ : state) {
        bool ok = pool.put(in);
        ok = pool.get(out) && ok;
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(state.iterations() * kImageSize);
}

// --- byte FIFO -------------------------------------------------------------

// The listener writes what one socket read returned, the reader takes it out.
void BM_ByteFIFOWriteRead(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    ByteFIFO fifo(64 * 1024);
    std::vector<uint8_t> in(static_cast<size_t>(block), 0x5A);
    std::vector<uint8_t> out(static_cast<size_t>(block));
    for (auto _ : state) {
        int w = fifo.write(in.data(), block);
        int r = fifo.read(out.data(), block);
        benchmark::DoNotOptimize(w + r);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * block);
}

// For comparison only: the same write/read pattern on a ring that copies whole
// blocks (two memcpy segments, slots zeroed after reading) under one mutex.
// It shows what the FIFO costs when it does not move one byte at a time.
class BlockRing {
public:
    explicit BlockRing(int capacity) : buf_(static_cast<size_t>(capacity), 0), capacity_(capacity) {}
    int write(const uint8_t* data, int length) {
        std::lock_guard<std::mutex> g(lock_);
        int n = std::min(length, capacity_ - count_);
        int first = std::min(n, capacity_ - writeIndex_);
        std::memcpy(&buf_[static_cast<size_t>(writeIndex_)], data, static_cast<size_t>(first));
        std::memcpy(&buf_[0], data + first, static_cast<size_t>(n - first));
        writeIndex_ = (writeIndex_ + n) % capacity_;
        count_ += n;
        return n;
    }
    int read(uint8_t* out, int length) {
        std::lock_guard<std::mutex> g(lock_);
        int n = std::min(length, count_);
        int first = std::min(n, capacity_ - readIndex_);
        std::memcpy(out, &buf_[static_cast<size_t>(readIndex_)], static_cast<size_t>(first));
        std::memset(&buf_[static_cast<size_t>(readIndex_)], 0, static_cast<size_t>(first));
        std::memcpy(out + first, &buf_[0], static_cast<size_t>(n - first));
        std::memset(&buf_[0], 0, static_cast<size_t>(n - first));
        readIndex_ = (readIndex_ + n) % capacity_;
        count_ -= n;
        if (count_ == 0) readIndex_ = writeIndex_ = 0;
        return n;
    }

private:
    std::mutex lock_;
    std::vector<uint8_t> buf_;
    int capacity_;
    int writeIndex_ = 0;
    int readIndex_ = 0;
    int count_ = 0;
};

void BM_BlockRingReference(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    BlockRing ring(64 * 1024);
    std::vector<uint8_t> in(static_cast<size_t>(block), 0x5A);
    std::vector<uint8_t> out(static_cast<size_t>(block));
    for (auto _ : state) {
        int w = ring.write(in.data(), block);
        int r = ring.read(out.data(), block);
        benchmark::DoNotOptimize(w + r);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * block);
}

// --- acquisition reply -----------------------------------------------------

// The reply to one poll decoded into the scanner's pool, as the acquisition
// class does it: count byte, then each dataset deserialised and put.
void BM_PollReplyDecode(benchmark::State& state) {
    const std::vector<uint8_t> frame = pollReplyFrame(nullptr);
    std::vector<uint8_t> rx(frame);
    VCPacket reply(rx.data(), static_cast<int>(rx.size()));
    if (reply.parseReceived(static_cast<int>(frame.size()) - VCPacket::kLengthFieldSize) != 1) {
        state.SkipWithError("reply frame does not parse");
        return;
    }
    KVTCStdDAQClass daq(KVTCStdDAQClass::kClassIdTracking, 1);
    KVTDataPool pool(kScannerPoolBytes);
    pool.setSlotSize(kImageSize);
    StdDataset scratch(255);
    scratch.setFormatVersion(StdDataset::kFormatVersion);
    int count = 0;
    int kept = 0;
    for (auto _ : state) {
        pool.reset();
        benchmark::DoNotOptimize(daq.decodeObjectList(reply, &pool, &scratch, count));
        kept = pool.getCount();
    }
    state.counters["datasets"] = count;
    state.counters["kept"] = kept;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply.payloadLength()));
}

// The scanner's per-dataset step after the decode: take it from its own pool,
// stamp it with local time, hand it to the client's pool.
void BM_ScannerHandOver(benchmark::State& state) {
    KVTDataPool inPool(kScannerPoolBytes);
    inPool.setSlotSize(kImageSize);
    KVTDataPool outPool(kClientPoolBytes);
    outPool.setSlotSize(kImageSize);
    StdDataset ds(kRecords);
    fillDataset(ds, 1);
    StdDataset work(255);
    for (auto _ : state) {
        inPool.put(ds);
        inPool.get(work);
        TimeVal tv;
        work.getInstrumentTime(&tv);
        VCT_timestamp ts;
        timeValToTimestamp(&tv, &ts);
        work.setTimestamp(&ts);
        outPool.put(work);
        outPool.dropOldest();
    }
    state.SetBytesProcessed(state.iterations() * kImageSize);
}

// The scanner's copy of each dataset into its latest copy (255 records of
// room), which the API worker's entry search reads.
void BM_ScannerLatestCopy(benchmark::State& state) {
    KVTDataPool pool(kScannerPoolBytes);
    pool.setSlotSize(kImageSize);
    StdDataset ds(kRecords);
    fillDataset(ds, 1);
    StdDataset work(255);
    pool.put(ds);
    pool.get(work);
    StdDataset latest(255);
    for (auto _ : state) {
        latest.copyFrom(work);
        benchmark::DoNotOptimize(latest.headerPtr());
    }
    state.SetBytesProcessed(state.iterations() * kImageSize);
}

// What the device client does to its 26000-byte reply buffer before each
// exchange: whole:1 zeroes all of it (clear), whole:0 only the length and
// the header (clearFrame).
void BM_ReplyBufferReset(benchmark::State& state) {
    VCPacket reply(kReplyCapacity);
    const bool whole = state.range(0) != 0;
    for (auto _ : state) {
        if (whole)
            reply.clear();
        else
            reply.clearFrame();
        benchmark::DoNotOptimize(reply.buffer());
        benchmark::ClobberMemory();
    }
}

// --- derived values --------------------------------------------------------

// The worker's hand-out of one set of 20 entries: header record once, each
// entry with impedance, resistance, reactance, power, forward/reflected power.
void BM_DerivedValues(benchmark::State& state) {
    StdDataset ds(kRecords);
    fillDataset(ds, 1);
    std::vector<uint8_t> image(static_cast<size_t>(ds.imageSize()));
    ds.exportImage(image.data(), static_cast<int>(image.size()));
    StdDatasetHeader header;
    std::memcpy(&header, image.data(), sizeof header);
    StdMeasurement entries[kRecords];
    std::memcpy(entries, image.data() + sizeof header, sizeof entries);
    KVT2_DatasetHeader h;
    KVT2_Measurement m[kRecords];
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            VelkKVT2APIThread::fillHeader(header, &h);
            VelkKVT2APIThread::fillMeasurement(entries[i], &m[i]);
        }
        benchmark::DoNotOptimize(h);
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(state.iterations() * kRecords * StdDataset::kImageRecordSize);
}

}  // namespace

// The benchmarks are registered here rather than by macro so that a fixed
// iteration count can be imposed: KVT2_BENCH_ITERATIONS=N runs every benchmark
// exactly N times, which makes instruction counts under callgrind repeatable
// (two runs with N and 2N iterations differ by exactly N iterations).
int main(int argc, char** argv) {
    const char* fixed = std::getenv("KVT2_BENCH_ITERATIONS");
    const long iterations = fixed ? std::atol(fixed) : 0;
    auto add = [iterations](const char* name, void (*fn)(benchmark::State&)) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, fn);
        if (iterations > 0) b->Iterations(iterations);
        return b;
    };
    add("BM_PacketBuildPoll", BM_PacketBuildPoll)->Arg(0)->Arg(1)->ArgName("checksum16");
    add("BM_PacketBuildReply", BM_PacketBuildReply)->Arg(0)->Arg(1)->ArgName("checksum16");
    add("BM_PacketParseReply", BM_PacketParseReply)->Arg(0)->Arg(1)->ArgName("checksum16");
    add("BM_DatasetSerialize", BM_DatasetSerialize);
    add("BM_DatasetDeserialize", BM_DatasetDeserialize);
    add("BM_PoolPutGet", BM_PoolPutGet);
    add("BM_ByteFIFOWriteRead", BM_ByteFIFOWriteRead)->Arg(10)->Arg(kWireSize)->Arg(kBatch * kWireSize + 11);
    add("BM_BlockRingReference", BM_BlockRingReference)->Arg(10)->Arg(kWireSize)->Arg(kBatch * kWireSize + 11);
    add("BM_PollReplyDecode", BM_PollReplyDecode);
    add("BM_ScannerHandOver", BM_ScannerHandOver);
    add("BM_ScannerLatestCopy", BM_ScannerLatestCopy);
    add("BM_ReplyBufferReset", BM_ReplyBufferReset)->Arg(1)->Arg(0)->ArgName("whole");
    add("BM_DerivedValues", BM_DerivedValues);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
