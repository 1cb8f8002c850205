// Attribute and method tables of the connection, identity, supervisor,
// configuration and acquisition class proxies, and the rules by which each
// accepts a reply.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "velkcomm/VCCConfigClass.h"
#include "velkcomm/VCCConnectionClass.h"
#include "velkcomm/VCCDAQClass.h"
#include "velkcomm/VCCIdentityClass.h"
#include "velkcomm/VCCSupervisorClass.h"
#include "velkcomm/VCTestUtil.h"

namespace {

// Counts the calls of setDefaults, so a test can tell whether building a reset reached the object.
// serialize and deserialize return 0, hence it carries no data and suits only tests of attributes,
// methods and resets.
class DefaultsObj : public VCConfigObj {
public:
    int serialize(uint8_t*, int) override { return 0; }
    int deserialize(const uint8_t*, int) override { return 0; }
    int serializedSize() override { return 0; }
    void setDefaults() override { ++defaulted_; }
    bool isValid() override { return true; }
    VCObject& assign(const VCObject&) override { return *this; }
    bool equals(const VCObject& o) override { return &o == this; }
    int defaulted_ = 0;
};

// An acquisition class that reports which reply decoder was chosen.
class ProbeDAQClass : public VCCDAQClass {
public:
    // Class 35 and instance 1 match the headers of the probe cases in ReplyAcceptance. The codes
    // 103 to 167 returned below lie apart from the status values in the tables, so the result
    // names the decoder that ran.
    ProbeDAQClass() : VCCDAQClass(35, nullptr, 1) {}
    int decodeMethod3(const VCPacket&, void*, int) override { return 103; }
    int decodeMethod4(const VCPacket&, void*, int) override { return 104; }
    int decodeMethod5(const VCPacket&, void*, int) override { return 105; }
    // Methods 6 and 7 share one decoder, so both must answer 167.
    int decodeMethod6or7(const VCPacket&, void*, int) override { return 167; }
    int decodeMethod8(const VCPacket&) override { return 108; }
};

// The braces build a vector with the single element v, not one with v elements.
std::vector<uint8_t> u8(uint8_t v) {
    return {v};
}
// Gives the bytes as a caller would hold them in memory, in host order. The swap to wire order is
// the proxy's work: u16(5000) has to come out as 13 88 in the frame.
std::vector<uint8_t> u16(uint16_t v) {
    std::vector<uint8_t> b(2);
    std::memcpy(b.data(), &v, 2);
    return b;
}
std::vector<uint8_t> u32(uint32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}
// Two separate host-order words, as in an array of uint16_t. A proxy must swap them one by one:
// pair16(3, 6) becomes 00 03 00 06.
std::vector<uint8_t> pair16(uint16_t a, uint16_t b) {
    std::vector<uint8_t> v = u16(a);
    const std::vector<uint8_t> w = u16(b);
    v.insert(v.end(), w.begin(), w.end());
    return v;
}
// Leaves out the terminating NUL, so a 00 after the name in an expected frame was added by the
// proxy.
std::vector<uint8_t> text(const char* s) {
    return std::vector<uint8_t>(s, s + std::strlen(s));
}

// Selects the builder that runBuildCases calls. For Reset, the id and value of the case are not
// used.
enum class Op { Get, Set, Method, Reset };

// One build request and its outcome. The proxy is borrowed and must outlive the run, and frame is
// left empty where expected is not 1, the success status, because it is not compared then.
struct BuildCase {
    const char* what;
    VCCClass* proxy;
    Op op;
    uint8_t id;
    bool instanceLevel;
    std::vector<uint8_t> value;  // caller's value or parameter, host order
    // A length other than the true size tests how the proxy treats it: text("abc") with 2 sends
    // only "ab", and pair16(3, 6) with 3 is refused.
    int valueLen;                // -1: the size of value
    int expected;
    const char* frame;  // whole frame when built
};

struct Proxies {
    // Declared before cfg, which is given its address: members are destroyed in reverse order, so
    // the object outlives its proxy.
    DefaultsObj cfgObj;
    VCCConnectionClass conn{4};
    VCCIdentityClass ident{2};
    VCCSupervisorClass sup;
    VCCConfigClass cfg{53, &cfgObj, 1};
    VCCDAQClass daq{35, nullptr, 1};
    Proxies() {
        // The list needs its type spelled out because the pointers have five different types.
        // Connection instance 4 is the fourth byte of the frames expected in the tables.
        for (VCCClass* p : std::initializer_list<VCCClass*>{&conn, &ident, &sup, &cfg, &daq}) p->setConnInst(4);
    }
};

void runBuildCases(const std::vector<BuildCase>& cases) {
    for (const auto& c : cases) {
        // A new packet for each case, so a refused build cannot show the frame of the case before
        // it.
        VCPacket cmd(40);
        // An empty value is passed as a null pointer with length 0, which is how "method 8 without
        // parameter" asks for its refusal.
        const void* value = c.value.empty() ? nullptr : c.value.data();
        const int len = c.valueLen >= 0 ? c.valueLen : static_cast<int>(c.value.size());
        // No builder is expected to return -1, so a case whose switch branch did not run fails.
        int status = -1;
        switch (c.op) {
            case Op::Get:
                status = c.proxy->buildGetAttribute(cmd, c.id, c.instanceLevel);
                break;
            case Op::Set:
                status = c.proxy->buildSetAttribute(cmd, c.id, value, len, c.instanceLevel);
                break;
            case Op::Method:
                status = c.proxy->buildInvokeMethod(cmd, c.id, value, len, c.instanceLevel);
                break;
            case Op::Reset:
                status = c.proxy->buildReset(cmd, c.instanceLevel);
                break;
        }
        EXPECT_EQ(c.expected, status) << c.what;
        if (status == e_vcerrSuccess) {
            EXPECT_EQ(c.frame, wireHex(cmd)) << c.what;
        } else {
            // The length bytes must still be zero after a refusal, even if the builder wrote
            // further into the buffer before it gave up.
            EXPECT_EQ("00 00", hexOf(cmd.buffer(), 2)) << c.what << ": no frame finalized";
        }
    }
}

// Attributes 1 to 8 exist at instance level only: 0, 9 and a class-level request give 9. Methods
// give 20 whatever their parameter, while reset works at both levels and differs only in the
// instance byte, 04 or 00.
TEST(VCCClassesTest, ConnectionClassTable) {
    Proxies p;
    VCCClass* c = &p.conn;
    runBuildCases({
        {"get word attribute", c, Op::Get, 1, true, {}, -1, 1, "00 08 02 04 01 01 04 01 00 00"},
        {"get byte attribute", c, Op::Get, 8, true, {}, -1, 1, "00 08 02 04 01 01 04 08 00 00"},
        {"get at class level", c, Op::Get, 1, false, {}, -1, 9, ""},
        {"get attribute 9", c, Op::Get, 9, true, {}, -1, 9, ""},
        {"get attribute 0", c, Op::Get, 0, true, {}, -1, 9, ""},
        {"set period", c, Op::Set, 7, true, u16(5000), -1, 1, "00 0A 02 04 02 01 04 07 13 88 00 00"},
        {"set heartbeat enable", c, Op::Set, 3, true, u8(1), -1, 1, "00 09 02 04 02 01 04 03 01 00 00"},
        {"set at class level", c, Op::Set, 1, false, u16(1), -1, 9, ""},
        {"set word from one byte", c, Op::Set, 2, true, u8(1), -1, 10, ""},
        {"set attribute 9", c, Op::Set, 9, true, u8(1), -1, 9, ""},
        {"method", c, Op::Method, 1, true, {}, -1, 20, ""},
        {"reset instance", c, Op::Reset, 0, true, {}, -1, 1, "00 08 02 04 07 01 04 00 00 00"},
        {"reset class", c, Op::Reset, 0, false, {}, -1, 1, "00 08 02 04 07 01 00 00 00 00"},
    });
    // Values set go into the carried object; an instance reset restores its defaults.
    VCPacket cmd(20);
    // Building alone changes the object: 5000 is stored and then replaced by the default 10000
    // before a frame is sent or a reply arrives. Code that drops a built frame has still changed
    // the local values.
    const uint16_t period = 5000;
    ASSERT_EQ(1, p.conn.buildSetAttribute(cmd, 7, &period, 2, true));
    EXPECT_EQ(5000, p.conn.connectionObj().record().heartbeatPeriodMs);
    ASSERT_EQ(1, p.conn.buildReset(cmd, true));
    EXPECT_EQ(10000, p.conn.connectionObj().record().heartbeatPeriodMs);
}

// The instance byte is 02, from ident{2}. Too short a value does not give one common status: three
// bytes give 16 for the revision, attribute 4, but 10 for the pair, attribute 6.
TEST(VCCClassesTest, IdentityClassTable) {
    Proxies p;
    VCCClass* c = &p.ident;
    runBuildCases({
        {"get name", c, Op::Get, 3, true, {}, -1, 1, "00 08 02 04 01 02 02 03 00 00"},
        {"get at class level", c, Op::Get, 1, false, {}, -1, 9, ""},
        {"get attribute 8", c, Op::Get, 8, true, {}, -1, 9, ""},
        {"set word 1", c, Op::Set, 1, true, u16(0x0102), -1, 1, "00 0A 02 04 02 02 02 01 01 02 00 00"},
        {"set name", c, Op::Set, 3, true, text("abc"), -1, 1, "00 0C 02 04 02 02 02 03 61 62 63 00 00 00"},
        {"set name limited by value length", c, Op::Set, 3, true, text("abc"), 2, 1,
         "00 0B 02 04 02 02 02 03 61 62 00 00 00"},
        {"set revision", c, Op::Set, 4, true, pair16(3, 6), -1, 1, "00 0C 02 04 02 02 02 04 00 03 00 06 00 00"},
        {"set revision from 3 bytes", c, Op::Set, 4, true, pair16(3, 6), 3, 16, ""},
        {"set revision code", c, Op::Set, 5, true, u32(20210420), -1, 1, "00 0C 02 04 02 02 02 05 01 34 62 F4 00 00"},
        {"set pair", c, Op::Set, 6, true, pair16(0, 1), -1, 1, "00 0C 02 04 02 02 02 06 00 00 00 01 00 00"},
        {"set pair from 3 bytes", c, Op::Set, 6, true, pair16(0, 1), 3, 10, ""},
        {"set kind", c, Op::Set, 7, true, u8(2), -1, 1, "00 09 02 04 02 02 02 07 02 00 00"},
        {"set at class level", c, Op::Set, 7, false, u8(2), -1, 9, ""},
        {"method", c, Op::Method, 1, true, {}, -1, 20, ""},
    });
    // The cases run in order on one proxy, so the object holds the last accepted name, the one cut
    // to 2 characters.
    EXPECT_STREQ("ab", p.ident.identityObj().name());
    EXPECT_EQ(20210420u, p.ident.identityObj().record().revisionCode);
}

TEST(VCCClassesTest, IdentityNameLongerThanPayloadIsRefused) {
    VCCIdentityClass ident(2);
    // The payload room is 14 - 10 = 4. "abcd" needs 5 bytes with its NUL and is refused, not
    // shortened.
    VCPacket cmd(14);  // 4 bytes of payload room
    EXPECT_EQ(e_vcerrInvalidLength, ident.buildSetAttribute(cmd, 3, "abcd", 4, true));
    const std::string longName(400, 'n');
    VCPacket big(300);
    // There is room for 290 bytes here, so it is the name limit that cuts the 400 characters, not
    // the packet. The build still succeeds.
    ASSERT_EQ(e_vcerrSuccess, ident.buildSetAttribute(big, 3, longName.c_str(), 400, true));
    EXPECT_EQ(255 + 1, big.payloadLength()) << "names stop at 255 characters";
}

// The supervisor is addressed at class level: instance-level gets, sets and methods give 20. Reset
// differs, as it takes an instance-level request and sends instance 00 anyway. Status 21 marks
// numbers such as attribute 6 or method 3, and 9 those outside the range, such as 0 and 10.
TEST(VCCClassesTest, SupervisorClassTable) {
    Proxies p;
    VCCClass* c = &p.sup;
    runBuildCases({
        {"get 1", c, Op::Get, 1, false, {}, -1, 1, "00 08 02 04 01 03 00 01 00 00"},
        {"get 5", c, Op::Get, 5, false, {}, -1, 1, "00 08 02 04 01 03 00 05 00 00"},
        {"get 6", c, Op::Get, 6, false, {}, -1, 21, ""},
        {"get at instance level", c, Op::Get, 1, true, {}, -1, 20, ""},
        {"get 10", c, Op::Get, 10, false, {}, -1, 9, ""},
        {"set 1", c, Op::Set, 1, false, u8(7), -1, 1, "00 09 02 04 02 03 00 01 07 00 00"},
        {"set 2", c, Op::Set, 2, false, u8(7), -1, 21, ""},
        {"set 3", c, Op::Set, 3, false, u32(7), -1, 21, ""},
        {"set at instance level", c, Op::Set, 1, true, u8(7), -1, 20, ""},
        {"start", c, Op::Method, 6, false, {}, -1, 1, "00 08 02 04 03 03 00 06 00 00"},
        {"stop", c, Op::Method, 7, false, {}, -1, 1, "00 08 02 04 03 03 00 07 00 00"},
        {"method 9", c, Op::Method, 9, false, {}, -1, 1, "00 08 02 04 03 03 00 09 00 00"},
        {"method 8 with parameter", c, Op::Method, 8, false, u8(5), -1, 1, "00 09 02 04 03 03 00 08 05 00 00"},
        {"method 8 without parameter", c, Op::Method, 8, false, {}, -1, 15, ""},
        {"method 3", c, Op::Method, 3, false, {}, -1, 21, ""},
        {"method 0", c, Op::Method, 0, false, {}, -1, 9, ""},
        {"method 10", c, Op::Method, 10, false, {}, -1, 9, ""},
        {"start at instance level", c, Op::Method, 6, true, {}, -1, 20, ""},
        {"reset is class level", c, Op::Reset, 0, true, {}, -1, 1, "00 08 02 04 07 03 00 00 00 00"},
    });
}

// Attributes belong to the class level and methods to the instance level, so the wrong level is
// refused: 21 for an attribute, 20 for a method. Method 4 needs a one-byte parameter and gives 15
// without it.
TEST(VCCClassesTest, ConfigClassTable) {
    Proxies p;
    VCCClass* c = &p.cfg;
    runBuildCases({
        {"get 1", c, Op::Get, 1, false, {}, -1, 1, "00 08 02 04 01 35 00 01 00 00"},
        {"get 2", c, Op::Get, 2, false, {}, -1, 1, "00 08 02 04 01 35 00 02 00 00"},
        {"get 1 at instance level", c, Op::Get, 1, true, {}, -1, 21, ""},
        {"get 2 at instance level", c, Op::Get, 2, true, {}, -1, 21, ""},
        {"get 3", c, Op::Get, 3, false, {}, -1, 9, ""},
        {"set 1", c, Op::Set, 1, false, u8(4), -1, 1, "00 09 02 04 02 35 00 01 04 00 00"},
        {"set 1 at instance level", c, Op::Set, 1, true, u8(4), -1, 21, ""},
        {"set 2", c, Op::Set, 2, false, u16(4), -1, 21, ""},
        {"set 2 at instance level", c, Op::Set, 2, true, u16(4), -1, 21, ""},
        {"set 3", c, Op::Set, 3, false, u8(4), -1, 9, ""},
        {"method 1", c, Op::Method, 1, true, {}, -1, 1, "00 08 02 04 03 35 01 01 00 00"},
        {"method 3", c, Op::Method, 3, true, {}, -1, 1, "00 08 02 04 03 35 01 03 00 00"},
        {"method 4 with parameter", c, Op::Method, 4, true, u8(2), -1, 1, "00 09 02 04 03 35 01 04 02 00 00"},
        {"method 4 without parameter", c, Op::Method, 4, true, {}, -1, 15, ""},
        {"method at class level", c, Op::Method, 1, false, {}, -1, 20, ""},
        {"method 5", c, Op::Method, 5, true, {}, -1, 9, ""},
        {"reset class", c, Op::Reset, 0, false, {}, -1, 1, "00 08 02 04 07 35 00 00 00 00"},
    });
    // The table ends with a class-level reset, so the counter is still 0 here. The instance-level
    // reset below must raise it to exactly 1, again at build time.
    EXPECT_EQ(0, p.cfgObj.defaulted_) << "a class-level reset leaves the object";
    VCPacket cmd(20);
    ASSERT_EQ(1, p.cfg.buildReset(cmd, true));
    EXPECT_EQ("00 08 02 04 07 35 01 00 00 00", wireHex(cmd));
    EXPECT_EQ(1, p.cfgObj.defaulted_);
}

// Attribute 1 can be read at both levels but set only at class level. Methods need the instance
// level, and a parameter that is too short gives 15: method 3 takes three bytes, methods 6 and 7
// take two.
TEST(VCCClassesTest, DAQClassTable) {
    Proxies p;
    VCCClass* c = &p.daq;
    runBuildCases({
        {"get 1", c, Op::Get, 1, false, {}, -1, 1, "00 08 02 04 01 23 00 01 00 00"},
        {"get 1 at instance level", c, Op::Get, 1, true, {}, -1, 1, "00 08 02 04 01 23 01 01 00 00"},
        {"get 2 at instance level", c, Op::Get, 2, true, {}, -1, 1, "00 08 02 04 01 23 01 02 00 00"},
        {"get 3 at instance level", c, Op::Get, 3, true, {}, -1, 21, ""},
        {"get 4", c, Op::Get, 4, false, {}, -1, 1, "00 08 02 04 01 23 00 04 00 00"},
        {"get 5", c, Op::Get, 5, false, {}, -1, 1, "00 08 02 04 01 23 00 05 00 00"},
        {"get 6 at instance level", c, Op::Get, 6, true, {}, -1, 21, ""},
        {"get 9", c, Op::Get, 9, false, {}, -1, 9, ""},
        {"set 1", c, Op::Set, 1, false, u8(2), -1, 1, "00 09 02 04 02 23 00 01 02 00 00"},
        {"set 1 at instance level", c, Op::Set, 1, true, u8(2), -1, 21, ""},
        {"set 2", c, Op::Set, 2, false, u16(2), -1, 21, ""},
        {"set 3", c, Op::Set, 3, false, u8(1), -1, 1, "00 09 02 04 02 23 00 03 01 00 00"},
        {"set 4", c, Op::Set, 4, false, u32(0x00010203), -1, 1, "00 0C 02 04 02 23 00 04 00 01 02 03 00 00"},
        {"set 4 at instance level", c, Op::Set, 4, true, u32(1), -1, 21, ""},
        {"set 5", c, Op::Set, 5, false, u32(1), -1, 21, ""},
        {"set 7 at instance level", c, Op::Set, 7, true, u8(1), -1, 21, ""},
        {"method 3", c, Op::Method, 3, true,
         [] {
             // The parameter of method 3 is a host-order word followed by one byte. Only the word
             // is swapped, giving 01 02 03 in the frame.
             auto v = u16(0x0102);
             v.push_back(3);
             return v;
         }(),
         -1, 1, "00 0B 02 04 03 23 01 03 01 02 03 00 00"},
        {"method 3 short", c, Op::Method, 3, true, u16(1), -1, 15, ""},
        {"method 4", c, Op::Method, 4, true, {}, -1, 1, "00 08 02 04 03 23 01 04 00 00"},
        {"method 5", c, Op::Method, 5, true, {}, -1, 1, "00 08 02 04 03 23 01 05 00 00"},
        {"method 6", c, Op::Method, 6, true, u16(10), -1, 1, "00 0A 02 04 03 23 01 06 00 0A 00 00"},
        {"method 7 short", c, Op::Method, 7, true, u8(1), -1, 15, ""},
        {"method 8", c, Op::Method, 8, true, {}, -1, 1, "00 08 02 04 03 23 01 08 00 00"},
        {"method 1", c, Op::Method, 1, true, {}, -1, 21, ""},
        {"method 2", c, Op::Method, 2, true, {}, -1, 21, ""},
        {"method at class level", c, Op::Method, 4, false, {}, -1, 20, ""},
        {"method 9", c, Op::Method, 9, true, {}, -1, 9, ""},
        {"method 0", c, Op::Method, 0, true, {}, -1, 9, ""},
    });
    // The class id is 5 when none is given, so the id 35 in the table above comes from the
    // constructor argument.
    EXPECT_EQ(5, VCCDAQClass().classId());
}

// ---- reply acceptance ----

enum class Dec { Get, Set, Method };

// One reply and the status a decoder must give for it. The id is what the caller asked for and
// need not match the attribute byte in the header, whose fields are type, connection, service,
// class, instance and attribute.
struct DecodeCase {
    const char* what;
    VCCClass* proxy;
    Dec kind;
    uint8_t id;
    VCT_header header;
    std::string payload;
    int outLen;
    int expected;
};

// ASSERT needs a function returning void, and a failure leaves only this helper: the cases after
// it are skipped, but the calling test goes on.
void runDecodeCases(const std::vector<DecodeCase>& cases) {
    for (const auto& c : cases) {
        VCPacket r(40);
        ASSERT_EQ(e_vcerrSuccess, receiveFrame(r, c.header, bytesOf(c.payload))) << c.what;
        // Must hold at least outLen bytes; the largest outLen in the table is 16.
        uint8_t out[16] = {};
        int status = -1;
        switch (c.kind) {
            case Dec::Get:
                status = c.proxy->decodeGetAttribute(r, c.id, out, c.outLen);
                break;
            case Dec::Set:
                // A set reply is only confirmed, so out and outLen are not used.
                status = c.proxy->decodeSetAttribute(r, c.id);
                break;
            case Dec::Method:
                status = c.proxy->decodeInvokeMethod(r, c.id, out, c.outLen);
                break;
        }
        EXPECT_EQ(c.expected, status) << c.what;
    }
}

// The accepted message type of a method reply differs by class. Supervisor and configuration need
// type 3 and answer type 1 with 4 and 9; acquisition takes both, as the probe cases show. NAK
// gives 4 throughout, and a service other than the one asked for gives 6.
TEST(VCCClassesTest, ReplyAcceptance) {
    Proxies p;
    // The plain acquisition proxy answers method 4 with 20 whichever decoder was chosen; the probe
    // makes that choice visible.
    ProbeDAQClass probe;
    runDecodeCases({
        // connection
        {"conn get", &p.conn, Dec::Get, 7, {1, 4, 1, 1, 4, 7}, "13 88", 2, 1},
        {"conn get, service 2", &p.conn, Dec::Get, 7, {1, 4, 2, 1, 4, 7}, "13 88", 2, 6},
        {"conn get, NAK", &p.conn, Dec::Get, 7, {0, 4, 1, 1, 4, 7}, "09", 2, 4},
        {"conn get, unknown attribute", &p.conn, Dec::Get, 9, {1, 4, 1, 1, 4, 9}, "01", 2, 9},
        {"conn get, short payload", &p.conn, Dec::Get, 1, {1, 4, 1, 1, 4, 1}, "01", 2, 16},
        {"conn set, response", &p.conn, Dec::Set, 1, {1, 4, 2, 1, 4, 1}, "", 0, 1},
        {"conn set, method reply", &p.conn, Dec::Set, 1, {3, 4, 2, 1, 4, 1}, "", 0, 4},
        {"conn method reply", &p.conn, Dec::Method, 1, {3, 4, 3, 1, 4, 1}, "", 0, 4},
        // identity (proxy for instance 2)
        {"ident get, other instance", &p.ident, Dec::Get, 1, {1, 4, 1, 2, 1, 1}, "00 01", 2, 8},
        {"ident get, own instance", &p.ident, Dec::Get, 1, {1, 4, 1, 2, 2, 1}, "00 01", 2, 1},
        {"ident get, command type", &p.ident, Dec::Get, 1, {2, 4, 1, 2, 2, 1}, "00 01", 2, 4},
        {"ident get, service 4", &p.ident, Dec::Get, 1, {1, 4, 4, 2, 2, 1}, "00 01", 2, 6},
        {"ident name without NUL", &p.ident, Dec::Get, 3, {1, 4, 1, 2, 2, 3}, "61 62", 16, 16},
        {"ident revision short", &p.ident, Dec::Get, 4, {1, 4, 1, 2, 2, 4}, "00 03 00", 4, 16},
        {"ident revision, small buffer", &p.ident, Dec::Get, 4, {1, 4, 1, 2, 2, 4}, "00 03 00 06", 3, 16},
        {"ident method reply", &p.ident, Dec::Method, 1, {3, 4, 3, 2, 2, 1}, "", 0, 4},
        // supervisor
        {"sup get 3", &p.sup, Dec::Get, 3, {1, 4, 1, 3, 0, 3}, "00 00 01 00", 4, 1},
        {"sup get, instance 1", &p.sup, Dec::Get, 3, {1, 4, 1, 3, 1, 3}, "00 00 01 00", 4, 9},
        {"sup get 7", &p.sup, Dec::Get, 7, {1, 4, 1, 3, 0, 7}, "00", 4, 21},
        {"sup get, service 3", &p.sup, Dec::Get, 1, {1, 4, 3, 3, 0, 1}, "00", 4, 6},
        {"sup method, type 3", &p.sup, Dec::Method, 6, {3, 4, 3, 3, 0, 6}, "", 0, 1},
        {"sup method, type 1", &p.sup, Dec::Method, 6, {1, 4, 3, 3, 0, 6}, "", 0, 4},
        // configuration
        {"cfg get 2", &p.cfg, Dec::Get, 2, {1, 4, 1, 53, 0, 2}, "01 F4", 2, 1},
        {"cfg get, instance 1", &p.cfg, Dec::Get, 2, {1, 4, 1, 53, 1, 2}, "01 F4", 2, 9},
        {"cfg method, service 3 type 3", &p.cfg, Dec::Method, 1, {3, 4, 3, 53, 1, 1}, "", 0, 1},
        {"cfg method, service 1", &p.cfg, Dec::Method, 1, {3, 4, 1, 53, 1, 1}, "", 0, 6},
        {"cfg method, type 1", &p.cfg, Dec::Method, 1, {1, 4, 3, 53, 1, 1}, "", 0, 9},
        {"cfg method, NAK", &p.cfg, Dec::Method, 1, {0, 4, 3, 53, 1, 1}, "09", 0, 4},
        {"cfg set, response", &p.cfg, Dec::Set, 1, {1, 4, 2, 53, 0, 1}, "", 0, 1},
        // acquisition
        {"daq get 4", &p.daq, Dec::Get, 4, {1, 4, 1, 35, 0, 4}, "00 00 00 09", 4, 1},
        {"daq get 1 at instance", &p.daq, Dec::Get, 1, {1, 4, 1, 35, 1, 1}, "00 02", 2, 1},
        {"daq get 3 at instance", &p.daq, Dec::Get, 3, {1, 4, 1, 35, 1, 3}, "02", 2, 21},
        {"daq get, service 2", &p.daq, Dec::Get, 4, {1, 4, 2, 35, 0, 4}, "00 00 00 09", 4, 6},
        {"daq method in the base", &p.daq, Dec::Method, 4, {1, 4, 3, 35, 1, 4}, "", 0, 20},
        {"daq method, service 1", &p.daq, Dec::Method, 4, {1, 4, 1, 35, 1, 4}, "", 0, 6},
        {"daq method, NAK", &p.daq, Dec::Method, 4, {0, 4, 3, 35, 1, 4}, "17", 0, 4},
        {"daq method 1", &p.daq, Dec::Method, 1, {1, 4, 3, 35, 1, 1}, "", 0, 21},
        {"daq method 9", &p.daq, Dec::Method, 9, {1, 4, 3, 35, 1, 9}, "", 0, 9},
        // the caller's method picks the decoder, not the reply's attribute byte
        {"probe method 3", &probe, Dec::Method, 3, {1, 4, 3, 35, 1, 8}, "", 0, 103},
        {"probe method 4", &probe, Dec::Method, 4, {3, 4, 3, 35, 1, 5}, "", 0, 104},
        {"probe method 5", &probe, Dec::Method, 5, {1, 4, 3, 35, 1, 4}, "", 0, 105},
        {"probe method 6", &probe, Dec::Method, 6, {1, 4, 3, 35, 1, 0}, "", 0, 167},
        {"probe method 7", &probe, Dec::Method, 7, {1, 4, 3, 35, 1, 0}, "", 0, 167},
        {"probe method 8", &probe, Dec::Method, 8, {1, 4, 3, 35, 1, 0}, "", 0, 108},
    });
}

TEST(VCCClassesTest, IdentityDecodesIntoObjectAndCallerBuffer) {
    VCCIdentityClass ident(1);
    VCPacket r(40);
    ASSERT_EQ(1, receiveFrame(r, {1, 4, 1, 2, 1, 3}, bytesOf("4B 56 54 32 00")));
    // Three bytes for a five-byte name: the caller gets "KV" and a NUL, while the object keeps all
    // of "KVT2". A small buffer shortens a name but does not make the decode fail.
    char out[3];
    ASSERT_EQ(1, ident.decodeGetAttribute(r, 3, out, sizeof out));
    EXPECT_STREQ("KVT2", ident.identityObj().name());
    EXPECT_STREQ("KV", out) << "cut to the caller's buffer, terminated";

    ASSERT_EQ(1, receiveFrame(r, {1, 4, 1, 2, 1, 4}, bytesOf("00 02 00 09")));
    // The revision arrives as two wire-order words and is swapped word by word into {2, 9}, for
    // the caller and for the object.
    uint16_t rev[2] = {};
    ASSERT_EQ(1, ident.decodeGetAttribute(r, 4, rev, sizeof rev));
    EXPECT_EQ(2, rev[0]);
    EXPECT_EQ(9, rev[1]);
    EXPECT_EQ(9, ident.identityObj().record().revision[1]);
}

TEST(VCCClassesTest, ConnectionDecodesIntoObject) {
    VCCConnectionClass conn(4);
    VCPacket r(20);
    ASSERT_EQ(1, receiveFrame(r, {1, 4, 1, 1, 4, 8}, bytesOf("05")));
    // With a null buffer and length 0 the decode still succeeds, because the value goes into the
    // carried object.
    ASSERT_EQ(1, conn.decodeGetAttribute(r, 8, nullptr, 0));
    EXPECT_EQ(5, conn.connectionObj().record().heartbeatMissLimit);
}

TEST(VCCClassesTest, AnyReplyDecodesToAStatusWithinItsBuffers) {
    // Every header combination with short payloads, each in a buffer of exactly
    // its frame size: decoders answer a protocol status and read nothing beyond.
    Proxies p;
    std::vector<VCCClass*> proxies = {&p.conn, &p.ident, &p.sup, &p.cfg, &p.daq};
    // The fixed seed gives the same payloads and instances on each run, so a failure can be
    // repeated. Adding or moving a call of next() changes the bytes after it.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the low bits of this kind of generator repeat after a short
        // cycle.
        return static_cast<uint8_t>(seed >> 16);
    };
    int decoded = 0;
    for (VCCClass* proxy : proxies) {
        for (uint8_t type = 0; type <= 5; ++type) {
            for (uint8_t service = 0; service <= 11; ++service) {
                for (uint8_t attr = 0; attr <= 10; ++attr) {
                    for (int len = 0; len <= 6; ++len) {
                        std::vector<uint8_t> payload(static_cast<size_t>(len));
                        for (auto& b : payload) b = next();
                        // 10 bytes is a frame without payload, so the buffer ends where the frame
                        // ends and a read past it leaves the packet's room.
                        VCPacket r(10 + len);
                        // Keeps instances in 0 to 3, which covers class level, the proxies' own
                        // instances 1 and 2, and instances that do not belong to them.
                        const uint8_t inst = next() & 3;
                        ASSERT_EQ(1, receiveFrame(r, {type, 4, service, proxy->classId(), inst, attr}, payload));
                        uint8_t out[16];
                        for (int outLen : {0, 1, 2, 4, 16}) {
                            // The same packet goes through the three decoders in turn, so this
                            // also relies on decoding leaving the packet unchanged.
                            const int a = proxy->decodeReply(r, out, outLen);
                            const int b = proxy->decodeGetAttribute(r, attr, out, outLen);
                            const int c = proxy->decodeInvokeMethod(r, attr, out, outLen);
                            for (int status : {a, b, c}) {
                                // The two ends of the status range: garbage input may give any
                                // protocol status, but not a value outside them such as -1.
                                ASSERT_GE(status, e_vcerrUnknown);
                                ASSERT_LE(status, e_vcerrUnsupportedFeature);
                            }
                            ++decoded;
                        }
                    }
                }
            }
        }
    }
    // Proves that no loop was cut short: 5 proxies, 6 types, 12 services, 11 attributes, 7 payload
    // lengths and 5 buffer sizes make 138600 rounds of three decodes.
    EXPECT_EQ(5 * 6 * 12 * 11 * 7 * 5, decoded);
}

