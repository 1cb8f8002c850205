// Wire form of a standard dataset: header, then one record per measured product.
#include "device/StdDataset.h"

#include <cstring>

#include "velkcomm/VCWire.h"

// Offsets of the 58-byte wire header.
static constexpr int kWireStatus = 0;
// Deserialize reads the count from here before it parses the rest of the header, because the total
// length depends on it.
static constexpr int kWireCount = 4;
static constexpr int kWireTimestamp = 6;
static constexpr int kWireInterval = 18;
static constexpr int kWireBytes3 = 22;
static constexpr int kWireFundBytes = 25;
static constexpr int kWireValue16 = 28;
static constexpr int kWireValues9 = 30;
static constexpr int kWireInstSec = 48;
static constexpr int kWireInstUsec = 52;
static constexpr int kWireTail16 = 56;

static constexpr int kNumValues9 = 9;
// The nine values take 18 bytes and fill offsets 30 to 47, directly before the instrument time at
// 48.
static constexpr int kValues9WireSize = 2 * kNumValues9;
static constexpr int kNumFundBytes = 3;

// Offsets within one record on the wire; the state byte comes last and only
// in the current format.
static constexpr int kRecFund = 0;
static constexpr int kRecHarmonic = 1;
static constexpr int kRecImdK = 2;
static constexpr int kRecStatusA = 3;
static constexpr int kRecStatusB = 4;
// The 32-bit fields start at odd offsets, so a record is packed and unpacked field by field
// instead of being overlaid with StdMeasurement.
static constexpr int kRecValue32 = 5;
static constexpr int kRecVoltage = 9;
static constexpr int kRecCurrent = 13;
static constexpr int kRecPhase = 17;
static constexpr int kRecFourth = 21;
static constexpr int kRecState = 25;

StdDataset::StdDataset()
    : KVTDataset(kFormatVersion), p_records_(nullptr), capacity_(0), expected_(0), used_(0), ownsRecords_(true) {
    // Zeroing the whole structure also clears its reserved bytes, which exportImage copies out
    // with the rest. With a count and an expected count of 0, the new dataset already reports
    // itself complete.
    std::memset(&header_, 0, sizeof header_);
}

StdDataset::StdDataset(uint16_t capacity) : StdDataset() {
    // The new array makes resize clear everything. During construction the virtual calls to resize
    // and clear run this class's own versions, not an override. A capacity of 0 allocates nothing
    // and leaves the record pointer null.
    resize(capacity, true);
}

// The array must hold at least as many records as the header's count and must outlive this object
// or its next growing resize. With records but no header the count stays 0, so no slot is
// reachable.
StdDataset::StdDataset(const StdDatasetHeader* header, StdMeasurement* records) : StdDataset() {
    ownsRecords_ = false;
    if (header != nullptr) header_ = *header;
    if (records != nullptr) {
        p_records_ = records;
        capacity_ = header_.Count;
        expected_ = header_.Count;
        used_ = capacity_;  // the owner's contents, unknown
    } else {
        // Nothing to borrow: an empty dataset without records.
        header_.Count = 0;
    }
}

StdDataset::~StdDataset() {
    // A borrowed array stays with its owner. An owned pointer may still be null here, which
    // delete[] accepts.
    if (ownsRecords_) delete[] p_records_;
}

int StdDataset::wireRecordSize() const {
    // Any version other than kFormatVersionNoState gets the 26-byte record with the state byte.
    // Both serialize and deserialize take their stride from here, so the version must be right
    // before either is called.
    return formatVersion_ == kFormatVersionNoState ? kWireRecordSizeNoState : kWireRecordSize;
}

// ---------------------------------------------------------------------------
// Records

