// Wire form, property text, defaults and locked copies of the standard configuration.
#include "device/StdCfgObj.h"
#include "platform/Diagnostics.h"

#include <cstdio>
#include <cstring>

#include "platform/Properties.h"
#include "platform/String.h"
#include "velkcomm/VCPropText.h"
#include "velkcomm/VCWire.h"

// Offsets of the 460-byte wire form.
static constexpr int kWireNumFunds = 0;
static constexpr int kWireFunds = 1;
static constexpr int kWirePulseSyncDelay = 145;
static constexpr int kWireDataUpdateRate = 149;
static constexpr int kWireAvgWindow = 153;
static constexpr int kWireAvgChangePerc = 154;
static constexpr int kWireDeembedOpts = 156;
static constexpr int kWireNumSegments = 157;
static constexpr int kWireSegments = 158;
static constexpr int kWireNumStates = 358;
static constexpr int kWirePulsePeriod = 359;
static constexpr int kWireStates = 363;
static constexpr int kWireStateSize = 20;
static constexpr int kWireRS232 = 443;
static constexpr int kWireToneGroup = 447;

// Offsets within one 48-byte fundamental on the wire.
static constexpr int kFundFreq = 0;
static constexpr int kFundHarmSel = 4;
static constexpr int kFundIMF2 = 6;
static constexpr int kFundIMSel = 7;
static constexpr int kFundDetFilter = 8;
static constexpr int kFundVNoise = 12;
static constexpr int kFundINoise = 16;
static constexpr int kFundViTrackSel = 20;
static constexpr int kFundMeasMode = 24;
static constexpr int kFundTrackingMode = 28;
static constexpr int kFundStateFreq = 32;

// Largest second-fundamental index and intermodulation order taken from the wire.
static constexpr uint8_t kMaxIMF2 = 3;
static constexpr uint8_t kMaxIMSel = 3;
static constexpr int kMaxMeasMode = 2;
static constexpr int kMaxTrackingMode = 1;
// Measurement mode in which a fundamental is measured in every pulse state.
static constexpr int kMeasModeAllStates = 2;
// Harmonic selection: bits 1..4 select harmonics 2..5.
static constexpr int kFirstHarmBit = 1;
static constexpr int kLastHarmBit = 4;

// Property keys.
static const char* const kKeyNumFunds = "StdCfg.Fund.NumberOf";
static const char* const kKeyFundPrefix = "StdCfg.Fund";
static const char* const kKeyPulseSyncDelay = "StdCfg.PulseSyncDelay";
static const char* const kKeyDataUpdateRate = "StdCfg.DataUpdateRate";
static const char* const kKeyAvgWindow = "StdCfg.AvgWindow";
static const char* const kKeyAvgChangePerc = "Threshold.AvgChangePerc";
static const char* const kKeyDeembedOpts = "Deembed.Opts";
static const char* const kKeyNumSegments = "Deembed.Segment.NumberOf";
static const char* const kKeySegPrefix = "Deembed";
static const char* const kKeySegName = "Segment";
static const char* const kKeyNumStates = "StdCfg.States.NumberOf";
static const char* const kKeyPulsePeriod = "StdCfg.States.PulsePeriod";
static const char* const kKeyStatePrefix = "StdCfg.States";
static const char* const kKeyRS232 = "StdCfg.trkDataViaRS232En";
static const char* const kKeyToneGroup = "StdCfg.ToneGroupNum";

// The harmonic selection is kept as a short list of bit numbers ("1{0}").
static constexpr int kHarmListMax = 5;
static constexpr int kHarmListWidth = 3;

static constexpr int kSaveKeySize = 256;
static constexpr int kLoadKeySize = 100;

// Default pulse-state timing: tracking and detection delay of state n
// (1-based) when a property file has none.
static int defaultStateDelay(int n) {
    return 1000 + 2000 * (n - 1);
}

static uint8_t clampU8(int v, int max) {
    if (v < 0) return 0;
    return static_cast<uint8_t>(v > max ? max : v);
}

static int clampInt(int v, int min, int max) {
    return v < min ? min : (v > max ? max : v);
}

static bool inRange(int64_t f, int64_t fMin, int64_t fMax) {
    return f >= fMin && f <= fMax;
}

// ---------------------------------------------------------------------------

StdCfgObj::StdCfgObj() {
    setDefaults();
}

StdCfgObj::StdCfgObj(const StdCfgData& record) {
    std::memset(&data_, 0, sizeof data_);
    setFromRecord(record);
}

// The other object's record is read under its own lock and applied under
// ours; the two locks are never held together.
static StdCfgData snapshot(const StdCfgData& d, CriticalSection& cs) {
    CSLock g(cs);
    return d;
}

StdCfgObj::StdCfgObj(const StdCfgObj& other) : KVTConfigObj() {
    std::memset(&data_, 0, sizeof data_);
    setFromRecord(snapshot(other.data_, other.lock_));
}

StdCfgObj& StdCfgObj::operator=(const StdCfgObj& other) {
    return copyFrom(other);
}

StdCfgObj::~StdCfgObj() = default;

void StdCfgObj::fundDefaults(StdCfgFund& f) {
    std::memset(&f, 0, sizeof f);
    f.Freq = 0;
    f.HarmSel = 1;
    f.IMF2 = 0;
    f.IMSel = 0;
    f.DetFilter = 1;
    f.vNoiseLevel = 2.5f;
    f.iNoiseLevel = 0.03f;
    f.viTrackSel = 1;
    f.MeasMode = 0;
    f.TrackingMode = 1;
}

void StdCfgObj::segmentDefaults(DeembedSegment& s) {
    s.Loss = 0.0f;
    s.Resv = 0.0f;
    s.Len = 0.0f;
    s.Z0 = 50.0f;
    s.Vp = 1.0f;
}

