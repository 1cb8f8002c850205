/*
 * Answers the command frames of the simulated instrument's clients. handle() checks message type,
 * payload, connection, service and identification in that order, then passes the request to the
 * handler for its class, which reads or changes the shared instrument state and returns a reply or
 * a NAK code. A client must first create a connection and then write its identity; until then only
 * the connection and identity classes answer. Class handlers run with the state lock held, and
 * changes to the measurement configuration in use are passed on to the acquisition.
 */
#include "SimDispatcher.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "SimAcquisition.h"
#include "SimFaults.h"
#include "SimInstrumentState.h"
#include "SimOptions.h"
#include "velkcomm/VCCClass.h"
#include "velkcomm/VCStatus.h"
#include "velkcomm/VCWire.h"

namespace {

// Services: the codes the library's class proxies send.
constexpr uint8_t kGetAttribute = VCCClass::kSvcGetAttribute;
constexpr uint8_t kSetAttribute = VCCClass::kSvcSetAttribute;
constexpr uint8_t kInvokeMethod = VCCClass::kSvcInvokeMethod;
constexpr uint8_t kGetAll = VCCClass::kSvcGetAll;
constexpr uint8_t kSetAll = VCCClass::kSvcSetAll;
constexpr uint8_t kReset = VCCClass::kSvcReset;
constexpr uint8_t kCreate = VCCClass::kSvcCreate;
constexpr uint8_t kDelete = VCCClass::kSvcDelete;
constexpr uint8_t kGetInstanceList = VCCClass::kSvcGetInstanceList;
// The highest service code handle() lets through. A service with a larger code is refused there
// before its class handler sees it, so raise this when adding one.
constexpr uint8_t kLastService = VCCClass::kSvcGetInstanceList;

// Configuration classes: class attributes and their instance.
constexpr uint8_t kCfgAttrFlag = 1;
constexpr uint8_t kCfgAttrValue = 2;
constexpr uint8_t kCfgInstance = 1;
// configInstanceAttribute() refuses lower numbers as unknown. Numbers 1 and 2 do not get that far:
// configClass() answers them with e_vcerrNotAllowed.
constexpr uint8_t kFirstInstanceAttribute = 32;

// Host configuration attributes.
constexpr uint8_t kHostDebugLevel = 32;
constexpr uint8_t kHostDebugOutput = 33;
constexpr uint8_t kHostIPAddress = 34;
constexpr uint8_t kHostPort = 35;
constexpr uint8_t kHostTextA = 36;
constexpr uint8_t kHostTextB = 37;
constexpr uint8_t kHostClock = 38;
constexpr int kDateTimeSize = 16;

// Attenuation attributes.
constexpr uint8_t kAttnAuto = 32;
constexpr uint8_t kAttnVoltage = 33;
constexpr uint8_t kAttnCurrent = 34;
constexpr uint8_t kAttnResetDelay = 35;

// Standard configuration attributes.
constexpr uint8_t kStdNumFunds = 32;
constexpr uint8_t kStdFundamentals = 33;
constexpr uint8_t kStdUpdateRate = 34;
constexpr uint8_t kStdAvgWindow = 35;
constexpr uint8_t kStdAvgChange = 36;
constexpr uint8_t kStdDeembedOpts = 37;
constexpr uint8_t kStdNumSegments = 38;
constexpr uint8_t kStdSegments = 39;
constexpr uint8_t kStdSwitch = 40;
constexpr uint8_t kStdNumStates = 41;

// Supervisor.
constexpr uint8_t kSupMode = 1;
constexpr uint8_t kSupState = 2;
constexpr uint8_t kSupProduced = 3;
constexpr uint8_t kSupQueued = 4;
constexpr uint8_t kSupDropped = 5;
// Reads of attributes 6 to 9 are answered with e_vcerrNotAllowed, while 0 and anything from 10 up
// is e_vcerrUnknownAttribute, so a client can tell a closed attribute from one that does not
// exist.
constexpr uint8_t kSupLastAttribute = 9;
constexpr uint8_t kSupLastForbiddenMethod = 5;
constexpr uint8_t kSupStart = 6;
constexpr uint8_t kSupStop = 7;
constexpr uint8_t kSupParamMethod = 8;
constexpr uint8_t kSupMethod9 = 9;

// Acquisition classes.
constexpr uint8_t kDaqActiveInstance = 1;
constexpr uint8_t kDaqQueued = 2;
constexpr uint8_t kDaqMethodAttr = 3;
constexpr uint8_t kDaqValue4 = 4;
constexpr uint8_t kDaqProduced = 5;
constexpr uint8_t kDaqLastAttribute = 8;
constexpr uint8_t kDaqMethod3 = 3;
constexpr uint8_t kDaqOneDataset = 4;
constexpr uint8_t kDaqOneDatasetNoCheck = 5;
constexpr uint8_t kDaqDatasetList = 6;
constexpr uint8_t kDaqMethod7 = 7;
constexpr uint8_t kDaqMethod8 = 8;
constexpr uint8_t kDaqInstances = 2;
// The count in a list reply is a single byte, so no more datasets than this can be announced.
constexpr int kMaxDatasetsPerReply = 255;
// The payload room of the longest frame once the bytes of the shortest one are taken off. It caps
// options_.maxReplyPayload in datasets().
constexpr int kMaxFramePayload = VCPacket::kMaxLength - VCPacket::kMinLength;

// Component information and features.
constexpr uint8_t kCompLastText = 3;
constexpr uint8_t kCompLastValue = 6;
constexpr uint8_t kCompEntryCount = 7;
constexpr uint8_t kFeatName = 1;
constexpr uint8_t kFeatAvailable = 2;
constexpr uint8_t kFeatValue = 3;

using Bytes = std::vector<uint8_t>;

// The header stays at its defaults, and handle() does not stamp a connection number on it: a
// non-zero code is what marks a reply as a refusal.
SimReply nak(uint8_t code) {
    SimReply r;
    r.nakCode = code;
    return r;
}

// Starting from the request's header makes the reply echo class, instance, service and attribute;
// only the message type differs. handle() overwrites connInst afterwards.
SimReply answer(const VCT_header& h, uint8_t msgType, Bytes payload = Bytes()) {
    SimReply r;
    r.header = h;
    r.header.msgType = msgType;
    r.payload = std::move(payload);
    return r;
}

SimReply ack(const VCT_header& h) {
    return answer(h, VCPacket::kMsgResponse);
}

SimReply methodReply(const VCT_header& h, Bytes payload = Bytes()) {
    return answer(h, VCPacket::kMsgMethodReply, std::move(payload));
}

Bytes u8(uint8_t v) {
    return Bytes{v};
}

Bytes u16(uint16_t v) {
    Bytes b(2);
    putBE16(b.data(), v);
    return b;
}

Bytes u32(uint32_t v) {
    Bytes b(4);
    putBE32(b.data(), v);
    return b;
}

Bytes text(const char* s) {
    Bytes b(static_cast<size_t>(stringSize(s)));
    putString(b.data(), static_cast<int>(b.size()), s);
    return b;
}

// The wire form of an object; empty when it does not serialise.
Bytes serialized(VCSerializable& o) {
    int size = o.serializedSize();
    Bytes b(static_cast<size_t>(size > 0 ? size : 0));
    int n = b.empty() ? 0 : o.serialize(b.data(), static_cast<int>(b.size()));
    // Cut to the length serialize() reports, which may be less than the size announced. Zero or a
    // negative result ends as an empty vector, the failure sign objectReply() looks for.
    b.resize(n > 0 ? static_cast<size_t>(n) : 0u);
    return b;
}

SimReply objectReply(const VCT_header& h, VCSerializable& o) {
    Bytes b = serialized(o);
    // Without this a failed serialization would go out as a successful reply with no payload.
    if (b.empty()) return nak(e_vcerrFatal);
    return answer(h, VCPacket::kMsgResponse, std::move(b));
}

// A set-attribute value must be exactly the attribute's width.
bool width(int n, int expected) {
    return n == expected;
}

SimReply getU8(const VCT_header& h, uint8_t v) {
    return answer(h, VCPacket::kMsgResponse, u8(v));
}

SimReply getU16(const VCT_header& h, uint16_t v) {
    return answer(h, VCPacket::kMsgResponse, u16(v));
}

SimReply getU32(const VCT_header& h, uint32_t v) {
    return answer(h, VCPacket::kMsgResponse, u32(v));
}

// The counters are 64 bits wide but their wire fields 32, so the reported value starts again at 0
// after 4294967295: a count of 4294967301 is sent as 5.
uint32_t low32(uint64_t v) {
    return static_cast<uint32_t>(v & 0xFFFFFFFFu);
}

}  // namespace

