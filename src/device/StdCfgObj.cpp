// Wire form, property text, defaults and locked copies of the standard configuration.
#include "device/StdCfgObj.h"
#include "platform/Diagnostics.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "device/HarmonicNumbering.h"
#include "platform/Properties.h"
#include "platform/String.h"
#include "velkcomm/VCPropText.h"
#include "velkcomm/VCWire.h"

// Offsets of the 460-byte wire form.
static constexpr int kWireNumFunds = 0;
static constexpr int kWireFunds = 1;
// The fundamentals end here: 1 + 3 x 48 = 145.
static constexpr int kWirePulseSyncDelay = 145;
static constexpr int kWireDataUpdateRate = 149;
static constexpr int kWireAvgWindow = 153;
static constexpr int kWireAvgChangePerc = 154;
static constexpr int kWireDeembedOpts = 156;
static constexpr int kWireNumSegments = 157;
static constexpr int kWireSegments = 158;
// The segment table before this holds ten entries of five 4-byte floats: 158 + 10 x 20 = 358.
static constexpr int kWireNumStates = 358;
static constexpr int kWirePulsePeriod = 359;
static constexpr int kWireStates = 363;
static constexpr int kWireStateSize = 20;
// Four states of 20 bytes start at 363, so the table ends at 363 + 80 = 443. The last field ends
// at 451, and serialize leaves the remaining bytes up to 460 zero.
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
// One 4-byte frequency for each of the four pulse states fills the record: 32 + 16 = 48.
static constexpr int kFundStateFreq = 32;

// Largest second-fundamental index and intermodulation order taken from the wire.
static constexpr uint8_t kMaxIMF2 = 3;
static constexpr uint8_t kMaxIMSel = 3;
static constexpr int kMaxMeasMode = 2;
static constexpr int kMaxTrackingMode = 1;
// Measurement mode in which a fundamental is measured in every pulse state.
static constexpr int kMeasModeAllStates = 2;
// The bits of a harmonic selection (HarmonicNumbering).
static constexpr int kFirstHarmBit = HarmonicNumbering::kFirstSelection;
static constexpr int kLastHarmBit = HarmonicNumbering::kLastSelection;

static int clampInt(int v, int min, int max) {
    return v < min ? min : (v > max ? max : v);
}

static bool inRange(int64_t f, int64_t fMin, int64_t fMax) {
    // Both limits belong to the range. The 64-bit arguments matter because products of 32-bit
    // frequencies do not fit in 32 bits: five times 1000000000 is already above 4294967295.
    return f >= fMin && f <= fMax;
}

// ---------------------------------------------------------------------------
// The property texts of the fields. One table per record type says, field by
// field and in file order, the key, the text format and the default; the
// defaults, the default property list, saving and loading all walk it.

namespace {

// What follows a scalar in the file: the fundamentals after their count, the
// segments after theirs, the four pulse states after the pulse period.
enum class Group { kNone, kFundamentals, kSegments, kStates };

// One field of a record R: its key (whole, or the part after the prefix of
// its fundamental, segment or state), its default as the file writes it (the
// record's default and the text a missing key reads as), how it is read and
// written, and what it follows.
template <class R>
struct PropField {
    const char* name;
    const char* defaultText;
    // Plain function pointers let each table be a compile-time constant. element picks the array
    // entry and is ignored by fields that are not arrays.
    void (*load)(R& r, int element, const char* text);
    String (*save)(const R& r, int element);
    bool (*same)(const R& a, const R& b, int element);
    // The field is kept per pulse state (key "<prefix>.S<n><name>").
    bool perState = false;
    // A missing key of state k reads as the default plus k times this step.
    int missingStep = 0;
    // The walkers handle the group straight after this field, so a count is known before the
    // records it counts are visited.
    Group group = Group::kNone;
};

// Takes a pointer to member apart into its record type and its value type. For an array member
// such as TrkStateDelay, Type is the type of one entry and kArray is true. Only member pointers
// have a definition, so anything else fails to compile.
template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
    using Record = R;
    using Type = std::remove_extent_t<T>;
    static constexpr bool kArray = std::is_array_v<T>;
};

// The field M of r (const or not); element picks the entry of an array.
template <auto M, class R>
auto& fieldOf(R& r, int element) {
    // The choice has to be made at compile time, because subscripting a plain field would not
    // compile.
    if constexpr (MemberOf<decltype(M)>::kArray)
        return (r.*M)[element];
    else
        return r.*M;
}

// As 0 stands for "no limit", a field cannot be given an upper limit of 0 through this parameter.
constexpr int kNoLimit = 0;

// Whole numbers: read with the C library's rules, limited to Min..Max when Max
// is given, then narrowed to the field's type; written as a signed decimal.
template <auto M, int Min = 0, int Max = kNoLimit>
void loadInt(typename MemberOf<decltype(M)>::Record& r, int element, const char* text) {
    int v = textToInt(text);
    // Limiting comes before narrowing. A count of "300" becomes 3 here, whereas narrowing it first
    // to 8 bits would give 44.
    if constexpr (Max != kNoLimit) v = clampInt(v, Min, Max);
    fieldOf<M>(r, element) = static_cast<typename MemberOf<decltype(M)>::Type>(v);
}

// Fields compare by value (a float that is not a number equals nothing).
template <auto M>
bool sameField(const typename MemberOf<decltype(M)>::Record& a, const typename MemberOf<decltype(M)>::Record& b,
               int element) {
    return fieldOf<M>(a, element) == fieldOf<M>(b, element);
}

template <auto M>
String saveInt(const typename MemberOf<decltype(M)>::Record& r, int element) {
    // An unsigned 32-bit value above 2147483647 is written as a negative number. loadInt turns
    // that text back into the same 32 bits, so the value survives saving and loading.
    return intToText(static_cast<int>(fieldOf<M>(r, element)));
}