bool StdDataset::resize(uint16_t n, bool clearAll) {
    // The array only grows. A smaller or equal size just changes the expected count and, without
    // clearAll, keeps the header and records. Growing does not carry the old records over: both
    // header and records are cleared.
    bool replaced = false;
    if (n > capacity_) {
        // Allocating before the old array is released means that a throwing new leaves the dataset
        // as it was. A borrowed array is dropped without being deleted, and the dataset owns its
        // records from then on.
        StdMeasurement* p = new StdMeasurement[n];
        if (ownsRecords_) delete[] p_records_;
        p_records_ = p;
        capacity_ = n;
        ownsRecords_ = true;
        replaced = true;
    }
    expected_ = n;
    if (replaced || clearAll) clear();
    return true;
}

// Empties header and records but keeps capacity and expected count, so a cleared dataset is
// incomplete until that many records have been added, unless none are expected.
void StdDataset::clear() {
    std::memset(&header_, 0, sizeof header_);
    // A new array is uninitialised: all of it is cleared once.
    if (p_records_ != nullptr) std::memset(static_cast<void*>(p_records_), 0, sizeof(StdMeasurement) * capacity_);
    used_ = 0;
}

bool StdDataset::addRecord(const StdMeasurement* r) {
    // A record with Fund 0 is refused because that value marks an empty slot, which copyFrom would
    // skip. The limit is the capacity, not the expected count.
    if (r == nullptr || p_records_ == nullptr || r->Fund == 0 || header_.Count >= capacity_) return false;
    p_records_[header_.Count] = *r;
    ++header_.Count;
    markUsed(header_.Count);
    return true;
}

// Writes any slot below the capacity without changing the count. A record stored at or beyond the
// count is not found, counted or serialized until the header's count covers it.
bool StdDataset::setRecord(int index, const StdMeasurement* r) {
    if (r == nullptr || p_records_ == nullptr || index < 0 || index >= capacity_) return false;
    p_records_[index] = *r;
    markUsed(index + 1);
    return true;
}

// Any slot below the capacity can be fetched, including empty ones beyond the count. The pointer
// becomes invalid when a growing resize releases an owned array.
StdMeasurement* StdDataset::getRecord(int index) {
    if (p_records_ == nullptr || index < 0 || index >= capacity_) return nullptr;
    // The caller may write the record through the pointer.
    markUsed(index + 1);
    return &p_records_[index];
}

const StdMeasurement* StdDataset::findRecord(uint8_t fund, uint8_t harmonic, int8_t k, uint8_t state) const {
    if (p_records_ == nullptr || fund == 0) return nullptr;
    // The count can be set freely through headerPtr, so it is limited to the capacity here to keep
    // the scan inside the array.
    const int n = header_.Count < capacity_ ? header_.Count : capacity_;
    for (int i = 0; i < n; ++i) {
        const StdMeasurement& m = p_records_[i];
        // All four keys must match and the first hit wins. A plain harmonic has k = 0. Records
        // read in the format without a state byte hold state 0, so they are found only with state
        // 0.
        if (m.Fund == fund && m.Harmonic == harmonic && m.ImdK == k && m.State == state) return &m;
    }
    return nullptr;
}

// Records of fundamental f among the first count: all, only non-IMD (which < 0),
// only IMD (which > 0).
static uint16_t countRecords(const StdMeasurement* p, int n, uint8_t f, int which) {
    if (p == nullptr || f == 0) return 0;
    uint16_t c = 0;
    for (int i = 0; i < n; ++i) {
        // For example, four records of one fundamental with ImdK 0, 0, -1 and 2 give 4 for which =
        // 0, 2 for which < 0 and 2 for which > 0.
        if (p[i].Fund != f) continue;
        if (which < 0 && p[i].ImdK != 0) continue;
        if (which > 0 && p[i].ImdK == 0) continue;
        ++c;
    }
    return c;
}

uint16_t StdDataset::countForFund(uint8_t fund) const {
    return countRecords(p_records_, header_.Count < capacity_ ? header_.Count : capacity_, fund, 0);
}
uint16_t StdDataset::countNonImdForFund(uint8_t fund) const {
    return countRecords(p_records_, header_.Count < capacity_ ? header_.Count : capacity_, fund, -1);
}
uint16_t StdDataset::countImdForFund(uint8_t fund) const {
    return countRecords(p_records_, header_.Count < capacity_ ? header_.Count : capacity_, fund, 1);
}

