// The simulated instrument's answers, without sockets: every command is handed
// to the dispatcher as a frame header and payload, and its reply is checked the
// way a client decodes it (message type, echoed header, payload, NAK codes).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SimAcquisition.h"
#include "SimConnection.h"
#include "SimDispatcher.h"
#include "SimFaults.h"
#include "SimInstrumentState.h"
#include "SimModel.h"
#include "SimOptions.h"
#include "device/AttnCfgObj.h"
#include "device/ComponentInfoObj.h"
#include "device/FeatureObj.h"
#include "device/HostCfgObj.h"
#include "device/StdCfgObj.h"
#include "device/StdDataset.h"
#include "velkcomm/Checksum16.h"
#include "velkcomm/VCConnectionObj.h"
#include "velkcomm/VCIdentityObj.h"
#include "velkcomm/VCWire.h"
#include "HexBytes.h"

namespace {

using kvt2test::hexOf;

using Bytes = std::vector<uint8_t>;

// The buffer gets 16 bytes more than serializedSize() and is then cut to the count serialize()
// returns, so only bytes really written travel. A zero or negative result gives an empty vector,
// which a test would then send as an empty payload.
template <typename Obj>
Bytes wire(Obj& o) {
    Bytes b(static_cast<size_t>(o.serializedSize()) + 16);
    int n = o.serialize(b.data(), static_cast<int>(b.size()));
    b.resize(n > 0 ? static_cast<size_t>(n) : 0u);
    return b;
}

// Takes the library's own identity and replaces just the kind. Kind 2 is what the dispatcher
// accepts from a client; passing 0 gives a record of full length that is refused for its content.
Bytes identityWire(uint8_t kind = 2) {
    VCT_identity id;
    VCIdentityObj::libraryIdentity(id);
    id.identityKind = kind;
    VCIdentityObj o(id);
    return wire(o);
}

// Each test gets a fresh instrument with no connection open. Commands go through send() straight
// into the dispatcher in the test's own thread, so state_, acq_ and the session can be examined
// right after a reply without waiting.
class SimDispatcherTest : public testing::Test {
protected:
    SimDispatcherTest()
        : model_(opt_), state_(opt_), acq_(opt_, model_, state_.clock), d_(state_, acq_, opt_, faults_) {}

    // A connInst of -1 stands for the instance the session holds at that moment. Pass a number to
    // address something else, such as 0 for the create command, or an old instance after the
    // session has lost its own.
    SimReply send(SimSession& s, uint8_t cls, uint8_t inst, uint8_t service, uint8_t attr,
                  const Bytes& payload = Bytes(), uint8_t msgType = 2, int connInst = -1) {
        // The header's order is message type, connection instance, service, class, instance,
        // attribute, while the parameters run class, instance, service, attribute. Swapping them
        // compiles without complaint, since they are all bytes.
        VCT_header h{msgType, static_cast<uint8_t>(connInst < 0 ? s.connInst : connInst), service, cls, inst, attr};
        return d_.handle(h, payload.data(), static_cast<int>(payload.size()), s);
    }
    // Short form for the fixture's own session s_; tests with several sessions must use the other
    // overload.
    SimReply send(uint8_t cls, uint8_t inst, uint8_t service, uint8_t attr, const Bytes& payload = Bytes()) {
        return send(s_, cls, inst, service, attr, payload);
    }

    // create, connection set-all, identity set-all
    void handshake(SimSession& s) {
        // The create command goes to class 1 at class level and carries connection instance 0,
        // because the session has no instance yet. The reply's header names the new one.
        SimReply r = send(s, 1, 0, 8, 0, Bytes(), 2, 0);
        // A failed ASSERT leaves this helper only, not the test that called it, so the first
        // failure reported is the one to look at.
        ASSERT_EQ(r.nakCode, 0);
        s.connInst = r.header.instance;  // the session already knows it; keep the test honest
        VCT_conn c = {26000, 1000, 0, 0, 0, 0, 0, 0};
        VCConnectionObj conn(c);
        // The connection record is addressed to the instance just assigned. The identity has to
        // come as well before other classes answer: until then they reply with NAK 22.
        ASSERT_EQ(send(s, 1, s.connInst, 5, 0, wire(conn)).nakCode, 0);
        ASSERT_EQ(send(s, 2, 2, 5, 0, identityWire()).nakCode, 0);
    }