void StdCfgObj::setDefaults() {
    CSLock guard(lock_);
    std::memset(&data_, 0, sizeof data_);
    data_.count = 0;
    for (auto& f : data_.funds) fundDefaults(f);
    data_.DataUpdateRate = 2;
    data_.AvgWindow = 0;
    data_.PulseSyncDelay = 1000;
    data_.AvgChangePerc = 20;
    data_.DeembedOpts = 0;
    data_.segmentCount = 0;
    for (auto& s : data_.segments) segmentDefaults(s);
    data_.NumStates = 1;
    data_.PulsePeriod = 10000;
    for (int k = 0; k < kMaxStates; ++k) {
        data_.TrkStateDelay[k] = 1000;
        data_.TrkStateDur[k] = 1000;
        data_.TrkStateNumFrames[k] = 0;
        data_.DetStateDelay[k] = 1000;
        data_.DetStateDur[k] = 1000;
    }
    data_.trkDataViaRS232En = 0;
    data_.ToneGroupNum = 0;
}

bool StdCfgObj::isValid() {
    CSLock g(lock_);
    return data_.count > 0;
}

// ---------------------------------------------------------------------------
// Record copies

void StdCfgObj::setFromRecordLocked(const StdCfgData& r) {
    // r may be this object's own record (or share it): work from a copy.
    StdCfgData src = r;
    std::memset(&data_, 0, sizeof data_);
    data_ = src;
    std::memset(data_.funds, 0, sizeof data_.funds);
    std::memset(data_.segments, 0, sizeof data_.segments);
    data_.count = 0;
    data_.segmentCount = 0;
    setFundamentals(src.funds, src.count);
    if (data_.AvgWindow > kMaxAvgWindow) data_.AvgWindow = kMaxAvgWindow;
    setSegments(src.segments, src.segmentCount);
    // The state count indexes four state slots; keep it within them.
    if (data_.NumStates > kMaxStates) data_.NumStates = kMaxStates;
}

void StdCfgObj::setFromRecord(const StdCfgData& r) {
    CSLock guard(lock_);
    setFromRecordLocked(r);
}

void StdCfgObj::getRecord(StdCfgData& r) {
    CSLock guard(lock_);
    StdCfgData out;
    std::memset(&out, 0, sizeof out);
    out = data_;
    std::memset(out.funds, 0, sizeof out.funds);
    std::memset(out.segments, 0, sizeof out.segments);
    out.count = static_cast<uint8_t>(getFundamentals(out.funds, kMaxFundamentals));
    if (out.AvgWindow > kMaxAvgWindow) out.AvgWindow = kMaxAvgWindow;
    out.segmentCount = static_cast<uint8_t>(getSegments(out.segments, kMaxSegments));
    std::memcpy(&r, &out, sizeof r);
}

StdCfgObj& StdCfgObj::copyFrom(const StdCfgObj& other) {
    if (&other == this) return *this;
    const StdCfgData d = snapshot(other.data_, other.lock_);
    CSLock guard(lock_);
    setFromRecordLocked(d);
    return *this;
}

VCObject& StdCfgObj::assign(const VCObject& other) {
    const auto* p = dynamic_cast<const StdCfgObj*>(&other);
    if (p != nullptr) copyFrom(*p);
    return *this;
}