uint16_t StdDataset::getCount() const {
    return header_.Count;
}
bool StdDataset::isComplete() const {
    // The match is exact, so more records than expected also count as incomplete. exportImage and
    // isValid depend on this test.
    return header_.Count == expected_;
}
uint16_t StdDataset::getCapacity() const {
    return capacity_;
}
uint16_t StdDataset::getExpected() const {
    return expected_;
}
void StdDataset::setExpected(uint16_t n) {
    // Changes only the target for completeness and the size estimates. It allocates nothing, so
    // the value may exceed the capacity; resize is the call that makes room.
    expected_ = n;
}

// ---------------------------------------------------------------------------
// Header

void StdDataset::setHeader(const StdDatasetHeader* h) {
    if (h == nullptr) return;
    header_ = *h;
    // The expected count is left alone, so taking over a header can change whether the dataset is
    // complete.
    if (header_.Count > capacity_) header_.Count = capacity_;
}

StdDatasetHeader* StdDataset::headerPtr() {
    // Writes through this pointer bypass the limit in setHeader. The methods that walk the records
    // therefore check the count against the capacity themselves.
    return &header_;
}

void StdDataset::getHeader(StdDatasetHeader* out) const {
    if (out != nullptr) *out = header_;
}

void StdDataset::setStatusFlags(uint32_t flags) {
    header_.StatusFlags = flags;
}
uint32_t StdDataset::getStatusFlags() const {
    return header_.StatusFlags;
}

void StdDataset::setInstrumentTime(const TimeVal* t) {
    if (t != nullptr) header_.InstrumentTime = *t;
}
void StdDataset::getInstrumentTime(TimeVal* t) const {
    if (t != nullptr) *t = header_.InstrumentTime;
}
void StdDataset::setTimestamp(const VCT_timestamp* t) {
    if (t != nullptr) header_.Timestamp = *t;
}
void StdDataset::getTimestamp(VCT_timestamp* t) const {
    if (t != nullptr) *t = header_.Timestamp;
}

void StdDataset::setIntervalMs(uint32_t ms) {
    // The product fits in 32 bits up to 4294967 ms; above that it wraps.
    header_.IntervalUs = ms * 1000u;
}
uint32_t StdDataset::getIntervalMs() const {
    // Adding 500 in 64 bits keeps intervals near the 32-bit limit from wrapping. For example, 1499
    // us gives 1999 / 1000 = 1 ms and 1500 us gives 2000 / 1000 = 2 ms.
    return static_cast<uint32_t>((static_cast<uint64_t>(header_.IntervalUs) + 500u) / 1000u);
}
void StdDataset::setIntervalUs(uint32_t us) {
    header_.IntervalUs = us;
}
uint32_t StdDataset::getIntervalUs() const {
    return header_.IntervalUs;
}

void StdDataset::setFundByte(int i, uint8_t v) {
    if (i >= 0 && i < kNumFundBytes) header_.FundBytes[i] = v;
}
uint8_t StdDataset::getFundByte(int i) const {
    return (i >= 0 && i < kNumFundBytes) ? header_.FundBytes[i] : 0;
}

void StdDataset::setValues9(const uint16_t* values) {
    // The caller's array must hold nine values, since 18 bytes are copied whatever its real size.
    if (values != nullptr) std::memcpy(header_.Values9, values, sizeof header_.Values9);
}
void StdDataset::getValues9(uint16_t* values) const {
    if (values != nullptr) std::memcpy(values, header_.Values9, sizeof header_.Values9);
}

void StdDataset::setValue16(uint16_t v) {
    header_.Value16 = v;
}
uint16_t StdDataset::getValue16() const {
    return header_.Value16;
}
void StdDataset::setLocalValue32(uint32_t v) {
    header_.LocalValue32 = v;
}
uint32_t StdDataset::getLocalValue32() const {
    return header_.LocalValue32;
}
void StdDataset::setTailValue16(uint16_t v) {
    header_.TailValue16 = v;
}
uint16_t StdDataset::getTailValue16() const {
    return header_.TailValue16;
}

