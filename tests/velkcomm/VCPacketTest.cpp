/*
 * Exercises the packet buffer and the helpers that build NAK, heartbeat and ACK frames on it. A
 * frame is a 2-byte length, a 6-byte header, the payload and a 2-byte integrity value; the length
 * counts everything after itself, so n payload bytes give length n + 8 and total size n + 10.
 * Sending goes through the setters and ends with finalize, while receiving places the body at
 * offset 2 and calls parseReceived. Most tests compare the resulting bytes as hex text, and the
 * size tests probe both sides of each limit.
 */
#include "velkcomm/VCPacket.h"

#include <gtest/gtest.h>

#include <vector>

#include "velkcomm/Checksum16.h"
#include "velkcomm/NullDataIntegrity.h"
#include "velkcomm/VCPacketAsm.h"
#include "velkcomm/VCStatus.h"
#include "velkcomm/VCTestUtil.h"

namespace {

// Builds a frame the way every builder does: header, payload, length,
// integrity over the final span, finalize.
int build(VCPacket& p, const VCT_header& h, const std::vector<uint8_t>& payload, VCDataIntegrity* integrity) {
    p.setHeader(h);
    for (size_t i = 0; i < payload.size(); ++i) p.payload()[i] = payload[i];
    p.setPayloadLength(static_cast<int>(payload.size()));
    // The header, payload and payload length must already be set, because integrityLength() spans
    // the header plus the current payload. Without an integrity object the value is 0.
    p.setIntegrity(integrity ? integrity->compute(p.integrityData(), p.integrityLength()) : 0);
    return p.finalize();
}

TEST(VCPacketTest, EmptyPacketHasNoBuffer) {
    VCPacket p;
    EXPECT_EQ(nullptr, p.buffer());
    EXPECT_EQ(0, p.capacity());
    EXPECT_EQ(0, p.length());
    EXPECT_EQ(0, p.integrity());
    EXPECT_EQ(0, p.payloadCapacity());
    EXPECT_EQ(0, p.payloadLength());
    EXPECT_EQ(nullptr, p.payload());
}

TEST(VCPacketTest, OwnedBufferStartsCleared) {
    VCPacket p(16);
    EXPECT_EQ(16, p.capacity());
    EXPECT_EQ(6, p.payloadCapacity());
    // Of 16 bytes, 10 go to length field, header and integrity, which leaves the payload capacity
    // of 6 checked above.
    EXPECT_EQ("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", hexOf(p.buffer(), 16));
}

TEST(VCPacketTest, AdoptedBufferIsNeitherClearedNorOwned) {
    std::vector<uint8_t> buf(12, 0xAA);
    {
        VCPacket p(buf.data(), 12);
        EXPECT_EQ(buf.data(), p.buffer());
        EXPECT_EQ(0xAA, p.buffer()[5]);
        p.clear();
    }
    // The packet is gone; the caller's buffer is still usable (cleared by clear()).
    EXPECT_EQ(std::vector<uint8_t>(12, 0), buf);
}

TEST(VCPacketTest, ClearFrameResetsLengthAndHeaderOnly) {
    VCPacket p(16);
    ASSERT_EQ(e_vcerrSuccess, build(p, {1, 5, 3, 7, 2, 4}, {0x11, 0x22, 0x33, 0x44}, &Checksum16::shared()));
    ASSERT_EQ(12, p.length());
    p.clearFrame();
    EXPECT_EQ(0, p.length());
    EXPECT_EQ(0, p.integrity());
    EXPECT_EQ(0, p.payloadLength());
    EXPECT_EQ(0, p.msgType());
    // The old payload stays in the buffer but lies beyond the length: a
    // shorter frame received next shows only its own byte.
    EXPECT_EQ("00 00 00 00 00 00 00 00 11 22 33 44", hexOf(p.buffer(), 12));
    const std::vector<uint8_t> body = bytesOf("01 05 03 07 02 04 2A 00 00");
    for (size_t i = 0; i < body.size(); ++i) p.buffer()[2 + i] = body[i];
    // Length 9 is 6 header bytes, 1 payload byte and 2 integrity bytes, so 22 33 44 from the
    // earlier frame must not count as payload.
    ASSERT_EQ(e_vcerrSuccess, p.parseReceived(9));
    EXPECT_EQ(1, p.payloadLength());
    EXPECT_EQ(0x2A, p.payload()[0]);
}

TEST(VCPacketTest, EmptyPayloadFrameIsTenBytesWithHeaderIntegrity) {
    uint8_t buf[10];
    VCPacket p(buf, sizeof buf);
    // An adopted buffer keeps whatever it held, and this array is uninitialised, so it is cleared
    // before use.
    p.clear();
    ASSERT_EQ(e_vcerrSuccess, build(p, {2, 1, 4, 7, 1, 0}, {}, &Checksum16::shared()));
    EXPECT_EQ(8, p.length());
    EXPECT_EQ(6, p.integrityLength());
    EXPECT_EQ(10, p.totalSize());
    // The checksum is 0xFFFF minus the sum of the header bytes: 2 + 1 + 4 + 7 + 1 + 0 = 15, giving
    // 0xFFF0.
    EXPECT_EQ("00 08 02 01 04 07 01 00 FF F0", wireHex(p));
}

TEST(VCPacketTest, FinalizeChecksRoomThenLength) {
    struct Case {
        const char* what;
        int capacity;
        int payloadLen;
        int expected;
    };
    // Room is needed for payload + 10 bytes, and the length, payload + 8, must lie between 8 and
    // 65535. Payload 65530 fits in 70000 bytes but gives length 65538, so it fails on length;
    // 65527 gives exactly 65535 and fills 65537 bytes. Payload -3 gives length 5, below the
    // minimum.
    const Case cases[] = {
        {"length 8 fits 10 bytes", 10, 0, e_vcerrSuccess},
        {"length 9 does not fit 10 bytes", 10, 1, e_vcerrNoRoom},
        {"payload exactly filling the buffer", 20, 10, e_vcerrSuccess},
        {"payload one byte over", 20, 11, e_vcerrNoRoom},
        {"negative payload length", 20, -3, e_vcerrInvalidLength},
        {"length beyond the 16-bit field", 70000, 65530, e_vcerrInvalidLength},
        {"largest frame", 65537, 65527, e_vcerrSuccess},
    };
    for (const auto& c : cases) {
        VCPacket p(c.capacity);
        p.setHeader({2, 0, 1, 3, 0, 1});
        p.setPayloadLength(c.payloadLen);
        EXPECT_EQ(c.expected, p.finalize()) << c.what;
        // Whatever was asked for, the derived spans stay inside the buffer.
        EXPECT_LE(p.payloadLength(), p.payloadCapacity()) << c.what;
        // The 4 stands for the 2-byte length field before the integrity span and the 2 integrity
        // bytes after it.
        EXPECT_LE(p.integrityLength() + 4, c.capacity) << c.what;
    }
}

TEST(VCPacketTest, RefusedFinalizeLeavesBufferUntouched) {
    VCPacket p(10);
    p.setHeader({2, 0, 1, 3, 0, 1});
    p.setPayloadLength(1);
    p.setIntegrity(0x1234);
    EXPECT_EQ(e_vcerrNoRoom, p.finalize());
    // setHeader writes straight into the buffer, so the header shows. The length and 0x1234 do not
    // appear, since the refused finalize stores neither.
    EXPECT_EQ("00 00 02 00 01 03 00 01 00 00", hexOf(p.buffer(), 10));
}

TEST(VCPacketTest, LengthFieldIsBigEndian) {
    VCPacket p(0x0102 + 2);
    p.setHeader({2, 0, 1, 3, 0, 1});
    // 0x0102 is 258, so the payload is 250 bytes. The two length bytes differ, which would expose
    // a swapped order.
    p.setPayloadLength(0x0102 - 8);
    ASSERT_EQ(e_vcerrSuccess, p.finalize());
    EXPECT_EQ("01 02", hexOf(p.buffer(), 2));
    EXPECT_EQ(0x0104, p.totalSize());
}

TEST(VCPacketTest, ParseReceivedChecksLengthAndReadsTrailingIntegrity) {
    VCPacket p(20);
    // A body of 9 bytes at offset 2: header, one payload byte, integrity 0xBEEF.
    const std::vector<uint8_t> body = bytesOf("01 05 03 07 02 04 2A BE EF");
    for (size_t i = 0; i < body.size(); ++i) p.buffer()[2 + i] = body[i];
    p.buffer()[0] = 0xFF;  // the length field itself is not consulted
    p.buffer()[1] = 0xFF;

    // A body needs at least 8 bytes, header plus integrity, so 7 is too short. The next call asks
    // for 19 bytes at offset 2, one past the 20-byte buffer; the last call of this test, with 18,
    // fits exactly.
    EXPECT_EQ(e_vcerrInvalidLength, p.parseReceived(7));
    EXPECT_EQ(e_vcerrNoRoom, p.parseReceived(p.capacity() - 1));
    EXPECT_EQ(0, p.length()) << "refusals keep the previous length";

    ASSERT_EQ(e_vcerrSuccess, p.parseReceived(9));
    EXPECT_EQ(9, p.length());
    EXPECT_EQ(0xBEEF, p.integrity());
    EXPECT_EQ(1, p.payloadLength());
    EXPECT_EQ(0x2A, p.payload()[0]);
    EXPECT_EQ(1, p.msgType());
    EXPECT_EQ(5, p.connInst());
    EXPECT_EQ(3, p.service());
    EXPECT_EQ(7, p.classId());
    EXPECT_EQ(2, p.instance());
    EXPECT_EQ(4, p.attrId());
    EXPECT_EQ(e_vcerrSuccess, p.parseReceived(p.capacity() - 2));
}

TEST(VCPacketTest, ReceiverWithoutIntegrityRejectsNonZeroValue) {
    // What the device client compares after a read: received value vs. its own computation.
    VCPacket p(10);
    const std::vector<uint8_t> body = bytesOf("01 04 04 02 01 00 00 01");
    for (size_t i = 0; i < body.size(); ++i) p.buffer()[2 + i] = body[i];
    ASSERT_EQ(e_vcerrSuccess, p.parseReceived(8));
    EXPECT_EQ(1, p.integrity());
    EXPECT_NE(p.integrity(), NullDataIntegrity::shared().compute(p.integrityData(), p.integrityLength()));
}

TEST(VCPacketTest, HeaderAsArrayMatchesRecord) {
    VCPacket p(10);
    const uint8_t h[6] = {2, 5, 4, 7, 2, 9};
    p.setHeader(h);
    VCT_header r;
    p.getHeader(r);
    // The array is in wire order: message type, connection instance, service, class, instance,
    // attribute. Here index 5 is attrId and index 1 is connInst.
    EXPECT_EQ(9, r.attrId);
    EXPECT_EQ(5, r.connInst);
    uint8_t back[6] = {};
    p.getHeader(back);
    EXPECT_EQ("02 05 04 07 02 09", hexOf(back, 6));
}

TEST(VCPacketAsmTest, NakCarriesCodeAfterCopiedHeader) {
    uint8_t buf[20];
    VCPacket nak(buf, sizeof buf);
    const VCT_header request = {2, 5, 4, 7, 2, 0};
    ASSERT_EQ(e_vcerrSuccess, VCPacketAsm::makeNak(nak, request, 9, nullptr));
    EXPECT_EQ(9, nak.length());
    // Only the message type changes, from 2 to 0; the other five header bytes are copied from the
    // request. The code 09 is the sole payload byte, hence length 9.
    EXPECT_EQ("00 09 00 05 04 07 02 00 09 00 00", wireHex(nak));

    // With a checksum: 0xFFFF - (5 + 4 + 7 + 2 + 9) = 0xFFE4.
    ASSERT_EQ(e_vcerrSuccess, VCPacketAsm::makeNak(nak, request, 9, &Checksum16::shared()));
    EXPECT_EQ("00 09 00 05 04 07 02 00 09 FF E4", wireHex(nak));

    // The start value differs from the expected code, so the check passes only if getNakCode
    // really stores its result.
    uint8_t code = 77;
    EXPECT_EQ(e_vcerrSuccess, VCPacketAsm::getNakCode(nak, code));
    EXPECT_EQ(9, code);
}

TEST(VCPacketAsmTest, NakDoesNotFitTenBytes) {
    VCPacket nak(10);
    // One payload byte makes the frame 11 bytes long, one more than the smallest usable packet
    // holds.
    EXPECT_EQ(e_vcerrNoRoom, VCPacketAsm::makeNak(nak, {2, 1, 1, 1, 1, 1}, 3, nullptr));
}

TEST(VCPacketAsmTest, NakWithoutPayloadHasNoCode) {
    VCPacket p(20);
    ASSERT_EQ(e_vcerrSuccess, receiveFrame(p, {0, 1, 4, 7, 1, 0}, {}));
    uint8_t code = 5;
    EXPECT_EQ(e_vcerrInvalidLength, VCPacketAsm::getNakCode(p, code));
    // On failure the output is set to 0, so a caller does not keep an old code.
    EXPECT_EQ(0, code);
}

TEST(VCPacketAsmTest, HeartbeatAndAck) {
    uint8_t buf[10];
    // The filler shows that makeHeartbeat itself writes the zero header bytes and does not rely on
    // a cleared buffer.
    for (auto& b : buf) b = 0xEE;
    VCPacket hb(buf, sizeof buf);
    ASSERT_EQ(e_vcerrSuccess, VCPacketAsm::makeHeartbeat(hb, 5, nullptr));
    EXPECT_EQ("00 08 04 05 00 00 00 00 00 00", wireHex(hb));

    ASSERT_EQ(e_vcerrSuccess, VCPacketAsm::makeHeartbeat(hb, 5, &Checksum16::shared()));
    EXPECT_EQ("00 08 04 05 00 00 00 00 FF F6", wireHex(hb));

    VCPacket ack(10);
    ASSERT_EQ(e_vcerrSuccess, VCPacketAsm::makeAck(ack, {2, 0, 2, 53, 1, 4}, 3, nullptr));
    // The ACK has message type 1 and takes its connection instance from the separate argument, 3
    // in place of the request's 0. Service, class (53 is 0x35), instance and attribute are carried
    // over.
    EXPECT_EQ("00 08 01 03 02 35 01 04 00 00", wireHex(ack));
}

#ifndef NDEBUG
TEST(VCPacketDeathTest, ProgrammingErrorsAreReported) {
    EXPECT_DEATH({ VCPacket p(nullptr, 10); }, "p_buf != 0");
    // The smallest capacity is 2 + 8 = 10, an empty frame. The text is a regular expression, so
    // the parentheses and the plus sign are escaped.
    EXPECT_DEATH({ VCPacket p(9); }, "capacity >= \\(int\\)\\(sizeof\\(VCT_SIZE\\) \\+ 8\\)");
}
#else
TEST(VCPacketTest, UnusableBufferRefusesEverything) {
    // With asserts compiled out the constructor returns, so each later call has to cope with a
    // buffer too small for any frame.
    VCPacket p(9);
    EXPECT_EQ(nullptr, p.payload());
    EXPECT_EQ(e_vcerrNoRoom, p.finalize());
    EXPECT_EQ(e_vcerrNoRoom, p.parseReceived(8));
}
#endif

}  // namespace