bool StdCfgObj::equals(const VCObject& other) {
    if (&other == this) return true;
    const auto* p = dynamic_cast<const StdCfgObj*>(&other);
    if (p == nullptr) return false;
    const StdCfgData b = snapshot(p->data_, p->lock_);
    CSLock guard(lock_);
    const StdCfgData& a = data_;
    if (a.AvgWindow != b.AvgWindow || a.AvgChangePerc != b.AvgChangePerc || a.PulseSyncDelay != b.PulseSyncDelay ||
        a.count != b.count || a.DataUpdateRate != b.DataUpdateRate || a.DeembedOpts != b.DeembedOpts ||
        a.segmentCount != b.segmentCount || a.trkDataViaRS232En != b.trkDataViaRS232En ||
        a.ToneGroupNum != b.ToneGroupNum)
        return false;
    const int nf = a.count < kMaxFundamentals ? a.count : kMaxFundamentals;
    for (int i = 0; i < nf; ++i) {
        const StdCfgFund& x = a.funds[i];
        const StdCfgFund& y = b.funds[i];
        if (x.Freq != y.Freq || x.HarmSel != y.HarmSel || x.IMF2 != y.IMF2 || x.IMSel != y.IMSel ||
            x.DetFilter != y.DetFilter || x.vNoiseLevel != y.vNoiseLevel || x.iNoiseLevel != y.iNoiseLevel ||
            x.viTrackSel != y.viTrackSel || x.MeasMode != y.MeasMode || x.TrackingMode != y.TrackingMode)
            return false;
        for (int k = 0; k < kMaxStates; ++k)
            if (x.StateFreq[k] != y.StateFreq[k]) return false;
    }
    const int ns = a.segmentCount < kMaxSegments ? a.segmentCount : kMaxSegments;
    for (int i = 0; i < ns; ++i) {
        const DeembedSegment& x = a.segments[i];
        const DeembedSegment& y = b.segments[i];
        if (x.Loss != y.Loss || x.Resv != y.Resv || x.Len != y.Len || x.Z0 != y.Z0 || x.Vp != y.Vp) return false;
    }
    if (a.NumStates != b.NumStates || a.PulsePeriod != b.PulsePeriod) return false;
    for (int k = 0; k < kMaxStates; ++k) {
        if (a.TrkStateDelay[k] != b.TrkStateDelay[k] || a.TrkStateDur[k] != b.TrkStateDur[k] ||
            a.TrkStateNumFrames[k] != b.TrkStateNumFrames[k] || a.DetStateDelay[k] != b.DetStateDelay[k] ||
            a.DetStateDur[k] != b.DetStateDur[k])
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Fundamentals

void StdCfgObj::setNumFundamentals(uint8_t n) {
    CSLock guard(lock_);
    data_.count = n > kMaxFundamentals ? kMaxFundamentals : n;
}

uint8_t StdCfgObj::getNumFundamentals() const {
    CSLock g(lock_);
    return data_.count;
}

bool StdCfgObj::addFundamental(const StdCfgFund& f) {
    CSLock guard(lock_);
    if (data_.count >= kMaxFundamentals) return false;
    data_.funds[data_.count] = f;
    ++data_.count;
    return true;
}

bool StdCfgObj::setFundamental(const StdCfgFund& f, int index) {
    CSLock guard(lock_);
    if (index < 0 || index >= data_.count || index >= kMaxFundamentals) return false;
    data_.funds[index] = f;
    return true;
}

bool StdCfgObj::getFundamental(StdCfgFund& f, int index) {
    CSLock guard(lock_);
    if (index < 0 || index >= data_.count || index >= kMaxFundamentals) return false;
    f = data_.funds[index];
    return true;
}

int StdCfgObj::setFundamentals(const StdCfgFund* list, int count) {
    if (list == nullptr) return 0;
    CSLock guard(lock_);
    const int n = clampInt(count, 0, kMaxFundamentals);
    // list may point into this object's own table.
    StdCfgFund tmp[kMaxFundamentals];
    std::memcpy(tmp, list, sizeof(StdCfgFund) * static_cast<size_t>(n));
    std::memcpy(data_.funds, tmp, sizeof(StdCfgFund) * static_cast<size_t>(n));
    data_.count = static_cast<uint8_t>(n);
    return n;
}

int StdCfgObj::getFundamentals(StdCfgFund* out, int max) {
    if (out == nullptr) return 0;
    CSLock guard(lock_);
    int n = data_.count < kMaxFundamentals ? data_.count : kMaxFundamentals;
    if (max < n) n = max < 0 ? 0 : max;
    std::memmove(out, data_.funds, sizeof(StdCfgFund) * static_cast<size_t>(n));
    return n;
}

void StdCfgObj::clearFundamentals() {
    CSLock guard(lock_);
    data_.count = 0;
    for (auto& f : data_.funds) fundDefaults(f);
}

int StdCfgObj::findFundamental(uint32_t frequency) {
    if (frequency == 0) return -1;
    CSLock guard(lock_);
    for (int i = 0; i < data_.count && i < kMaxFundamentals; ++i)
        if (data_.funds[i].Freq == frequency) return i;
    return -1;
}

uint32_t StdCfgObj::getFrequency(int index) {
    CSLock guard(lock_);
    if (index < 0 || index >= data_.count || index >= kMaxFundamentals) return 0;
    return data_.funds[index].Freq;
}

// ---------------------------------------------------------------------------
// Scalars

void StdCfgObj::setPulseSyncDelay(int32_t v) {
    CSLock g(lock_);
    data_.PulseSyncDelay = v;
}
int32_t StdCfgObj::getPulseSyncDelay() const {
    CSLock g(lock_);
    return data_.PulseSyncDelay;
}
void StdCfgObj::setDataUpdateRate(int32_t v) {
    CSLock g(lock_);
    data_.DataUpdateRate = v;
}
int32_t StdCfgObj::getDataUpdateRate() const {
    CSLock g(lock_);
    return data_.DataUpdateRate;
}

void StdCfgObj::setAvgWindow(uint8_t n) {
    CSLock g(lock_);
    data_.AvgWindow = n > kMaxAvgWindow ? kMaxAvgWindow : n;
}
uint8_t StdCfgObj::getAvgWindow() const {
    CSLock g(lock_);
    return data_.AvgWindow;
}
int StdCfgObj::getAvgWindowLength() const {
    CSLock g(lock_);
    const int n = data_.AvgWindow;
    return n == 0 ? 0 : (1 << (n > kMaxAvgWindow ? kMaxAvgWindow : n));
}

void StdCfgObj::setAvgChangePerc(uint16_t v) {
    CSLock g(lock_);
    data_.AvgChangePerc = v;
}
uint16_t StdCfgObj::getAvgChangePerc() const {
    CSLock g(lock_);
    return data_.AvgChangePerc;
}
void StdCfgObj::setDeembedOpts(uint8_t v) {
    CSLock g(lock_);
    data_.DeembedOpts = v;
}
uint8_t StdCfgObj::getDeembedOpts() const {
    CSLock g(lock_);
    return data_.DeembedOpts;
}

void StdCfgObj::setDeembedFlag0(bool on) {
    CSLock g(lock_);
    data_.DeembedOpts = static_cast<uint8_t>(on ? (data_.DeembedOpts | 0x01) : (data_.DeembedOpts & ~0x01));
}
bool StdCfgObj::isDeembedFlag0() const {
    CSLock g(lock_);
    return (data_.DeembedOpts & 0x01) != 0;
}
void StdCfgObj::setDeembedFlag7(bool on) {
    CSLock g(lock_);
    data_.DeembedOpts = static_cast<uint8_t>(on ? (data_.DeembedOpts | 0x80) : (data_.DeembedOpts & ~0x80));
}
bool StdCfgObj::isDeembedFlag7() const {
    CSLock g(lock_);
    return (data_.DeembedOpts & 0x80) != 0;
}

void StdCfgObj::setNumSegments(uint8_t n) {
    CSLock g(lock_);
    data_.segmentCount = n > kMaxSegments ? kMaxSegments : n;
}
uint8_t StdCfgObj::getNumSegments() const {
    CSLock g(lock_);
    return data_.segmentCount;
}
void StdCfgObj::setNumStates(uint8_t n) {
    CSLock g(lock_);
    data_.NumStates = n > kMaxStates ? kMaxStates : n;
}
uint8_t StdCfgObj::getNumStates() const {
    CSLock g(lock_);
    return data_.NumStates;
}
void StdCfgObj::setPulsePeriod(int32_t v) {
    CSLock g(lock_);
    data_.PulsePeriod = v;
}
int32_t StdCfgObj::getPulsePeriod() const {
    CSLock g(lock_);
    return data_.PulsePeriod;
}
void StdCfgObj::setTrkDataViaRS232En(int32_t v) {
    CSLock g(lock_);
    data_.trkDataViaRS232En = v;
}
int32_t StdCfgObj::getTrkDataViaRS232En() const {
    CSLock g(lock_);
    return data_.trkDataViaRS232En;
}
void StdCfgObj::setToneGroupNum(int32_t v) {
    CSLock g(lock_);
    data_.ToneGroupNum = v;
}
int32_t StdCfgObj::getToneGroupNum() const {
    CSLock g(lock_);
    return data_.ToneGroupNum;
}

// ---------------------------------------------------------------------------
// Segments

bool StdCfgObj::setSegment(const DeembedSegment& s, int index) {
    if (index < 0 || index >= kMaxSegments) return false;
    CSLock g(lock_);
    data_.segments[index] = s;
    return true;
}

bool StdCfgObj::getSegment(DeembedSegment& s, int index) {
    if (index < 0 || index >= kMaxSegments) return false;
    CSLock g(lock_);
    s = data_.segments[index];
    return true;
}

int StdCfgObj::setSegments(const DeembedSegment* list, int count) {
    if (list == nullptr) return 0;
    CSLock g(lock_);
    const int n = clampInt(count, 0, kMaxSegments);
    DeembedSegment tmp[kMaxSegments];
    std::memcpy(tmp, list, sizeof(DeembedSegment) * static_cast<size_t>(n));
    std::memcpy(data_.segments, tmp, sizeof(DeembedSegment) * static_cast<size_t>(n));
    data_.segmentCount = static_cast<uint8_t>(n);
    return n;
}

int StdCfgObj::getSegments(DeembedSegment* out, int max) {
    if (out == nullptr) return 0;
    CSLock g(lock_);
    int n = data_.segmentCount < kMaxSegments ? data_.segmentCount : kMaxSegments;
    if (max < n) n = max < 0 ? 0 : max;
    std::memmove(out, data_.segments, sizeof(DeembedSegment) * static_cast<size_t>(n));
    return n;
}

// ---------------------------------------------------------------------------
// Pulse states

#define KVT2_STATE_ACCESSORS(Name)                          \
    bool StdCfgObj::set##Name(int state, int32_t value) {   \
        if (state < 0 || state >= kMaxStates) return false; \
        CSLock g(lock_);                                    \
        data_.Name[state] = value;                          \
        return true;                                        \
    }                                                       \
    int32_t StdCfgObj::get##Name(int state) const {         \
        if (state < 0 || state >= kMaxStates) return 0;     \
        CSLock g(lock_);                                    \
        return data_.Name[state];                           \
    }