// Only references are kept, so state, acquisition, options and faults must outlive the dispatcher.
SimDispatcher::SimDispatcher(SimInstrumentState& state, SimAcquisition& acquisition, const SimOptions& options,
                             SimFaults& faults)
    : state_(state), acquisition_(acquisition), options_(options), faults_(faults) {}

SimReply SimDispatcher::handle(const VCT_header& h, const uint8_t* p, int n, SimSession& s) {
    // Answered before the lock is taken and before any connection check, so a heartbeat draws no
    // NAK even on a link that has not created a connection.
    if (h.msgType == VCPacket::kMsgHeartbeat) {
        SimReply r;
        r.send = false;  // a heartbeat is only a sign of life
        return r;
    }
    if (h.msgType != VCPacket::kMsgCommand) return nak(e_vcerrUnknownMsgId);
    // The handlers rely on this: once they have checked that n is large enough, they read p
    // without another null test.
    if (n < 0 || (n > 0 && p == nullptr)) return nak(e_vcerrInvalidLength);

    // Held until the reply is complete, so a handler's check and the change that follows cannot
    // interleave with a request from another link. The dataset queue takes its own mutex inside
    // this one; code that holds the queue's mutex must therefore not take state_.lock.
    std::lock_guard<std::recursive_mutex> g(state_.lock);
    // A create is the one request that cannot carry a valid connection number yet. Everything else
    // must carry the number given to this session; before a create, or after a delete, connInst is
    // 0 and nothing matches.
    bool creating = h.classId == SimInstrumentState::kConnectionClass && h.service == kCreate;
    if (!creating && (s.connInst == 0 || h.connInst != s.connInst)) return nak(e_vcerrUnknownConnInst);
    if (h.service < 1 || h.service > kLastService) return nak(e_vcerrUnknownService);
    // These two classes stay reachable because the client needs them to get identified in the
    // first place. Any other class is refused here before the switch, so an unidentified client
    // gets e_vcerrNotIdentified even for a class that does not exist.
    if (!s.identified && h.classId != SimInstrumentState::kConnectionClass &&
        h.classId != SimInstrumentState::kIdentityClass)
        return nak(e_vcerrNotIdentified);

    SimReply r;
    switch (h.classId) {
        case SimInstrumentState::kConnectionClass:
            r = connectionClass(h, p, n, s);
            break;
        case SimInstrumentState::kIdentityClass:
            r = identityClass(h, p, n, s);
            break;
        case SimInstrumentState::kSupervisorClass:
            r = supervisorClass(h, p, n);
            break;
        case SimInstrumentState::kHostCfgClass:
        case SimInstrumentState::kAttnCfgClass:
        case SimInstrumentState::kAvgExCfgClass:
        case SimInstrumentState::kStdCfgClass:
        case SimInstrumentState::kStdCalCfgClass:
            r = configClass(h, p, n);
            break;
        case SimInstrumentState::kDaqBaseClass:
        case SimInstrumentState::kStdDaqClass:
        case SimInstrumentState::kStdCalDaqClass:
            r = daqClass(h, p, n);
            break;
        case SimInstrumentState::kComponentInfoClass:
            r = componentClass(h);
            break;
        case SimInstrumentState::kFeatureClass:
            r = featureClass(h);
            break;
        default:
            return nak(e_vcerrUnknownClass);
    }
    // For a create the new number is taken from the reply's header.instance, where
    // connectionClass() put it. Other replies carry the session's number as it stands after the
    // handler ran, which is 0 in the reply to a delete.
    if (r.nakCode == 0 && r.send)
        r.header.connInst =
            h.classId == SimInstrumentState::kConnectionClass && h.service == kCreate ? r.header.instance : s.connInst;
    return r;
}