// ---- class-attribute caches ----

TEST(VCCClassesTest, ConfigProxiesShareOneCache) {
    // The class ids differ, 53 and 35, yet both proxies use one cache: it belongs to the C++
    // class, not to the class id or the connection.
    VCCConfigClass a(53, nullptr, 1);
    VCCConfigClass b(35, nullptr, 1);
    VCPacket r(20);
    ASSERT_EQ(1, receiveFrame(r, {1, 4, 1, 53, 0, 2}, bytesOf("12 34")));
    ASSERT_EQ(1, a.decodeGetAttribute(r, 2, nullptr, 0));
    VCT_configClassAttr seen;
    // getClassAttributes copies the record out, so seen stays as it is until the next call and has
    // to be fetched again after each change.
    b.getClassAttributes(&seen);
    EXPECT_EQ(0x1234, seen.attr2);

    // A set lands in the cache before anything is sent.
    VCPacket cmd(20);
    const uint8_t v = 0x5A;
    ASSERT_EQ(1, a.buildSetAttribute(cmd, 1, &v, 1, false));
    b.getClassAttributes(&seen);
    EXPECT_EQ(0x5A, seen.attr1);

    // The first and third values land in attr1 and attr2. The whole record is replaced, so the
    // 0x5A and 0x1234 from above are gone.
    const VCT_configClassAttr put = {7, 0, 8};
    b.setClassAttributes(&put);
    a.getClassAttributes(&seen);
    EXPECT_EQ(7, seen.attr1);
    EXPECT_EQ(8, seen.attr2);
}