    // Checks an accepted reply against the command it answers. The arguments after the message
    // type follow the order of send(). The connection instance is compared with that of s_,
    // whichever session sent the command.
    void expectEcho(const SimReply& r, uint8_t msgType, uint8_t cls, uint8_t inst, uint8_t service, uint8_t attr) {
        EXPECT_EQ(r.nakCode, 0);
        EXPECT_TRUE(r.send);
        EXPECT_EQ(r.header.msgType, msgType);
        EXPECT_EQ(r.header.connInst, s_.connInst);
        EXPECT_EQ(r.header.service, service);
        EXPECT_EQ(r.header.classId, cls);
        EXPECT_EQ(r.header.instance, inst);
        EXPECT_EQ(r.header.attrId, attr);
    }

    // Queues n datasets of one record each, as the producer would.
    void queueDatasets(int n) {
        // Starts from the default configuration and cuts it to one fundamental at 13.56 MHz, so
        // each dataset holds one record and serializes to 58 + 26 = 84 bytes. The batch tests
        // calculate their payload sizes from this.
        StdCfgObj cfg;
        StdCfgData d;
        cfg.getRecord(d);
        d.count = 1;
        d.funds[0].Freq = 13560000;
        StdDataset ds(255);
        for (int i = 0; i < n; ++i) {
            // The loop index goes in as the dataset's number and comes back through getValue16(),
            // which lets a test prove the order of delivery. The same object is reused because the
            // queue receives its serialized bytes.
            SimAcquisition::measure(d, model_, 0.0, state_.clock, static_cast<uint32_t>(i), 10000, 0, ds);
            acq_.queue().push(wire(ds));
        }
    }

    // Members are constructed in the order declared here, whatever the initializer list says. The
    // options must come first and the dispatcher after everything it is given; acq_ also needs
    // model_ and the clock inside state_. Tests may still change opt_ after construction, as the
    // batch tests do.
    SimOptions opt_;
    SimFaults faults_;
    SimModel model_;
    SimInstrumentState state_;
    SimAcquisition acq_;
    SimDispatcher d_;
    SimSession s_;
};

}  // namespace

// Follows one session from create to identification, then uses two more to show how connection
// instances are handed out and given back.
TEST_F(SimDispatcherTest, HandshakeAssignsConnectionInstances) {
    // expectEcho() does not fit this reply: the command named instance 0, but the answer carries
    // the assigned instance 1 in its place.
    SimReply r = send(s_, 1, 0, 8, 0, Bytes(), 2, 0);
    ASSERT_EQ(r.nakCode, 0);
    EXPECT_EQ(r.header.msgType, 1);
    EXPECT_EQ(r.header.service, 8);
    EXPECT_EQ(r.header.instance, 1);
    EXPECT_EQ(r.header.connInst, 1);
    EXPECT_EQ(s_.connInst, 1);
    EXPECT_FALSE(s_.identified);

    // not identified yet: only the connection and identity classes answer
    EXPECT_EQ(send(34, 1, 4, 0).nakCode, 22);

    // The first field is read back below, once from the session's record and once over the
    // protocol as attribute 1.
    VCT_conn c = {26000, 1000, 0, 0, 0, 0, 0, 0};
    VCConnectionObj conn(c);
    expectEcho(send(1, 1, 5, 0, wire(conn)), 1, 1, 1, 5, 0);
    EXPECT_EQ(s_.conn.record().connParam1, 26000);
    expectEcho(send(1, 1, 1, 7), 1, 1, 1, 1, 7);
    // 26000 is 0x6590, sent with the high byte first.
    EXPECT_EQ(hexOf(send(1, 1, 1, 1).payload), "65 90");

    expectEcho(send(2, 2, 5, 0, identityWire()), 1, 2, 2, 5, 0);
    EXPECT_TRUE(s_.identified);
    // The name comes out of the identity payload just accepted and is kept in the instrument's
    // state, not only in the session.
    EXPECT_EQ(state_.clientName, "VelkKVT2API");

    // a second connection gets the next instance, and a closed one frees its own
    SimSession other;
    // Instance 1 is still held by s_, so this session must get 2.
    handshake(other);
    EXPECT_EQ(other.connInst, 2);
    EXPECT_EQ(state_.connectionsInUse(), 2);
    // Ends the session without a delete command. Instance 1 becomes free while instance 2 stays in
    // use, so the count falls from 2 to 1 and the third session receives 1, not 3.
    d_.endSession(s_);
    EXPECT_EQ(state_.connectionsInUse(), 1);
    SimSession third;
    handshake(third);
    EXPECT_EQ(third.connInst, 1);

    // delete ends the protocol connection
    expectEcho(send(other, 1, 2, 9, 0), 1, 1, 2, 9, 0);
    // The delete sets the session's instance to 0. The next command therefore has to name the old
    // instance 2 explicitly, and it is refused with 5 because the session no longer owns it.
    EXPECT_EQ(other.connInst, 0);
    EXPECT_EQ(send(other, 34, 1, 4, 0, Bytes(), 2, 2).nakCode, 5);
}

