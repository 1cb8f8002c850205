/*
 * Checks how a class proxy turns requests into command frames and replies back into values, with
 * VCCConfigClass as the concrete VCCClass. On the build side a test fills a VCPacket and compares
 * the whole frame as hex: two length bytes, message type, connection instance, service, class,
 * instance, attribute, payload and two integrity bytes. On the decode side reply() makes the
 * header, receiveFrame puts it and a payload into a packet, and a decode method must return the
 * expected status and fill or leave its outputs. BytesObj is the object behind the proxy that
 * get-all and set-all work on.
 */
#include "velkcomm/VCCClass.h"

#include <gtest/gtest.h>

#include <vector>

#include "velkcomm/Checksum16.h"
#include "velkcomm/VCCConfigClass.h"
#include "velkcomm/VCTestUtil.h"

namespace {

// A configuration object whose wire form is a fixed list of bytes; an empty
// list serialises to nothing. deserialize takes at most as many bytes as the
// list holds and refuses less than minIn.
class BytesObj : public VCConfigObj {
public:
    // minIn is the shortest input deserialize takes, so a test can make the object refuse a reply.
    // With minIn 2 a one-byte payload gives 0, which decodeGetAll reports as e_vcerrInvalidLength.
    explicit BytesObj(std::vector<uint8_t> bytes = {}, int minIn = 1) : bytes_(std::move(bytes)), minIn_(minIn) {}
    int serialize(uint8_t* buf, int capacity) override {
        const int n = static_cast<int>(bytes_.size());
        // 0 means nothing was written, for an empty list as well as for too small a buffer;
        // buildSetAll answers both with e_vcerrNoRoom. Nothing is copied in part.
        if (buf == nullptr || n == 0 || capacity < n) return 0;
        std::memcpy(buf, bytes_.data(), bytes_.size());
        return n;
    }
    int deserialize(const uint8_t* buf, int length) override {
        if (buf == nullptr || length < minIn_) return 0;
        // Keeps the whole input, whatever the size of bytes_, and replaces what was there. A
        // refused call has already returned, so the last accepted bytes stay.
        received_.assign(buf, buf + length);
        return length;
    }
    int serializedSize() override { return static_cast<int>(bytes_.size()); }
    void setDefaults() override { defaulted_ = true; }
    bool isValid() override { return true; }
    VCObject& assign(const VCObject&) override { return *this; }
    // Compares identity, not content: two objects with the same bytes are unequal.
    bool equals(const VCObject& o) override { return &o == this; }

    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> received_;
    int minIn_;
    bool defaulted_ = false;
};

// The fields are in wire order: message type, connection instance 5, service, class 7, instance,
// attribute. The defaults fit a proxy built for class 7, instance 2.
VCT_header reply(uint8_t msgType, uint8_t service, uint8_t instance = 2, uint8_t attrId = 0) {
    return {msgType, 5, service, 7, instance, attrId};
}

TEST(VCCClassTest, BuildCommandGetAllExample) {
    BytesObj obj;
    VCCConfigClass proxy(7, &obj, 2);
    proxy.setConnInst(5);
    VCPacket cmd(20);
    ASSERT_EQ(e_vcerrSuccess, proxy.buildCommand(cmd, 4, 0, 0, true));
    // The length 00 08 counts the bytes after itself: six header bytes and two integrity bytes.
    // The total size is therefore 8 + 2 = 10.
    EXPECT_EQ("00 08 02 05 04 07 02 00 00 00", wireHex(cmd));
    EXPECT_EQ(10, cmd.totalSize());

    // The generic builder gives the same frame.
    VCPacket all(20);
    ASSERT_EQ(e_vcerrSuccess, proxy.buildGetAll(all));
    EXPECT_EQ("00 08 02 05 04 07 02 00 00 00", wireHex(all));
}

TEST(VCCClassTest, ClassLevelSendsInstanceZero) {
    VCCConfigClass proxy(7, nullptr, 9);
    VCPacket cmd(20);
    ASSERT_EQ(e_vcerrSuccess, proxy.buildCommand(cmd, 1, 2, 0, false));
    // The proxy is for instance 9, but the last argument of buildCommand is false, so the instance
    // byte is 00. The connection byte is 00 as well because setConnInst was not called.
    EXPECT_EQ("00 08 02 00 01 07 00 02 00 00", wireHex(cmd));
    // The packet is reused without a reset, so a build has to overwrite the former frame:
    // attribute byte 02 goes back to 00.
    ASSERT_EQ(e_vcerrSuccess, proxy.buildCreate(cmd));
    EXPECT_EQ("00 08 02 00 08 07 00 00 00 00", wireHex(cmd));
    ASSERT_EQ(e_vcerrSuccess, proxy.buildGetInstanceList(cmd));
    EXPECT_EQ("00 08 02 00 0A 07 00 00 00 00", wireHex(cmd));
}

TEST(VCCClassTest, DeleteAddressesGivenInstanceOnly) {
    VCCConfigClass proxy(1, nullptr, 1);
    proxy.setConnInst(4);
    VCPacket cmd(20);
    ASSERT_EQ(e_vcerrSuccess, proxy.buildDelete(cmd, 3));
    EXPECT_EQ("00 08 02 04 09 01 03 00 00 00", wireHex(cmd));
    // The deleted instance 3 went into the frame only; the proxy must still address its own
    // instance 1 afterwards.
    EXPECT_EQ(1, proxy.instance());
}

TEST(VCCClassTest, IntegrityObjectOfTheClassIsUsed) {
    VCCConfigClass proxy(7, nullptr, 1);
    proxy.setConnInst(1);
    proxy.setDataIntegrity(&Checksum16::shared());
    VCPacket cmd(20);
    ASSERT_EQ(e_vcerrSuccess, proxy.buildCommand(cmd, 4, 0, 0, true));
    // The six header bytes add up to 2+1+4+7+1+0 = 15, or 0x000F, and FF F0 is the bitwise
    // complement of that sum. The length bytes are not part of it.
    EXPECT_EQ("00 08 02 01 04 07 01 00 FF F0", wireHex(cmd));
}

TEST(VCCClassTest, SetAllCarriesSerialisedObject) {
    BytesObj obj({0xDE, 0xAD, 0xBE});
    VCCConfigClass proxy(53, &obj, 1);
    proxy.setConnInst(2);
    VCPacket cmd(20);
    ASSERT_EQ(e_vcerrSuccess, proxy.buildSetAll(cmd));
    // The length 0x0B is 6 header bytes + 3 payload bytes + 2 integrity bytes = 11; class 53 shows
    // as 35 in hex.
    EXPECT_EQ("00 0B 02 02 05 35 01 00 DE AD BE 00 00", wireHex(cmd));
}

TEST(VCCClassTest, GetAllSetAllNeedInstanceObjectAndRoom) {
    BytesObj empty;
    // One byte more than a 20-byte packet can carry, since 8 bytes in front of the payload and 2
    // behind it leave room for 10.
    BytesObj big(std::vector<uint8_t>(11, 1));
    BytesObj ok({1});
    struct Case {
        const char* what;
        VCObject* object;
        uint8_t instance;
        int getAll;
        int setAll;
    };
    const Case cases[] = {
        {"no instance", &ok, 0, e_vcerrNotAllowed, e_vcerrNotAllowed},
        {"no object", nullptr, 1, e_vcerrNotAllowed, e_vcerrNotAllowed},
        {"object serialises to nothing", &empty, 1, e_vcerrSuccess, e_vcerrNoRoom},
        {"object larger than the payload room", &big, 1, e_vcerrSuccess, e_vcerrNoRoom},
    };
    for (const auto& c : cases) {
        VCCConfigClass proxy(53, nullptr, c.instance);
        proxy.setObject(c.object);
        VCPacket cmd(20);  // payload room 10
        EXPECT_EQ(c.setAll, proxy.buildSetAll(cmd)) << c.what;
        // A refused build must leave length 0 and zeroed length bytes, so that the packet cannot
        // pass for a finished frame.
        if (c.setAll != e_vcerrSuccess) {
            EXPECT_EQ(0, cmd.length()) << c.what << ": nothing built";
            EXPECT_EQ("00 00", hexOf(cmd.buffer(), 2)) << c.what;
        }
        // Uses the packet that the refused set-all left behind. Get-all sends no payload, so an
        // empty or oversized object does not stop it, while a missing object or instance does.
        EXPECT_EQ(c.getAll, proxy.buildGetAll(cmd)) << c.what;
    }
}

TEST(VCCClassTest, ReplyAcceptanceRejectsNakCommandHeartbeat) {
    BytesObj obj({1}, 1);
    VCCConfigClass proxy(7, &obj, 2);
    for (uint8_t type : {VCPacket::kMsgNak, VCPacket::kMsgCommand, VCPacket::kMsgHeartbeat}) {
        VCPacket r(20);
        ASSERT_EQ(e_vcerrSuccess, receiveFrame(r, reply(type, 4), {1, 2, 3}));
        // Starts at 1 so that the 0 expected after decodeValue16 proves that a refusal clears the
        // output.
        uint16_t v16 = 1;
        uint8_t inst = 0;
        int count = 0;
        uint8_t cl[4], il[4];
        EXPECT_EQ(e_vcerrUnknownMsgId, VCCClass::acceptReply(r)) << int(type);
        EXPECT_EQ(e_vcerrUnknownMsgId, proxy.decodeGetAll(r)) << int(type);
        EXPECT_EQ(e_vcerrUnknownMsgId, proxy.decodeValue16(r, v16)) << int(type);
        EXPECT_EQ(0, v16);
        EXPECT_EQ(e_vcerrUnknownMsgId, proxy.decodeCreate(r, inst)) << int(type);
        EXPECT_EQ(e_vcerrUnknownMsgId, proxy.decodeInstanceList(r, count, cl, il, 4)) << int(type);
        EXPECT_EQ(e_vcerrUnknownMsgId, proxy.decodeReply(r, nullptr, 0)) << int(type);
        EXPECT_EQ(e_vcerrUnknownMsgId, proxy.decodeSetAll(r)) << int(type);
        // The type is checked before the object is touched; with minIn 1 it would have taken the
        // three payload bytes.
        EXPECT_TRUE(obj.received_.empty());
    }
    for (uint8_t type : {VCPacket::kMsgResponse, VCPacket::kMsgMethodReply}) {
        VCPacket r(20);
        ASSERT_EQ(e_vcerrSuccess, receiveFrame(r, reply(type, 4), {}));
        EXPECT_EQ(e_vcerrSuccess, VCCClass::acceptReply(r)) << int(type);
    }
}

TEST(VCCClassTest, ConfirmationsNeedResponseType) {
    VCCConfigClass proxy(7, nullptr, 2);
    VCPacket r(20);
    ASSERT_EQ(e_vcerrSuccess, receiveFrame(r, reply(VCPacket::kMsgResponse, 5), {}));
    EXPECT_EQ(e_vcerrSuccess, proxy.decodeSetAll(r));
    EXPECT_EQ(e_vcerrSuccess, proxy.decodeReset(r));
    EXPECT_EQ(e_vcerrSuccess, proxy.decodeDelete(r));
    // The same service 5, now as a method reply: acceptReply lets this type through, but the three
    // confirmations need a plain response.
    ASSERT_EQ(e_vcerrSuccess, receiveFrame(r, reply(VCPacket::kMsgMethodReply, 5), {}));
    EXPECT_EQ(e_vcerrUnknownMsgId, proxy.decodeSetAll(r));
    EXPECT_EQ(e_vcerrUnknownMsgId, proxy.decodeReset(r));
    EXPECT_EQ(e_vcerrUnknownMsgId, proxy.decodeDelete(r));
}

TEST(VCCClassTest, GetAllDeserialisesPayload) {
    BytesObj obj({}, 2);
    VCCConfigClass proxy(7, &obj, 2);
    VCPacket r(20);
    ASSERT_EQ(e_vcerrSuccess, receiveFrame(r, reply(VCPacket::kMsgResponse, 4), {9, 8, 7}));
    EXPECT_EQ(e_vcerrSuccess, proxy.decodeGetAll(r));
    EXPECT_EQ("09 08 07", hexOf(obj.received_));

    // One byte is below minIn 2, so deserialize returns 0 and the decoder turns that into a length
    // error.
    ASSERT_EQ(e_vcerrSuccess, receiveFrame(r, reply(VCPacket::kMsgResponse, 4), {9}));
    EXPECT_EQ(e_vcerrInvalidLength, proxy.decodeGetAll(r)) << "object refuses a short payload";
    ASSERT_EQ(e_vcerrSuccess, receiveFrame(r, reply(VCPacket::kMsgResponse, 4), {}));
    EXPECT_EQ(e_vcerrInvalidLength, proxy.decodeGetAll(r));
}

TEST(VCCClassTest, Value16AndCreate) {
    VCCConfigClass proxy(7, nullptr, 2);
    VCPacket r(20);
    uint16_t v = 99;
    ASSERT_EQ(e_vcerrSuccess, receiveFrame(r, reply(VCPacket::kMsgResponse, 6), {0x12}));
    EXPECT_EQ(e_vcerrInvalidLength, proxy.decodeValue16(r, v));
    EXPECT_EQ(0, v);
    // The first two bytes are read high byte first, giving 0x1234; the surplus 0x56 does no harm.
    ASSERT_EQ(e_vcerrSuccess, receiveFrame(r, reply(VCPacket::kMsgResponse, 6), {0x12, 0x34, 0x56}));
    EXPECT_EQ(e_vcerrSuccess, proxy.decodeValue16(r, v));
    EXPECT_EQ(0x1234, v);

    uint8_t inst = 0;
    // The new instance number comes from the instance byte of the header, here 4, not from the
    // payload, which is empty.
    ASSERT_EQ(e_vcerrSuccess, receiveFrame(r, reply(VCPacket::kMsgResponse, 8, 4), {}));
    EXPECT_EQ(e_vcerrSuccess, proxy.decodeCreate(r, inst));
    EXPECT_EQ(4, inst);
}

TEST(VCCClassTest, InstanceList) {
    VCCConfigClass proxy(7, nullptr, 0);
    struct Case {
        const char* what;
        // The first byte is the number of entries, followed by one class and instance pair per
        // entry. "02 35 01 35 02" gives classes 35 35 and instances 01 02.
        std::string payload;
        int maxEntries;
        bool nullLists;
        int expected;
        // The count is reported even with some errors: 8 when the lists are too short, 3 when
        // pairs are missing. It is 0 for null lists or an empty payload.
        int count;
        std::string classes;  // first count entries
        std::string instances;
    };
    const std::vector<Case> cases = {
        {"two entries", "02 35 01 35 02", 7, false, e_vcerrSuccess, 2, "35 35", "01 02"},
        {"no entries", "00", 7, false, e_vcerrSuccess, 0, "", ""},
        {"empty payload", "", 7, false, e_vcerrInvalidLength, 0, "", ""},
        {"null lists", "01 35 01", 7, true, e_vcerrParamRange, 0, "", ""},
        {"count 8 above 7 entries", "08 01 01 02 02 03 03 04 04 05 05 06 06 07 07 08 08", 7, false, e_vcerrParamRange,
         8, "", ""},
        {"pairs missing from the payload", "03 35 01 35", 7, false, e_vcerrInvalidLength, 3, "", ""},
    };
    for (const auto& c : cases) {
        VCPacket r(40);
        ASSERT_EQ(e_vcerrSuccess, receiveFrame(r, reply(VCPacket::kMsgResponse, 10, 0), bytesOf(c.payload)));
        uint8_t cl[8], il[8];
        // The 0xEE fill shows whether a refused decode has written to the lists, and count starts
        // at -1 to show that it was set.
        std::memset(cl, 0xEE, sizeof cl);
        std::memset(il, 0xEE, sizeof il);
        int count = -1;
        EXPECT_EQ(c.expected, proxy.decodeInstanceList(r, count, c.nullLists ? nullptr : cl, c.nullLists ? nullptr : il,
                                                       c.maxEntries))
            << c.what;
        EXPECT_EQ(c.count, count) << c.what;
        if (c.expected == e_vcerrSuccess) {
            EXPECT_EQ(c.classes, hexOf(cl, count)) << c.what;
            EXPECT_EQ(c.instances, hexOf(il, count)) << c.what;
        } else if (!c.nullLists) {
            EXPECT_EQ(0xEE, cl[0]) << c.what << ": lists must stay unfilled";
        }
    }
}

TEST(VCCClassTest, ValueEncoders) {
    VCCConfigClass proxy;
    VCPacket cmd(20);
    // The ten bytes are used up by the length field, header and integrity bytes, so even one byte
    // of value does not fit.
    VCPacket tiny(10);  // no payload room
    const uint32_t v32 = 0x01020304;
    const uint16_t v16 = 0xA1B2;
    const uint8_t v8 = 0x7F;
    uint32_t c32 = 0;
    uint16_t c16 = 0;
    uint8_t c8 = 0;

    EXPECT_EQ(e_vcerrInvalidLength, proxy.putU8(cmd, &c8, &v8, 0));
    EXPECT_EQ(e_vcerrInvalidLength, proxy.putU8(tiny, &c8, &v8, 1));
    EXPECT_EQ(e_vcerrInvalidLength, proxy.putU16(cmd, &c16, &v16, 1));
    EXPECT_EQ(e_vcerrInvalidLength, proxy.putU32(cmd, &c32, &v32, 3));
    EXPECT_EQ(e_vcerrInvalidLength, proxy.putU32(cmd, &c32, nullptr, 4));
    // The values are small enough not to wrap when added, so a sum of 0 means that none of the
    // three caches was written.
    EXPECT_EQ(0u, c32 + c16 + c8) << "refusals leave the cache";

    ASSERT_EQ(e_vcerrSuccess, proxy.putU8(cmd, &c8, &v8, 1));
    EXPECT_EQ("7F", hexOf(cmd.payload(), 1));
    EXPECT_EQ(0x7F, c8);
    ASSERT_EQ(e_vcerrSuccess, proxy.putU16(cmd, &c16, &v16, 2));
    // The value is taken in host order and goes into the payload high byte first, while the cache
    // keeps the host value.
    EXPECT_EQ("A1 B2", hexOf(cmd.payload(), 2));
    EXPECT_EQ(0xA1B2, c16);
    // The cache pointer may be null; the value is then only encoded.
    ASSERT_EQ(e_vcerrSuccess, proxy.putU32(cmd, nullptr, &v32, 4));
    EXPECT_EQ("01 02 03 04", hexOf(cmd.payload(), 4));
}

TEST(VCCClassTest, ValueDecoders) {
    VCCConfigClass proxy;
    VCPacket r(20);
    ASSERT_EQ(e_vcerrSuccess, receiveFrame(r, reply(VCPacket::kMsgResponse, 1), {1, 2, 3}));
    uint32_t o32 = 0, c32 = 0;
    uint16_t o16 = 0, c16 = 0;
    uint8_t o8 = 0, c8 = 0;
    // A short payload and a short caller's buffer give the same status, and the cache must stay as
    // it was.
    EXPECT_EQ(e_vcerrNoRoom, proxy.getU32(r, &c32, &o32, 4)) << "3-byte payload";
    EXPECT_EQ(0u, c32);
    EXPECT_EQ(e_vcerrNoRoom, proxy.getU16(r, &c16, &o16, 1)) << "caller's buffer too small";
    EXPECT_EQ(e_vcerrSuccess, proxy.getU16(r, &c16, &o16, 2));
    EXPECT_EQ(0x0102, c16);
    EXPECT_EQ(0x0102, o16);
    // With a null output the length 0 is not checked, so a reply can be decoded for the cache
    // alone. The next call does the reverse with a null cache.
    EXPECT_EQ(e_vcerrSuccess, proxy.getU8(r, &c8, nullptr, 0)) << "cache only";
    EXPECT_EQ(1, c8);
    EXPECT_EQ(e_vcerrSuccess, proxy.getU8(r, nullptr, &o8, 1));
    EXPECT_EQ(1, o8);

    ASSERT_EQ(e_vcerrSuccess, receiveFrame(r, reply(VCPacket::kMsgResponse, 1), {}));
    EXPECT_EQ(e_vcerrNoRoom, proxy.getU8(r, &c8, &o8, 1));
    ASSERT_EQ(e_vcerrSuccess, receiveFrame(r, reply(VCPacket::kMsgResponse, 1), {0xFF, 0xFE, 0xFD, 0xFC}));
    EXPECT_EQ(e_vcerrSuccess, proxy.getU32(r, &c32, &o32, 4));
    EXPECT_EQ(0xFFFEFDFCu, o32);
    EXPECT_EQ(0xFFFEFDFCu, c32);
}

TEST(VCCClassTest, DecodeReplyDispatchesOnService) {
    BytesObj obj({}, 1);
    VCCConfigClass proxy(7, &obj, 2);
    struct Case {
        const char* what;
        VCT_header header;
        std::string payload;
        // The room the caller offers in param: a 16-bit value needs 2 bytes and a created instance
        // number needs 1, so 1 and 0 are refused.
        int paramLen;
        int expected;
    };
    const std::vector<Case> cases = {
        {"unknown service 11", reply(1, 11), "", 4, e_vcerrUnknownService},
        {"heartbeat", {4, 5, 0, 0, 0, 0}, "", 4, e_vcerrUnknownMsgId},
        {"set all", reply(1, 5), "", 4, e_vcerrSuccess},
        {"get all into the object", reply(1, 4), "0A", 4, e_vcerrSuccess},
        {"16-bit value", reply(1, 6), "BE EF", 4, e_vcerrSuccess},
        {"16-bit value without room", reply(1, 6), "BE EF", 1, e_vcerrInvalidLength},
        {"create", reply(1, 8, 6), "", 1, e_vcerrSuccess},
        {"create without room", reply(1, 8, 6), "", 0, e_vcerrInvalidLength},
        {"instance list is not decoded here", reply(1, 10), "00", 4, e_vcerrUnknown},
        {"reset", reply(1, 7), "", 4, e_vcerrSuccess},
        {"delete with wrong type", reply(3, 9), "", 4, e_vcerrUnknownMsgId},
        {"config class attribute 1", reply(1, 1, 0, 1), "05", 4, e_vcerrSuccess},
        {"config method reply", reply(3, 3, 2, 1), "", 4, e_vcerrSuccess},
    };
    for (const auto& c : cases) {
        VCPacket r(20);
        ASSERT_EQ(e_vcerrSuccess, receiveFrame(r, c.header, bytesOf(c.payload))) << c.what;
        uint8_t param[4] = {};
        EXPECT_EQ(c.expected, proxy.decodeReply(r, param, c.paramLen)) << c.what;
        if (std::string(c.what) == "16-bit value") {
            // decodeReply leaves the value in host order in a plain byte array, so it is copied
            // out rather than read through a cast pointer, which could be misaligned.
            uint16_t v;
            std::memcpy(&v, param, 2);
            EXPECT_EQ(0xBEEF, v);
        }
        if (std::string(c.what) == "create") {
            EXPECT_EQ(6, param[0]);
        }
    }
}

}  // namespace