// Gives the connection number back to the shared state and puts the session where it was before
// its first create. The settings in s.conn are left alone, since the next create restores their
// defaults. It takes the lock itself, as it does not run under handle().
void SimDispatcher::endSession(SimSession& s) {
    std::lock_guard<std::recursive_mutex> g(state_.lock);
    state_.releaseConnection(s.connInst);
    s.connInst = 0;
    s.identified = false;
}

SimReply SimDispatcher::connectionClass(const VCT_header& h, const uint8_t* p, int n, SimSession& s) {
    if (h.service == kCreate) {
        if (h.instance != 0) return nak(e_vcerrUnknownInstance);
        // Allocated before the old number is released, so when none is free the client gets
        // e_vcerrNoMemory and keeps the connection it has. A repeated create therefore needs a
        // free number besides the one already held.
        uint8_t inst = state_.allocateConnection();
        if (inst == 0) return nak(e_vcerrNoMemory);
        state_.releaseConnection(s.connInst);  // a second create replaces the first
        s.connInst = inst;
        // Identification does not carry over to the new connection: the client has to write its
        // identity again before other classes answer.
        s.identified = false;
        s.conn.setDefaults();
        // handle() finds the new number in the reply's instance field. The request is const, so
        // the number goes into a copy of its header.
        VCT_header rh = h;
        rh.instance = inst;
        return ack(rh);
    }
    if (h.instance == 0)
        return (h.service == kGetAttribute || h.service == kSetAttribute) ? nak(e_vcerrUnknownAttribute)
                                                                          : nak(e_vcerrNotImplemented);
    // A session reaches only its own connection object. The number of another link is reported as
    // unknown even while that link is using it.
    if (h.instance != s.connInst) return nak(e_vcerrUnknownInstance);

    VCT_conn& c = s.conn.record();
    switch (h.service) {
        case kGetAll:
            return objectReply(h, s.conn);
        case kSetAll: {
            // Decoded into a temporary first, so a payload that does not decode leaves the present
            // settings untouched.
            VCConnectionObj tmp;
            if (tmp.deserialize(p, n) == 0) return nak(e_vcerrInvalidLength);
            s.conn.assign(tmp);
            return ack(h);
        }
        case kGetAttribute:
            switch (h.attrId) {
                case 1:
                    return getU16(h, c.connParam1);
                case 2:
                    return getU16(h, c.connParam2);
                case 3:
                    return getU8(h, c.heartbeatEnable);
                case 4:
                    return getU8(h, c.connParam4);
                case 5:
                    return getU16(h, c.connParam5);
                case 6:
                    return getU8(h, c.heartbeatSend);
                case 7:
                    return getU16(h, c.heartbeatPeriodMs);
                case 8:
                    return getU8(h, c.heartbeatMissLimit);
                default:
                    return nak(e_vcerrUnknownAttribute);
            }
        case kSetAttribute: {
            if (h.attrId < 1 || h.attrId > 8) return nak(e_vcerrUnknownAttribute);
            // Attributes 1, 2, 5 and 7 take two bytes, the others one. Writing 03 E8 to attribute
            // 7 stores 1000 in heartbeatPeriodMs, while a single byte sent there is refused as a
            // wrong length.
            bool wide = h.attrId == 1 || h.attrId == 2 || h.attrId == 5 || h.attrId == 7;
            if (!width(n, wide ? 2 : 1)) return nak(e_vcerrInvalidLength);
            uint16_t v = wide ? getBE16(p) : p[0];
            switch (h.attrId) {
                case 1:
                    c.connParam1 = v;
                    break;
                case 2:
                    c.connParam2 = v;
                    break;
                case 3:
                    c.heartbeatEnable = static_cast<uint8_t>(v);
                    break;
                case 4:
                    c.connParam4 = static_cast<uint8_t>(v);
                    break;
                case 5:
                    c.connParam5 = v;
                    break;
                case 6:
                    c.heartbeatSend = static_cast<uint8_t>(v);
                    break;
                case 7:
                    c.heartbeatPeriodMs = v;
                    break;
                // Only attribute 8 arrives here, because the range check above has refused
                // everything outside 1 to 8.
                default:
                    c.heartbeatMissLimit = static_cast<uint8_t>(v);
                    break;
            }
            return ack(h);
        }
        case kDelete:
            // From here on handle() refuses this session's requests until it sends a new create,
            // because a connInst of 0 is treated as no connection.
            state_.releaseConnection(s.connInst);
            s.connInst = 0;
            s.identified = false;
            return ack(h);
        case kReset:
            // Only the settings go back to their defaults; the connection number and the
            // identification stay valid.
            s.conn.setDefaults();
            return ack(h);
        default:
            return nak(e_vcerrNotImplemented);
    }
}