// A refused identity leaves the session unidentified but open, so the client may try again on the
// same connection.
TEST_F(SimDispatcherTest, IdentityIsRefusedWhenInvalidOrWhenTold) {
    // Only the create is sent here. The identity accepted at the end shows that the connection
    // set-all is not a precondition for it.
    ASSERT_EQ(send(s_, 1, 0, 8, 0, Bytes(), 2, 0).nakCode, 0);
    EXPECT_EQ(send(2, 2, 5, 0, identityWire(0)).nakCode, 3);  // kind 0 is no identity
    // Too few bytes for an identity give 10, whereas a complete record with unacceptable content
    // gives 3.
    EXPECT_EQ(send(2, 2, 5, 0, Bytes{0, 1, 0}).nakCode, 10);  // truncated
    // With this switch on, even the valid identity gets code 3. Turning it off again makes the
    // very same payload acceptable.
    faults_.refuseIdentity(true);
    EXPECT_EQ(send(2, 2, 5, 0, identityWire()).nakCode, 3);
    EXPECT_FALSE(s_.identified);
    faults_.refuseIdentity(false);
    EXPECT_EQ(send(2, 2, 5, 0, identityWire()).nakCode, 0);
    EXPECT_TRUE(s_.identified);
}

// Instance 1 of class 2 is the instrument's own identity; instance 2 is the client's. Reads it
// whole, then two of its attributes as raw bytes.
TEST_F(SimDispatcherTest, InstrumentIdentity) {
    handshake(s_);
    SimReply r = send(2, 1, 4, 0);
    expectEcho(r, 1, 2, 1, 4, 0);
    VCIdentityObj id;
    ASSERT_GT(id.deserialize(r.payload.data(), static_cast<int>(r.payload.size())), 0);
    EXPECT_STREQ(id.name(), "KVT2 Simulator");
    EXPECT_EQ(id.record().revision[0], 2);
    EXPECT_EQ(id.record().revision[1], 4);
    EXPECT_EQ(id.record().revisionCode, 20210315u);
    EXPECT_TRUE(id.isValid());
    // The revision travels as two 16-bit numbers, high byte first: 2 and 4.
    EXPECT_EQ(hexOf(send(2, 1, 1, 4).payload), "00 02 00 04");
    // 20210315 is 0x0134628B, sent as 32 bits with the high byte first.
    EXPECT_EQ(hexOf(send(2, 1, 1, 5).payload), "01 34 62 8B");
}