KVT2_STATE_ACCESSORS(TrkStateDelay)
KVT2_STATE_ACCESSORS(TrkStateDur)
KVT2_STATE_ACCESSORS(TrkStateNumFrames)
KVT2_STATE_ACCESSORS(DetStateDelay)
KVT2_STATE_ACCESSORS(DetStateDur)

#undef KVT2_STATE_ACCESSORS

// ---------------------------------------------------------------------------
// Wire forms

int StdCfgObj::putFund(uint8_t* p, const StdCfgFund& f) {
    std::memset(p, 0, kFundWireSize);
    putBE32(p + kFundFreq, f.Freq);
    putBE16(p + kFundHarmSel, f.HarmSel);
    p[kFundIMF2] = f.IMF2;
    p[kFundIMSel] = f.IMSel;
    // Enumerations travel as their low byte at the start of a 4-byte slot.
    p[kFundDetFilter] = static_cast<uint8_t>(f.DetFilter);
    putBEFloat(p + kFundVNoise, f.vNoiseLevel);
    putBEFloat(p + kFundINoise, f.iNoiseLevel);
    p[kFundViTrackSel] = static_cast<uint8_t>(f.viTrackSel);
    p[kFundMeasMode] = static_cast<uint8_t>(f.MeasMode);
    p[kFundTrackingMode] = static_cast<uint8_t>(f.TrackingMode);
    for (int k = 0; k < kMaxStates; ++k) putBE32(p + kFundStateFreq + 4 * k, f.StateFreq[k]);
    return kFundWireSize;
}

void StdCfgObj::getFund(const uint8_t* p, StdCfgFund& f) {
    std::memset(&f, 0, sizeof f);
    f.Freq = getBE32(p + kFundFreq);
    f.HarmSel = getBE16(p + kFundHarmSel);
    f.IMF2 = p[kFundIMF2] > kMaxIMF2 ? kMaxIMF2 : p[kFundIMF2];
    f.IMSel = p[kFundIMSel] > kMaxIMSel ? kMaxIMSel : p[kFundIMSel];
    f.DetFilter = p[kFundDetFilter];
    f.vNoiseLevel = getBEFloat(p + kFundVNoise);
    f.iNoiseLevel = getBEFloat(p + kFundINoise);
    f.viTrackSel = p[kFundViTrackSel];
    f.MeasMode = p[kFundMeasMode];
    f.TrackingMode = p[kFundTrackingMode];
    for (int k = 0; k < kMaxStates; ++k) f.StateFreq[k] = getBE32(p + kFundStateFreq + 4 * k);
}