SimReply SimDispatcher::identityClass(const VCT_header& h, const uint8_t* p, int n, SimSession& s) {
    constexpr uint8_t kInstrument = 1;
    constexpr uint8_t kClient = 2;
    if (h.instance == 0)
        return (h.service == kGetAttribute || h.service == kSetAttribute) ? nak(e_vcerrUnknownAttribute)
                                                                          : nak(e_vcerrNotImplemented);
    if (h.instance != kInstrument && h.instance != kClient) return nak(e_vcerrUnknownInstance);

    // Writing this instance is how a client identifies itself and opens the remaining classes.
    // Each refusal returns before `identified` is touched, so a failed second attempt does not
    // undo an earlier success.
    if (h.instance == kClient && h.service == kSetAll) {
        VCIdentityObj tmp;
        if (tmp.deserialize(p, n) == 0) return nak(e_vcerrInvalidLength);
        if (faults_.identityRefused() || !tmp.isValid()) return nak(e_vcerrConnRejected);
        s.identified = true;
        // The state holds one name for the whole instrument, so with several links it is that of
        // the client that identified last.
        state_.clientName = tmp.name();
        return ack(h);
    }
    // The client instance is write-only: reading it gives e_vcerrAccess, and any service besides
    // the reads and the set-all handled above counts as not implemented.
    if (h.instance == kClient)
        return h.service == kGetAttribute || h.service == kGetAll ? nak(e_vcerrAccess) : nak(e_vcerrNotImplemented);

    const VCT_identity& id = state_.identity.record();
    switch (h.service) {
        case kGetAll:
            return objectReply(h, state_.identity);
        case kGetAttribute:
            switch (h.attrId) {
                case 1:
                    return getU16(h, id.identityWord1);
                case 2:
                    return getU16(h, id.identityWord2);
                case 3:
                    return answer(h, VCPacket::kMsgResponse, text(id.name));
                case 4:
                case 6: {
                    // Both attributes are two 16-bit numbers sent back to back, so a pair of 2 and
                    // 5 becomes the four bytes 00 02 00 05.
                    const uint16_t* pair = h.attrId == 4 ? id.revision : id.identityPair;
                    Bytes b(4);
                    putBE16(b.data(), pair[0]);
                    putBE16(b.data() + 2, pair[1]);
                    return answer(h, VCPacket::kMsgResponse, std::move(b));
                }
                case 5:
                    return getU32(h, id.revisionCode);
                case 7:
                    return getU8(h, id.identityKind);
                default:
                    return nak(e_vcerrUnknownAttribute);
            }
        case kSetAttribute:
        case kSetAll:
        case kReset:
            return nak(e_vcerrNotAllowed);
        default:
            return nak(e_vcerrNotImplemented);
    }
}

SimReply SimDispatcher::supervisorClass(const VCT_header& h, const uint8_t* p, int n) {
    // The supervisor has class-level services only, so any instance other than 0 is refused
    // whatever the service.
    if (h.instance != 0) return nak(e_vcerrNotImplemented);
    SimDatasetQueue& q = acquisition_.queue();
    switch (h.service) {
        case kGetAttribute:
            switch (h.attrId) {
                case kSupMode:
                    return getU8(h, state_.supervisorMode);
                case kSupState:
                    return getU8(h, acquisition_.isRunning() ? 1 : 0);
                case kSupProduced:
                    return getU32(h, low32(q.produced()));
                case kSupQueued:
                    return getU32(h, static_cast<uint32_t>(q.size()));
                case kSupDropped:
                    return getU32(h, low32(q.dropped()));
                default:
                    return h.attrId > kSupDropped && h.attrId <= kSupLastAttribute ? nak(e_vcerrNotAllowed)
                                                                                   : nak(e_vcerrUnknownAttribute);
            }
        case kSetAttribute:
            if (h.attrId == kSupMode) {
                if (!width(n, 1)) return nak(e_vcerrInvalidLength);
                // Any byte is stored, and nothing starts or stops here. The value matters later:
                // kSupStart uses it to pick a configuration, and configChanged() to decide whether
                // an edit concerns the acquisition.
                state_.supervisorMode = p[0];
                return ack(h);
            }
            return h.attrId >= 1 && h.attrId <= kSupLastAttribute ? nak(e_vcerrNotAllowed)
                                                                  : nak(e_vcerrUnknownAttribute);
        case kInvokeMethod:
            // Methods 1 to 5 are known but closed; 6 to 9 are handled below, and 0 or anything
            // from 10 up is unknown.
            if (h.attrId >= 1 && h.attrId <= kSupLastForbiddenMethod) return nak(e_vcerrNotAllowed);
            switch (h.attrId) {
                case kSupStart: {
                    StdCfgObj* cfg = nullptr;
                    if (state_.supervisorMode == SimInstrumentState::kModeStandard)
                        cfg = &state_.stdCfg;
                    else if (state_.supervisorMode == SimInstrumentState::kModeCalibration)
                        cfg = &state_.stdCalCfg;
                    if (cfg == nullptr)
                        return nak(e_vcerrParamRange);  // sweep, arc and time-domain modes are not built in
                    // The acquisition is given a copied record, not the configuration object.
                    // Later edits reach it through configChanged().
                    StdCfgData record;
                    cfg->getRecord(record);
                    acquisition_.begin(record);
                    return methodReply(h);
                }
                case kSupStop:
                    acquisition_.end();
                    return methodReply(h);
                case kSupParamMethod:
                    // At least one parameter byte must be present, but its value is not looked at
                    // and nothing changes in the state.
                    if (n < 1) return nak(e_vcerrParamRange);
                    return methodReply(h);
                case kSupMethod9:
                    return methodReply(h);
                default:
                    return nak(e_vcerrUnknownAttribute);
            }
        case kReset:
            // A reset stops the acquisition and clears the mode. The configuration objects, the
            // queued datasets and their counters are not touched by this handler.
            acquisition_.end();
            state_.supervisorMode = 0;
            return ack(h);
        default:
            return nak(e_vcerrNotImplemented);
    }
}