TEST_F(SimDispatcherTest, RefusalsCarryTheProtocolCodes) {
    handshake(s_);
    // The handshake above is needed first, or most rows would end in NAK 22 rather than the code
    // they are about. The row for a foreign connection uses c + 1, which this session does not
    // hold.
    uint8_t c = s_.connInst;
    // A row lists class and instance before service, unlike VCT_header. Codes 4 to 9 go with the
    // header: message type, connection instance, service, class, instance, attribute or method.
    // Code 10 means a payload of the wrong length and 15 one whose value is not acceptable: month
    // 13 fills all 16 bytes, so it gets 15. A missing dataset count also gets 15, not 10. The rows
    // with 23 rely on an empty queue.
    struct {
        const char* what;
        uint8_t msgType, connInst, cls, inst, service, attr;
        Bytes payload;
        uint8_t code;
    } cases[] = {
        {"a response is no command", 1, c, 34, 1, 4, 0, {}, 4},
        {"a NAK is no command", 0, c, 34, 1, 4, 0, {}, 4},
        {"another connection's instance", 2, static_cast<uint8_t>(c + 1), 34, 1, 4, 0, {}, 5},
        {"service 0", 2, c, 34, 1, 0, 0, {}, 6},
        {"service 11", 2, c, 34, 1, 11, 0, {}, 6},
        {"unknown class", 2, c, 99, 1, 4, 0, {}, 7},
        {"host configuration instance 2", 2, c, 33, 2, 4, 0, {}, 8},
        {"component 4", 2, c, 32, 4, 4, 0, {}, 8},
        {"feature 5 is not in the set", 2, c, 52, 5, 4, 0, {}, 8},
        {"the base acquisition class has no instances", 2, c, 5, 1, 3, 6, {0, 1}, 8},
        {"identity instance 3", 2, c, 2, 3, 4, 0, {}, 8},
        {"a create names no instance", 2, c, 1, c, 8, 0, {}, 8},
        {"attenuation attribute 36", 2, c, 34, 1, 1, 36, {}, 9},
        {"averaging has no attributes of its own", 2, c, 50, 1, 1, 32, {}, 9},
        {"standard configuration attribute 42", 2, c, 53, 1, 1, 42, {}, 9},
        {"connection attributes at class level", 2, c, 1, 0, 1, 1, {}, 9},
        {"supervisor method 10", 2, c, 3, 0, 3, 10, {}, 9},
        {"configuration method 5", 2, c, 34, 1, 3, 5, {}, 9},
        {"acquisition method 9", 2, c, 54, 1, 3, 9, {}, 9},
        {"component attribute 8", 2, c, 32, 1, 1, 8, {}, 9},
        {"acquisition class attribute 6", 2, c, 54, 0, 2, 6, {1}, 9},
        {"identity attributes at class level", 2, c, 2, 0, 2, 1, {1}, 9},
        {"attenuation value of two bytes", 2, c, 34, 1, 2, 33, {1, 2}, 10},
        {"standard configuration of 100 bytes", 2, c, 53, 1, 5, 0, Bytes(100, 0), 10},
        {"fundamentals of 143 bytes", 2, c, 53, 1, 2, 33, Bytes(143, 0), 10},
        {"clock of 15 bytes", 2, c, 33, 1, 2, 38, Bytes(15, 0), 10},
        {"host text without its NUL", 2, c, 33, 1, 2, 34, {'1', '0'}, 10},
        {"host configuration cut inside a text", 2, c, 33, 1, 5, 0, {2, 's', 't', 'd'}, 10},
        {"clock in month 13", 2, c, 33, 1, 2, 38, {0x07, 0xE5, 0, 13, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 15},
        {"dataset list without its count", 2, c, 54, 1, 3, 6, {}, 15},
        {"dataset list of 0", 2, c, 54, 1, 3, 6, {0, 0}, 15},
        {"supervisor start in an unknown mode", 2, c, 3, 0, 3, 6, {}, 15},
        {"the client's identity is not for reading", 2, c, 2, 2, 1, 3, {}, 13},
        {"supervisor at instance level", 2, c, 3, 1, 1, 1, {}, 20},
        {"methods of the configuration classes at class level", 2, c, 34, 0, 3, 1, {}, 20},
        {"delete of the attenuation", 2, c, 34, 1, 9, 0, {}, 20},
        {"connection methods", 2, c, 1, c, 3, 1, {}, 20},
        {"acquisition methods at class level", 2, c, 54, 0, 3, 6, {0, 1}, 20},
        {"feature instance list at instance level", 2, c, 52, 1, 10, 0, {}, 20},
        {"one attribute of the client identity", 2, c, 2, 2, 2, 1, {0, 1}, 20},
        {"instrument identity is read-only", 2, c, 2, 1, 5, 0, identityWire(), 21},
        {"supervisor attribute 2 is read-only", 2, c, 3, 0, 2, 2, {1}, 21},
        {"supervisor attribute 6 is not readable", 2, c, 3, 0, 1, 6, {}, 21},
        {"supervisor methods 1 to 5", 2, c, 3, 0, 3, 5, {}, 21},
        {"acquisition class attribute 5 is read-only", 2, c, 54, 0, 2, 5, {0, 0, 0, 1}, 21},
        {"configurations do not travel whole at class level", 2, c, 53, 0, 4, 0, {}, 21},
        {"configuration class attribute 2 is read-only", 2, c, 34, 0, 2, 2, {0, 1}, 21},
        {"class attributes at instance level", 2, c, 34, 1, 1, 1, {}, 21},
        {"acquisition attribute 3 at instance level", 2, c, 54, 1, 1, 3, {}, 21},
        {"acquisition methods 1 and 2", 2, c, 54, 1, 3, 2, {}, 21},
        {"features are read-only", 2, c, 52, 1, 5, 0, {0}, 21},
        {"component information is read-only", 2, c, 32, 1, 2, 1, {0}, 21},
        {"no data waiting", 2, c, 54, 1, 3, 6, {0, 5}, 23},
        {"no single dataset waiting", 2, c, 54, 1, 3, 4, {}, 23},
    };
    // All rows run one after another on the same session, so a refused command must leave no trace
    // that could change the answer to a later one.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Puts the row's fields into header order. The header is built by hand so that message
        // type and connection instance go out exactly as the row states them.
        VCT_header h{k.msgType, k.connInst, k.service, k.cls, k.inst, k.attr};
        SimReply r = d_.handle(h, k.payload.data(), static_cast<int>(k.payload.size()), s_);
        EXPECT_EQ(r.nakCode, k.code);
    }
    // nothing of it changed the attenuation
    EXPECT_EQ(state_.attn.getVoltageAtten(), 12);
}