TEST(VCCClassesTest, DAQAttribute4ReadAndWrittenAtClassLevel) {
    VCCDAQClass daq(35, nullptr, 1);
    VCPacket cmd(20);
    // The cache holds the value in host order as soon as the set is built. The decode below then
    // replaces it with 256, read from 00 00 01 00.
    const uint32_t v = 0xCAFEF00D;
    ASSERT_EQ(1, daq.buildSetAttribute(cmd, 4, &v, 4, false));
    VCT_daqClassAttr seen;
    daq.getClassAttributes(&seen);
    EXPECT_EQ(0xCAFEF00Du, seen.attr4);

    VCPacket r(20);
    ASSERT_EQ(1, receiveFrame(r, {1, 4, 1, 35, 0, 4}, bytesOf("00 00 01 00")));
    uint32_t out = 0;
    ASSERT_EQ(1, daq.decodeGetAttribute(r, 4, &out, 4));
    EXPECT_EQ(256u, out);
    // A proxy with another class id, the default 5, sees the decoded value without having received
    // a reply itself.
    VCCDAQClass other;
    other.getClassAttributes(&seen);
    EXPECT_EQ(256u, seen.attr4);

    ASSERT_EQ(1, receiveFrame(r, {1, 4, 1, 35, 0, 3}, bytesOf("02")));
    ASSERT_EQ(1, daq.decodeGetAttribute(r, 3, nullptr, 0));
    other.getClassAttributes(&seen);
    // Attribute 3 is kept in the field acqMethod; the null buffer above means that the cache is
    // its only destination.
    EXPECT_EQ(2, seen.acqMethod);
}