// Real numbers: written with six decimals.
template <auto M>
void loadReal(typename MemberOf<decltype(M)>::Record& r, int element, const char* text) {
    fieldOf<M>(r, element) = static_cast<float>(textToDouble(text));
}

template <auto M>
String saveReal(const typename MemberOf<decltype(M)>::Record& r, int element) {
    return doubleToText(fieldOf<M>(r, element));
}

template <auto M, int Min = 0, int Max = kNoLimit>
constexpr PropField<typename MemberOf<decltype(M)>::Record> intField(const char* name, const char* defaultText,
                                                                     Group group = Group::kNone) {
    return {name, defaultText, &loadInt<M, Min, Max>, &saveInt<M>, &sameField<M>, false, 0, group};
}

template <auto M>
constexpr PropField<typename MemberOf<decltype(M)>::Record> realField(const char* name, const char* defaultText) {
    return {name, defaultText, &loadReal<M>, &saveReal<M>, &sameField<M>};
}

// The harmonic selection is kept as a short list of bit numbers ("1{0}").
constexpr int kHarmListMax = 5;
// Room for two characters and the terminating zero in each list element.
constexpr int kHarmListWidth = 3;

void loadHarmSel(StdCfgFund& f, int, const char* text) {
    char elems[kHarmListMax][kHarmListWidth];
    std::memset(elems, 0, sizeof elems);
    const int ne = textToList(text, kHarmListMax, kHarmListWidth, &elems[0][0]);
    f.HarmSel = 0;
    // The elements are bit numbers, not a mask: 0 and 2 give 1 + 4 = 5. A repeated number sets the
    // same bit again and changes nothing.
    for (int e = 0; e < ne && e < kHarmListMax; ++e) {
        uint8_t bit = static_cast<uint8_t>(textToInt(elems[e]));
        // Too large a number is pulled down to bit 4 instead of being dropped. A negative one
        // wraps in the 8-bit type first, so -1 becomes 255 and also ends as bit 4.
        if (bit > kLastHarmBit) bit = kLastHarmBit;
        f.HarmSel = static_cast<uint16_t>(f.HarmSel | (1u << bit));
    }
}

String saveHarmSel(const StdCfgFund& f, int) {
    char elems[kHarmListMax][kHarmListWidth];
    std::memset(elems, 0, sizeof elems);
    int ne = 0;
    // At most bits 0 to 4 are written, so the five elements suffice and each number has one digit.
    // Higher bits of the selection are not saved.
    for (int b = 0; b <= kLastHarmBit; ++b)
        if (f.HarmSel & (1u << b)) std::snprintf(elems[ne++], kHarmListWidth, "%d", b);
    return listToText(&elems[0][0], ne, kHarmListWidth);
}

using D = StdCfgData;
using F = StdCfgFund;
using S = DeembedSegment;

const char* const kKeyFund = "StdCfg.Fund";
const char* const kKeySegment = "Deembed.Segment";
const char* const kKeyStates = "StdCfg.States";

// The order of the rows matters. Loading walks them from top to bottom, and each count must be in
// the record before its group is read. The limits keep the counts inside the fixed tables of the
// record.
constexpr PropField<D> kScalarFields[] = {
    intField<&D::count, 0, StdCfgObj::kMaxFundamentals>("StdCfg.Fund.NumberOf", "0", Group::kFundamentals),
    intField<&D::PulseSyncDelay>("StdCfg.PulseSyncDelay", "1000"),
    intField<&D::DataUpdateRate>("StdCfg.DataUpdateRate", "2"),
    intField<&D::AvgWindow, 0, StdCfgObj::kMaxAvgWindow>("StdCfg.AvgWindow", "0"),
    intField<&D::AvgChangePerc>("Threshold.AvgChangePerc", "20"),
    intField<&D::DeembedOpts>("Deembed.Opts", "0"),
    intField<&D::segmentCount, 0, StdCfgObj::kMaxSegments>("Deembed.Segment.NumberOf", "0", Group::kSegments),
    intField<&D::NumStates, 0, StdCfgObj::kMaxStates>("StdCfg.States.NumberOf", "1"),
    intField<&D::PulsePeriod>("StdCfg.States.PulsePeriod", "10000", Group::kStates),
    intField<&D::trkDataViaRS232En>("StdCfg.trkDataViaRS232En", "0"),
    intField<&D::ToneGroupNum>("StdCfg.ToneGroupNum", "0"),
};

// A field kept once per pulse state (the frequency of a fundamental).
template <class R>
constexpr PropField<R> perState(PropField<R> field) {
    field.perState = true;
    return field;
}

// HarmSel has its own pair of functions because its text is a list, but it is compared as a plain
// number. StateFreq is the one row repeated for each pulse state, which gives keys such as
// "StdCfg.Fund1.S2.StateFreq".
constexpr PropField<F> kFundFields[] = {
    intField<&F::Freq>(".Freq", "0"),
    {".HarmSel", "1{0}", &loadHarmSel, &saveHarmSel, &sameField<&F::HarmSel>},
    intField<&F::IMF2>(".IMF2", "0"),
    intField<&F::IMSel, 0, kMaxIMSel>(".IMSel", "0"),
    intField<&F::DetFilter>(".DetFilter", "1"),
    realField<&F::vNoiseLevel>(".vNoiseLevel", "2.5"),
    realField<&F::iNoiseLevel>(".iNoiseLevel", "0.030"),
    intField<&F::viTrackSel>(".viTrackSel", "1"),
    intField<&F::MeasMode, 0, kMaxMeasMode>(".MeasMode", "0"),
    intField<&F::TrackingMode, 0, kMaxTrackingMode>(".TrackingMode", "1"),
    perState(intField<&F::StateFreq>(".StateFreq", "0")),
};