// Message type 4 is a heartbeat. It produces neither a reply nor a NAK, so both fields must be
// checked: nakCode 0 alone would look like an accepted command.
TEST_F(SimDispatcherTest, HeartbeatsAreNotAnswered) {
    handshake(s_);
    SimReply r = send(s_, 0, 0, 0, 0, Bytes(), 4);
    EXPECT_FALSE(r.send);
    EXPECT_EQ(r.nakCode, 0);
}

// Writes each configuration object and reads it back through the protocol. Numbers beyond a limit
// are accepted and reduced to that limit rather than refused, so a client has to read back to
// learn the value in force.
TEST_F(SimDispatcherTest, ConfigurationObjectsRoundTrip) {
    handshake(s_);
    // attenuation: set-all, get-all, single attributes
    AttnCfgObj attn;
    // One byte per setting: automatic off is 00, 18 is 12 hex, 24 is 18 hex and 20 is 14 hex,
    // which gives the payload expected below.
    attn.setAuto(false);
    attn.setVoltageAtten(18);
    attn.setCurrentAtten(24);
    attn.setResetDelay(20);
    expectEcho(send(34, 1, 5, 0, wire(attn)), 1, 34, 1, 5, 0);
    SimReply r = send(34, 1, 4, 0);
    expectEcho(r, 1, 34, 1, 4, 0);
    EXPECT_EQ(hexOf(r.payload), "00 12 18 14");
    // 40 is answered without a NAK, but the stored value is the upper limit of 30, 1E in hex.
    EXPECT_EQ(send(34, 1, 2, 33, Bytes{40}).nakCode, 0);
    EXPECT_EQ(hexOf(send(34, 1, 1, 33).payload), "1E");  // kept at 30

    // averaging
    AvgExObj avg;
    avg.setEnabled(true);
    avg.setMode(1);
    avg.setWinSize(8);
    EXPECT_EQ(send(50, 1, 5, 0, wire(avg)).nakCode, 0);
    // Five 32-bit numbers with the high byte first. The third is the window size of 8, and the two
    // not set here are 0.
    EXPECT_EQ(hexOf(send(50, 1, 4, 0).payload), "00 00 00 01 00 00 00 01 00 00 00 08 00 00 00 00 00 00 00 00");
    // A method call is answered with message type 3, while the get and set services are answered
    // with type 1.
    expectEcho(send(50, 1, 3, 1), 3, 50, 1, 3, 1);

    // standard configuration, both class IDs
    for (uint8_t cls : {uint8_t(53), uint8_t(35)}) {
        // The cast makes the trace show a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(int(cls));
        StdCfgObj cfg;
        StdCfgFund f;
        // Clears the fields that are not assigned below, which would otherwise hold whatever was
        // on the stack and go out with the configuration.
        std::memset(&f, 0, sizeof f);
        f.Freq = 2000000;
        f.HarmSel = 0b00110;
        f.DetFilter = 2;
        f.vNoiseLevel = 2.5f;
        f.iNoiseLevel = 0.03f;
        f.MeasMode = 2;
        cfg.setFundamentals(&f, 1);
        cfg.setNumStates(2);
        cfg.setDataUpdateRate(50);
        EXPECT_EQ(send(cls, 1, 5, 0, wire(cfg)).nakCode, 0);
        r = send(cls, 1, 4, 0);
        expectEcho(r, 1, cls, 1, 4, 0);
        StdCfgObj back;
        // A whole standard configuration takes 451 bytes on the wire, and deserialize() returns
        // the number it used.
        ASSERT_EQ(back.deserialize(r.payload.data(), static_cast<int>(r.payload.size())), 451);
        EXPECT_TRUE(back.equals(cfg));
        // Attribute 34 is the update rate set above: 50 is 32 hex in a 32-bit number.
        EXPECT_EQ(hexOf(send(cls, 1, 1, 34).payload), "00 00 00 32");
        EXPECT_EQ(send(cls, 1, 2, 41, Bytes{9}).nakCode, 0);
        EXPECT_EQ(hexOf(send(cls, 1, 1, 41).payload), "04");  // at most four states
        expectEcho(send(cls, 1, 3, 1), 3, cls, 1, 3, 1);
    }

    // host configuration texts and the class attribute shared by all configuration classes
    EXPECT_EQ(send(33, 1, 2, 34, Bytes{'1', '0', '.', '0', '.', '0', '.', '5', 0}).nakCode, 0);
    EXPECT_EQ(hexOf(send(33, 1, 1, 34).payload), "31 30 2E 30 2E 30 2E 35 00");
    // Written through class 34 and read through class 53, which proves that both reach the same
    // stored value.
    EXPECT_EQ(send(34, 0, 2, 1, Bytes{7}).nakCode, 0);
    EXPECT_EQ(hexOf(send(53, 0, 1, 1).payload), "07");
}