int StdCfgObj::serializeFundamentals(uint8_t* buf, int capacity) {
    if (buf == nullptr || capacity < kFundamentalsWireSize) return 0;
    CSLock g(lock_);
    for (int i = 0; i < kMaxFundamentals; ++i) putFund(buf + i * kFundWireSize, data_.funds[i]);
    return kFundamentalsWireSize;
}

int StdCfgObj::deserializeFundamentals(const uint8_t* buf, int length) {
    if (buf == nullptr || length < kFundamentalsWireSize) return 0;
    CSLock g(lock_);
    for (int i = 0; i < kMaxFundamentals; ++i) getFund(buf + i * kFundWireSize, data_.funds[i]);
    return kFundamentalsWireSize;
}

int StdCfgObj::serializeSegments(uint8_t* buf, int capacity) {
    if (buf == nullptr || capacity < kSegmentsWireSize) return 0;
    CSLock g(lock_);
    for (int i = 0; i < kMaxSegments; ++i) {
        uint8_t* p = buf + i * kSegmentWireSize;
        const DeembedSegment& s = data_.segments[i];
        putBEFloat(p, s.Loss);
        putBEFloat(p + 4, s.Resv);
        putBEFloat(p + 8, s.Len);
        putBEFloat(p + 12, s.Z0);
        putBEFloat(p + 16, s.Vp);
    }
    return kSegmentsWireSize;
}

int StdCfgObj::deserializeSegments(const uint8_t* buf, int length) {
    if (buf == nullptr || length < kSegmentsWireSize) return 0;
    CSLock g(lock_);
    for (int i = 0; i < kMaxSegments; ++i) {
        const uint8_t* p = buf + i * kSegmentWireSize;
        DeembedSegment& s = data_.segments[i];
        s.Loss = getBEFloat(p);
        s.Resv = getBEFloat(p + 4);
        s.Len = getBEFloat(p + 8);
        s.Z0 = getBEFloat(p + 12);
        s.Vp = getBEFloat(p + 16);
    }
    return kSegmentsWireSize;
}

int StdCfgObj::serializedSize() {
    return kWireSize;
}

int StdCfgObj::serialize(uint8_t* buf, int capacity) {
    if (buf == nullptr || capacity < kWireSize) return 0;
    CSLock g(lock_);
    std::memset(buf, 0, kWireSize);
    buf[kWireNumFunds] = data_.count;
    serializeFundamentals(buf + kWireFunds, kFundamentalsWireSize);
    putBE32(buf + kWirePulseSyncDelay, static_cast<uint32_t>(data_.PulseSyncDelay));
    putBE32(buf + kWireDataUpdateRate, static_cast<uint32_t>(data_.DataUpdateRate));
    buf[kWireAvgWindow] = data_.AvgWindow;
    putBE16(buf + kWireAvgChangePerc, data_.AvgChangePerc);
    buf[kWireDeembedOpts] = data_.DeembedOpts;
    buf[kWireNumSegments] = data_.segmentCount;
    serializeSegments(buf + kWireSegments, kSegmentsWireSize);
    buf[kWireNumStates] = data_.NumStates;
    putBE32(buf + kWirePulsePeriod, static_cast<uint32_t>(data_.PulsePeriod));
    for (int k = 0; k < kMaxStates; ++k) {
        uint8_t* p = buf + kWireStates + k * kWireStateSize;
        putBE32(p, static_cast<uint32_t>(data_.TrkStateDelay[k]));
        putBE32(p + 4, static_cast<uint32_t>(data_.TrkStateDur[k]));
        putBE32(p + 8, static_cast<uint32_t>(data_.TrkStateNumFrames[k]));
        putBE32(p + 12, static_cast<uint32_t>(data_.DetStateDelay[k]));
        putBE32(p + 16, static_cast<uint32_t>(data_.DetStateDur[k]));
    }
    putBE32(buf + kWireRS232, static_cast<uint32_t>(data_.trkDataViaRS232En));
    putBE32(buf + kWireToneGroup, static_cast<uint32_t>(data_.ToneGroupNum));
    return kWireSize;
}

int StdCfgObj::deserialize(const uint8_t* buf, int length) {
    if (buf == nullptr || length < kWireSize) {
        Diagnostics::line("buffer len %d < than %d", length, kWireSize);
        return 0;
    }
    CSLock g(lock_);
    data_.count = buf[kWireNumFunds] > kMaxFundamentals ? kMaxFundamentals : buf[kWireNumFunds];
    deserializeFundamentals(buf + kWireFunds, kFundamentalsWireSize);
    data_.PulseSyncDelay = static_cast<int32_t>(getBE32(buf + kWirePulseSyncDelay));
    data_.DataUpdateRate = static_cast<int32_t>(getBE32(buf + kWireDataUpdateRate));
    data_.AvgWindow = buf[kWireAvgWindow] > kMaxAvgWindow ? kMaxAvgWindow : buf[kWireAvgWindow];
    data_.AvgChangePerc = getBE16(buf + kWireAvgChangePerc);
    data_.DeembedOpts = buf[kWireDeembedOpts];
    data_.segmentCount = buf[kWireNumSegments] > kMaxSegments ? kMaxSegments : buf[kWireNumSegments];
    deserializeSegments(buf + kWireSegments, kSegmentsWireSize);
    data_.NumStates = buf[kWireNumStates] > kMaxStates ? kMaxStates : buf[kWireNumStates];
    data_.PulsePeriod = static_cast<int32_t>(getBE32(buf + kWirePulsePeriod));
    for (int k = 0; k < kMaxStates; ++k) {
        const uint8_t* p = buf + kWireStates + k * kWireStateSize;
        data_.TrkStateDelay[k] = static_cast<int32_t>(getBE32(p));
        data_.TrkStateDur[k] = static_cast<int32_t>(getBE32(p + 4));
        data_.TrkStateNumFrames[k] = static_cast<int32_t>(getBE32(p + 8));
        data_.DetStateDelay[k] = static_cast<int32_t>(getBE32(p + 12));
        data_.DetStateDur[k] = static_cast<int32_t>(getBE32(p + 16));
    }
    data_.trkDataViaRS232En = static_cast<int32_t>(getBE32(buf + kWireRS232));
    data_.ToneGroupNum = static_cast<int32_t>(getBE32(buf + kWireToneGroup));
    return kWireReadSize;
}

