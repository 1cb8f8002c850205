#include "SimDispatcher.h"

#include <array>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "SimAnswer.h"
#include "SimAttnCfgClass.h"
#include "SimComponentInfoClass.h"
#include "SimConfigClass.h"
#include "SimConnectionClass.h"
#include "SimDaqClass.h"
#include "SimFeatureClass.h"
#include "SimHostCfgClass.h"
#include "SimIdentityClass.h"
#include "SimInstrumentState.h"
#include "SimRequest.h"
#include "SimStdCfgClass.h"
#include "SimSupervisorClass.h"
#include "device/KVTCAttnCfgClass.h"
#include "device/KVTCComponentInfoClass.h"
#include "device/KVTCFeatureClass.h"
#include "device/KVTCHostCfgClass.h"
#include "device/KVTCStdCfgClass.h"
#include "device/KVTCStdDAQClass.h"
#include "velkcomm/VCCConfigClass.h"
#include "velkcomm/VCCConnectionClass.h"
#include "velkcomm/VCCDAQClass.h"
#include "velkcomm/VCCIdentityClass.h"
#include "velkcomm/VCCSupervisorClass.h"

namespace {

using Handler = SimReply (*)(const SimRequest&);
// 0 when the class serves the request's instance, else the NAK code.
using InstanceCheck = uint8_t (*)(const SimRequest&);

// Services of a row, one bit per service code.
constexpr uint16_t bit(uint8_t service) {
    return static_cast<uint16_t>(1u << service);
}
constexpr uint16_t kGet = bit(VCCClass::kSvcGetAttribute);
constexpr uint16_t kSet = bit(VCCClass::kSvcSetAttribute);
constexpr uint16_t kGetSet = kGet | kSet;
constexpr uint16_t kInvoke = bit(VCCClass::kSvcInvokeMethod);
constexpr uint16_t kGetAll = bit(VCCClass::kSvcGetAll);
constexpr uint16_t kSetAll = bit(VCCClass::kSvcSetAll);
constexpr uint16_t kReset = bit(VCCClass::kSvcReset);
constexpr uint16_t kCreate = bit(VCCClass::kSvcCreate);
constexpr uint16_t kDelete = bit(VCCClass::kSvcDelete);
constexpr uint16_t kList = bit(VCCClass::kSvcGetInstanceList);
constexpr uint16_t kAnyService = 0xFFFF;
constexpr uint8_t kLastService = VCCClass::kSvcGetInstanceList;

// Instance column: the class itself, every instance the class serves, or one.
constexpr int kClassLevel = 0;
constexpr int kAnyInstance = -1;

// Attribute or method IDs of a row.
struct Ids {
    constexpr Ids(int id) : first(static_cast<uint8_t>(id)), last(static_cast<uint8_t>(id)) {}
    constexpr Ids(int from, int to) : first(static_cast<uint8_t>(from)), last(static_cast<uint8_t>(to)) {}
    bool has(uint8_t id) const { return id >= first && id <= last; }
    uint8_t first;
    uint8_t last;
};
constexpr Ids kAnyId(0, 255);

// Class column: one class, or up to kMax classes that share the row.
struct Classes {
    static constexpr int kMax = 5;
    constexpr Classes(uint8_t id) : ids{id}, count(1) {}
    constexpr Classes(std::initializer_list<uint8_t> list) : ids{}, count(0) {
        for (uint8_t id : list)
            if (count < kMax) ids[count++] = id;
    }
    bool has(uint8_t id) const {
        for (int i = 0; i < count; ++i)
            if (ids[i] == id) return true;
        return false;
    }
    uint8_t ids[kMax];
    int count;
};

struct Row {
    Classes classes;
    int instance;
    Ids ids;
    uint16_t services;
    Handler handler;
};

using S = SimInstrumentState;
using A = SimAnswer;
constexpr uint8_t kConnection = S::kConnectionClass;
constexpr uint8_t kIdentity = S::kIdentityClass;
constexpr uint8_t kSupervisor = S::kSupervisorClass;
constexpr uint8_t kHostCfg = S::kHostCfgClass;
constexpr uint8_t kAttnCfg = S::kAttnCfgClass;
constexpr uint8_t kAvgExCfg = S::kAvgExCfgClass;
constexpr uint8_t kComponentInfo = S::kComponentInfoClass;
constexpr uint8_t kFeature = S::kFeatureClass;
constexpr Classes kConfigClasses{S::kHostCfgClass, S::kAttnCfgClass, S::kAvgExCfgClass, S::kStdCfgClass,
                                 S::kStdCalCfgClass};
constexpr Classes kStdCfgClasses{S::kStdCfgClass, S::kStdCalCfgClass};
constexpr Classes kDaqClasses{S::kDaqBaseClass, S::kStdDaqClass, S::kStdCalDaqClass};

// Attribute and method numbers the library's proxies do not name.
constexpr uint8_t kCfgClassFlag = 1;  // configuration classes, class level
constexpr uint8_t kCfgClassValue = 2;
constexpr uint8_t kCfgApply = 1;
constexpr uint8_t kCfgStore = 2;
constexpr uint8_t kCfgRestore = 3;
constexpr uint8_t kSupMode = 1;  // supervisor
constexpr uint8_t kSupRunning = 2;
constexpr uint8_t kSupProduced = 3;
constexpr uint8_t kSupQueued = 4;
constexpr uint8_t kSupDropped = 5;
constexpr uint8_t kSupLastAttribute = 9;
constexpr uint8_t kSupLastForbiddenMethod = 5;
constexpr uint8_t kDaqActiveInstance = 1;  // acquisition classes
constexpr uint8_t kDaqQueued = 2;
constexpr uint8_t kDaqMethod = 3;
constexpr uint8_t kDaqValue4 = 4;
constexpr uint8_t kDaqProduced = 5;
constexpr uint8_t kDaqLastAttribute = 8;
constexpr uint8_t kDaqMethod3 = 3;
constexpr uint8_t kDaqMethod7 = 7;
constexpr uint8_t kCompEntryCount = 7;  // component information

using Conn = SimConnectionClass;
using VCConn = VCCConnectionClass;
using Id = SimIdentityClass;
using VCId = VCCIdentityClass;
using Sup = SimSupervisorClass;
using VCSup = VCCSupervisorClass;
using Cfg = SimConfigClass;
using Host = SimHostCfgClass;
using KHost = KVTCHostCfgClass;
using Attn = SimAttnCfgClass;
using KAttn = KVTCAttnCfgClass;
using Std = SimStdCfgClass;
using KStd = KVTCStdCfgClass;
using Daq = SimDaqClass;
using KDaq = KVTCStdDAQClass;
using Comp = SimComponentInfoClass;
using KComp = KVTCComponentInfoClass;
using Feat = SimFeatureClass;
using KFeat = KVTCFeatureClass;

// What the instrument does with each command: the first row whose class,
// instance, attribute (method) and service match the request answers it. A
// request no row takes is an unknown attribute when it gets or sets one, else
// a service the class does not implement.
constexpr Row kRows[] = {
    // Connection: created at class level, then only the connection's own instance.
    {kConnection, kClassLevel, kAnyId, kCreate, Conn::create},
    {kConnection, kAnyInstance, kAnyId, kCreate, A::refuse<e_vcerrUnknownInstance>},
    {kConnection, kAnyInstance, kAnyId, kGetAll, Conn::getAll},
    {kConnection, kAnyInstance, kAnyId, kSetAll, Conn::setAll},
    {kConnection, kAnyInstance, VCConn::kAttrConnParam1, kGetSet, Conn::parameter<&VCT_conn::connParam1>},
    {kConnection, kAnyInstance, VCConn::kAttrConnParam2, kGetSet, Conn::parameter<&VCT_conn::connParam2>},
    {kConnection, kAnyInstance, VCConn::kAttrHeartbeatEnable, kGetSet, Conn::parameter<&VCT_conn::heartbeatEnable>},
    {kConnection, kAnyInstance, VCConn::kAttrConnParam4, kGetSet, Conn::parameter<&VCT_conn::connParam4>},
    {kConnection, kAnyInstance, VCConn::kAttrConnParam5, kGetSet, Conn::parameter<&VCT_conn::connParam5>},
    {kConnection, kAnyInstance, VCConn::kAttrHeartbeatSend, kGetSet, Conn::parameter<&VCT_conn::heartbeatSend>},
    {kConnection, kAnyInstance, VCConn::kAttrHeartbeatPeriodMs, kGetSet, Conn::parameter<&VCT_conn::heartbeatPeriodMs>},
    {kConnection, kAnyInstance, VCConn::kAttrHeartbeatMissLimit, kGetSet,
     Conn::parameter<&VCT_conn::heartbeatMissLimit>},
    {kConnection, kAnyInstance, kAnyId, kDelete, Conn::remove},
    {kConnection, kAnyInstance, kAnyId, kReset, Conn::reset},

    // Identity: the client's instance takes a whole identity and reveals nothing.
    {kIdentity, Id::kClient, kAnyId, kSetAll, Id::identify},
    {kIdentity, Id::kClient, kAnyId, kGet | kGetAll, A::refuse<e_vcerrAccess>},
    {kIdentity, Id::kClient, kAnyId, kAnyService, A::refuse<e_vcerrNotImplemented>},
    {kIdentity, Id::kInstrument, kAnyId, kGetAll, Id::getAll},
    {kIdentity, Id::kInstrument, VCId::kAttrWord1, kGet, Id::word1},
    {kIdentity, Id::kInstrument, VCId::kAttrWord2, kGet, Id::word2},
    {kIdentity, Id::kInstrument, VCId::kAttrName, kGet, Id::name},
    {kIdentity, Id::kInstrument, VCId::kAttrRevision, kGet, Id::revision},
    {kIdentity, Id::kInstrument, VCId::kAttrRevisionCode, kGet, Id::revisionCode},
    {kIdentity, Id::kInstrument, VCId::kAttrPair, kGet, Id::pair},
    {kIdentity, Id::kInstrument, VCId::kAttrKind, kGet, Id::kind},
    {kIdentity, Id::kInstrument, kAnyId, kSet | kSetAll | kReset, A::refuse<e_vcerrNotAllowed>},

    // Supervisor: class level only.
    {kSupervisor, kClassLevel, kSupMode, kGetSet, Sup::mode},
    {kSupervisor, kClassLevel, kSupRunning, kGet, Sup::running},
    {kSupervisor, kClassLevel, kSupProduced, kGet, Sup::produced},
    {kSupervisor, kClassLevel, kSupQueued, kGet, Sup::queued},
    {kSupervisor, kClassLevel, kSupDropped, kGet, Sup::dropped},
    {kSupervisor, kClassLevel, Ids(kSupDropped + 1, kSupLastAttribute), kGet, A::refuse<e_vcerrNotAllowed>},
    {kSupervisor, kClassLevel, Ids(kSupMode + 1, kSupLastAttribute), kSet, A::refuse<e_vcerrNotAllowed>},
    {kSupervisor, kClassLevel, Ids(1, kSupLastForbiddenMethod), kInvoke, A::refuse<e_vcerrNotAllowed>},
    {kSupervisor, kClassLevel, VCSup::kMethodStart, kInvoke, Sup::start},
    {kSupervisor, kClassLevel, VCSup::kMethodStop, kInvoke, Sup::stop},
    {kSupervisor, kClassLevel, VCSup::kMethodWithParam, kInvoke, A::methodWithParameter<1>},
    {kSupervisor, kClassLevel, VCSup::kMethodLast, kInvoke, A::methodDone},
    {kSupervisor, kClassLevel, kAnyId, kInvoke, A::refuse<e_vcerrUnknownAttribute>},
    {kSupervisor, kClassLevel, kAnyId, kReset, Sup::reset},

    // Every configuration class: class attributes, instance 1 and its methods.
    {kConfigClasses, kClassLevel, kCfgClassFlag, kGetSet, Cfg::classFlag},
    {kConfigClasses, kClassLevel, kCfgClassValue, kGet, Cfg::classValue},
    {kConfigClasses, kClassLevel, kCfgClassValue, kSet, A::refuse<e_vcerrNotAllowed>},
    {kConfigClasses, kClassLevel, kAnyId, kGetAll | kSetAll, A::refuse<e_vcerrNotAllowed>},
    {kConfigClasses, kClassLevel, kAnyId, kReset, A::acknowledge},
    {kConfigClasses, kAnyInstance, Ids(kCfgClassFlag, kCfgClassValue), kGetSet, A::refuse<e_vcerrNotAllowed>},
    {kConfigClasses, kAnyInstance, kCfgApply, kInvoke, Cfg::apply},
    {kConfigClasses, kAnyInstance, Ids(kCfgStore, kCfgRestore), kInvoke, A::methodDone},
    {kConfigClasses, kAnyInstance, VCCConfigClass::kMethodWithParam, kInvoke, A::methodWithParameter<1>},
    {kConfigClasses, kAnyInstance, kAnyId, kInvoke, A::refuse<e_vcerrUnknownAttribute>},

    // Host configuration.
    {kHostCfg, kAnyInstance, KHost::kAttrDebugLevel, kGetSet, Host::debugLevel},
    {kHostCfg, kAnyInstance, KHost::kAttrDebugOutput, kGetSet, Host::debugOutput},
    {kHostCfg, kAnyInstance, KHost::kAttrIPAddress, kGetSet, Host::ipAddress},
    {kHostCfg, kAnyInstance, KHost::kAttrPort, kGetSet, Host::port},
    {kHostCfg, kAnyInstance, KHost::kAttrTextA, kGetSet, Host::textA},
    {kHostCfg, kAnyInstance, KHost::kAttrTextB, kGetSet, Host::textB},
    {kHostCfg, kAnyInstance, KHost::kAttrClock, kGetSet, Host::clock},
    {kHostCfg, kAnyInstance, kAnyId, kGetAll, Host::getAll},
    {kHostCfg, kAnyInstance, kAnyId, kSetAll, Host::setAll},
    {kHostCfg, kAnyInstance, kAnyId, kReset, Cfg::reset<&S::host>},

    // Attenuation.
    {kAttnCfg, kAnyInstance, KAttn::kAttrIsAuto, kGetSet, Attn::automatic},
    {kAttnCfg, kAnyInstance, KAttn::kAttrVoltage, kGetSet, Attn::voltage},
    {kAttnCfg, kAnyInstance, KAttn::kAttrCurrent, kGetSet, Attn::current},
    {kAttnCfg, kAnyInstance, KAttn::kAttrResetDelay, kGetSet, Attn::resetDelay},
    {kAttnCfg, kAnyInstance, kAnyId, kGetAll, Cfg::getAll<&S::attn>},
    {kAttnCfg, kAnyInstance, kAnyId, kSetAll, Cfg::setAll<&S::attn>},
    {kAttnCfg, kAnyInstance, kAnyId, kReset, Cfg::reset<&S::attn>},

    // Averaging: whole objects only.
    {kAvgExCfg, kAnyInstance, kAnyId, kGetAll, Cfg::getAll<&S::avg>},
    {kAvgExCfg, kAnyInstance, kAnyId, kSetAll, Cfg::setAll<&S::avg>},
    {kAvgExCfg, kAnyInstance, kAnyId, kReset, Cfg::reset<&S::avg>},

    // Standard and calibration configuration.
    {kStdCfgClasses, kAnyInstance, KStd::kAttrNumFundamentals, kGetSet, Std::numFundamentals},
    {kStdCfgClasses, kAnyInstance, KStd::kAttrFundamentals, kGetSet, Std::fundamentals},
    {kStdCfgClasses, kAnyInstance, KStd::kAttrDataUpdateRate, kGetSet, Std::dataUpdateRate},
    {kStdCfgClasses, kAnyInstance, KStd::kAttrAvgWindow, kGetSet, Std::avgWindow},
    {kStdCfgClasses, kAnyInstance, KStd::kAttrAvgChangePerc, kGetSet, Std::avgChangePerc},
    {kStdCfgClasses, kAnyInstance, KStd::kAttrDeembedOpts, kGetSet, Std::deembedOpts},
    {kStdCfgClasses, kAnyInstance, KStd::kAttrNumSegments, kGetSet, Std::numSegments},
    {kStdCfgClasses, kAnyInstance, KStd::kAttrSegments, kGetSet, Std::segments},
    {kStdCfgClasses, kAnyInstance, KStd::kAttrSwitch, kGetSet, Std::switch40},
    {kStdCfgClasses, kAnyInstance, KStd::kAttrNumStates, kGetSet, Std::numStates},
    {kStdCfgClasses, kAnyInstance, kAnyId, kGetAll, Std::getAll},
    {kStdCfgClasses, kAnyInstance, kAnyId, kSetAll, Std::setAll},
    {kStdCfgClasses, kAnyInstance, kAnyId, kReset, Std::reset},

    // Acquisition: class attributes, then the instances that hand out datasets.
    {kDaqClasses, kClassLevel, kDaqActiveInstance, kGetSet, Daq::activeInstance},
    {kDaqClasses, kClassLevel, kDaqQueued, kGet, Daq::queued},
    {kDaqClasses, kClassLevel, kDaqMethod, kGetSet, Daq::method},
    {kDaqClasses, kClassLevel, kDaqValue4, kGetSet, Daq::value4},
    {kDaqClasses, kClassLevel, kDaqProduced, kGet, Daq::produced},
    {kDaqClasses, kClassLevel, kDaqQueued, kSet, A::refuse<e_vcerrNotAllowed>},
    {kDaqClasses, kClassLevel, kDaqProduced, kSet, A::refuse<e_vcerrNotAllowed>},
    {kDaqClasses, kClassLevel, kAnyId, kReset, Daq::resetAttributes},
    {kDaqClasses, kAnyInstance, kDaqActiveInstance, kGet, Daq::activeInstanceWord},
    {kDaqClasses, kAnyInstance, kDaqQueued, kGet, Daq::queued},
    {kDaqClasses, kAnyInstance, Ids(1, kDaqLastAttribute), kGetSet, A::refuse<e_vcerrNotAllowed>},
    {kDaqClasses, kAnyInstance, Ids(1, 2), kInvoke, A::refuse<e_vcerrNotAllowed>},
    {kDaqClasses, kAnyInstance, kDaqMethod3, kInvoke, A::methodWithParameter<3>},
    {kDaqClasses, kAnyInstance, Ids(KDaq::kMethodGetObject, KDaq::kMethodGetObjectNoCheck), kInvoke, Daq::oneDataset},
    {kDaqClasses, kAnyInstance, KDaq::kMethodGetDatasets, kInvoke, Daq::datasetList},
    {kDaqClasses, kAnyInstance, kDaqMethod7, kInvoke, A::methodWithParameter<2>},
    {kDaqClasses, kAnyInstance, VCCDAQClass::kMethodLast, kInvoke, A::methodDone},
    {kDaqClasses, kAnyInstance, kAnyId, kInvoke, A::refuse<e_vcerrUnknownAttribute>},
    {kDaqClasses, kAnyInstance, kAnyId, kReset, A::acknowledge},

    // Component information, read-only.
    {kComponentInfo, kAnyInstance, kAnyId, kGetAll, Comp::getAll},
    {kComponentInfo, kAnyInstance, Ids(KComp::kAttrText1, KComp::kAttrText3), kGet, Comp::text},
    {kComponentInfo, kAnyInstance, Ids(KComp::kAttrValue1, KComp::kAttrValue3), kGet, Comp::value},
    {kComponentInfo, kAnyInstance, kCompEntryCount, kGet, Comp::entryCount},
    {kComponentInfo, kAnyInstance, kAnyId, kSet | kSetAll, A::refuse<e_vcerrNotAllowed>},

    // Features, read-only.
    {kFeature, kClassLevel, kAnyId, kList, Feat::instanceList},
    {kFeature, kAnyInstance, kAnyId, kGetAll, Feat::getAll},
    {kFeature, kAnyInstance, KFeat::kAttrName, kGet, Feat::name},
    {kFeature, kAnyInstance, KFeat::kAttrAvailable, kGet, Feat::available},
    {kFeature, kAnyInstance, KFeat::kAttrValue, kGet, Feat::value},
    {kFeature, kAnyInstance, kAnyId, kSet | kSetAll, A::refuse<e_vcerrNotAllowed>},
};

// The classes the instrument serves, and which of their instances exist.
struct ServedClass {
    uint8_t classId;
    InstanceCheck instances;
};

constexpr ServedClass kServed[] = {
    {S::kConnectionClass, Conn::instanceStatus},     // the connection's own instance
    {S::kIdentityClass, Id::instanceStatus},         // 1 the instrument's, 2 the client's
    {S::kSupervisorClass, Sup::instanceStatus},      // none
    {S::kHostCfgClass, Cfg::instanceStatus},         // 1
    {S::kAttnCfgClass, Cfg::instanceStatus},         // 1
    {S::kAvgExCfgClass, Cfg::instanceStatus},        // 1
    {S::kStdCfgClass, Cfg::instanceStatus},          // 1
    {S::kStdCalCfgClass, Cfg::instanceStatus},       // 1
    {S::kDaqBaseClass, Daq::instanceStatus},         // none
    {S::kStdDaqClass, Daq::instanceStatus},          // 1 and 2
    {S::kStdCalDaqClass, Daq::instanceStatus},       // 1 and 2
    {S::kComponentInfoClass, Comp::instanceStatus},  // one per component
    {S::kFeatureClass, Feat::instanceStatus},        // one per feature
};

const ServedClass* servedClass(uint8_t classId) {
    for (const ServedClass& c : kServed)
        if (c.classId == classId) return &c;
    return nullptr;
}

// The rows of each class in table order, gathered once: a request looks
// only at its own class's rows.
const std::vector<const Row*>& rowsOf(uint8_t classId) {
    static const std::array<std::vector<const Row*>, 256> byClass = [] {
        std::array<std::vector<const Row*>, 256> rows;
        for (const Row& row : kRows)
            for (int i = 0; i < row.classes.count; ++i) rows[row.classes.ids[i]].push_back(&row);
        return rows;
    }();
    return byClass[classId];
}

const Row* rowFor(const VCT_header& h) {
    for (const Row* row : rowsOf(h.classId)) {
        const bool instance = row->instance == kAnyInstance ? h.instance != 0 : row->instance == h.instance;
        if (instance && (row->services & bit(h.service)) != 0 && row->ids.has(h.attrId)) return row;
    }
    return nullptr;
}

}  // namespace