SimReply SimDispatcher::configClass(const VCT_header& h, const uint8_t* p, int n) {
    // Instance 0 addresses the class itself. Its two attributes are single values in the shared
    // state, not one set per class, so writing attribute 1 through one configuration class changes
    // what the other four report.
    if (h.instance == 0) {
        switch (h.service) {
            case kGetAttribute:
                if (h.attrId == kCfgAttrFlag) return getU8(h, state_.configAttr1);
                if (h.attrId == kCfgAttrValue) return getU16(h, state_.configAttr2);
                return nak(e_vcerrUnknownAttribute);
            case kSetAttribute:
                if (h.attrId == kCfgAttrFlag) {
                    if (!width(n, 1)) return nak(e_vcerrInvalidLength);
                    state_.configAttr1 = p[0];
                    return ack(h);
                }
                return h.attrId == kCfgAttrValue ? nak(e_vcerrNotAllowed) : nak(e_vcerrUnknownAttribute);
            case kGetAll:
            case kSetAll:
                return nak(e_vcerrNotAllowed);
            case kReset:
                // Acknowledged without changing anything; defaults are restored only by a reset
                // sent to instance 1.
                return ack(h);
            default:
                return nak(e_vcerrNotImplemented);
        }
    }
    if (h.instance != kCfgInstance) return nak(e_vcerrUnknownInstance);

    switch (h.service) {
        case kGetAttribute:
        case kSetAttribute:
            // These numbers belong to the class level, so on the instance they are refused as not
            // allowed instead of unknown.
            if (h.attrId == kCfgAttrFlag || h.attrId == kCfgAttrValue) return nak(e_vcerrNotAllowed);
            return configInstanceAttribute(h, p, n);
        case kInvokeMethod:
            return configMethod(h, p, n);
        case kGetAll:
            switch (h.classId) {
                case SimInstrumentState::kHostCfgClass: {
                    // The stored object holds only the last clock reading written to it, so it is
                    // refreshed from the running clock first; otherwise the reply would carry an
                    // old time.
                    VCT_datetime now = state_.clock.now();
                    state_.host.setClock(&now);
                    return objectReply(h, state_.host);
                }
                case SimInstrumentState::kAttnCfgClass:
                    return objectReply(h, state_.attn);
                case SimInstrumentState::kAvgExCfgClass:
                    return objectReply(h, state_.avg);
                // handle() sends just five classes here, so what is left is the standard or the
                // calibration configuration, and stdConfigOf() picks between them. A new
                // configuration class needs a case of its own in each of these switches.
                default:
                    return objectReply(h, *state_.stdConfigOf(h.classId));
            }
        case kSetAll:
            switch (h.classId) {
                case SimInstrumentState::kHostCfgClass: {
                    // As in the cases below, the payload is decoded into a temporary and copied
                    // over only on success, so a malformed one changes neither the object nor the
                    // clock.
                    HostCfgObj tmp;
                    if (tmp.deserialize(p, n) == 0) return nak(e_vcerrInvalidLength);
                    state_.host.copyFrom(tmp);
                    VCT_datetime t;
                    tmp.getClock(&t);
                    if (SimClock::isValid(t))  // an object that never held a clock reading leaves it alone
                        state_.clock.set(t);
                    return ack(h);
                }
                case SimInstrumentState::kAttnCfgClass: {
                    AttnCfgObj tmp;
                    if (tmp.deserialize(p, n) == 0) return nak(e_vcerrInvalidLength);
                    state_.attn.copyFrom(tmp);
                    return ack(h);
                }
                case SimInstrumentState::kAvgExCfgClass: {
                    AvgExObj tmp;
                    if (tmp.deserialize(p, n) == 0) return nak(e_vcerrInvalidLength);
                    state_.avg.copyFrom(tmp);
                    return ack(h);
                }
                default: {
                    StdCfgObj tmp;
                    if (tmp.deserialize(p, n) == 0) return nak(e_vcerrInvalidLength);
                    state_.stdConfigOf(h.classId)->copyFrom(tmp);
                    // Must come after the copy, because configChanged() reads the record back from
                    // the stored object.
                    configChanged(h.classId);
                    return ack(h);
                }
            }
        case kReset:
            switch (h.classId) {
                case SimInstrumentState::kHostCfgClass:
                    // This resets the stored host object only; state_.clock is not set back.
                    state_.host.setDefaults();
                    break;
                case SimInstrumentState::kAttnCfgClass:
                    state_.attn.setDefaults();
                    break;
                case SimInstrumentState::kAvgExCfgClass:
                    state_.avg.setDefaults();
                    break;
                default:
                    state_.stdConfigOf(h.classId)->setDefaults();
                    // Restored defaults count as an edit too, so an acquisition that works from
                    // this configuration is given them at once.
                    configChanged(h.classId);
                    break;
            }
            return ack(h);
        default:
            return nak(e_vcerrNotImplemented);
    }
}