// Setting the clock gives it a new starting point from which it goes on running, so a later read
// is compared by its distance from the set value and not for equality.
TEST_F(SimDispatcherTest, ClockRunsFromTheValueSet) {
    handshake(s_);
    VCT_datetime t = {2021, 4, 20, 13, 5, 9, 123, 456};
    Bytes b(16);
    // Eight numbers of 16 bits each fill the 16 bytes exactly; a payload of 15 is refused with
    // code 10.
    putDateTime(b.data(), 16, &t);
    expectEcho(send(33, 1, 2, 38, b), 1, 33, 1, 2, 38);
    SimReply r = send(33, 1, 1, 38);
    expectEcho(r, 1, 33, 1, 1, 38);
    VCT_datetime now;
    ASSERT_EQ(getDateTime(r.payload.data(), static_cast<int>(r.payload.size()), &now), 16);
    // Both times are converted to microseconds, so the difference is right across a change of
    // minute or hour. It may not be negative, and the limit of five seconds leaves room for a slow
    // machine.
    int64_t delta = SimClock::toMicros(now) - SimClock::toMicros(t);
    EXPECT_GE(delta, 0);
    EXPECT_LT(delta, 5000000);

    // the clock also comes with the whole host configuration
    r = send(33, 1, 4, 0);
    HostCfgObj host;
    ASSERT_GT(host.deserialize(r.payload.data(), static_cast<int>(r.payload.size())), 0);
    host.getClock(&now);
    EXPECT_EQ(now.year, 2021);
    EXPECT_EQ(now.month, 4);
}

// Features are found through an instance list with a gap at 5, so a client must follow the list
// instead of counting upwards.
TEST_F(SimDispatcherTest, FeaturesAndComponents) {
    handshake(s_);
    SimReply r = send(52, 0, 10, 0);
    expectEcho(r, 1, 52, 0, 10, 0);
    // The first byte is the count, 5. Then come pairs of class and instance: 34 hex is class 52,
    // followed by 1, 2, 3, 4 and 6.
    EXPECT_EQ(hexOf(r.payload), "05 34 01 34 02 34 03 34 04 34 06");

    // Indexed by instance minus one. The null entry fills the place of feature 5, which the loop
    // below never visits; the values array has the same gap.
    const char* names[] = {
        "Minimum Frequency",         "Maximum Frequency", "Fpga Id", "Number of Frequencies", nullptr,
        "Time Domain Mode Available"};
    const float values[] = {300000.0f, 253000000.0f, 0.0f, 12.0f, 0.0f, 0.0f};
    for (uint8_t n : {1, 2, 3, 4, 6}) {
        SCOPED_TRACE(int(n));
        r = send(52, n, 4, 0);
        expectEcho(r, 1, 52, n, 4, 0);
        FeatureObj f;
        ASSERT_GT(f.deserialize(r.payload.data(), static_cast<int>(r.payload.size())), 0);
        EXPECT_STREQ(f.data_.Name, names[n - 1]);
        EXPECT_EQ(f.data_.Value, values[n - 1]);
        // Feature 6 is listed and can be read, yet reports itself as not available. Being in the
        // list is no proof of availability.
        EXPECT_EQ(f.data_.Available, n == 6 ? 0u : 1u);
    }
    // Floats travel as their IEEE 754 bits, high byte first.
    EXPECT_EQ(hexOf(send(52, 1, 1, 3).payload), "48 92 7C 00");  // 300000.0f

    for (uint8_t n : {1, 2, 3}) {
        SCOPED_TRACE(int(n));
        r = send(32, n, 4, 0);
        expectEcho(r, 1, 32, n, 4, 0);
        ComponentInfoObj info;
        // The object must use up the whole payload, so bytes left over at the end would fail the
        // test too.
        ASSERT_EQ(info.deserialize(r.payload.data(), static_cast<int>(r.payload.size())),
                  static_cast<int>(r.payload.size()));
        char text[128];
        info.getText(1, text, sizeof text);
        EXPECT_STREQ(text, SimOptions::defaultComponents()[n - 1].text1.c_str());
        info.getText(3, text, sizeof text);
        EXPECT_GE(std::strlen(text), 9u);  // hosts show shorter third texts as unavailable
        EXPECT_EQ(info.hasTable(), n == 1);
    }
    EXPECT_EQ(hexOf(send(32, 2, 1, 5).payload), "00 00 00 03");
}