// ---------------------------------------------------------------------------
// Derived values and checks

int StdCfgObj::getNumMeasurements() {
    CSLock g(lock_);
    const int states = data_.NumStates == 0 ? 1 : data_.NumStates;
    int total = 0;
    for (int i = 0; i < data_.count && i < kMaxFundamentals; ++i) {
        const StdCfgFund& f = data_.funds[i];
        int harmonics = 0;
        for (int b = kFirstHarmBit; b <= kLastHarmBit; ++b)
            if (f.HarmSel & (1u << b)) ++harmonics;
        total += (1 + harmonics + 2 * f.IMSel) * states;
    }
    return total;
}

int64_t StdCfgObj::getProductFrequency(int fund, int harmonic, int imdK, int state) {
    CSLock g(lock_);
    if (fund < 0 || fund >= data_.count || fund >= kMaxFundamentals) return 0;
    if (state < 0 || state >= kMaxStates) return 0;
    const StdCfgFund& f = data_.funds[fund];
    int64_t freq = f.StateFreq[state];
    if (harmonic >= kFirstHarmBit && harmonic <= kLastHarmBit) {
        freq *= harmonic + 1;
    } else if (imdK != 0 && f.IMF2 >= 1 && f.IMF2 <= kMaxFundamentals) {
        freq += static_cast<int64_t>(imdK) * data_.funds[f.IMF2 - 1].StateFreq[state];
    }
    return freq;
}

bool StdCfgObj::checkFrequencies() {
    CSLock g(lock_);
    for (int i = 0; i < data_.count && i < kMaxFundamentals; ++i) {
        const StdCfgFund& f = data_.funds[i];
        const int64_t base = f.Freq;
        if (!inRange(base, kMinFrequency, kMaxFrequency)) return false;
        for (int b = kFirstHarmBit; b <= kLastHarmBit; ++b)
            if ((f.HarmSel & (1u << b)) && !inRange(base * (b + 1), kMinFrequency, kMaxFrequency)) return false;
        if (f.IMF2 >= 1 && f.IMF2 <= kMaxFundamentals && f.IMSel >= 1 && f.IMSel <= kMaxIMSel) {
            const int64_t f2 = data_.funds[f.IMF2 - 1].Freq;
            const int m = f.IMSel;
            for (int k = -m; k <= m; ++k) {
                if (k == 0) continue;
                if (!inRange(base + k * f2, kMinFrequency, kMaxFrequency)) return false;
            }
        }
    }
    return true;
}

int StdCfgObj::checkLimits(uint32_t fMin, uint32_t fMax, int maxProducts, int maxImdProducts, int maxMeasurements,
                           int* products, int* imdProducts, int* measurements) {
    CSLock g(lock_);
    int nProducts = 0;
    int nImd = 0;
    int nMeas = 0;
    int result = 0;
    auto report = [&]() {
        if (products) *products = nProducts;
        if (imdProducts) *imdProducts = nImd;
        if (measurements) *measurements = nMeas;
    };
    if (!checkFrequencies()) {
        report();
        return 1;
    }
    for (int i = 0; i < data_.count && i < kMaxFundamentals && result == 0; ++i) {
        const StdCfgFund& f = data_.funds[i];
        const int weight = f.MeasMode == kMeasModeAllStates ? data_.NumStates : 1;
        const int64_t base = f.Freq;

        ++nProducts;
        nMeas += weight;
        if (!inRange(base, fMin, fMax)) result = 2;
        for (int b = kFirstHarmBit; b <= kLastHarmBit && result == 0; ++b) {
            if (!(f.HarmSel & (1u << b))) continue;
            ++nProducts;
            nMeas += weight;
            if (!inRange(base * (b + 1), fMin, fMax)) result = 4;
        }
        if (f.IMF2 >= 1 && f.IMF2 <= kMaxFundamentals && f.IMSel >= 1 && f.IMSel <= kMaxIMSel) {
            const int m = f.IMSel;
            const int64_t f2 = data_.funds[f.IMF2 - 1].Freq;
            nMeas += 2 * m * weight;
            for (int k = -m; k <= m && result == 0; ++k) {
                if (k == 0) continue;
                ++nProducts;
                ++nImd;
                if (!inRange(base + k * f2, fMin, fMax)) result = 6;
            }
        }
    }
    if (nImd > maxImdProducts) result = 5;
    if (nProducts > maxProducts) result = 3;
    if (nMeas > maxMeasurements) result = 7;
    report();
    return result;
}

// ---------------------------------------------------------------------------
// Properties

static void fundKey(char* out, size_t size, int n, const char* suffix) {
    std::snprintf(out, size, "%s%d%s", kKeyFundPrefix, n, suffix);
}
static void fundStateKey(char* out, size_t size, int n, int m, const char* suffix) {
    std::snprintf(out, size, "%s%d.S%d%s", kKeyFundPrefix, n, m, suffix);
}
static void segmentKey(char* out, size_t size, int k, const char* suffix) {
    std::snprintf(out, size, "%s.%s%d%s", kKeySegPrefix, kKeySegName, k, suffix);
}
static void stateKey(char* out, size_t size, int n, const char* suffix) {
    std::snprintf(out, size, "%s%d%s", kKeyStatePrefix, n, suffix);
}

