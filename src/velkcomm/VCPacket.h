// One velkcomm frame in one contiguous buffer, exactly as it travels: a
// big-endian length field, the six header bytes (message type, connection
// instance, service, class, instance, attribute), the payload and a 16-bit
// integrity value. Class proxies fill packets; the device client sends and
// receives them.
#pragma once

#include <cstdint>
#include <memory>

#include "velkcomm/VCTypes.h"

// The six header bytes, in wire order.
struct VCT_header {
    uint8_t msgType;
    uint8_t connInst;
    uint8_t service;
    uint8_t classId;
    uint8_t instance;
    uint8_t attrId;
};
static_assert(sizeof(VCT_header) == 6, "the header is six bytes");

class VCPacket {
public:
    // Message types.
    static constexpr uint8_t kMsgNak = 0;
    static constexpr uint8_t kMsgResponse = 1;
    static constexpr uint8_t kMsgCommand = 2;
    static constexpr uint8_t kMsgMethodReply = 3;
    static constexpr uint8_t kMsgHeartbeat = 4;

    // Frame geometry.
    static constexpr int kLengthFieldSize = static_cast<int>(sizeof(VCT_SIZE));  // 2
    static constexpr int kHeaderSize = 6;
    static constexpr int kHeaderOffset = kLengthFieldSize;              // 2
    static constexpr int kPayloadOffset = kHeaderOffset + kHeaderSize;  // 8
    static constexpr int kIntegritySize = 2;
    static constexpr int kMinLength = kHeaderSize + kIntegritySize;     // 8
    static constexpr int kMinCapacity = kLengthFieldSize + kMinLength;  // 10
    static constexpr int kMaxLength = 0xFFFF;

    // No buffer: capacity 0, length 0.
    VCPacket();
    // Allocates and owns a buffer of capacity bytes (at least 10), then clear().
    explicit VCPacket(int capacity);
    // Adopts the caller's buffer (at least 10 bytes) without copying, clearing
    // or owning it.
    VCPacket(uint8_t* buf, int capacity);
    virtual ~VCPacket();

    VCPacket(const VCPacket&) = delete;
    VCPacket& operator=(const VCPacket&) = delete;

    // length := 0, integrity := 0, every buffer byte := 0.
    void clear();
    // length := 0, integrity := 0, and only the length field and the header
    // zeroed: what a reply buffer needs before the next frame is read into
    // it. The bytes behind stay as they were; nothing reads past the length.
    void clearFrame();
    void setHeader(const VCT_header& header);
    void getHeader(VCT_header& header) const;
    VCT_header header() const;
    // The same six bytes as a plain array (msgType first).
    void setHeader(const uint8_t* header);
    void getHeader(uint8_t* header) const;

    // length := n + 8; the payload itself is written through payload().
    void setPayloadLength(int n);
    uint8_t* payload();
    const uint8_t* payload() const;
    // max(length - 8, 0), never more than the payload capacity.
    int payloadLength() const;
    // max(capacity - 10, 0).
    int payloadCapacity() const;

    // The span the integrity value covers: header and payload.
    uint8_t* integrityData();
    const uint8_t* integrityData() const;
    int integrityLength() const;
    void setIntegrity(uint16_t v) { integrity_ = v; }
    uint16_t integrity() const { return integrity_; }

    // Writes length and integrity into the buffer: 1, 16 when length + 2
    // exceeds the capacity, 10 when length is below 8 or above 0xFFFF.
    int finalize();
    // Adopts a received body of n bytes standing at offset 2: 1, 16 when
    // n + 2 exceeds the capacity, 10 when n is below 8.
    int parseReceived(int n);

    // length + 2: the bytes to transmit from offset 0.
    int totalSize() const { return length_ + kLengthFieldSize; }
    int length() const { return length_; }
    uint8_t* buffer() { return p_buf_; }
    const uint8_t* buffer() const { return p_buf_; }
    int capacity() const { return capacity_; }
    uint8_t* getBuffer() { return p_buf_; }
    const uint8_t* getBuffer() const { return p_buf_; }
    int getCapacity() const { return capacity_; }

    // Single header bytes (0 for a packet without buffer).
    uint8_t msgType() const { return headerByte(0); }
    uint8_t connInst() const { return headerByte(1); }
    uint8_t service() const { return headerByte(2); }
    uint8_t classId() const { return headerByte(3); }
    uint8_t instance() const { return headerByte(4); }
    uint8_t attrId() const { return headerByte(5); }

private:
    uint8_t headerByte(int i) const;
    bool usable() const { return p_buf_ != nullptr && capacity_ >= kMinCapacity; }

    uint8_t* p_buf_;
    int32_t capacity_;
    int32_t length_;  // kept wider than the 16-bit field so an oversize request is caught
    uint16_t integrity_;
    std::unique_ptr<uint8_t[]> owned_;  // the buffer when the packet allocated it
};