// Attribute 1 selects the mode, and method 6 starts acquisition in it. The mode has to be set
// first, since a start straight after the handshake is refused with 15.
TEST_F(SimDispatcherTest, SupervisorStartsAndStopsAcquisition) {
    handshake(s_);
    EXPECT_EQ(send(3, 0, 2, 1, Bytes{5}).nakCode, 0);
    EXPECT_EQ(hexOf(send(3, 0, 1, 1).payload), "05");
    SimReply r = send(3, 0, 3, 6);
    expectEcho(r, 3, 3, 0, 3, 6);
    EXPECT_TRUE(acq_.isRunning());
    // Attribute 2 reads 1 while acquisition is running; clients cannot write it.
    EXPECT_EQ(hexOf(send(3, 0, 1, 2).payload), "01");
    expectEcho(send(3, 0, 3, 7), 3, 3, 0, 3, 7);
    EXPECT_FALSE(acq_.isRunning());

    // the acquisition class attributes the poll loop sets
    expectEcho(send(54, 0, 2, 3, Bytes{0}), 1, 54, 0, 2, 3);
    expectEcho(send(54, 0, 2, 1, Bytes{2}), 1, 54, 0, 2, 1);
    EXPECT_EQ(hexOf(send(54, 0, 1, 1).payload), "02");
    // Class 5 has no instances, but it does take class attributes at instance 0. The four bytes
    // are the number 256.
    EXPECT_EQ(send(5, 0, 2, 4, Bytes{0, 0, 1, 0}).nakCode, 0);
    EXPECT_EQ(hexOf(send(5, 0, 1, 4).payload), "00 00 01 00");
}

// Acquisition is never started here: datasets already waiting are handed out regardless. Of the
// five, three go with the first batch, one with method 4 and the last through class 37, since all
// of these draw on one queue.
TEST_F(SimDispatcherTest, DatasetBatches) {
    handshake(s_);
    queueDatasets(5);
    // method 6: a count byte, then at most the requested number of datasets
    SimReply r = send(54, 1, 3, 6, Bytes{0, 3});
    expectEcho(r, 3, 54, 1, 3, 6);
    ASSERT_FALSE(r.payload.empty());
    EXPECT_EQ(r.payload[0], 3);
    // One count byte and three datasets of 84 bytes make 253.
    EXPECT_EQ(r.payload.size(), 1u + 3u * (58u + 26u));
    StdDataset ds(255);
    size_t pos = 1;
    for (int i = 0; i < 3; ++i) {
        // Datasets follow each other without a separator or length, so the return value is the
        // only way to find where the next one begins.
        int n = ds.deserialize(r.payload.data() + pos, static_cast<int>(r.payload.size() - pos));
        ASSERT_EQ(n, 84);
        EXPECT_EQ(ds.getValue16(), i);  // oldest first
        pos += static_cast<size_t>(n);
    }
    // method 4: one dataset without a count byte
    r = send(54, 1, 3, 4);
    expectEcho(r, 3, 54, 1, 3, 4);
    EXPECT_EQ(r.payload.size(), 84u);
    // the calibration acquisition class serves the same way
    r = send(37, 1, 3, 6, Bytes{0, 9});
    expectEcho(r, 3, 37, 1, 3, 6);
    // Nine were requested but one was left; a short batch is a normal answer. Only an empty queue
    // gives NAK 23, as the next request shows.
    EXPECT_EQ(r.payload[0], 1);
    EXPECT_EQ(send(54, 1, 3, 6, Bytes{0, 9}).nakCode, 23);
    EXPECT_EQ(acq_.queue().sent(), 5u);
}