TEST(VCCClassesTest, SupervisorCache) {
    VCCSupervisorClass sup;
    VCPacket r(20);
    ASSERT_EQ(1, receiveFrame(r, {1, 4, 1, 3, 0, 5}, bytesOf("00 01 00 00")));
    ASSERT_EQ(1, sup.decodeGetAttribute(r, 5, nullptr, 0));
    ASSERT_EQ(1, receiveFrame(r, {1, 4, 1, 3, 0, 2}, bytesOf("09")));
    ASSERT_EQ(1, sup.decodeGetAttribute(r, 2, nullptr, 0));
    VCT_supervisorAttr seen;
    // A temporary proxy reads what sup decoded, so the cache does not live inside either object.
    // Both values must be there, which shows that decoding attribute 2 left attribute 5 alone.
    VCCSupervisorClass().getClassAttributes(&seen);
    EXPECT_EQ(0x10000u, seen.attr5);
    EXPECT_EQ(9, seen.attr2);
}

// Every connection decodes class attributes into one cache per class family:
// no proxy hands out a pointer that would be read outside the cache's lock.
template <class T>
concept HandsOutTheCache = requires(T& c) {
    // If the call is not possible, the concept is false instead of the build failing. Should a
    // class gain a public classAttributes(), the test below reports it.
    c.classAttributes();
};

