// The class proxies of the instrument's own classes: attribute tables, the frames their
// builders produce, and how their decoders treat good and bad replies.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/KVTCAttnCfgClass.h"
#include "device/KVTCAvgExCfgClass.h"
#include "device/KVTCComponentInfoClass.h"
#include "device/KVTCFeatureClass.h"
#include "device/KVTCHostCfgClass.h"
#include "device/KVTCStdCfgClass.h"
#include "device/KVTCStdDAQClass.h"
#include "device/KVTDataPool.h"
#include "device/StdDataset.h"
#include "velkcomm/VCStatus.h"
#include "velkcomm/VCWire.h"
#include "HexBytes.h"

namespace {

using kvt2test::hexOf;

std::string frame(const VCPacket& p) {
    return hexOf(p.buffer(), p.totalSize());
}

// A reply frame as the instrument would send it.
struct Reply {
    // Declared before the packet because members are initialised in this order and the packet is
    // set up on this buffer.
    uint8_t buf[1024] = {};
    VCPacket packet{buf, sizeof buf};

    // The steps follow the frame: header, payload, length, then finalize, which needs the length.
    // The payload has to fit behind the header, as it is copied before its length is set. The
    // check is an EXPECT because googletest's ASSERT macros cannot be used in a constructor.
    Reply(uint8_t msgType, uint8_t service, uint8_t classId, uint8_t instance, uint8_t attrId,
          const std::vector<uint8_t>& payload) {
        packet.clear();
        packet.setHeader(VCT_header{msgType, 1, service, classId, instance, attrId});
        // An empty vector may return a null data(), which memcpy must not be given even for zero
        // bytes.
        if (!payload.empty()) std::memcpy(packet.payload(), payload.data(), payload.size());
        packet.setPayloadLength(static_cast<int>(payload.size()));
        EXPECT_EQ(packet.finalize(), e_vcerrSuccess);
    }
};

struct Cmd {
    uint8_t buf[600] = {};
    VCPacket packet;
    // A smaller capacity makes the packet behave as if its buffer were short. Ten bytes go to the
    // framing, so 20 leaves 10 for the payload and 150 leaves 140. The value must not exceed the
    // 600 bytes of the array.
    explicit Cmd(int capacity = 600) : packet(buf, capacity) { packet.clear(); }
};

}  // namespace

// ---- attenuation ------------------------------------------------------------