constexpr PropField<S> kSegmentFields[] = {
    realField<&S::Loss>(".Loss", "0"), realField<&S::Resv>(".Resv", "0"), realField<&S::Len>(".Len", "0"),
    realField<&S::Z0>(".Z0", "50"),    realField<&S::Vp>(".Vp", "1"),
};

// Per-state timing, element = state index. A file without the delays spaces
// the states 2000 apart (state n starts at 1000 + 2000 x (n - 1)); the
// defaults of a new record start every state at 1000.
constexpr int kMissingStateDelayStep = 2000;

constexpr PropField<D> stateDelay(PropField<D> field) {
    field.missingStep = kMissingStateDelayStep;
    return field;
}

// Here the element is the state index and the record is the whole StdCfgData, since these timings
// are arrays in it and not records of their own.
constexpr PropField<D> kStateFields[] = {
    stateDelay(intField<&D::TrkStateDelay>(".TrkStateDelay", "1000")),
    intField<&D::TrkStateDur>(".TrkStateDur", "1000"),
    intField<&D::TrkStateNumFrames>(".TrkStateNumFrames", "0"),
    stateDelay(intField<&D::DetStateDelay>(".DetStateDelay", "1000")),
    intField<&D::DetStateDur>(".DetStateDur", "1000"),
};

// The key of a field: the prefix of its record ("StdCfg.Fund1"), for a
// per-state field the state (".S2"), and its name (".StateFreq").
std::string keyOf(const std::string& prefix, const char* name, int state = 0) {
    // State 0 means "no state part", so callers pass the array index plus 1. Prefix
    // "StdCfg.Fund1", name ".Freq" and state 0 give "StdCfg.Fund1.Freq".
    return state == 0 ? prefix + name : prefix + ".S" + std::to_string(state) + name;
}

std::string numbered(const char* prefix, int n) {
    return prefix + std::to_string(n);
}

// Sets every field of r to its default (element: the state of per-state rows).
template <class R, size_t N>
void applyDefaults(const PropField<R> (&fields)[N], R& r, int element = 0) {
    // The defaults go through the same load functions as file texts, so limits and conversions
    // apply to them as well. missingStep is left out on purpose: it counts only for keys missing
    // from a file.
    for (const auto& field : fields) {
        if (field.perState)
            for (int m = 0; m < StdCfgObj::kMaxStates; ++m) field.load(r, m, field.defaultText);
        else
            field.load(r, element, field.defaultText);
    }
}

template <class R, size_t N>
void saveFields(Properties& p, const PropField<R> (&fields)[N], const std::string& prefix, const R& r, int element) {
    for (const auto& field : fields) {
        if (field.perState) {
            // All four states are written, whatever number of states is in use.
            for (int m = 0; m < StdCfgObj::kMaxStates; ++m)
                p.setProperty(String(keyOf(prefix, field.name, m + 1).c_str()), field.save(r, m), true);
        } else {
            p.setProperty(String(keyOf(prefix, field.name).c_str()), field.save(r, element), true);
        }
    }
}

template <class R, size_t N>
void loadFields(Properties& p, const PropField<R> (&fields)[N], const std::string& prefix, R& r, int element) {
    for (const auto& field : fields) {
        if (field.perState) {
            for (int m = 0; m < StdCfgObj::kMaxStates; ++m)
                field.load(r, m, p.getProperty(keyOf(prefix, field.name, m + 1).c_str(), field.defaultText).c_str());
        } else if (field.missingStep != 0) {
            // The default for a missing delay depends on the state: index 0 gives 1000, index 1
            // gives 3000 and index 3 gives 7000.
            const String missing = intToText(textToInt(field.defaultText) + field.missingStep * element);
            field.load(r, element, p.getProperty(keyOf(prefix, field.name).c_str(), missing.c_str()).c_str());
        } else {
            field.load(r, element, p.getProperty(keyOf(prefix, field.name).c_str(), field.defaultText).c_str());
        }
    }
}

template <class R, size_t N>
bool sameFields(const PropField<R> (&fields)[N], const R& a, const R& b, int element) {
    for (const auto& field : fields) {
        if (field.perState) {
            for (int m = 0; m < StdCfgObj::kMaxStates; ++m)
                if (!field.same(a, b, m)) return false;
        } else if (!field.same(a, b, element)) {
            return false;
        }
    }
    return true;
}

