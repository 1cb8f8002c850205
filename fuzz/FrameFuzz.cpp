// Frame reception: the device interface takes frames off a byte stream (the
// two length bytes, then the body) and the device client checks each one.
// The input is the whole stream the instrument sent; its first byte picks
// the reply buffer and the integrity computation. Every frame must be taken
// off the stream whole, also one too long for the buffer, so the next read
// starts at the next length field.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "device/KVTCInt.h"
#include "device/KVTClient.h"
#include "platform/IOExc.h"
#include "velkcomm/Checksum16.h"
#include "velkcomm/CommRsc.h"
#include "velkcomm/NullDataIntegrity.h"
#include "velkcomm/VCPacket.h"

namespace {

// A resource that hands out a fixed byte stream; a read that asks for more
// than is left finds the connection closed.
class StreamRsc : public CommRsc {
public:
    StreamRsc(const uint8_t* data, int size, VCDataIntegrity& integrity)
        : p_data_(data), size_(size), pos_(0), p_integrity_(&integrity) {}

    int position() const { return pos_; }

    void open() override {}
    void close() override { pos_ = size_; }
    void flushInput() override { pos_ = size_; }
    int write(const uint8_t*, int n, int) override { return n; }
    int tryWrite(const uint8_t*, int n, int) override { return n; }
    int read(uint8_t* buffer, int n, int) override {
        FUZZ_CHECK(n >= 0);
        if (n > size_ - pos_) {
            pos_ = size_;
            throw IOStreamClosedExc();
        }
        if (n > 0) std::memcpy(buffer, p_data_ + pos_, static_cast<size_t>(n));
        pos_ += n;
        return n;
    }
    int tryRead(uint8_t* buffer, int n, int) override {
        const int m = std::min(n, size_ - pos_);
        if (m > 0) std::memcpy(buffer, p_data_ + pos_, static_cast<size_t>(m));
        pos_ += m;
        return m;
    }
    int readAvailable(uint8_t* buffer, int n) override { return tryRead(buffer, n, 0); }
    int peek(uint8_t* buffer, int n) override {
        const int m = std::min(n, size_ - pos_);
        if (m > 0) std::memcpy(buffer, p_data_ + pos_, static_cast<size_t>(m));
        return m;
    }
    int waitAvailable(int n, int) override { return std::min(n, size_ - pos_); }
    int available() override { return size_ - pos_; }
    bool isOpen() override { return pos_ < size_; }
    bool isBusy() override { return false; }
    bool resizeBuffer(int) override { return true; }
    VCDataIntegrity& dataIntegrity() override { return *p_integrity_; }
    bool isConnected() override { return pos_ < size_; }

private:
    const uint8_t* p_data_;
    int size_;
    int pos_;
    VCDataIntegrity* p_integrity_;
};

const int kReplyCapacities[] = {10, 20, 110, 28000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t sel = data[0];
    NullDataIntegrity none;
    Checksum16 sum;
    VCDataIntegrity& integrity = (sel & 0x10) ? static_cast<VCDataIntegrity&>(sum) : none;
    const int capacity = kReplyCapacities[sel & 0x03];
    const int streamLen = static_cast<int>(std::min<size_t>(size - 1, 200000));
    StreamRsc rsc(data + 1, streamLen, integrity);
    KVTCInt interface(&rsc);
    KVTClient client(&interface);

    std::vector<uint8_t> buf(static_cast<size_t>(capacity));
    VCPacket reply(buf.data(), capacity);
    for (int frames = 0; frames < 10000; ++frames) {
        const int before = rsc.position();
        if (streamLen - before < 2) break;
        const int announced = (data[1 + before] << 8) | data[2 + before];
        int n;
        try {
            n = interface.receivePacket(reply, 10);
        } catch (const IOExc&) {
            break;  // the stream ended inside a frame
        }
        // The frame, and only the frame, was taken off the stream.
        FUZZ_CHECK(rsc.position() == before + 2 + announced);
        if (n == KVTCInt::kFrameTooLong) {
            FUZZ_CHECK(announced > reply.payloadCapacity());
            continue;
        }
        FUZZ_CHECK(n == announced);
        FUZZ_CHECK(n + 2 <= capacity);
        int nak = -1;
        const int status = client.checkReply(n, reply, nak);
        FUZZ_CHECK(status == 1 || status == 10 || status == 12 || status == 16);
        if (status == 1) {
            FUZZ_CHECK(n >= 8);
            // The value the frame carried is the one computed over its span.
            const uint16_t expect = integrity.compute(reply.integrityData(), reply.integrityLength());
            FUZZ_CHECK(reply.integrity() == expect);
            if (reply.msgType() == VCPacket::kMsgNak)
                FUZZ_CHECK(n >= 9 && nak == reply.payload()[0]);
            else
                FUZZ_CHECK(nak == 1);
        } else if (status == 10) {
            FUZZ_CHECK(n < 8 || (reply.msgType() == VCPacket::kMsgNak && n == 8));
        }
    }
    return 0;
}