// ---------------------------------------------------------------------------
// Wire form

int StdDataset::writeValues9(uint8_t* buf, int capacity, const uint16_t* values) {
    if (buf == nullptr || values == nullptr || capacity < kValues9WireSize) return 0;
    for (int i = 0; i < kNumValues9; ++i) putBE16(buf + 2 * i, values[i]);
    return kValues9WireSize;
}

int StdDataset::readValues9(const uint8_t* buf, int length, uint16_t* values) {
    if (buf == nullptr || values == nullptr || length < kValues9WireSize) return 0;
    for (int i = 0; i < kNumValues9; ++i) values[i] = getBE16(buf + 2 * i);
    return kValues9WireSize;
}

// Fields are placed one by one because the wire form is big-endian and has no reserved bytes: the
// timestamp sits at offset 8 in memory but at 6 on the wire. LocalValue32 is not written.
int StdDataset::writeHeader(uint8_t* buf, int capacity) const {
    if (buf == nullptr || capacity < kWireHeaderSize) return 0;
    const StdDatasetHeader& h = header_;
    putBE32(buf + kWireStatus, h.StatusFlags);
    putBE16(buf + kWireCount, h.Count);
    ::putTimestamp(buf + kWireTimestamp, capacity - kWireTimestamp, &h.Timestamp);
    putBE32(buf + kWireInterval, h.IntervalUs);
    std::memcpy(buf + kWireBytes3, h.Bytes3, sizeof h.Bytes3);
    std::memcpy(buf + kWireFundBytes, h.FundBytes, sizeof h.FundBytes);
    putBE16(buf + kWireValue16, h.Value16);
    writeValues9(buf + kWireValues9, capacity - kWireValues9, h.Values9);
    putBE32(buf + kWireInstSec, static_cast<uint32_t>(h.InstrumentTime.tv_sec));
    putBE32(buf + kWireInstUsec, static_cast<uint32_t>(h.InstrumentTime.tv_usec));
    putBE16(buf + kWireTail16, h.TailValue16);
    return kWireHeaderSize;
}

// Fills the caller's structure instead of header_, and leaves its reserved bytes and LocalValue32
// untouched, so the caller must set those first. The :: before getTimestamp selects the free
// function over the member of the same name.
int StdDataset::readHeader(const uint8_t* buf, int length, StdDatasetHeader& h) const {
    if (buf == nullptr || length < kWireHeaderSize) return 0;
    h.StatusFlags = getBE32(buf + kWireStatus);
    h.Count = getBE16(buf + kWireCount);
    ::getTimestamp(buf + kWireTimestamp, length - kWireTimestamp, &h.Timestamp);
    h.IntervalUs = getBE32(buf + kWireInterval);
    std::memcpy(h.Bytes3, buf + kWireBytes3, sizeof h.Bytes3);
    std::memcpy(h.FundBytes, buf + kWireFundBytes, sizeof h.FundBytes);
    h.Value16 = getBE16(buf + kWireValue16);
    readValues9(buf + kWireValues9, length - kWireValues9, h.Values9);
    h.InstrumentTime.tv_sec = static_cast<int32_t>(getBE32(buf + kWireInstSec));
    h.InstrumentTime.tv_usec = static_cast<int32_t>(getBE32(buf + kWireInstUsec));
    h.TailValue16 = getBE16(buf + kWireTail16);
    return kWireHeaderSize;
}

int StdDataset::serializedSize() {
    // Based on the expected count, so a buffer can be sized before the records are there. For 3
    // expected records it is 58 + 3 x 26 = 136 bytes, or 133 without the state byte. serialize
    // writes only the records present.
    return kWireHeaderSize + wireRecordSize() * expected_;
}