TEST(VCCClassesTest, CachesAreReachedOnlyUnderTheirLock) {
    EXPECT_FALSE(HandsOutTheCache<VCCConfigClass>);
    EXPECT_FALSE(HandsOutTheCache<VCCDAQClass>);
    EXPECT_FALSE(HandsOutTheCache<VCCSupervisorClass>);
}

// Two connections decode into the cache while a third reads it; the
// ThreadSanitizer tree reports any path that skips the lock, and a reader
// never sees a half-written record (both halves carry the same value).
TEST(VCCClassesTest, CacheReadsAndDecodesFromSeveralThreads) {
    constexpr int kRounds = 2000;
    auto decoder = [](uint32_t value) {
        // Each thread has its own proxy and packet, so the cache is the only proxy data they
        // share. A VCPacket used by both would be a race of its own.
        VCCDAQClass daq(35, nullptr, 1);
        VCPacket r(20);
        // The reply carries the value high byte first, so the shifts give the same bytes on any
        // host.
        uint8_t be[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                         static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
        for (int i = 0; i < kRounds; ++i) {
            VCT_daqClassAttr put{};
            put.attr4 = value;
            put.attr5 = value;
            // Writes both fields in one call, while the decode that follows writes attr4 alone.
            // One thread's decode can therefore come between the other's set and a read, leaving
            // 0x11111111 in attr4 beside 0x22222222 in attr5.
            daq.setClassAttributes(&put);
            ASSERT_EQ(1, receiveFrame(r, {1, 4, 1, 35, 0, 4}, std::vector<uint8_t>(be, be + 4)));
            ASSERT_EQ(1, daq.decodeGetAttribute(r, 4, nullptr, 0));
        }
    };
    std::thread a(decoder, 0x11111111u);
    std::thread b(decoder, 0x22222222u);
    VCCDAQClass reader;
    int torn = 0;
    for (int i = 0; i < kRounds; ++i) {
        VCT_daqClassAttr seen{};
        reader.getClassAttributes(&seen);
        // Accepts either thread's value in attr4 and does not compare it with attr5, since the two
        // may rightly differ. A mix of bytes such as 0x11112222 would be counted.
        if (seen.attr5 != 0 && seen.attr4 != 0x11111111u && seen.attr4 != 0x22222222u) ++torn;
    }
    // Both joins must come before the end of the test, because destroying a thread that is still
    // joinable ends the program. The loop above has no ASSERT for that reason: it could return
    // past them.
    a.join();
    b.join();
    EXPECT_EQ(0, torn);
}

}  // namespace