static const char* const kSegSuffix[5] = {".Loss", ".Resv", ".Len", ".Z0", ".Vp"};
static const char* const kSegDefault[5] = {"0", "0", "0", "50", "1"};
static const char* const kStateSuffix[5] = {".TrkStateDelay", ".TrkStateDur", ".TrkStateNumFrames", ".DetStateDelay",
                                            ".DetStateDur"};

void StdCfgObj::putDefaultProperties(Properties& p) {
    CSLock g(lock_);
    p.putProperty(kKeyNumFunds, "0");
    p.putProperty(kKeyPulseSyncDelay, "1000");
    p.putProperty(kKeyDataUpdateRate, "2");
    p.putProperty(kKeyAvgWindow, "0");
    p.putProperty(kKeyAvgChangePerc, "20");
    p.putProperty(kKeyDeembedOpts, "0");
    p.putProperty(kKeyNumSegments, "0");
    p.putProperty(kKeyNumStates, "1");
    p.putProperty(kKeyPulsePeriod, "10000");
    p.putProperty(kKeyRS232, "0");
    p.putProperty(kKeyToneGroup, "0");
    // The per-state timing under the keys loadProperties reads, with the
    // values of setDefaults, so that loading the defaults gives the defaults.
    static const char* const kStateDefault[5] = {"1000", "1000", "0", "1000", "1000"};
    char key[kSaveKeySize];
    for (int n = 1; n <= kMaxStates; ++n)
        for (int v = 0; v < 5; ++v) {
            stateKey(key, sizeof key, n, kStateSuffix[v]);
            p.putProperty(key, kStateDefault[v]);
        }
}

void StdCfgObj::saveProperties(Properties& p) {
    CSLock g(lock_);
    char key[kSaveKeySize];
    const int nf = data_.count < kMaxFundamentals ? data_.count : kMaxFundamentals;
    p.setProperty(String(kKeyNumFunds), intToText(data_.count), true);
    for (int i = 0; i < nf; ++i) {
        const StdCfgFund& f = data_.funds[i];
        const int n = i + 1;
        fundKey(key, sizeof key, n, ".Freq");
        p.setProperty(String(key), intToText(static_cast<int>(f.Freq)), true);

        char elems[kHarmListMax][kHarmListWidth];
        std::memset(elems, 0, sizeof elems);
        int ne = 0;
        for (int b = 0; b <= kLastHarmBit; ++b)
            if (f.HarmSel & (1u << b)) std::snprintf(elems[ne++], kHarmListWidth, "%d", b);
        fundKey(key, sizeof key, n, ".HarmSel");
        p.setProperty(String(key), listToText(&elems[0][0], ne, kHarmListWidth), true);

        fundKey(key, sizeof key, n, ".IMF2");
        p.setProperty(String(key), intToText(f.IMF2), true);
        fundKey(key, sizeof key, n, ".IMSel");
        p.setProperty(String(key), intToText(f.IMSel), true);
        fundKey(key, sizeof key, n, ".DetFilter");
        p.setProperty(String(key), intToText(f.DetFilter), true);
        fundKey(key, sizeof key, n, ".vNoiseLevel");
        p.setProperty(String(key), doubleToText(f.vNoiseLevel), true);
        fundKey(key, sizeof key, n, ".iNoiseLevel");
        p.setProperty(String(key), doubleToText(f.iNoiseLevel), true);
        fundKey(key, sizeof key, n, ".viTrackSel");
        p.setProperty(String(key), intToText(f.viTrackSel), true);
        fundKey(key, sizeof key, n, ".MeasMode");
        p.setProperty(String(key), intToText(f.MeasMode), true);
        fundKey(key, sizeof key, n, ".TrackingMode");
        p.setProperty(String(key), intToText(f.TrackingMode), true);
        for (int m = 1; m <= kMaxStates; ++m) {
            fundStateKey(key, sizeof key, n, m, ".StateFreq");
            p.setProperty(String(key), intToText(static_cast<int>(f.StateFreq[m - 1])), true);
        }
    }
    p.setProperty(String(kKeyPulseSyncDelay), intToText(data_.PulseSyncDelay), true);
    p.setProperty(String(kKeyDataUpdateRate), intToText(data_.DataUpdateRate), true);
    p.setProperty(String(kKeyAvgWindow), intToText(data_.AvgWindow), true);
    p.setProperty(String(kKeyAvgChangePerc), intToText(data_.AvgChangePerc), true);
    p.setProperty(String(kKeyDeembedOpts), intToText(data_.DeembedOpts), true);
    p.setProperty(String(kKeyNumSegments), intToText(data_.segmentCount), true);
    const int ns = data_.segmentCount < kMaxSegments ? data_.segmentCount : kMaxSegments;
    for (int i = 0; i < ns; ++i) {
        const DeembedSegment& s = data_.segments[i];
        const float values[5] = {s.Loss, s.Resv, s.Len, s.Z0, s.Vp};
        for (int v = 0; v < 5; ++v) {
            segmentKey(key, sizeof key, i + 1, kSegSuffix[v]);
            p.setProperty(String(key), doubleToText(values[v]), true);
        }
    }
    p.setProperty(String(kKeyNumStates), intToText(data_.NumStates), true);
    p.setProperty(String(kKeyPulsePeriod), intToText(data_.PulsePeriod), true);
    for (int k = 0; k < kMaxStates; ++k) {
        const int32_t values[5] = {data_.TrkStateDelay[k], data_.TrkStateDur[k], data_.TrkStateNumFrames[k],
                                   data_.DetStateDelay[k], data_.DetStateDur[k]};
        for (int v = 0; v < 5; ++v) {
            stateKey(key, sizeof key, k + 1, kStateSuffix[v]);
            p.setProperty(String(key), intToText(values[v]), true);
        }
    }
    p.setProperty(String(kKeyRS232), intToText(data_.trkDataViaRS232En), true);
    p.setProperty(String(kKeyToneGroup), intToText(data_.ToneGroupNum), true);
}