SimReply SimDispatcher::configInstanceAttribute(const VCT_header& h, const uint8_t* p, int n) {
    const bool get = h.service == kGetAttribute;
    const uint8_t a = h.attrId;
    if (a < kFirstInstanceAttribute) return nak(e_vcerrUnknownAttribute);

    switch (h.classId) {
        case SimInstrumentState::kAttnCfgClass: {
            AttnCfgObj& o = state_.attn;
            // With the upper bound settled here, the last branch of the read and of the write
            // below can only mean attribute 35, the reset delay.
            if (a > kAttnResetDelay) return nak(e_vcerrUnknownAttribute);
            if (get) {
                uint8_t v = a == kAttnAuto      ? (o.isAuto() ? 1 : 0)
                            : a == kAttnVoltage ? o.getVoltageAtten()
                            : a == kAttnCurrent ? o.getCurrentAtten()
                                                : o.getResetDelay();
                return getU8(h, v);
            }
            // Checked only on the write path, since a read carries no value. It also guards the
            // p[0] reads that follow.
            if (!width(n, 1)) return nak(e_vcerrInvalidLength);
            switch (a) {
                case kAttnAuto:
                    o.setAuto(p[0] != 0);
                    break;
                case kAttnVoltage:
                    o.setVoltageAtten(p[0]);
                    break;
                case kAttnCurrent:
                    o.setCurrentAtten(p[0]);
                    break;
                default:
                    o.setResetDelay(p[0]);
                    break;
            }
            return ack(h);
        }
        case SimInstrumentState::kHostCfgClass: {
            HostCfgObj& o = state_.host;
            switch (a) {
                case kHostDebugLevel:
                    if (get) return getU8(h, o.getDebugLevel());
                    if (!width(n, 1)) return nak(e_vcerrInvalidLength);
                    o.setDebugLevel(p[0]);
                    return ack(h);
                case kHostPort:
                    if (get) return getU16(h, o.getPort());
                    if (!width(n, 2)) return nak(e_vcerrInvalidLength);
                    o.setPort(getBE16(p));
                    return ack(h);
                case kHostClock: {
                    if (get) {
                        VCT_datetime now = state_.clock.now();
                        Bytes b(kDateTimeSize);
                        putDateTime(b.data(), kDateTimeSize, &now);
                        return answer(h, VCPacket::kMsgResponse, std::move(b));
                    }
                    VCT_datetime t;
                    // Two separate refusals: a value of the wrong size is a length error, whereas
                    // 16 bytes that decode to an impossible date or time are a range error.
                    if (!width(n, kDateTimeSize) || getDateTime(p, n, &t) != kDateTimeSize)
                        return nak(e_vcerrInvalidLength);
                    if (!SimClock::isValid(t)) return nak(e_vcerrParamRange);
                    // The running clock answers later reads of this attribute; the host object
                    // gets the same reading so that the two agree after a write.
                    state_.clock.set(t);
                    o.setClock(&t);
                    return ack(h);
                }
                case kHostDebugOutput:
                case kHostIPAddress:
                case kHostTextA:
                case kHostTextB: {
                    // Zero-filled and one byte longer than the limit passed to getString(), which
                    // leaves room for a terminator after the longest text.
                    char buf[HostCfgData::kTextSize + 1] = {};
                    if (get) {
                        switch (a) {
                            case kHostDebugOutput:
                                o.getDebugOutput(buf, sizeof buf);
                                break;
                            case kHostIPAddress:
                                o.getIPAddress(buf, sizeof buf);
                                break;
                            case kHostTextA:
                                o.getTextA(buf, sizeof buf);
                                break;
                            default:
                                o.getTextB(buf, sizeof buf);
                                break;
                        }
                        return answer(h, VCPacket::kMsgResponse, text(buf));
                    }
                    // Strings vary in length, so there is no fixed width to compare with; n bounds
                    // the read instead, and a result of 0 is treated as a bad length.
                    if (getString(p, n, buf, HostCfgData::kTextSize) == 0) return nak(e_vcerrInvalidLength);
                    switch (a) {
                        case kHostDebugOutput:
                            o.setDebugOutput(buf);
                            break;
                        case kHostIPAddress:
                            o.setIPAddress(buf);
                            break;
                        case kHostTextA:
                            o.setTextA(buf);
                            break;
                        default:
                            o.setTextB(buf);
                            break;
                    }
                    return ack(h);
                }
                default:
                    return nak(e_vcerrUnknownAttribute);
            }
        }
        case SimInstrumentState::kStdCfgClass:
        case SimInstrumentState::kStdCalCfgClass: {
            StdCfgObj& o = *state_.stdConfigOf(h.classId);
            // This byte lives in the instrument state and not in StdCfgObj, with a separate one
            // for each class. It is therefore not part of the get-all and set-all objects, and a
            // configuration reset leaves it as it is.
            uint8_t& sw = h.classId == SimInstrumentState::kStdCfgClass ? state_.stdSwitch40 : state_.stdCalSwitch40;
            // Together with the lower bound of 32 this leaves attributes 32 to 41. All of them
            // have a branch below, so `default` stands for 41, the number of states.
            if (a > kStdNumStates) return nak(e_vcerrUnknownAttribute);
            if (get) {
                switch (a) {
                    case kStdNumFunds:
                        return getU8(h, o.getNumFundamentals());
                    case kStdFundamentals: {
                        Bytes b(StdCfgObj::kFundamentalsWireSize);
                        o.serializeFundamentals(b.data(), static_cast<int>(b.size()));
                        return answer(h, VCPacket::kMsgResponse, std::move(b));
                    }
                    case kStdUpdateRate:
                        return getU32(h, static_cast<uint32_t>(o.getDataUpdateRate()));
                    case kStdAvgWindow:
                        return getU8(h, o.getAvgWindow());
                    case kStdAvgChange:
                        return getU16(h, o.getAvgChangePerc());
                    case kStdDeembedOpts:
                        return getU8(h, o.getDeembedOpts());
                    case kStdNumSegments:
                        return getU8(h, o.getNumSegments());
                    case kStdSegments: {
                        Bytes b(StdCfgObj::kSegmentsWireSize);
                        o.serializeSegments(b.data(), static_cast<int>(b.size()));
                        return answer(h, VCPacket::kMsgResponse, std::move(b));
                    }
                    case kStdSwitch:
                        return getU8(h, sw);
                    default:
                        return getU8(h, o.getNumStates());
                }
            }
            // The two table attributes must arrive whole; a partial table is refused. Among the
            // rest, the update rate takes 4 bytes, the average change 2 and the others 1.
            int expected = a == kStdFundamentals ? StdCfgObj::kFundamentalsWireSize
                           : a == kStdSegments   ? StdCfgObj::kSegmentsWireSize
                           : a == kStdUpdateRate ? 4
                           : a == kStdAvgChange  ? 2
                                                 : 1;
            if (!width(n, expected)) return nak(e_vcerrInvalidLength);
            switch (a) {
                case kStdNumFunds:
                    o.setNumFundamentals(p[0]);
                    break;
                case kStdFundamentals:
                    o.deserializeFundamentals(p, n);
                    break;
                case kStdUpdateRate:
                    // The four bytes are read as a signed number: 00 00 03 E8 gives 1000, and FF
                    // FF FF FF gives -1.
                    o.setDataUpdateRate(static_cast<int32_t>(getBE32(p)));
                    break;
                case kStdAvgWindow:
                    o.setAvgWindow(p[0]);
                    break;
                case kStdAvgChange:
                    o.setAvgChangePerc(getBE16(p));
                    break;
                case kStdDeembedOpts:
                    o.setDeembedOpts(p[0]);
                    break;
                case kStdNumSegments:
                    o.setNumSegments(p[0]);
                    break;
                case kStdSegments:
                    o.deserializeSegments(p, n);
                    break;
                case kStdSwitch:
                    sw = p[0];
                    break;
                default:
                    o.setNumStates(p[0]);
                    break;
            }
            // Runs after each accepted write, so a client that changes five attributes one by one
            // may cause five reconfigurations. A set-all passes on the whole record once.
            configChanged(h.classId);
            return ack(h);
        }
        default:  // averaging has no attributes of its own
            return nak(e_vcerrUnknownAttribute);
    }
}