int StdDataset::serialize(uint8_t* buf, int capacity) {
    if (buf == nullptr || p_records_ == nullptr) return 0;
    const int n = header_.Count;
    // All checks come before the first write, so a refused call leaves the buffer untouched.
    // Success returns at least 58, which keeps 0 free to mean failure.
    if (n > capacity_) return 0;
    const int recSize = wireRecordSize();
    const int total = kWireHeaderSize + recSize * n;
    if (capacity < total) return 0;
    writeHeader(buf, capacity);
    uint8_t* p = buf + kWireHeaderSize;
    for (int i = 0; i < n; ++i, p += recSize) {
        const StdMeasurement& m = p_records_[i];
        p[kRecFund] = m.Fund;
        p[kRecHarmonic] = m.Harmonic;
        // A negative coefficient travels as its two's complement byte: -2 is sent as 0xFE, and
        // deserialize casts it back to -2.
        p[kRecImdK] = static_cast<uint8_t>(m.ImdK);
        p[kRecStatusA] = m.StatusA;
        p[kRecStatusB] = m.StatusB;
        putBE32(p + kRecValue32, m.Value32);
        putBEFloat(p + kRecVoltage, m.Voltage);
        putBEFloat(p + kRecCurrent, m.Current);
        putBEFloat(p + kRecPhase, m.Phase);
        putBEFloat(p + kRecFourth, m.Fourth);
        if (recSize == kWireRecordSize) p[kRecState] = m.State;
    }
    return total;
}

int StdDataset::deserialize(const uint8_t* buf, int length) {
    // This minimum is enough to read the count. The full header length is covered by the total
    // checked below.
    if (buf == nullptr || length < kMinWireSize) return 0;
    const int n = getBE16(buf + kWireCount);
    const int recSize = wireRecordSize();
    const int total = kWireHeaderSize + recSize * n;
    // The array is not enlarged here, so resize must have made room beforehand. A refused message
    // changes nothing, and surplus bytes after the last record are ignored.
    if (length < total || n > capacity_) return 0;

    StdDatasetHeader h;
    std::memset(&h, 0, sizeof h);
    h.LocalValue32 = header_.LocalValue32;  // not on the wire: kept
    readHeader(buf, length, h);
    header_ = h;
    // The received count becomes the expected one, so a dataset just read is complete.
    expected_ = static_cast<uint16_t>(n);
    const uint8_t* p = buf + kWireHeaderSize;
    for (int i = 0; i < n; ++i, p += recSize) {
        StdMeasurement m;
        // Clears the reserved bytes and leaves State at 0 when the format does not carry it.
        std::memset(&m, 0, sizeof m);
        m.Fund = p[kRecFund];
        m.Harmonic = p[kRecHarmonic];
        m.ImdK = static_cast<int8_t>(p[kRecImdK]);
        m.StatusA = p[kRecStatusA];
        m.StatusB = p[kRecStatusB];
        m.Value32 = getBE32(p + kRecValue32);
        m.Voltage = getBEFloat(p + kRecVoltage);
        m.Current = getBEFloat(p + kRecCurrent);
        m.Phase = getBEFloat(p + kRecPhase);
        m.Fourth = getBEFloat(p + kRecFourth);
        if (recSize == kWireRecordSize) m.State = p[kRecState];
        p_records_[i] = m;
    }
    // The mark only rises. If a longer dataset was here before, its leftover slots beyond n stay
    // below the mark, so a later copyFrom into this object still clears them.
    markUsed(n);
    return total;
}

// ---------------------------------------------------------------------------
// In-memory image

int StdDataset::imageSize() {
    return kImageHeaderSize + kImageRecordSize * expected_;
}

int StdDataset::exportImage(uint8_t* buf, int capacity) {
    // An incomplete dataset is not exported. Once complete, count and expected count agree, so the
    // size returned equals imageSize(), for example 68 + 3 x 32 = 164 bytes for 3 records.
    if (buf == nullptr || p_records_ == nullptr || capacity < imageSize() || !isComplete()) return 0;
    const int n = header_.Count;
    if (n > capacity_) return 0;
    // This is a raw memory copy in host byte order. Unlike the wire form it includes LocalValue32,
    // and it relies on the layouts fixed by the static assertions in the header.
    std::memcpy(buf, &header_, kImageHeaderSize);
    std::memcpy(buf + kImageHeaderSize, static_cast<const void*>(p_records_),
                static_cast<size_t>(kImageRecordSize) * static_cast<size_t>(n));
    return kImageHeaderSize + kImageRecordSize * n;
}