TEST(KVTCAttnCfgClassTest, SettingAnAttributeSendsTheValueAndKeepsTheObjectInItsLimits) {
    // Each row holds what goes on the wire and what the object keeps. In the first frame 0009 is
    // the length, 02 a command, 00 the connection instance, 02 the set service, 22 class 34, 01
    // the instance, 20 attribute 32 and the next 00 the value.
    struct Case {
        const char* what;
        uint8_t attr;
        uint8_t value;
        const char* frame;
        bool isAuto;
        uint8_t voltage, current, resetDelay;
    };
    // Defaults of the attenuation object: auto 1, voltage 12, current 12, reset delay 10.
    const Case cases[] = {
        {"auto off", 32, 0, "00 09 02 00 02 22 01 20 00 00 00", false, 12, 12, 10},
        {"auto: any non-zero byte is on", 32, 7, "00 09 02 00 02 22 01 20 07 00 00", true, 12, 12, 10},
        {"voltage above 30 is sent as given, kept as 30", 33, 40, "00 09 02 00 02 22 01 21 28 00 00", true, 30, 12, 10},
        {"current within limits", 34, 17, "00 09 02 00 02 22 01 22 11 00 00", true, 12, 17, 10},
        {"reset delay", 35, 99, "00 09 02 00 02 22 01 23 63 00 00", true, 12, 12, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new proxy for each row starts from the defaults, so the three columns a row does not
        // set also prove that nothing else moved.
        KVTCAttnCfgClass attn(1);
        Cmd cmd;
        ASSERT_EQ(attn.buildSetAttribute(cmd.packet, c.attr, &c.value, 1, true), e_vcerrSuccess);
        // The frame and the object can disagree after an out-of-range set: 40 travels as hex 28
        // while the object keeps 30.
        EXPECT_EQ(frame(cmd.packet), c.frame);
        EXPECT_EQ(attn.attnObj().isAuto(), c.isAuto);
        EXPECT_EQ(attn.attnObj().getVoltageAtten(), c.voltage);
        EXPECT_EQ(attn.attnObj().getCurrentAtten(), c.current);
        EXPECT_EQ(attn.attnObj().getResetDelay(), c.resetDelay);
    }
}

TEST(KVTCAttnCfgClassTest, AttributeRequestsFollowTheConfigurationTableOutsideTheOwnRange) {
    struct Case {
        const char* what;
        uint8_t attr;
        bool instanceLevel;
        int status;
        const char* frame;
    };
    // The level flag decides the instance byte: 01 for the proxy's own instance, 00 for the class.
    // It also decides which attribute numbers exist. Number 1 is known at the class level and gets
    // 21 at the instance level, whereas 33 at the class level and 36 get 9.
    const Case cases[] = {
        {"own attribute at the instance", 33, true, 1, "00 08 02 00 01 22 01 21 00 00"},
        {"class attribute 1 at the class level", 1, false, 1, "00 08 02 00 01 22 00 01 00 00"},
        {"class attribute 2 at the class level", 2, false, 1, "00 08 02 00 01 22 00 02 00 00"},
        {"class attribute 1 at the instance level", 1, true, 21, ""},
        {"own attribute at the class level", 33, false, 9, ""},
        {"unknown attribute", 36, true, 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KVTCAttnCfgClass attn(1);
        Cmd cmd;
        EXPECT_EQ(attn.buildGetAttribute(cmd.packet, c.attr, c.instanceLevel), c.status);
        // Refused rows have no frame to compare, so the packet is looked at after a success alone.
        if (c.status == e_vcerrSuccess) {
            EXPECT_EQ(frame(cmd.packet), c.frame);
        }
    }
}

TEST(KVTCAttnCfgClassTest, DecodingAnAttributeStoresItAndRefusesWrongReplies) {
    KVTCAttnCfgClass attn(1);
    uint8_t out = 0;
    // The two 34s are different things: the first is the class and the second the attribute,
    // current attenuation.
    Reply good(1, 1, 34, 1, 34, {25});
    EXPECT_EQ(attn.decodeGetAttribute(good.packet, 34, &out, 1), e_vcerrSuccess);
    EXPECT_EQ(out, 25);
    EXPECT_EQ(attn.attnObj().getCurrentAtten(), 25);

    struct Case {
        const char* what;
        uint8_t msgType, service;
        std::vector<uint8_t> payload;
        int outLen;
        int status;
    };
    // The object holds 25 from the good reply and no row carries 25, so a value stored from a
    // refused reply would show.
    const Case bad[] = {
        {"a NAK", 0, 1, {9}, 1, e_vcerrUnknownMsgId},
        {"a command", 2, 1, {5}, 1, e_vcerrUnknownMsgId},
        {"a set reply", 1, 2, {5}, 1, e_vcerrUnknownService},
        {"an empty payload", 1, 1, {}, 1, e_vcerrNoRoom},
        {"no room in the caller's buffer", 1, 1, {5}, 0, e_vcerrNoRoom},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.what);
        Reply r(c.msgType, c.service, 34, 1, 34, c.payload);
        // The last row has a good payload and still leaves the object alone: a value that cannot
        // be handed to the caller is not kept either.
        EXPECT_EQ(attn.decodeGetAttribute(r.packet, 34, &out, c.outLen), c.status);
        EXPECT_EQ(attn.attnObj().getCurrentAtten(), 25);
    }
}

TEST(KVTCConfigClassTest, ConfigurationClassesShareTheClassAttributeCache) {
    // Three proxies for three different classes, 34, 33 and 50, none of which is given a reference
    // to another.
    KVTCAttnCfgClass attn(1);
    KVTCHostCfgClass host(1);
    KVTCAvgExCfgClass avg(1);
    // Instance 0 marks a class-level reply. Its two bytes arrive high byte first and reach the
    // caller as the number 0x1234.
    Reply r(1, 1, 34, 0, 2, {0x12, 0x34});
    uint16_t out = 0;
    ASSERT_EQ(attn.decodeGetAttribute(r.packet, 2, &out, sizeof out), e_vcerrSuccess);
    EXPECT_EQ(out, 0x1234);
    VCT_configClassAttr seen{};
    host.getClassAttributes(&seen);
    EXPECT_EQ(seen.attr2, 0x1234);

    // A set through one proxy is visible through another at once.
    Cmd cmd;
    const uint8_t value = 0x5A;
    // No reply is decoded after this, so it is the building of the request that writes the shared
    // value.
    ASSERT_EQ(avg.buildSetAttribute(cmd.packet, 1, &value, 1, false), e_vcerrSuccess);
    EXPECT_EQ(frame(cmd.packet), "00 09 02 00 02 32 00 01 5A 00 00");
    attn.getClassAttributes(&seen);
    EXPECT_EQ(seen.attr1, 0x5A);
}

// ---- host configuration -----------------------------------------------------

TEST(KVTCHostCfgClassTest, SettingScalarsAndTheClock) {
    KVTCHostCfgClass host(1);
    Cmd cmd;
    const uint16_t port = 10050;
    // The caller passes the port in the machine's own byte order and the builder puts it on the
    // wire high byte first: 10050 = 0x2742 becomes 27 42.
    ASSERT_EQ(host.buildSetAttribute(cmd.packet, 35, &port, sizeof port, true), e_vcerrSuccess);
    EXPECT_EQ(frame(cmd.packet), "00 0A 02 00 02 21 01 23 27 42 00 00");
    EXPECT_EQ(host.hostObj().getPort(), 10050);

    const VCT_datetime t{2021, 4, 20, 13, 5, 9, 123, 456};
    // The clock is eight 16-bit numbers, so 15 bytes are one short. The same packet is used again
    // right after this refusal.
    EXPECT_EQ(host.buildSetAttribute(cmd.packet, 38, &t, 15, true), e_vcerrInvalidLength);
    ASSERT_EQ(host.buildSetAttribute(cmd.packet, 38, &t, sizeof t, true), e_vcerrSuccess);
    // The length 0x18 = 24 is the usual 8 plus 16 bytes of clock.
    EXPECT_EQ(frame(cmd.packet), "00 18 02 00 02 21 01 26 07 E5 00 04 00 14 00 0D 00 05 00 09 00 7B 01 C8 00 00");
    VCT_datetime kept{};
    host.hostObj().getClock(&kept);
    EXPECT_EQ(std::memcmp(&kept, &t, sizeof t), 0);

    // The clock does not fit a command buffer with a 10-byte payload.
    Cmd small(20);
    EXPECT_EQ(host.buildSetAttribute(small.packet, 38, &t, sizeof t, true), e_vcerrInvalidLength);
}

TEST(KVTCHostCfgClassTest, TextsAreCutToTheirFieldAndMustFitThePayload) {
    KVTCHostCfgClass host(1);
    Cmd cmd(20);  // room for a 10-byte payload
    const char fits[] = "10.0.0.1";
    // Eight characters and the NUL make 9 bytes, which fit the 10 available; the length becomes 8
    // + 9 = 17 = 0x11.
    ASSERT_EQ(host.buildSetAttribute(cmd.packet, 34, fits, sizeof fits, true), e_vcerrSuccess);
    EXPECT_EQ(frame(cmd.packet), "00 11 02 00 02 21 01 22 31 30 2E 30 2E 30 2E 31 00 00 00");
    char ip[32] = {};
    EXPECT_STREQ(host.hostObj().getIPAddress(ip, sizeof ip), "10.0.0.1");

    // Ten characters and the NUL do not fit: nothing is built, nothing is kept.
    Cmd fresh(20);
    const char tooLong[] = "192.168.10";
    EXPECT_EQ(host.buildSetAttribute(fresh.packet, 34, tooLong, sizeof tooLong, true), e_vcerrInvalidLength);
    // A new packet is used for this case because the earlier one still holds its frame, and length
    // 0 could not be told from it.
    EXPECT_EQ(fresh.packet.length(), 0);
    EXPECT_STREQ(host.hostObj().getIPAddress(ip, sizeof ip), "10.0.0.1");

    // valueLen bounds the copy even when the caller's text runs on.
    Cmd cut;
    // Three characters are taken and a NUL is added behind them, so the payload has four bytes
    // although valueLen is 3.
    ASSERT_EQ(host.buildSetAttribute(cut.packet, 36, "abcdef", 3, true), e_vcerrSuccess);
    EXPECT_EQ(frame(cut.packet), "00 0C 02 00 02 21 01 24 61 62 63 00 00 00");

    // A 300-character text keeps 254 characters.
    std::string longText(300, 'x');
    Cmd big;
    ASSERT_EQ(host.buildSetAttribute(big.packet, 37, longText.c_str(), 300, true), e_vcerrSuccess);
    // 254 characters and the NUL. The packet has room for far more, so the limit here is the text
    // field.
    EXPECT_EQ(big.packet.payloadLength(), 255);
}

TEST(KVTCHostCfgClassTest, DecodingTextsAndTheClock) {
    KVTCHostCfgClass host(1);
    Reply text(1, 1, 33, 1, 33, {'o', 'u', 't', 0});
    char out[3] = {};
    ASSERT_EQ(host.decodeGetAttribute(text.packet, 33, out, sizeof out), e_vcerrSuccess);
    EXPECT_STREQ(out, "ou");  // cut to the caller's buffer, terminated
    char kept[32] = {};
    // The object keeps the full text even though the caller's three bytes held just two characters
    // of it.
    EXPECT_STREQ(host.hostObj().getDebugOutput(kept, sizeof kept), "out");

    Reply unterminated(1, 1, 33, 1, 33, {'a', 'b'});
    // The text must end within the payload; without a NUL there the reply is refused.
    EXPECT_EQ(host.decodeGetAttribute(unterminated.packet, 33, out, sizeof out), e_vcerrNoRoom);

    Reply clock(1, 1, 33, 1, 38, {0x07, 0xE5, 0, 4, 0, 20, 0, 13, 0, 5, 0, 9, 0, 123, 0x01, 0xC8});
    VCT_datetime t{};
    // The payload is complete here and the caller's buffer is the part that is one byte short. The
    // reply with four clock bytes further down is the opposite case, and both give the same
    // status.
    EXPECT_EQ(host.decodeGetAttribute(clock.packet, 38, &t, 15), e_vcerrNoRoom);
    ASSERT_EQ(host.decodeGetAttribute(clock.packet, 38, &t, sizeof t), e_vcerrSuccess);
    const VCT_datetime expected{2021, 4, 20, 13, 5, 9, 123, 456};
    EXPECT_EQ(std::memcmp(&t, &expected, sizeof t), 0);

    Reply shortClock(1, 1, 33, 1, 38, {0x07, 0xE5, 0, 4});
    EXPECT_EQ(host.decodeGetAttribute(shortClock.packet, 38, &t, sizeof t), e_vcerrNoRoom);

    // 10051 differs from the default of 10050, so the check on the object cannot pass by accident.
    Reply port(1, 1, 33, 1, 35, {0x27, 0x43});
    uint16_t p = 0;
    ASSERT_EQ(host.decodeGetAttribute(port.packet, 35, &p, sizeof p), e_vcerrSuccess);
    EXPECT_EQ(p, 10051);
    EXPECT_EQ(host.hostObj().getPort(), 10051);
}

// ---- standard configuration -------------------------------------------------

TEST(KVTCStdCfgClassTest, ScalarAttributesAreSentAsGivenAndKeptWithinLimits) {
    struct Case {
        const char* what;
        uint8_t attr;
        uint32_t value;
        int width;
        const char* payload;
    };
    const Case cases[] = {
        {"five fundamentals", 32, 5, 1, "05"},       {"update rate", 34, 0x01020304, 4, "01 02 03 04"},
        {"averaging window 9", 35, 9, 1, "09"},      {"average change", 36, 0x1234, 2, "12 34"},
        {"de-embedding options", 37, 0x81, 1, "81"}, {"twelve segments", 38, 12, 1, "0C"},
        {"switch without field", 40, 1, 1, "01"},    {"six states", 41, 6, 1, "06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KVTCStdCfgClass cfg(53, 1);
        Cmd cmd;
        uint8_t b = static_cast<uint8_t>(c.value);
        uint16_t w = static_cast<uint16_t>(c.value);
        uint32_t d = c.value;
        const void* value = c.width == 1   ? static_cast<const void*>(&b)
                            : c.width == 2 ? static_cast<const void*>(&w)
                                           : static_cast<const void*>(&d);
        ASSERT_EQ(cfg.buildSetAttribute(cmd.packet, c.attr, value, c.width, true), e_vcerrSuccess);
        EXPECT_EQ(cmd.packet.classId(), 53);
        EXPECT_EQ(cmd.packet.attrId(), c.attr);
        EXPECT_EQ(hexOf(cmd.packet.payload(), cmd.packet.payloadLength()), c.payload);
        // A value narrower than the attribute is refused.
        Cmd narrow;
        if (c.width > 1) {
            EXPECT_EQ(cfg.buildSetAttribute(narrow.packet, c.attr, value, c.width - 1, true), e_vcerrInvalidLength);
        }
    }
    KVTCStdCfgClass cfg(53, 1);
    Cmd cmd;
    const uint8_t big = 200;
    cfg.buildSetAttribute(cmd.packet, 32, &big, 1, true);
    cfg.buildSetAttribute(cmd.packet, 35, &big, 1, true);
    cfg.buildSetAttribute(cmd.packet, 38, &big, 1, true);
    cfg.buildSetAttribute(cmd.packet, 41, &big, 1, true);
    EXPECT_EQ(cfg.stdCfgObj().getNumFundamentals(), 3);
    EXPECT_EQ(cfg.stdCfgObj().getAvgWindow(), 7);
    EXPECT_EQ(cfg.stdCfgObj().getNumSegments(), 10);
    EXPECT_EQ(cfg.stdCfgObj().getNumStates(), 4);
}

TEST(KVTCStdCfgClassTest, FundamentalsTravelAsTheir144ByteWireForm) {
    KVTCStdCfgClass sender(53, 1);
    StdCfgFund funds[3] = {};
    for (int i = 0; i < 3; ++i) {
        funds[i].Freq = 13560000u * static_cast<uint32_t>(i + 1);
        funds[i].HarmSel = static_cast<uint16_t>(0x3 << i);
        funds[i].MeasMode = 2;
        funds[i].StateFreq[0] = funds[i].Freq;
    }
    Cmd cmd;
    uint8_t small[100] = {};
    EXPECT_EQ(sender.buildSetAttribute(cmd.packet, 33, small, sizeof small, true), e_vcerrInvalidLength);
    Cmd tight(150);  // payload capacity 140
    EXPECT_EQ(sender.buildSetAttribute(tight.packet, 33, funds, sizeof funds, true), e_vcerrInvalidLength);

    ASSERT_EQ(sender.buildSetAttribute(cmd.packet, 33, funds, sizeof funds, true), e_vcerrSuccess);
    ASSERT_EQ(cmd.packet.payloadLength(), 144);
    EXPECT_EQ(sender.stdCfgObj().getNumFundamentals(), 3);
    // The frequency of the first fundamental leads its 48 bytes, big-endian.
    EXPECT_EQ(hexOf(cmd.packet.payload(), 4), "00 CE E8 C0");
    EXPECT_EQ(hexOf(cmd.packet.payload() + 48, 4), "01 9D D1 80");

    // The receiving side copies out as many as its object counts as in use.
    KVTCStdCfgClass receiver(53, 1);
    Reply countReply(1, 1, 53, 1, 32, {2});
    ASSERT_EQ(receiver.decodeGetAttribute(countReply.packet, 32, nullptr, 0), e_vcerrSuccess);
    std::vector<uint8_t> body(cmd.packet.payload(), cmd.packet.payload() + 144);
    Reply r(1, 1, 53, 1, 33, body);
    StdCfgFund out[3];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(receiver.decodeGetAttribute(r.packet, 33, small, sizeof small), e_vcerrNoRoom);
    ASSERT_EQ(receiver.decodeGetAttribute(r.packet, 33, out, sizeof out), e_vcerrSuccess);
    EXPECT_EQ(out[0].Freq, 13560000u);
    EXPECT_EQ(out[1].Freq, 27120000u);
    EXPECT_EQ(out[1].HarmSel, 0x6);
    EXPECT_EQ(out[2].Freq, 0xEEEEEEEEu) << "the third entry is not in use and is not copied";

    Reply truncated(1, 1, 53, 1, 33, std::vector<uint8_t>(body.begin(), body.begin() + 143));
    EXPECT_EQ(receiver.decodeGetAttribute(truncated.packet, 33, out, sizeof out), e_vcerrNoRoom);
}

TEST(KVTCStdCfgClassTest, SegmentsTravelAsTheir200ByteWireForm) {
    KVTCStdCfgClass cfg(35, 1);
    DeembedSegment segs[10] = {};
    for (int i = 0; i < 10; ++i) segs[i] = DeembedSegment{0.5f * static_cast<float>(i), 0, 1.0f, 50.0f, 0.66f};
    Cmd cmd;
    EXPECT_EQ(cfg.buildSetAttribute(cmd.packet, 39, segs, 199, true), e_vcerrInvalidLength);
    ASSERT_EQ(cfg.buildSetAttribute(cmd.packet, 39, segs, sizeof segs, true), e_vcerrSuccess);
    EXPECT_EQ(cmd.packet.classId(), 35);
    ASSERT_EQ(cmd.packet.payloadLength(), 200);
    EXPECT_EQ(cfg.stdCfgObj().getNumSegments(), 10);
    // Segment 1: loss 0.5 = 3F000000, then reserved, length 1.0, Z0 50.0.
    EXPECT_EQ(hexOf(cmd.packet.payload() + 20, 16), "3F 00 00 00 00 00 00 00 3F 80 00 00 42 48 00 00");

    std::vector<uint8_t> body(cmd.packet.payload(), cmd.packet.payload() + 200);
    KVTCStdCfgClass other(35, 1);
    Reply r(1, 1, 35, 1, 39, body);
    DeembedSegment out[10] = {};
    ASSERT_EQ(other.decodeGetAttribute(r.packet, 39, out, sizeof out), e_vcerrSuccess);
    EXPECT_EQ(other.stdCfgObj().getNumSegments(), 0) << "the count is a separate attribute";
    DeembedSegment kept{};
    ASSERT_TRUE(other.stdCfgObj().getSegment(kept, 9));
    EXPECT_FLOAT_EQ(kept.Loss, 4.5f);
    EXPECT_FLOAT_EQ(kept.Vp, 0.66f);
}

TEST(KVTCStdCfgClassTest, WholeConfigurationRoundTripsBySetAllAndGetAll) {
    KVTCStdCfgClass sender(53, 1);
    StdCfgFund f{};
    f.Freq = 2000000;
    f.HarmSel = 1;
    f.MeasMode = 2;
    // The object is filled directly, without building requests, because buildSetAll takes its
    // payload from it.
    sender.stdCfgObj().addFundamental(f);
    sender.stdCfgObj().setDataUpdateRate(20);
    Cmd cmd;
    ASSERT_EQ(sender.buildSetAll(cmd.packet), e_vcerrSuccess);
    EXPECT_EQ(cmd.packet.service(), 5);
    EXPECT_EQ(cmd.packet.payloadLength(), StdCfgObj::kWireSize);

    KVTCStdCfgClass receiver(53, 1);
    std::vector<uint8_t> body(cmd.packet.payload(), cmd.packet.payload() + cmd.packet.payloadLength());
    // The bytes of the set-all command (service 5) are played back as a get-all reply (service 4),
    // which works because both carry the same layout.
    Reply r(1, 4, 53, 1, 0, body);
    ASSERT_EQ(receiver.decodeGetAll(r.packet), e_vcerrSuccess);
    EXPECT_TRUE(receiver.stdCfgObj().equals(sender.stdCfgObj()));
}

// ---- component information and features -------------------------------------

TEST(KVTCComponentInfoClassTest, ReadOnlyClassWithInstanceChecks) {
    KVTCComponentInfoClass info(2);
    Cmd cmd;
    // Attributes exist at the instance level alone, and 7 is already outside the range that can be
    // requested.
    EXPECT_EQ(info.buildGetAttribute(cmd.packet, 1, false), e_vcerrUnknownAttribute);
    EXPECT_EQ(info.buildGetAttribute(cmd.packet, 7, true), e_vcerrUnknownAttribute);
    ASSERT_EQ(info.buildGetAttribute(cmd.packet, 6, true), e_vcerrSuccess);
    EXPECT_EQ(frame(cmd.packet), "00 08 02 00 01 20 02 06 00 00");
    const uint8_t v = 1;
    EXPECT_EQ(info.buildSetAttribute(cmd.packet, 1, &v, 1, true), e_vcerrNotImplemented);
    EXPECT_EQ(info.buildInvokeMethod(cmd.packet, 1, nullptr, 0, true), e_vcerrNotImplemented);
    EXPECT_EQ(info.buildReset(cmd.packet, true), e_vcerrNotImplemented);
    EXPECT_EQ(info.buildSetAll(cmd.packet), e_vcerrNotImplemented);
    ASSERT_EQ(info.buildGetAll(cmd.packet), e_vcerrSuccess);
    // Get-all is service 4 and has attribute byte 0, since it names no single attribute.
    EXPECT_EQ(frame(cmd.packet), "00 08 02 00 04 20 02 00 00 00");

    Reply ack(1, 2, 32, 2, 1, {});
    Reply methodReply(3, 2, 32, 2, 1, {});
    // A set reply can be decoded although a set cannot be built here. Message type 1 passes and
    // type 3, a method reply, does not.
    EXPECT_EQ(info.decodeSetAttribute(ack.packet, 1), e_vcerrSuccess);
    EXPECT_EQ(info.decodeSetAttribute(methodReply.packet, 1), e_vcerrUnknownMsgId);
    EXPECT_EQ(info.decodeInvokeMethod(ack.packet, 1, nullptr, 0), e_vcerrNotImplemented);

    char text[8] = {};
    // The proxy was made for instance 2, so a reply from instance 3 is refused before its text is
    // used.
    Reply other(1, 1, 32, 3, 1, {'x', 0});
    EXPECT_EQ(info.decodeGetAttribute(other.packet, 1, text, sizeof text), e_vcerrUnknownInstance);

    Reply name(1, 1, 32, 2, 2, {'P', 'r', 'o', 'b', 'e', '-', '7', '7', 0});
    // The name needs 9 bytes with its NUL and the caller has 8, so the copy loses a character and
    // the object does not.
    ASSERT_EQ(info.decodeGetAttribute(name.packet, 2, text, sizeof text), e_vcerrSuccess);
    EXPECT_STREQ(text, "Probe-7");
    char kept[32] = {};
    info.componentObj().getText(2, kept, sizeof kept);
    EXPECT_STREQ(kept, "Probe-77");

    uint32_t value = 0;
    Reply number(1, 1, 32, 2, 5, {0x00, 0x01, 0xE2, 0x40});
    ASSERT_EQ(info.decodeGetAttribute(number.packet, 5, &value, sizeof value), e_vcerrSuccess);
    EXPECT_EQ(value, 123456u);
    // The object's index is not the attribute number: attribute 5 is found under index 2.
    EXPECT_EQ(info.componentObj().getValue(2), 123456u);

    Reply unknown(1, 1, 32, 2, 9, {0});
    Reply silent(1, 1, 32, 2, 8, {});
    EXPECT_EQ(info.decodeGetAttribute(unknown.packet, 9, &value, sizeof value), e_vcerrUnknownAttribute);
    // Attribute 8 succeeds even with an empty payload, whereas 9 is unknown.
    EXPECT_EQ(info.decodeGetAttribute(silent.packet, 8, &value, sizeof value), e_vcerrSuccess);
    Reply noText(1, 1, 32, 2, 1, {'a', 'b'});
    EXPECT_EQ(info.decodeGetAttribute(noText.packet, 1, text, sizeof text), e_vcerrNoRoom);
}

TEST(KVTCFeatureClassTest, FeaturesAreReadPerInstance) {
    KVTCFeatureClass feature(4);
    Cmd cmd;
    ASSERT_EQ(feature.buildGetAll(cmd.packet), e_vcerrSuccess);
    EXPECT_EQ(frame(cmd.packet), "00 08 02 00 04 34 04 00 00 00");
    ASSERT_EQ(feature.buildGetInstanceList(cmd.packet), e_vcerrSuccess);
    EXPECT_EQ(frame(cmd.packet), "00 08 02 00 0A 34 00 00 00 00");
    EXPECT_EQ(feature.buildGetAttribute(cmd.packet, 4, true), e_vcerrUnknownAttribute);
    EXPECT_EQ(feature.buildSetAll(cmd.packet), e_vcerrNotImplemented);

    Reply value(1, 1, 52, 4, 3, {0x40, 0x40, 0x00, 0x00});  // 3.0f
    uint32_t bits = 0;
    ASSERT_EQ(feature.decodeGetAttribute(value.packet, 3, &bits, sizeof bits), e_vcerrSuccess);
    EXPECT_EQ(bits, 0x40400000u);
    EXPECT_FLOAT_EQ(feature.featureObj().data_.Value, 3.0f);

    Reply avail(1, 1, 52, 4, 2, {0, 0, 0, 1});
    ASSERT_EQ(feature.decodeGetAttribute(avail.packet, 2, nullptr, 0), e_vcerrSuccess);
    EXPECT_EQ(feature.featureObj().data_.Available, 1u);

    // A 60-character name is kept to the 48-byte field.
    std::vector<uint8_t> longName(60, 'n');
    longName.push_back(0);
    Reply name(1, 1, 52, 4, 1, longName);
    char out[100] = {};
    ASSERT_EQ(feature.decodeGetAttribute(name.packet, 1, out, sizeof out), e_vcerrSuccess);
    EXPECT_EQ(std::strlen(feature.featureObj().data_.Name), 47u);
    EXPECT_EQ(std::strlen(out), 47u);

    Reply wrongInstance(1, 1, 52, 5, 2, {0, 0, 0, 1});
    EXPECT_EQ(feature.decodeGetAttribute(wrongInstance.packet, 2, nullptr, 0), e_vcerrUnknownInstance);

    // The instance list: a count byte and (class, instance) pairs.
    Reply list(1, 10, 52, 0, 0, {3, 52, 1, 52, 2, 52, 4});
    int count = 0;
    uint8_t classes[KVTCFeatureClass::kMaxInstances] = {};
    uint8_t instances[KVTCFeatureClass::kMaxInstances] = {};
    ASSERT_EQ(feature.decodeInstanceList(list.packet, count, classes, instances, KVTCFeatureClass::kMaxInstances),
              e_vcerrSuccess);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(hexOf(instances, 3), "01 02 04");
}

// ---- standard acquisition ---------------------------------------------------

namespace {

// Builds the bytes of one dataset for the replies below. The date serves as its mark of identity,
// and the number of records must stay within the 16 the dataset is made for.
std::vector<uint8_t> wireDataset(uint32_t date, int records) {
    StdDataset ds(16);
    for (int i = 0; i < records; ++i) {
        StdMeasurement m{};
        m.Fund = 1;
        m.Harmonic = static_cast<uint8_t>(i + 1);
        EXPECT_TRUE(ds.addRecord(&m));
    }
    const VCT_timestamp stamp{date, 130509, 123456};
    ds.setTimestamp(&stamp);
    std::vector<uint8_t> bytes(static_cast<size_t>(ds.serializedSize()));
    const int n = ds.serialize(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_GT(n, 0);
    // The vector is cut to what was really written, so that datasets can be joined without filler
    // between them.
    bytes.resize(static_cast<size_t>(n));
    return bytes;
}

}  // namespace

TEST(KVTCStdDAQClassTest, DatasetListGoesIntoThePool) {
    KVTCStdDAQClass daq(54, 1);
    Cmd cmd;
    const uint16_t wanted = 5;
    ASSERT_EQ(daq.buildInvokeMethod(cmd.packet, 6, &wanted, sizeof wanted, true), e_vcerrSuccess);
    // Service 3 invokes method 6; its 16-bit argument travels high byte first as 00 05.
    EXPECT_EQ(frame(cmd.packet), "00 0A 02 00 03 36 01 06 00 05 00 00");

    // The list starts with a count byte. The datasets follow back to back with no length of their
    // own, so the start of the second is known once the first has been read.
    std::vector<uint8_t> payload{2};
    const std::vector<uint8_t> a = wireDataset(20210420, 2);
    const std::vector<uint8_t> b = wireDataset(20210421, 3);
    payload.insert(payload.end(), a.begin(), a.end());
    payload.insert(payload.end(), b.begin(), b.end());
    Reply r(1, 3, 54, 1, 6, payload);

    // The second argument has room for an image with 16 records, the same number the scratch
    // dataset can hold.
    KVTDataPool pool(64 * 1024, StdDataset::kImageHeaderSize + 16 * StdDataset::kImageRecordSize);
    StdDataset scratch(16);
    int count = -1;
    // One scratch dataset serves for the whole list. The two entries still come out different
    // below, so the pool does not depend on what scratch holds later.
    ASSERT_EQ(daq.decodeObjectList(r.packet, &pool, &scratch, count), e_vcerrSuccess);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(pool.getCount(), 2);
    StdDataset first(16), second(16);
    // Datasets leave the pool in the order in which they stood in the reply.
    ASSERT_TRUE(pool.get(first));
    ASSERT_TRUE(pool.get(second));
    VCT_timestamp t{};
    first.getTimestamp(&t);
    EXPECT_EQ(t.date, 20210420u);
    EXPECT_EQ(first.getCount(), 2);
    second.getTimestamp(&t);
    EXPECT_EQ(t.date, 20210421u);
    EXPECT_EQ(second.getCount(), 3);
}

TEST(KVTCStdDAQClassTest, AnUnreadableDatasetDoesNotAdvanceThePosition) {
    KVTCStdDAQClass daq(54, 1);
    // Count 3: one good dataset, then bytes that are no dataset. The failed
    // read leaves the position, so the third attempt fails on the same bytes.
    std::vector<uint8_t> payload{3};
    const std::vector<uint8_t> a = wireDataset(20210420, 1);
    payload.insert(payload.end(), a.begin(), a.end());
    payload.insert(payload.end(), 10, 0);
    Reply r(1, 3, 54, 1, 6, payload);
    KVTDataPool pool(64 * 1024, StdDataset::kImageHeaderSize + 16 * StdDataset::kImageRecordSize);
    StdDataset scratch(16);
    int count = -1;
    // The reply as a whole still succeeds. The count tells how many datasets were stored, not how
    // many were announced, so callers must go by it and not by the status.
    ASSERT_EQ(daq.decodeObjectList(r.packet, &pool, &scratch, count), e_vcerrSuccess);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(pool.getCount(), 1);
}

TEST(KVTCStdDAQClassTest, RefusedReplies) {
    KVTCStdDAQClass daq(54, 1);
    KVTDataPool pool(64 * 1024, StdDataset::kImageHeaderSize + 16 * StdDataset::kImageRecordSize);
    StdDataset scratch(16);
    struct Case {
        const char* what;
        uint8_t msgType, service, instance;
        std::vector<uint8_t> payload;
        int status;
    };
    const Case cases[] = {
        {"a NAK", 0, 3, 1, {23}, e_vcerrUnknownMsgId},
        {"a heartbeat", 4, 3, 1, {0}, e_vcerrUnknownMsgId},
        {"a get reply", 1, 1, 1, {0}, e_vcerrUnknownService},
        {"another instance", 1, 3, 2, {0}, e_vcerrUnknownInstance},
        {"no count byte", 1, 3, 1, {}, e_vcerrInvalidLength},
        {"count beyond the payload", 1, 3, 1, {200}, e_vcerrSuccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reply r(c.msgType, c.service, 54, c.instance, 6, c.payload);
        int count = -1;
        // A count of 200 with nothing behind it is no error: the status is success and no dataset
        // is found.
        EXPECT_EQ(daq.decodeObjectList(r.packet, &pool, &scratch, count), c.status);
        // The count starts at -1, so 0 shows that it is written even when the reply is refused.
        EXPECT_EQ(count, 0);
    }
    // All rows share this pool, so one check at the end covers them together.
    EXPECT_EQ(pool.getCount(), 0);

    // Method 4 decodes one object, method 8 wants a method reply.
    const std::vector<uint8_t> one = wireDataset(20210422, 2);
    // A single object has no count byte in front; the dataset starts at the first payload byte.
    Reply single(1, 3, 54, 1, 4, one);
    StdDataset ds(16);
    uint8_t method4 = 4;
    // The target is a dataset object and not a byte buffer, and the length of 0 does not stop the
    // decoding.
    EXPECT_EQ(daq.decodeInvokeMethod(single.packet, method4, &ds, 0), e_vcerrSuccess);
    EXPECT_EQ(ds.getCount(), 2);
    Reply empty(1, 3, 54, 1, 4, {});
    EXPECT_EQ(daq.decodeObject(empty.packet, &ds), e_vcerrInvalidLength);
    Reply m8(3, 3, 54, 1, 8, {});
    Reply m8wrong(1, 3, 54, 1, 8, {});
    // Method 8 is accepted with message type 3 and no payload; the same reply with type 1 is
    // refused.
    EXPECT_EQ(daq.decodeMethod8(m8.packet), e_vcerrSuccess);
    EXPECT_EQ(daq.decodeMethod8(m8wrong.packet), e_vcerrUnknownMsgId);
    // Replies to method 6 go through decodeObjectList, as in the tests above; this entry point
    // turns them down.
    EXPECT_EQ(daq.decodeMethod6or7(m8.packet, nullptr, 0), e_vcerrNotImplemented);
}