SimReply SimDispatcher::configMethod(const VCT_header& h, const uint8_t* /*p*/, int n) {
    // Methods 1-3 (apply, store, restore) take no parameter, method 4 one byte.
    switch (h.attrId) {
        case 1:
        case 2:
        case 3:
            // Of the four methods only this one has an effect, and only for the standard and
            // calibration classes, because configChanged() ignores other classes. Methods 2 and 3
            // are just acknowledged.
            if (h.attrId == 1) configChanged(h.classId);
            return methodReply(h);
        case 4:
            // The byte must be there, but its value is not used.
            if (n < 1) return nak(e_vcerrParamRange);
            return methodReply(h);
        default:
            return nak(e_vcerrUnknownAttribute);
    }
}

// Passes an edited configuration on to the acquisition, but only when the supervisor's mode
// selects that class. Editing the calibration configuration in standard mode is stored without
// disturbing the measurement, and takes effect at the next start in calibration mode. The call is
// made whether or not the acquisition is running.
void SimDispatcher::configChanged(uint8_t classId) {
    bool standard =
        classId == SimInstrumentState::kStdCfgClass && state_.supervisorMode == SimInstrumentState::kModeStandard;
    bool calibration =
        classId == SimInstrumentState::kStdCalCfgClass && state_.supervisorMode == SimInstrumentState::kModeCalibration;
    if (!standard && !calibration) return;
    StdCfgData record;
    state_.stdConfigOf(classId)->getRecord(record);
    acquisition_.reconfigure(record);
}

SimReply SimDispatcher::daqClass(const VCT_header& h, const uint8_t* p, int n) {
    // Each acquisition class has its own attribute record, but all of them share the one dataset
    // queue. Datasets fetched through one class are gone for the others.
    SimDaqAttributes& attrs = *state_.daqOf(h.classId);
    SimDatasetQueue& q = acquisition_.queue();
    if (h.instance == 0) {
        switch (h.service) {
            case kGetAttribute:
                switch (h.attrId) {
                    case kDaqActiveInstance:
                        return getU8(h, attrs.activeInstance);
                    case kDaqQueued:
                        // Held at 65535 because the field has 16 bits: 70000 queued datasets would
                        // otherwise be reported as 4464. The supervisor's attribute gives the same
                        // count in 32 bits.
                        return getU16(h, static_cast<uint16_t>(std::min(q.size(), 0xFFFF)));
                    case kDaqMethodAttr:
                        return getU8(h, attrs.method);
                    case kDaqValue4:
                        return getU32(h, attrs.value4);
                    case kDaqProduced:
                        return getU32(h, low32(q.produced()));
                    default:
                        return nak(e_vcerrUnknownAttribute);
                }
            case kSetAttribute:
                switch (h.attrId) {
                    case kDaqActiveInstance:
                    case kDaqMethodAttr:
                        // Both attributes are one byte wide, so they share the check and the
                        // assignment, which picks its target by attribute number.
                        if (!width(n, 1)) return nak(e_vcerrInvalidLength);
                        (h.attrId == kDaqActiveInstance ? attrs.activeInstance : attrs.method) = p[0];
                        return ack(h);
                    case kDaqValue4:
                        if (!width(n, 4)) return nak(e_vcerrInvalidLength);
                        attrs.value4 = getBE32(p);
                        return ack(h);
                    case kDaqQueued:
                    case kDaqProduced:
                        return nak(e_vcerrNotAllowed);
                    default:
                        return nak(e_vcerrUnknownAttribute);
                }
            case kReset:
                // Only this class's attribute record is renewed; queued datasets and the produced
                // count stay.
                attrs = SimDaqAttributes();
                return ack(h);
            default:
                return nak(e_vcerrNotImplemented);
        }
    }
    // The base class has no instances at all, and the other two have instances 1 and 2. Instance 0
    // has already returned above.
    if (h.classId == SimInstrumentState::kDaqBaseClass || h.instance > kDaqInstances)
        return nak(e_vcerrUnknownInstance);

    switch (h.service) {
        case kGetAttribute:
            // The same stored byte that the class-level attribute sends in 8 bits goes out here in
            // 16, so a value of 2 becomes 00 02.
            if (h.attrId == kDaqActiveInstance) return getU16(h, attrs.activeInstance);
            if (h.attrId == kDaqQueued) return getU16(h, static_cast<uint16_t>(std::min(q.size(), 0xFFFF)));
            return h.attrId >= 1 && h.attrId <= kDaqLastAttribute ? nak(e_vcerrNotAllowed)
                                                                  : nak(e_vcerrUnknownAttribute);
        case kSetAttribute:
            return h.attrId >= 1 && h.attrId <= kDaqLastAttribute ? nak(e_vcerrNotAllowed)
                                                                  : nak(e_vcerrUnknownAttribute);
        case kInvokeMethod:
            switch (h.attrId) {
                case 1:
                case 2:
                    return nak(e_vcerrNotAllowed);
                case kDaqMethod3:
                    // The parameter length is checked, but the bytes are not read and the method
                    // has no effect on the state.
                    if (n < 3) return nak(e_vcerrParamRange);
                    return methodReply(h);
                case kDaqOneDataset:
                case kDaqOneDatasetNoCheck:
                    return datasets(h, 0);
                case kDaqDatasetList: {
                    if (n < 2) return nak(e_vcerrParamRange);
                    int wanted = getBE16(p);
                    // Zero has to be refused here, because datasets() takes a maxCount of 0 as the
                    // request for a single dataset without a count byte.
                    if (wanted == 0) return nak(e_vcerrParamRange);
                    return datasets(h, wanted);
                }
                case kDaqMethod7:
                    if (n < 2) return nak(e_vcerrParamRange);
                    return methodReply(h);
                case kDaqMethod8:
                    return methodReply(h);
                default:
                    return nak(e_vcerrUnknownAttribute);
            }
        case kReset:
            return ack(h);
        default:
            return nak(e_vcerrNotImplemented);
    }
}