// Only references are kept, so state, acquisition, options and faults must outlive the dispatcher.
SimDispatcher::SimDispatcher(SimInstrumentState& state, SimAcquisition& acquisition, const SimOptions& options,
                             SimFaults& faults)
    : state_(state), acquisition_(acquisition), options_(options), faults_(faults) {}

SimReply SimDispatcher::handle(const VCT_header& h, const uint8_t* p, int n, SimSession& s) {
    if (h.msgType == VCPacket::kMsgHeartbeat) {
        SimReply r;
        r.send = false;  // a heartbeat is only a sign of life
        return r;
    }
    if (h.msgType != VCPacket::kMsgCommand) return A::nak(e_vcerrUnknownMsgId);
    if (n < 0 || (n > 0 && p == nullptr)) return A::nak(e_vcerrInvalidLength);

    std::lock_guard<std::recursive_mutex> g(state_.lock);
    const bool creating = h.classId == kConnection && h.service == VCCClass::kSvcCreate;
    if (!creating && (s.connInst == 0 || h.connInst != s.connInst)) return A::nak(e_vcerrUnknownConnInst);
    if (h.service < 1 || h.service > kLastService) return A::nak(e_vcerrUnknownService);
    if (!s.identified && h.classId != kConnection && h.classId != kIdentity) return A::nak(e_vcerrNotIdentified);

    const ServedClass* served = servedClass(h.classId);
    if (served == nullptr) return A::nak(e_vcerrUnknownClass);
    const SimRequest request{state_, acquisition_, options_, faults_, s, h, p, n};
    if (h.instance != 0) {
        const uint8_t status = served->instances(request);
        if (status != 0) return A::nak(status);
    }
    const Row* row = rowFor(h);
    SimReply r;
    if (row != nullptr)
        r = row->handler(request);
    else
        r = A::nak(request.isGet() || h.service == VCCClass::kSvcSetAttribute ? e_vcerrUnknownAttribute
                                                                              : e_vcerrNotImplemented);
    if (r.nakCode == 0 && r.send) r.header.connInst = creating ? r.header.instance : s.connInst;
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