// Calls visit(fields, prefix, part, element) for each record of a group in
// use: the fundamentals and segments up to their counts in r, all four
// states. part(d) picks the record from any StdCfgData d.
template <class Visit>
void forGroup(Group group, const StdCfgData& r, Visit&& visit) {
    // part is a generic function, so one visit can apply it to two records, as equals does, or to
    // a const and a writable one. Its auto& return type is essential: without it the visitor would
    // load into a copy.
    switch (group) {
        case Group::kNone:
            break;
        case Group::kFundamentals:
            // Keys count from 1 and the table from 0, so index 0 belongs to "StdCfg.Fund1". The
            // second bound keeps the index inside the table even if the count were too large.
            for (int i = 0; i < r.count && i < StdCfgObj::kMaxFundamentals; ++i)
                visit(
                    kFundFields, numbered(kKeyFund, i + 1), [i](auto& d) -> auto& { return d.funds[i]; }, 0);
            break;
        case Group::kSegments:
            for (int i = 0; i < r.segmentCount && i < StdCfgObj::kMaxSegments; ++i)
                visit(
                    kSegmentFields, numbered(kKeySegment, i + 1), [i](auto& d) -> auto& { return d.segments[i]; }, 0);
            break;
        case Group::kStates:
            // The states are visited without regard to NumStates, so timings of unused states are
            // saved, loaded and compared too.
            for (int k = 0; k < StdCfgObj::kMaxStates; ++k)
                visit(
                    kStateFields, numbered(kKeyStates, k + 1), [](auto& d) -> auto& { return d; }, k);
            break;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

StdCfgObj::StdCfgObj() {
    setDefaults();
}

StdCfgObj::StdCfgObj(const StdCfgData& record) {
    setFromRecord(record);
}

StdCfgObj::StdCfgObj(const StdCfgObj& other) : KVTConfigObj() {
    // snapshot() releases the other object's lock before ours is taken. Two objects copied from
    // each other at the same time therefore cannot block one another.
    setFromRecord(other.data_.snapshot());
}

StdCfgObj& StdCfgObj::operator=(const StdCfgObj& other) {
    return copyFrom(other);
}

StdCfgObj::~StdCfgObj() = default;

void StdCfgObj::fundDefaults(StdCfgFund& f) {
    std::memset(&f, 0, sizeof f);
    applyDefaults(kFundFields, f);
}

void StdCfgObj::setDefaults() {
    CSLock guard(data_.lock());
    // Clears whatever no table row covers before the defaults go in. A new record has no
    // fundamentals or segments in use, but all table entries already carry their defaults.
    std::memset(&*data_, 0, sizeof *data_);
    applyDefaults(kScalarFields, *data_);
    for (auto& f : data_->funds) fundDefaults(f);
    for (auto& seg : data_->segments) applyDefaults(kSegmentFields, seg);
    for (int k = 0; k < kMaxStates; ++k) applyDefaults(kStateFields, *data_, k);
}

bool StdCfgObj::isValid() {
    CSLock g(data_.lock());
    // A freshly built object is therefore not valid until it has at least one fundamental.
    return data_->count > 0;
}

// ---------------------------------------------------------------------------
// Record copies

void StdCfgObj::setFromRecordLocked(const StdCfgData& r) {
    // r may be this object's own record (or share it): work from a copy.
    StdCfgData src = r;
    std::memset(&*data_, 0, sizeof *data_);
    *data_ = src;
    // The tables are emptied first because the setters below copy only the entries in use. Entries
    // beyond the counts end up as zeros, not as leftovers from the source record.
    std::memset(data_->funds, 0, sizeof data_->funds);
    std::memset(data_->segments, 0, sizeof data_->segments);
    data_->count = 0;
    data_->segmentCount = 0;
    // The setter limits the count: a record claiming 5 fundamentals keeps its first 3. It takes
    // the lock again, which works because the lock is re-entrant.
    setFundamentals(src.funds, src.count);
    // Limited because the value later serves as a shift distance in getAvgWindowLength.
    if (data_->AvgWindow > kMaxAvgWindow) data_->AvgWindow = kMaxAvgWindow;
    setSegments(src.segments, src.segmentCount);
    // The state count indexes four state slots; keep it within them.
    if (data_->NumStates > kMaxStates) data_->NumStates = kMaxStates;
}

void StdCfgObj::setFromRecord(const StdCfgData& r) {
    CSLock guard(data_.lock());
    setFromRecordLocked(r);
}

void StdCfgObj::getRecord(StdCfgData& r) {
    CSLock guard(data_.lock());
    StdCfgData out;
    std::memset(&out, 0, sizeof out);
    out = *data_;
    // The caller gets zeros in place of entries beyond the counts, whatever the tables hold there.
    // The counts are set again from the number of entries really copied.
    std::memset(out.funds, 0, sizeof out.funds);
    std::memset(out.segments, 0, sizeof out.segments);
    out.count = static_cast<uint8_t>(getFundamentals(out.funds, kMaxFundamentals));
    if (out.AvgWindow > kMaxAvgWindow) out.AvgWindow = kMaxAvgWindow;
    out.segmentCount = static_cast<uint8_t>(getSegments(out.segments, kMaxSegments));
    std::memcpy(&r, &out, sizeof r);
}

StdCfgObj& StdCfgObj::copyFrom(const StdCfgObj& other) {
    if (&other != this) setFromRecord(other.data_.snapshot());
    return *this;
}

VCObject& StdCfgObj::assign(const VCObject& other) {
    const auto* p = dynamic_cast<const StdCfgObj*>(&other);
    // An object of another type is ignored without any sign to the caller, and this one keeps its
    // values.
    if (p != nullptr) copyFrom(*p);
    return *this;
}

bool StdCfgObj::equals(const VCObject& other) {
    if (&other == this) return true;
    const auto* p = dynamic_cast<const StdCfgObj*>(&other);
    if (p == nullptr) return false;
    // The other record is copied out before our lock is taken, so the two locks are never held
    // together. The comparison then runs on that copy.
    const StdCfgData b = p->data_.snapshot();
    CSLock guard(data_.lock());
    const StdCfgData& a = *data_;
    for (const auto& field : kScalarFields) {
        // Counts are compared before their group, so by the time the records are visited both
        // sides have the same number. Entries beyond the count do not influence the result.
        if (!field.same(a, b, 0)) return false;
        bool same = true;
        forGroup(field.group, a, [&](const auto& fields, const std::string&, auto part, int element) {
            // forGroup cannot be stopped early, so once a difference is found the remaining visits
            // skip the comparison and leave same false.
            same = same && sameFields(fields, part(a), part(b), element);
        });
        if (!same) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Fundamentals

void StdCfgObj::setNumFundamentals(uint8_t n) {
    CSLock guard(data_.lock());
    // Only the count changes. Raising it brings into use whatever the table already holds in those
    // places.
    data_->count = n > kMaxFundamentals ? kMaxFundamentals : n;
}

uint8_t StdCfgObj::getNumFundamentals() const {
    CSLock g(data_.lock());
    return data_->count;
}

bool StdCfgObj::addFundamental(const StdCfgFund& f) {
    CSLock guard(data_.lock());
    // A full table refuses the new entry and stays as it was.
    if (data_->count >= kMaxFundamentals) return false;
    data_->funds[data_->count] = f;
    ++data_->count;
    return true;
}

bool StdCfgObj::setFundamental(const StdCfgFund& f, int index) {
    CSLock guard(data_.lock());
    // Replaces entries in use only. It cannot extend the list: with a count of 2, index 2 is
    // refused and addFundamental is the way to fill it.
    if (index < 0 || index >= data_->count || index >= kMaxFundamentals) return false;
    data_->funds[index] = f;
    return true;
}

bool StdCfgObj::getFundamental(StdCfgFund& f, int index) {
    CSLock guard(data_.lock());
    if (index < 0 || index >= data_->count || index >= kMaxFundamentals) return false;
    f = data_->funds[index];
    return true;
}

int StdCfgObj::setFundamentals(const StdCfgFund* list, int count) {
    if (list == nullptr) return 0;
    CSLock guard(data_.lock());
    // list must hold at least this many readable entries. A negative count gives 0 and empties the
    // list; a null list, by contrast, leaves everything unchanged.
    const int n = clampInt(count, 0, kMaxFundamentals);
    // list may point into this object's own table.
    StdCfgFund tmp[kMaxFundamentals];
    std::memcpy(tmp, list, sizeof(StdCfgFund) * static_cast<size_t>(n));
    std::memcpy(data_->funds, tmp, sizeof(StdCfgFund) * static_cast<size_t>(n));
    data_->count = static_cast<uint8_t>(n);
    return n;
}

int StdCfgObj::getFundamentals(StdCfgFund* out, int max) {
    if (out == nullptr) return 0;
    CSLock guard(data_.lock());
    int n = data_->count < kMaxFundamentals ? data_->count : kMaxFundamentals;
    // max is the room in out. A negative value counts as no room, which also keeps the size passed
    // to memmove from turning into a huge unsigned number.
    if (max < n) n = max < 0 ? 0 : max;
    std::memmove(out, data_->funds, sizeof(StdCfgFund) * static_cast<size_t>(n));
    return n;
}

void StdCfgObj::clearFundamentals() {
    CSLock guard(data_.lock());
    data_->count = 0;
    // The entries go back to their defaults, not to zeros, so one brought into use later by
    // raising the count starts with usable settings.
    for (auto& f : data_->funds) fundDefaults(f);
}

int StdCfgObj::findFundamental(uint32_t frequency) {
    // 0 is the default of an entry whose frequency was never set, so it must not count as a match.
    if (frequency == 0) return -1;
    CSLock guard(data_.lock());
    for (int i = 0; i < data_->count && i < kMaxFundamentals; ++i)
        if (data_->funds[i].Freq == frequency) return i;
    return -1;
}

uint32_t StdCfgObj::getFrequency(int index) {
    CSLock guard(data_.lock());
    // 0 stands for an index that is not in use, but an entry with no frequency set gives 0 as
    // well.
    if (index < 0 || index >= data_->count || index >= kMaxFundamentals) return 0;
    return data_->funds[index].Freq;
}

// ---------------------------------------------------------------------------
// Scalars

void StdCfgObj::setPulseSyncDelay(int32_t v) {
    CSLock g(data_.lock());
    data_->PulseSyncDelay = v;
}
int32_t StdCfgObj::getPulseSyncDelay() const {
    CSLock g(data_.lock());
    return data_->PulseSyncDelay;
}
void StdCfgObj::setDataUpdateRate(int32_t v) {
    CSLock g(data_.lock());
    data_->DataUpdateRate = v;
}
int32_t StdCfgObj::getDataUpdateRate() const {
    CSLock g(data_.lock());
    return data_->DataUpdateRate;
}

void StdCfgObj::setAvgWindow(uint8_t n) {
    CSLock g(data_.lock());
    data_->AvgWindow = n > kMaxAvgWindow ? kMaxAvgWindow : n;
}
uint8_t StdCfgObj::getAvgWindow() const {
    CSLock g(data_.lock());
    return data_->AvgWindow;
}
int StdCfgObj::getAvgWindowLength() const {
    CSLock g(data_.lock());
    const int n = data_->AvgWindow;
    // The stored value is an exponent: 3 means a window of 8. 0 does not follow that rule and
    // gives length 0, not 1.
    return n == 0 ? 0 : (1 << (n > kMaxAvgWindow ? kMaxAvgWindow : n));
}

void StdCfgObj::setAvgChangePerc(uint16_t v) {
    CSLock g(data_.lock());
    data_->AvgChangePerc = v;
}
uint16_t StdCfgObj::getAvgChangePerc() const {
    CSLock g(data_.lock());
    return data_->AvgChangePerc;
}
void StdCfgObj::setDeembedOpts(uint8_t v) {
    CSLock g(data_.lock());
    data_->DeembedOpts = v;
}
uint8_t StdCfgObj::getDeembedOpts() const {
    CSLock g(data_.lock());
    return data_->DeembedOpts;
}

void StdCfgObj::setDeembedFlag0(bool on) {
    CSLock g(data_.lock());
    // Only bit 0 changes; the other options in the byte are kept. Reading and writing happen under
    // one lock, so a change made by another thread in between is not lost.
    data_->DeembedOpts = static_cast<uint8_t>(on ? (data_->DeembedOpts | 0x01) : (data_->DeembedOpts & ~0x01));
}
bool StdCfgObj::isDeembedFlag0() const {
    CSLock g(data_.lock());
    return (data_->DeembedOpts & 0x01) != 0;
}
void StdCfgObj::setDeembedFlag7(bool on) {
    CSLock g(data_.lock());
    data_->DeembedOpts = static_cast<uint8_t>(on ? (data_->DeembedOpts | 0x80) : (data_->DeembedOpts & ~0x80));
}
bool StdCfgObj::isDeembedFlag7() const {
    CSLock g(data_.lock());
    return (data_->DeembedOpts & 0x80) != 0;
}

void StdCfgObj::setNumSegments(uint8_t n) {
    CSLock g(data_.lock());
    data_->segmentCount = n > kMaxSegments ? kMaxSegments : n;
}
uint8_t StdCfgObj::getNumSegments() const {
    CSLock g(data_.lock());
    return data_->segmentCount;
}
void StdCfgObj::setNumStates(uint8_t n) {
    CSLock g(data_.lock());
    data_->NumStates = n > kMaxStates ? kMaxStates : n;
}
uint8_t StdCfgObj::getNumStates() const {
    CSLock g(data_.lock());
    return data_->NumStates;
}
void StdCfgObj::setPulsePeriod(int32_t v) {
    CSLock g(data_.lock());
    data_->PulsePeriod = v;
}
int32_t StdCfgObj::getPulsePeriod() const {
    CSLock g(data_.lock());
    return data_->PulsePeriod;
}
void StdCfgObj::setTrkDataViaRS232En(int32_t v) {
    CSLock g(data_.lock());
    data_->trkDataViaRS232En = v;
}
int32_t StdCfgObj::getTrkDataViaRS232En() const {
    CSLock g(data_.lock());
    return data_->trkDataViaRS232En;
}
void StdCfgObj::setToneGroupNum(int32_t v) {
    CSLock g(data_.lock());
    data_->ToneGroupNum = v;
}
int32_t StdCfgObj::getToneGroupNum() const {
    CSLock g(data_.lock());
    return data_->ToneGroupNum;
}

// ---------------------------------------------------------------------------
// Segments

bool StdCfgObj::setSegment(const DeembedSegment& s, int index) {
    // Unlike setFundamental, this accepts every slot of the table, in use or not, and leaves the
    // count alone. A segment beyond the count takes effect once setNumSegments includes it.
    if (index < 0 || index >= kMaxSegments) return false;
    CSLock g(data_.lock());
    data_->segments[index] = s;
    return true;
}

bool StdCfgObj::getSegment(DeembedSegment& s, int index) {
    if (index < 0 || index >= kMaxSegments) return false;
    CSLock g(data_.lock());
    s = data_->segments[index];
    return true;
}

int StdCfgObj::setSegments(const DeembedSegment* list, int count) {
    if (list == nullptr) return 0;
    CSLock g(data_.lock());
    // Works like setFundamentals: the count is limited to the table, and the temporary copy allows
    // list to point into this object's own segments.
    const int n = clampInt(count, 0, kMaxSegments);
    DeembedSegment tmp[kMaxSegments];
    std::memcpy(tmp, list, sizeof(DeembedSegment) * static_cast<size_t>(n));
    std::memcpy(data_->segments, tmp, sizeof(DeembedSegment) * static_cast<size_t>(n));
    data_->segmentCount = static_cast<uint8_t>(n);
    return n;
}

int StdCfgObj::getSegments(DeembedSegment* out, int max) {
    if (out == nullptr) return 0;
    CSLock g(data_.lock());
    int n = data_->segmentCount < kMaxSegments ? data_->segmentCount : kMaxSegments;
    if (max < n) n = max < 0 ? 0 : max;
    std::memmove(out, data_->segments, sizeof(DeembedSegment) * static_cast<size_t>(n));
    return n;
}

// ---------------------------------------------------------------------------
// Pulse states

#define KVT2_STATE_ACCESSORS(Name)                          \
    bool StdCfgObj::set##Name(int state, int32_t value) {   \
        if (state < 0 || state >= kMaxStates) return false; \
        CSLock g(data_.lock());                             \
        data_->Name[state] = value;                         \
        return true;                                        \
    }                                                       \
    int32_t StdCfgObj::get##Name(int state) const {         \
        if (state < 0 || state >= kMaxStates) return 0;     \
        CSLock g(data_.lock());                             \
        return data_->Name[state];                          \
    }

// Each use defines a setter and a getter for one timing array. States are numbered from 0 here, so
// state 0 is the one saved under "StdCfg.States1". For a state outside the table the setter gives
// false and the getter 0, which may also be a stored value.
KVT2_STATE_ACCESSORS(TrkStateDelay)
KVT2_STATE_ACCESSORS(TrkStateDur)
KVT2_STATE_ACCESSORS(TrkStateNumFrames)
KVT2_STATE_ACCESSORS(DetStateDelay)
KVT2_STATE_ACCESSORS(DetStateDur)

#undef KVT2_STATE_ACCESSORS

// ---------------------------------------------------------------------------
// Wire forms

int StdCfgObj::putFund(uint8_t* p, const StdCfgFund& f) {
    // The record must start as zeros because the enumerations below fill only the first byte of
    // their 4-byte slots.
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
    // Clears the old entry, including the upper bytes of the enumerations, which have no source on
    // the wire.
    std::memset(&f, 0, sizeof f);
    f.Freq = getBE32(p + kFundFreq);
    f.HarmSel = getBE16(p + kFundHarmSel);
    // IMF2 is the 1-based number of the second fundamental, with 0 for none. A larger byte is cut
    // to 3, so that IMF2 - 1 stays within the table.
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
    // Room for the full table is required whatever the count, because all entries are written and
    // the layout has a fixed length.
    if (buf == nullptr || capacity < kFundamentalsWireSize) return 0;
    CSLock g(data_.lock());
    for (int i = 0; i < kMaxFundamentals; ++i) putFund(buf + i * kFundWireSize, data_->funds[i]);
    return kFundamentalsWireSize;
}

int StdCfgObj::deserializeFundamentals(const uint8_t* buf, int length) {
    if (buf == nullptr || length < kFundamentalsWireSize) return 0;
    CSLock g(data_.lock());
    for (int i = 0; i < kMaxFundamentals; ++i) getFund(buf + i * kFundWireSize, data_->funds[i]);
    return kFundamentalsWireSize;
}

int StdCfgObj::serializeSegments(uint8_t* buf, int capacity) {
    if (buf == nullptr || capacity < kSegmentsWireSize) return 0;
    CSLock g(data_.lock());
    for (int i = 0; i < kMaxSegments; ++i) {
        uint8_t* p = buf + i * kSegmentWireSize;
        // The five floats follow each other without gaps, in the order in which
        // deserializeSegments reads them. The order must change in both places together.
        const DeembedSegment& s = data_->segments[i];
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
    CSLock g(data_.lock());
    for (int i = 0; i < kMaxSegments; ++i) {
        const uint8_t* p = buf + i * kSegmentWireSize;
        DeembedSegment& s = data_->segments[i];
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
    // The lock is held across the whole image, including the nested calls that take it again.
    // Otherwise another thread could change the count between writing it and writing the table.
    CSLock g(data_.lock());
    std::memset(buf, 0, kWireSize);
    // The count says how many entries are meant, but the tables are sent whole, so later fields
    // keep their fixed offsets.
    buf[kWireNumFunds] = data_->count;
    serializeFundamentals(buf + kWireFunds, kFundamentalsWireSize);
    putBE32(buf + kWirePulseSyncDelay, static_cast<uint32_t>(data_->PulseSyncDelay));
    putBE32(buf + kWireDataUpdateRate, static_cast<uint32_t>(data_->DataUpdateRate));
    buf[kWireAvgWindow] = data_->AvgWindow;
    putBE16(buf + kWireAvgChangePerc, data_->AvgChangePerc);
    buf[kWireDeembedOpts] = data_->DeembedOpts;
    buf[kWireNumSegments] = data_->segmentCount;
    serializeSegments(buf + kWireSegments, kSegmentsWireSize);
    buf[kWireNumStates] = data_->NumStates;
    putBE32(buf + kWirePulsePeriod, static_cast<uint32_t>(data_->PulsePeriod));
    for (int k = 0; k < kMaxStates; ++k) {
        uint8_t* p = buf + kWireStates + k * kWireStateSize;
        putBE32(p, static_cast<uint32_t>(data_->TrkStateDelay[k]));
        putBE32(p + 4, static_cast<uint32_t>(data_->TrkStateDur[k]));
        putBE32(p + 8, static_cast<uint32_t>(data_->TrkStateNumFrames[k]));
        putBE32(p + 12, static_cast<uint32_t>(data_->DetStateDelay[k]));
        putBE32(p + 16, static_cast<uint32_t>(data_->DetStateDur[k]));
    }
    putBE32(buf + kWireRS232, static_cast<uint32_t>(data_->trkDataViaRS232En));
    putBE32(buf + kWireToneGroup, static_cast<uint32_t>(data_->ToneGroupNum));
    return kWireSize;
}

int StdCfgObj::deserialize(const uint8_t* buf, int length) {
    // The length is tested before anything is stored, so a buffer that is too short leaves the
    // present configuration untouched.
    if (buf == nullptr || length < kWireSize) {
        Diagnostics::line("buffer len %d < than %d", length, kWireSize);
        return 0;
    }
    CSLock g(data_.lock());
    // The counts come from outside and later serve as loop bounds, so each is limited to its
    // table. The table entries beyond the count are still taken over from the wire.
    data_->count = buf[kWireNumFunds] > kMaxFundamentals ? kMaxFundamentals : buf[kWireNumFunds];
    deserializeFundamentals(buf + kWireFunds, kFundamentalsWireSize);
    data_->PulseSyncDelay = static_cast<int32_t>(getBE32(buf + kWirePulseSyncDelay));
    data_->DataUpdateRate = static_cast<int32_t>(getBE32(buf + kWireDataUpdateRate));
    data_->AvgWindow = buf[kWireAvgWindow] > kMaxAvgWindow ? kMaxAvgWindow : buf[kWireAvgWindow];
    data_->AvgChangePerc = getBE16(buf + kWireAvgChangePerc);
    data_->DeembedOpts = buf[kWireDeembedOpts];
    data_->segmentCount = buf[kWireNumSegments] > kMaxSegments ? kMaxSegments : buf[kWireNumSegments];
    deserializeSegments(buf + kWireSegments, kSegmentsWireSize);
    data_->NumStates = buf[kWireNumStates] > kMaxStates ? kMaxStates : buf[kWireNumStates];
    data_->PulsePeriod = static_cast<int32_t>(getBE32(buf + kWirePulsePeriod));
    for (int k = 0; k < kMaxStates; ++k) {
        const uint8_t* p = buf + kWireStates + k * kWireStateSize;
        data_->TrkStateDelay[k] = static_cast<int32_t>(getBE32(p));
        data_->TrkStateDur[k] = static_cast<int32_t>(getBE32(p + 4));
        data_->TrkStateNumFrames[k] = static_cast<int32_t>(getBE32(p + 8));
        data_->DetStateDelay[k] = static_cast<int32_t>(getBE32(p + 12));
        data_->DetStateDur[k] = static_cast<int32_t>(getBE32(p + 16));
    }
    data_->trkDataViaRS232En = static_cast<int32_t>(getBE32(buf + kWireRS232));
    data_->ToneGroupNum = static_cast<int32_t>(getBE32(buf + kWireToneGroup));
    return kWireReadSize;
}

// ---------------------------------------------------------------------------
// Derived values and checks

int StdCfgObj::getNumMeasurements() {
    CSLock g(data_.lock());
    // A state count of 0 is treated as one state, so that the total does not drop to 0.
    const int states = data_->NumStates == 0 ? 1 : data_->NumStates;
    int total = 0;
    for (int i = 0; i < data_->count && i < kMaxFundamentals; ++i) {
        const StdCfgFund& f = data_->funds[i];
        int harmonics = 0;
        for (int b = kFirstHarmBit; b <= kLastHarmBit; ++b)
            if (f.HarmSel & (1u << b)) ++harmonics;
        // Each fundamental counts once itself, once per selected harmonic and twice per
        // intermodulation order, for sum and difference. With bits 1 and 2 set, IMSel 1 and two
        // states this gives (1 + 2 + 2) x 2 = 10. Bit 0 of HarmSel is not counted, since the
        // leading 1 already stands for the fundamental.
        total += (1 + harmonics + 2 * f.IMSel) * states;
    }
    return total;
}

int64_t StdCfgObj::getProductFrequency(int fund, int harmonic, int imdK, int state) {
    CSLock g(data_.lock());
    if (fund < 0 || fund >= data_->count || fund >= kMaxFundamentals) return 0;
    if (state < 0 || state >= kMaxStates) return 0;
    const StdCfgFund& f = data_->funds[fund];
    int64_t freq = f.StateFreq[state];
    if (harmonic >= kFirstHarmBit && harmonic <= kLastHarmBit) {
        freq *= HarmonicNumbering::multipleOf(harmonic);
    } else if (imdK != 0 && f.IMF2 >= 1 && f.IMF2 <= kMaxFundamentals) {
        freq += static_cast<int64_t>(imdK) * data_->funds[f.IMF2 - 1].StateFreq[state];
    }
    return freq;
}

bool StdCfgObj::checkFrequencies() {
    CSLock g(data_.lock());
    for (int i = 0; i < data_->count && i < kMaxFundamentals; ++i) {
        const StdCfgFund& f = data_->funds[i];
        const int64_t base = f.Freq;
        if (!inRange(base, kMinFrequency, kMaxFrequency)) return false;
        for (int b = kFirstHarmBit; b <= kLastHarmBit; ++b)
            if ((f.HarmSel & (1u << b)) &&
                !inRange(base * HarmonicNumbering::multipleOf(b), kMinFrequency, kMaxFrequency))
                return false;
        if (f.IMF2 >= 1 && f.IMF2 <= kMaxFundamentals && f.IMSel >= 1 && f.IMSel <= kMaxIMSel) {
            const int64_t f2 = data_->funds[f.IMF2 - 1].Freq;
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
    CSLock g(data_.lock());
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
    for (int i = 0; i < data_->count && i < kMaxFundamentals && result == 0; ++i) {
        const StdCfgFund& f = data_->funds[i];
        const int weight = f.MeasMode == kMeasModeAllStates ? data_->NumStates : 1;
        const int64_t base = f.Freq;

        ++nProducts;
        nMeas += weight;
        if (!inRange(base, fMin, fMax)) result = 2;
        for (int b = kFirstHarmBit; b <= kLastHarmBit && result == 0; ++b) {
            if (!(f.HarmSel & (1u << b))) continue;
            ++nProducts;
            nMeas += weight;
            if (!inRange(base * HarmonicNumbering::multipleOf(b), fMin, fMax)) result = 4;
        }
        if (f.IMF2 >= 1 && f.IMF2 <= kMaxFundamentals && f.IMSel >= 1 && f.IMSel <= kMaxIMSel) {
            const int m = f.IMSel;
            const int64_t f2 = data_->funds[f.IMF2 - 1].Freq;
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

void StdCfgObj::putDefaultProperties(Properties& p) {
    CSLock g(data_.lock());
    // Both counts default to 0, so no keys for single fundamentals or segments are needed here.
    for (const auto& field : kScalarFields) p.putProperty(field.name, field.defaultText);
    // The per-state timing under the keys loadProperties reads, with the
    // values of setDefaults, so that loading the defaults gives the defaults.
    for (int k = 0; k < kMaxStates; ++k) {
        const std::string prefix = numbered(kKeyStates, k + 1);
        for (const auto& field : kStateFields) p.putProperty(keyOf(prefix, field.name).c_str(), field.defaultText);
    }
}

void StdCfgObj::saveProperties(Properties& p) {
    CSLock g(data_.lock());
    for (const auto& field : kScalarFields) {
        // The flag true creates keys that do not exist yet. Keys of records beyond the present
        // counts are not touched, and loadProperties does not read them, because it goes by the
        // saved count.
        p.setProperty(String(field.name), field.save(*data_, 0), true);
        forGroup(field.group, *data_, [&](const auto& fields, const std::string& prefix, auto part, int element) {
            saveFields(p, fields, prefix, part(*data_), element);
        });
    }
}

void StdCfgObj::loadProperties(Properties& p) {
    CSLock g(data_.lock());
    for (const auto& field : kScalarFields) {
        // A missing key sets the field to its default, so the old value does not survive loading.
        // Table entries beyond the loaded counts are not visited and keep what they held.
        field.load(*data_, 0, p.getProperty(field.name, field.defaultText).c_str());
        // The count just loaded decides how many records follow.
        forGroup(field.group, *data_, [&](const auto& fields, const std::string& prefix, auto part, int element) {
            loadFields(p, fields, prefix, part(*data_), element);
        });
    }
}