static int loadInt(Properties& p, const char* key, const char* def) {
    return textToInt(p.getProperty(key, def).c_str());
}

static double loadDouble(Properties& p, const char* key, const char* def) {
    return textToDouble(p.getProperty(key, def).c_str());
}

void StdCfgObj::loadProperties(Properties& p) {
    CSLock g(lock_);
    char key[kLoadKeySize];
    data_.count = clampU8(loadInt(p, kKeyNumFunds, "0"), kMaxFundamentals);
    for (int i = 0; i < data_.count; ++i) {
        StdCfgFund& f = data_.funds[i];
        const int n = i + 1;
        fundKey(key, sizeof key, n, ".Freq");
        f.Freq = static_cast<uint32_t>(loadInt(p, key, "0"));

        fundKey(key, sizeof key, n, ".HarmSel");
        char elems[kHarmListMax][kHarmListWidth];
        std::memset(elems, 0, sizeof elems);
        const String list = p.getProperty(key, "1{0}");
        const int ne = textToList(list.c_str(), kHarmListMax, kHarmListWidth, &elems[0][0]);
        f.HarmSel = 0;
        for (int e = 0; e < ne && e < kHarmListMax; ++e) {
            uint8_t bit = static_cast<uint8_t>(textToInt(elems[e]));
            if (bit > kLastHarmBit) bit = kLastHarmBit;
            f.HarmSel = static_cast<uint16_t>(f.HarmSel | (1u << bit));
        }

        fundKey(key, sizeof key, n, ".IMF2");
        f.IMF2 = static_cast<uint8_t>(loadInt(p, key, "0"));
        fundKey(key, sizeof key, n, ".IMSel");
        f.IMSel = clampU8(loadInt(p, key, "0"), kMaxIMSel);
        fundKey(key, sizeof key, n, ".DetFilter");
        f.DetFilter = loadInt(p, key, "1");
        fundKey(key, sizeof key, n, ".vNoiseLevel");
        f.vNoiseLevel = static_cast<float>(loadDouble(p, key, "2.5"));
        fundKey(key, sizeof key, n, ".iNoiseLevel");
        f.iNoiseLevel = static_cast<float>(loadDouble(p, key, "0.030"));
        fundKey(key, sizeof key, n, ".viTrackSel");
        f.viTrackSel = loadInt(p, key, "1");
        fundKey(key, sizeof key, n, ".MeasMode");
        f.MeasMode = clampInt(loadInt(p, key, "0"), 0, kMaxMeasMode);
        fundKey(key, sizeof key, n, ".TrackingMode");
        f.TrackingMode = clampInt(loadInt(p, key, "1"), 0, kMaxTrackingMode);
        for (int m = 1; m <= kMaxStates; ++m) {
            fundStateKey(key, sizeof key, n, m, ".StateFreq");
            f.StateFreq[m - 1] = static_cast<uint32_t>(loadInt(p, key, "0"));
        }
    }
    data_.PulseSyncDelay = loadInt(p, kKeyPulseSyncDelay, "1000");
    data_.DataUpdateRate = loadInt(p, kKeyDataUpdateRate, "2");
    data_.AvgWindow = clampU8(loadInt(p, kKeyAvgWindow, "0"), kMaxAvgWindow);
    data_.AvgChangePerc = static_cast<uint16_t>(loadInt(p, kKeyAvgChangePerc, "20"));
    data_.DeembedOpts = static_cast<uint8_t>(loadInt(p, kKeyDeembedOpts, "0"));
    data_.segmentCount = clampU8(loadInt(p, kKeyNumSegments, "0"), kMaxSegments);
    for (int i = 0; i < data_.segmentCount; ++i) {
        float values[5];
        for (int v = 0; v < 5; ++v) {
            segmentKey(key, sizeof key, i + 1, kSegSuffix[v]);
            values[v] = static_cast<float>(loadDouble(p, key, kSegDefault[v]));
        }
        data_.segments[i] = DeembedSegment{values[0], values[1], values[2], values[3], values[4]};
    }
    data_.NumStates = clampU8(loadInt(p, kKeyNumStates, "1"), kMaxStates);
    data_.PulsePeriod = loadInt(p, kKeyPulsePeriod, "10000");
    for (int k = 0; k < kMaxStates; ++k) {
        const int n = k + 1;
        char def[32];
        std::snprintf(def, sizeof def, "%d", defaultStateDelay(n));
        stateKey(key, sizeof key, n, kStateSuffix[0]);
        data_.TrkStateDelay[k] = loadInt(p, key, def);
        stateKey(key, sizeof key, n, kStateSuffix[1]);
        data_.TrkStateDur[k] = loadInt(p, key, "1000");
        stateKey(key, sizeof key, n, kStateSuffix[2]);
        data_.TrkStateNumFrames[k] = loadInt(p, key, "0");
        stateKey(key, sizeof key, n, kStateSuffix[3]);
        data_.DetStateDelay[k] = loadInt(p, key, def);
        stateKey(key, sizeof key, n, kStateSuffix[4]);
        data_.DetStateDur[k] = loadInt(p, key, "1000");
    }
    data_.trkDataViaRS232En = loadInt(p, kKeyRS232, "0");
    data_.ToneGroupNum = loadInt(p, kKeyToneGroup, "0");
}