TEST_F(SimDispatcherTest, BatchesFitTheReplyLimit) {
    // The limit comes to 252 bytes, while a count byte and three datasets need 253. One byte short
    // is enough to hold the third dataset back.
    opt_.maxReplyPayload = 1 + 2 * 84 + 83;  // room for two datasets, not three
    handshake(s_);
    queueDatasets(4);
    SimReply r = send(54, 1, 3, 6, Bytes{0, 255});
    ASSERT_EQ(r.nakCode, 0);
    EXPECT_EQ(r.payload[0], 2);
    EXPECT_EQ(r.payload.size(), 1u + 2u * 84u);
    // Datasets that do not fit stay queued for the next request and are not lost.
    EXPECT_EQ(acq_.queue().size(), 2);
}

// With this option a batch is filled up to the requested number by measuring on the spot, but only
// while acquisition is running.
TEST_F(SimDispatcherTest, FullBatchesAreMeasuredOnDemand) {
    opt_.fullBatches = true;
    handshake(s_);
    EXPECT_EQ(send(54, 1, 3, 6, Bytes{0, 4}).nakCode, 23);  // not acquiring: still no data
    ASSERT_EQ(send(3, 0, 2, 1, Bytes{5}).nakCode, 0);
    ASSERT_EQ(send(3, 0, 3, 6).nakCode, 0);
    queueDatasets(1);  // what is waiting goes first
    SimReply r = send(54, 1, 3, 6, Bytes{0, 4});
    ASSERT_EQ(r.nakCode, 0);
    EXPECT_EQ(r.payload[0], 4);
    // the instrument's default configuration: one fundamental, one record each
    EXPECT_EQ(r.payload.size(), 1u + 4u * 84u);
    EXPECT_EQ(acq_.queue().sent(), 4u);
    // The dataset queued by hand counts as produced, and three more are measured to reach four.
    // Nothing is measured beyond the request, so the queue ends up empty.
    EXPECT_EQ(acq_.queue().produced(), 4u);
    EXPECT_EQ(acq_.queue().size(), 0);
}

// A frame is a 16-bit length, six header bytes, the payload and a 16-bit integrity value. The
// length counts everything after itself.
TEST(SimFrameTest, FramesAreBuiltByteForByte) {
    // In hex this header reads 02 01 01 22 01 21. A NAK repeats all of it except the message type,
    // which becomes 0, and has the code as its one payload byte.
    VCT_header request{2, 1, 1, 34, 1, 33};
    SimReply nak;
    nak.nakCode = 9;
    Bytes frame;
    ASSERT_TRUE(SimConnection::buildFrame(nak, request, nullptr, frame));
    // Six header bytes, one code byte and two integrity bytes give the length 9. Without an
    // integrity object the last two bytes are 0.
    EXPECT_EQ(hexOf(frame), "00 09 00 01 01 22 01 21 09 00 00");
    Checksum16 sum;
    ASSERT_TRUE(SimConnection::buildFrame(nak, request, &sum, frame));
    // The seven bytes between length and checksum add up to 79, or 004F hex; FF B0 is that sum
    // with every bit inverted.
    EXPECT_EQ(hexOf(frame), "00 09 00 01 01 22 01 21 09 FF B0");

    SimReply ok;
    ok.header = {1, 1, 1, 34, 1, 33};
    // An accepted reply brings its own header, so the message type is 1 here and the request is
    // not what gets copied.
    ok.payload = {0x1E};
    ASSERT_TRUE(SimConnection::buildFrame(ok, request, nullptr, frame));
    EXPECT_EQ(hexOf(frame), "00 09 01 01 01 22 01 21 1E 00 00");

    SimReply ack;
    // Without a payload the length is at its smallest, 6 + 2 = 8.
    ack.header = {1, 4, 5, 1, 4, 0};
    ASSERT_TRUE(SimConnection::buildFrame(ack, request, nullptr, frame));
    EXPECT_EQ(hexOf(frame), "00 08 01 04 05 01 04 00 00 00");

    // The payload alone is the largest number 16 bits can hold; header and integrity value add 8
    // more. buildFrame() reports this with false instead of sending a length that has wrapped
    // round.
    SimReply huge;
    huge.header = ok.header;
    huge.payload.assign(0xFFFF, 0);  // no length field can carry this
    EXPECT_FALSE(SimConnection::buildFrame(huge, request, nullptr, frame));
}
