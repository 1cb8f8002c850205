// Header, payload and integrity access on one frame buffer.
#include "velkcomm/VCPacket.h"

#include <cstring>

#include "velkcomm/VCAssert.h"
#include "velkcomm/VCStatus.h"
#include "velkcomm/VCWire.h"

namespace {

// Maintains one frame in a single buffer: length at offset 0, header at 2, payload at 8 and the
// integrity value straight after the payload. To send, a caller fills header and payload, sets the
// payload length, stores an integrity value computed over the integrity span, and calls finalize
// last, which writes length and integrity into the buffer. To receive, the body is placed at
// offset 2 and parseReceived takes over its length and integrity value. Until finalize runs, both
// values live only in members.
constexpr const char* kSourcePath = "..\\..\\..\\Libraries\\velkcomm\\source\\VCPacket";

}  // namespace

VCPacket::VCPacket() : p_buf_(nullptr), capacity_(0), length_(0), integrity_(0) {}

VCPacket::VCPacket(int capacity) : p_buf_(nullptr), capacity_(0), length_(0), integrity_(0) {
    VC_ASSERT(capacity >= kMinCapacity, "capacity >= (int)(sizeof(VCT_SIZE) + 8)", kSourcePath);
    if (capacity < kMinCapacity) return;  // stays without buffer; every operation refuses
    owned_ = std::make_unique<uint8_t[]>(static_cast<size_t>(capacity));
    p_buf_ = owned_.get();
    capacity_ = capacity;
    clear();
}

VCPacket::VCPacket(uint8_t* buf, int capacity) : p_buf_(nullptr), capacity_(0), length_(0), integrity_(0) {
    VC_ASSERT(buf != nullptr, "p_buf != 0", kSourcePath);
    VC_ASSERT(capacity >= kMinCapacity, "capacity >= (int)(sizeof(VCT_SIZE) + 8)", kSourcePath);
    // A refused buffer leaves capacity 0, so usable() stays false and later calls do nothing,
    // return null or zero, or report no room.
    if (buf == nullptr || capacity < kMinCapacity) return;
    p_buf_ = buf;
    capacity_ = capacity;
}

VCPacket::~VCPacket() = default;

void VCPacket::clear() {
    VC_ASSERT(p_buf_ != nullptr, "p_buf_ != 0", kSourcePath);
    length_ = 0;
    integrity_ = 0;
    if (p_buf_ != nullptr) std::memset(p_buf_, 0, static_cast<size_t>(capacity_));
}

void VCPacket::clearFrame() {
    length_ = 0;
    integrity_ = 0;
    if (usable()) std::memset(p_buf_, 0, kPayloadOffset);
}

void VCPacket::setHeader(const VCT_header& header) {
    if (!usable()) return;
    // A plain copy is enough because the header struct is six single bytes in wire order, without
    // padding.
    std::memcpy(p_buf_ + kHeaderOffset, &header, kHeaderSize);
}

void VCPacket::getHeader(VCT_header& header) const {
    if (!usable()) {
        std::memset(&header, 0, sizeof header);
        return;
    }
    std::memcpy(&header, p_buf_ + kHeaderOffset, kHeaderSize);
}

void VCPacket::setHeader(const uint8_t* header) {
    if (!usable() || header == nullptr) return;
    std::memcpy(p_buf_ + kHeaderOffset, header, kHeaderSize);
}

void VCPacket::getHeader(uint8_t* header) const {
    if (header == nullptr) return;
    if (!usable()) {
        std::memset(header, 0, kHeaderSize);
        return;
    }
    std::memcpy(header, p_buf_ + kHeaderOffset, kHeaderSize);
}

VCT_header VCPacket::header() const {
    VCT_header h;
    getHeader(h);
    return h;
}

uint8_t VCPacket::headerByte(int i) const {
    // The index is not range-checked; callers pass 0 to 5.
    return usable() ? p_buf_[kHeaderOffset + i] : 0;
}

void VCPacket::setPayloadLength(int n) {
    // Kept as asked; finalize refuses a length that is negative or too large.
    if (n < 0) {
        length_ = n;  // below 8: finalize answers 10
        return;
    }
    // Clamping before the addition keeps a huge n from overflowing. 65527 gives 65535, the largest
    // length allowed; 65528 gives 65536, which finalize refuses.
    length_ = n > kMaxLength ? kMaxLength + 1 : n + kMinLength;
}

uint8_t* VCPacket::payload() {
    return usable() ? p_buf_ + kPayloadOffset : nullptr;
}

const uint8_t* VCPacket::payload() const {
    return usable() ? p_buf_ + kPayloadOffset : nullptr;
}

int VCPacket::payloadCapacity() const {
    return capacity_ > kMinCapacity ? capacity_ - kMinCapacity : 0;
}

int VCPacket::payloadLength() const {
    int n = length_ - kMinLength;
    if (n < 0) n = 0;
    // Never more than the buffer holds, whatever length was asked for.
    const int cap = payloadCapacity();
    return n < cap ? n : cap;
}

uint8_t* VCPacket::integrityData() {
    return usable() ? p_buf_ + kHeaderOffset : nullptr;
}

const uint8_t* VCPacket::integrityData() const {
    return usable() ? p_buf_ + kHeaderOffset : nullptr;
}

int VCPacket::integrityLength() const {
    // Length counts header, payload and integrity, so taking off 2 leaves the covered bytes:
    // length 9 gives 7, six of header and one of payload.
    int n = length_ - kLengthFieldSize;
    if (n < 0) n = 0;
    // The span ends before the two integrity bytes, inside the buffer.
    const int cap = capacity_ > 2 * kLengthFieldSize ? capacity_ - 2 * kLengthFieldSize : 0;
    return n < cap ? n : cap;
}

int VCPacket::finalize() {
    VC_ASSERT(p_buf_ != nullptr, "p_buf_ != 0", kSourcePath);
    if (!usable()) return e_vcerrNoRoom;
    // Subtracting from the capacity, not adding to the length, avoids overflow. Negative lengths
    // pass this test and are caught by the next one.
    if (length_ > capacity_ - kLengthFieldSize) return e_vcerrNoRoom;
    if (length_ < kMinLength || length_ > kMaxLength) return e_vcerrInvalidLength;
    putBE16(p_buf_, static_cast<uint16_t>(length_));
    // Length counts from offset 2 and includes the two integrity bytes, so it is also their
    // offset. With length 9 the payload byte is at 8, integrity at 9 and 10, and 11 bytes travel.
    putBE16(p_buf_ + length_, integrity_);
    return e_vcerrSuccess;
}

int VCPacket::parseReceived(int n) {
    VC_ASSERT(p_buf_ != nullptr, "p_buf_ != 0", kSourcePath);
    if (!usable()) return e_vcerrNoRoom;
    if (n > capacity_ - kLengthFieldSize) return e_vcerrNoRoom;
    if (n < kMinLength || n > kMaxLength) return e_vcerrInvalidLength;
    length_ = n;
    // The value is only picked up here. Comparing it with a computed one is up to the caller,
    // through integrityData and integrityLength.
    integrity_ = getBE16(p_buf_ + n);
    return e_vcerrSuccess;
}