// maxCount 0: one dataset without a count byte (methods 4 and 5); otherwise a
// count byte and up to maxCount datasets, as many as fit the reply.
SimReply SimDispatcher::datasets(const VCT_header& h, int maxCount) {
    const bool list = maxCount > 0;
    // The configured limit can only lower the room in a reply, never raise it beyond what a frame
    // can hold.
    int limit = std::min(options_.maxReplyPayload, kMaxFramePayload);
    Bytes b;
    // The count byte is reserved before any dataset is added, so takeBatch() counts it against the
    // limit. With a limit of 1000 and datasets of 300 bytes, three fit (901 bytes) and a fourth,
    // making 1201, would not.
    if (list) b.push_back(0);
    // A request for 300 datasets is cut to 255 so that the count still fits its byte. The client
    // has to ask again for the rest.
    const int wanted = list ? std::min(maxCount, kMaxDatasetsPerReply) : 1;
    int taken = acquisition_.queue().takeBatch(b, wanted, limit);
    if (options_.fullBatches) {
        int direct = 0;
        // Queued datasets come first; fresh measurements only fill the places that are left. The
        // loop ends when the wanted number is reached, when no measurement is delivered, or when
        // the next one would exceed the limit.
        while (taken < wanted) {
            std::vector<uint8_t> one = acquisition_.measureNow();
            if (one.empty() || static_cast<int64_t>(b.size() + one.size()) > limit) break;
            b.insert(b.end(), one.begin(), one.end());
            ++taken;
            ++direct;
        }
        // These datasets never pass through push() or takeBatch(), so the produced and sent
        // counters are brought up to date here. A measurement that did not fit is not counted.
        acquisition_.queue().countDirect(static_cast<uint64_t>(direct));
    }
    if (taken == 0) return nak(e_vcerrNoData);
    // The real number is known only now, after both sources have been used, so it replaces the
    // placeholder zero in the first byte.
    if (list) b[0] = static_cast<uint8_t>(taken);
    return methodReply(h, std::move(b));
}

SimReply SimDispatcher::componentClass(const VCT_header& h) {
    if (h.instance == 0)
        return (h.service == kGetAttribute || h.service == kSetAttribute) ? nak(e_vcerrUnknownAttribute)
                                                                          : nak(e_vcerrNotImplemented);
    ComponentInfoObj info;
    // Fills `info` and tells whether the component exists. An unknown component is reported before
    // the service is looked at.
    if (!state_.componentInfo(h.instance, info)) return nak(e_vcerrUnknownInstance);
    switch (h.service) {
        case kGetAll:
            return objectReply(h, info);
        case kGetAttribute:
            if (h.attrId >= 1 && h.attrId <= kCompLastText) {
                char buf[ComponentInfoData::kTextSize + 1] = {};
                info.getText(h.attrId, buf, sizeof buf);
                return answer(h, VCPacket::kMsgResponse, text(buf));
            }
            // Attributes 4 to 6 map to values 1 to 3, so attribute 5 reads getValue(2).
            if (h.attrId > kCompLastText && h.attrId <= kCompLastValue)
                return getU32(h, info.getValue(h.attrId - kCompLastText));
            if (h.attrId == kCompEntryCount) return getU8(h, info.getNumEntries());
            return nak(e_vcerrUnknownAttribute);
        case kSetAttribute:
        case kSetAll:
            return nak(e_vcerrNotAllowed);
        default:
            return nak(e_vcerrNotImplemented);
    }
}

SimReply SimDispatcher::featureClass(const VCT_header& h) {
    if (h.instance == 0) {
        if (h.service == kGetInstanceList) {
            // The payload is a count byte followed by one class and instance pair per feature.
            // Features 3 and 7 give five bytes: 2, the class, 3, the class, 7.
            Bytes b;
            b.push_back(0);
            for (const SimFeature& f : state_.features) {
                // Number 0 is skipped because instance 0 means the class itself. Once 255 entries
                // are listed the rest are left out, as one more would wrap the count byte to 0.
                // Features that are not available are still listed; the client learns that from
                // the attribute.
                if (f.number == 0 || b[0] == 0xFF) continue;
                b.push_back(SimInstrumentState::kFeatureClass);
                b.push_back(f.number);
                ++b[0];
            }
            return answer(h, VCPacket::kMsgResponse, std::move(b));
        }
        return (h.service == kGetAttribute || h.service == kSetAttribute) ? nak(e_vcerrUnknownAttribute)
                                                                          : nak(e_vcerrNotImplemented);
    }
    const SimFeature* f = state_.feature(h.instance);
    if (f == nullptr) return nak(e_vcerrUnknownInstance);
    FeatureObj obj;
    // Zeroing first matters for the name: strncpy() writes at most kNameSize - 1 bytes and adds no
    // terminator to a longer name, so the untouched zero after them ends the string.
    std::memset(&obj.data_, 0, sizeof(obj.data_));
    std::strncpy(obj.data_.Name, f->name.c_str(), FeatureData::kNameSize - 1);
    obj.data_.Available = f->available ? 1 : 0;
    obj.data_.Value = f->value;
    switch (h.service) {
        case kGetAll:
            return objectReply(h, obj);
        case kGetAttribute:
            switch (h.attrId) {
                case kFeatName:
                    return answer(h, VCPacket::kMsgResponse, text(obj.data_.Name));
                case kFeatAvailable:
                    // Sent as a 32-bit number, although it is only ever 0 or 1.
                    return getU32(h, obj.data_.Available);
                case kFeatValue: {
                    Bytes b(4);
                    putBEFloat(b.data(), obj.data_.Value);
                    return answer(h, VCPacket::kMsgResponse, std::move(b));
                }
                default:
                    return nak(e_vcerrUnknownAttribute);
            }
        case kSetAttribute:
        case kSetAll:
            return nak(e_vcerrNotAllowed);
        default:
            return nak(e_vcerrNotImplemented);
    }
}
