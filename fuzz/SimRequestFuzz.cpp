// The simulated instrument's side of a link: whatever a broken or hostile
// client sends (whole frames, pieces of frames, garbage) goes through one
// SimConnection into the request dispatcher of a fresh instrument, over an
// in-memory stream that ends when the input does. The connection must end
// on its own (no hang), crash nothing, and every byte it sends back must be
// a well-formed frame with a valid integrity value: a NAK, a response or a
// method reply, never more replies than frames received.
//
// The first byte chooses the link: bit 0 serial (keeps going after a broken
// frame), bit 1 Checksum16 integrity, bit 2 full dataset batches on demand
// (of at most 1000 bytes), bits 4..7 the most bytes one read returns (0: as
// many as asked).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "FuzzCheck.h"
#include "SimAcquisition.h"
#include "SimConnection.h"
#include "SimDispatcher.h"
#include "SimFaults.h"
#include "SimInstrumentState.h"
#include "SimLog.h"
#include "SimModel.h"
#include "SimOptions.h"
#include "platform/IOStream.h"
#include "platform/InputStream.h"
#include "platform/OutputStream.h"
#include "velkcomm/Checksum16.h"
#include "velkcomm/NullDataIntegrity.h"
#include "velkcomm/VCPacket.h"
#include "velkcomm/VCStatus.h"

namespace {

constexpr int kFullBatchPayload = 1000;

// The client's bytes in, the instrument's bytes out; end of input is end of
// stream, and closing ends both.
class MemoryLink : public IOStream {
public:
    MemoryLink(const uint8_t* data, size_t size, int maxRead) : in_(*this, data, size, maxRead), out_(*this) {}
    void close() override {
        std::lock_guard<std::mutex> g(lock_);
        closed_ = true;
    }
    InputStream* getInputStream() override { return &in_; }
    OutputStream* getOutputStream() override { return &out_; }
    void attachStreams() override {}
    std::vector<uint8_t> sent() {
        std::lock_guard<std::mutex> g(lock_);
        return sent_;
    }

private:
    class In : public InputStream {
    public:
        In(MemoryLink& link, const uint8_t* data, size_t size, int maxRead)
            : link_(link), data_(data), size_(size), maxRead_(maxRead) {}
        void close() override { link_.close(); }
        bool isInterruptible() override { return true; }
        int available() override { return static_cast<int>(size_ - pos_); }
        int read(uint8_t* buf, int offset, int length) override {
            std::lock_guard<std::mutex> g(link_.lock_);
            if (link_.closed_ || pos_ >= size_ || length <= 0) return -1;
            size_t n = std::min(static_cast<size_t>(length), size_ - pos_);
            if (maxRead_ > 0) n = std::min(n, static_cast<size_t>(maxRead_));
            std::memcpy(buf + offset, data_ + pos_, n);
            pos_ += n;
            return static_cast<int>(n);
        }

    private:
        MemoryLink& link_;
        const uint8_t* data_;
        size_t size_;
        size_t pos_ = 0;
        int maxRead_;
    };
    class Out : public OutputStream {
    public:
        explicit Out(MemoryLink& link) : link_(link) {}
        void close() override { link_.close(); }
        bool isInterruptible() override { return true; }
        void flush() override {}
        void write(const uint8_t* buf, int offset, int length) override {
            FUZZ_CHECK(buf != nullptr && offset >= 0 && length >= 0);
            std::lock_guard<std::mutex> g(link_.lock_);
            link_.sent_.insert(link_.sent_.end(), buf + offset, buf + offset + length);
        }

    private:
        MemoryLink& link_;
    };

    std::mutex lock_;
    bool closed_ = false;
    std::vector<uint8_t> sent_;
    In in_;
    Out out_;
};

// Splits what the instrument sent into frames and checks each; the count.
uint64_t checkReplies(const std::vector<uint8_t>& sent, VCDataIntegrity& integrity) {
    uint64_t frames = 0;
    size_t pos = 0;
    while (pos < sent.size()) {
        FUZZ_CHECK(sent.size() - pos >= VCPacket::kMinCapacity);
        const int length = (sent[pos] << 8) | sent[pos + 1];
        FUZZ_CHECK(length >= VCPacket::kMinLength);
        const size_t total = static_cast<size_t>(length) + VCPacket::kLengthFieldSize;
        FUZZ_CHECK(sent.size() - pos >= total);
        std::vector<uint8_t> frame(sent.begin() + static_cast<std::ptrdiff_t>(pos),
                                   sent.begin() + static_cast<std::ptrdiff_t>(pos + total));
        VCPacket packet(frame.data(), static_cast<int>(frame.size()));
        FUZZ_CHECK(packet.parseReceived(length) == e_vcerrSuccess);
        const uint8_t type = packet.msgType();
        FUZZ_CHECK(type == VCPacket::kMsgNak || type == VCPacket::kMsgResponse || type == VCPacket::kMsgMethodReply);
        FUZZ_CHECK(integrity.compute(packet.integrityData(), packet.integrityLength()) == packet.integrity());
        pos += total;
        ++frames;
    }
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 200000) return 0;
    const uint8_t flags = data[0];
    SimOptions options;
    options.useChecksum16 = (flags & 0x02) != 0;
    options.fullBatches = (flags & 0x04) != 0;
    // A full batch is measured on demand: a few datasets per poll keep an
    // input of a hundred polls within milliseconds, not a second.
    if (options.fullBatches) options.maxReplyPayload = kFullBatchPayload;
    options.logLevel = 0;
    SimModel model(options);
    SimInstrumentState state(options);
    SimAcquisition acquisition(options, model, state.clock);
    SimFaults faults;
    SimDispatcher dispatcher(state, acquisition, options, faults);
    SimLog log(0);
    SimStats stats;
    MemoryLink link(data + 1, size - 1, flags >> 4);
    {
        SimConnection connection(1, nullptr, &link, (flags & 0x01) != 0, dispatcher, faults, options, stats, log);
        connection.start();
        connection.join();
        FUZZ_CHECK(connection.finished());
    }
    FUZZ_CHECK(state.connectionsInUse() == 0);  // the link's instance is free again
    Checksum16 checksum;
    NullDataIntegrity none;
    const uint64_t replies =
        checkReplies(link.sent(), options.useChecksum16 ? static_cast<VCDataIntegrity&>(checksum) : none);
    FUZZ_CHECK(replies == stats.repliesSent.load());
    FUZZ_CHECK(replies <= stats.framesReceived.load());
    return 0;
}