int StdDataset::importImage(const uint8_t* buf, int length) {
    if (buf == nullptr || p_records_ == nullptr) return 0;
    // The length is the room the image sits in (a pool slot may be larger than
    // this dataset's largest image); only the image's own count must fit.
    if (length < kImageHeaderSize) return 0;
    StdDatasetHeader h;
    // Copying into a local header avoids any alignment demand on the buffer and keeps header_
    // intact if the image is refused.
    std::memcpy(&h, buf, kImageHeaderSize);
    const int n = h.Count;
    if (n > capacity_ || kImageHeaderSize + kImageRecordSize * n > length) return 0;
    header_ = h;
    // As after deserialize, the imported dataset counts as complete.
    expected_ = static_cast<uint16_t>(n);
    std::memcpy(static_cast<void*>(p_records_), buf + kImageHeaderSize,
                static_cast<size_t>(kImageRecordSize) * static_cast<size_t>(n));
    markUsed(n);
    return kImageHeaderSize + kImageRecordSize * n;
}

// ---------------------------------------------------------------------------
// Copies

bool StdDataset::copyFrom(const StdDataset& other) {
    if (&other == this) return true;
    // The target is not enlarged, and its room is tested against the other's expected count, not
    // its records present. On refusal the target is unchanged.
    if (p_records_ == nullptr || other.p_records_ == nullptr || capacity_ < other.expected_) return false;
    expected_ = other.expected_;
    header_ = other.header_;
    // The other's records, packed: empty slots are skipped, so the copy may
    // end incomplete. Usually there are none, and the records go in one block.
    const int n = other.expected_ < other.capacity_ ? other.expected_ : other.capacity_;
    const StdMeasurement* src = other.p_records_;
    int count = 0;
    while (count < n && src[count].Fund != 0) ++count;
    // memmove is used because datasets over borrowed arrays may share memory, where memcpy would
    // not allow an overlap.
    std::memmove(static_cast<void*>(p_records_), src, sizeof(StdMeasurement) * static_cast<size_t>(count));
    // The slot at count is the first empty one, or the end, so the search resumes behind it. With
    // Fund values 1, 0, 2, 3 and 4 expected, the block takes one record, then slots 2 and 3 move
    // to 1 and 2. The count becomes 3 and the copy is incomplete.
    for (int i = count + 1; i < n; ++i) {
        if (src[i].Fund != 0) p_records_[count++] = src[i];
    }
    header_.Count = static_cast<uint16_t>(count);
    // Slots the previous contents used beyond the new count are emptied, so
    // no record of an earlier dataset stays behind.
    if (used_ > count)
        std::memset(static_cast<void*>(p_records_ + count), 0,
                    sizeof(StdMeasurement) * static_cast<size_t>(used_ - count));
    // Set directly because markUsed can only raise the mark. Lowering it is correct only after the
    // slots above count have been cleared.
    used_ = static_cast<uint16_t>(count);
    return true;
}

bool StdDataset::copyFrom(const KVTDataset& other) {
    // A dataset of another type is refused with false.
    const auto* p = dynamic_cast<const StdDataset*>(&other);
    return p != nullptr && copyFrom(*p);
}

VCObject& StdDataset::assign(const VCObject& other) {
    const auto* p = dynamic_cast<const StdDataset*>(&other);
    // A refused copy leaves this object unchanged and is not reported here; callers that need to
    // know should use copyFrom.
    if (p != nullptr) copyFrom(*p);
    return *this;
}

bool StdDataset::equals(const StdDataset&) {
    return false;
}
bool StdDataset::equals(const VCObject&) {
    return false;
}

void StdDataset::setDefaults() {
    // Capacity and expected count survive, so isValid is false afterwards unless no records are
    // expected.
    clear();
}
bool StdDataset::isValid() {
    return isComplete();
}
