// Wire form of one component information object and its texts.
#include "device/ComponentInfoObj.h"

#include <cstring>

#include "velkcomm/VCWire.h"
#include "platform/TextCopy.h"

// Stores a component's texts, values and entry table, and turns them into a variable-length wire
// form and back. The record holds a raw table pointer for outside callers, while a unique_ptr
// beside it owns the memory, so the two must change together. Records going in or out are deep
// copies, which lets callers keep or free theirs independently. Reading the wire clears the object
// first, parses into a local record and commits that at the end. Some locked methods call others
// that lock again, so lock_ has to allow re-entry by the same thread.
static constexpr int kNumTexts = 3;
static constexpr int kNumValues = 3;
static constexpr int kValuesWireSize = 4 * kNumValues;
static constexpr int kEntryWireSize = 20;
static constexpr int kValuesPerEntry = 5;

// Index 0 to 2; any other index yields Text3, so callers check the range first.
static char* textField(ComponentInfoData& d, int i) {
    return i == 0 ? d.Text1 : (i == 1 ? d.Text2 : d.Text3);
}
static const char* textField(const ComponentInfoData& d, int i) {
    return i == 0 ? d.Text1 : (i == 1 ? d.Text2 : d.Text3);
}

// The bounded scan stops at 128 characters even if a field has no terminator.
static int textLen(const char* field) {
    return static_cast<int>(strnlen(field, ComponentInfoData::kTextSize));
}

ComponentInfoObj::ComponentInfoObj() {
    std::memset(&data_, 0, sizeof data_);
}

ComponentInfoObj::ComponentInfoObj(const ComponentInfoData* record) : ComponentInfoObj() {
    // Called without the lock, since no other thread can know the object during construction.
    if (record != nullptr) setInfoLocked(*record);
}

ComponentInfoObj::ComponentInfoObj(const ComponentInfoObj& other) : ComponentInfoObj() {
    copyFrom(other);
}

ComponentInfoObj& ComponentInfoObj::operator=(const ComponentInfoObj& other) {
    return copyFrom(other);
}

ComponentInfoObj::~ComponentInfoObj() = default;

// Drops the owner and the raw pointer together so that p_table never dangles. The entry count is
// left for the caller, which must hold the lock.
void ComponentInfoObj::freeTable() {
    table_.reset();
    data_.p_table = nullptr;
}

// Deep copy of a record; texts that arrive without a terminator are cut.
void ComponentInfoObj::setInfoLocked(const ComponentInfoData& record) {
    if (&record == &data_) return;
    std::unique_ptr<ComponentInfoEntry[]> table;
    if (record.p_table != nullptr && record.NumEntries > 0) {
        // The new table is built before data_ changes: if the allocation throws, the object keeps
        // its old contents.
        table = std::make_unique<ComponentInfoEntry[]>(record.NumEntries);
        std::memcpy(table.get(), record.p_table, sizeof(ComponentInfoEntry) * record.NumEntries);
    }
    // This also copies the caller's table pointer, which is replaced below by our own before the
    // lock is released.
    std::memcpy(&data_, &record, sizeof data_);
    for (int i = 0; i < kNumTexts; ++i) textField(data_, i)[ComponentInfoData::kTextSize - 1] = '\0';
    table_ = std::move(table);
    data_.p_table = table_.get();
}

void ComponentInfoObj::setInfo(const ComponentInfoData* record) {
    if (record == nullptr) return;
    CSLock g(lock_);
    setInfoLocked(*record);
}

void ComponentInfoObj::getInfo(ComponentInfoData* out) {
    copyInfo(out);
}

// The destination is overwritten without being read, so it may be uninitialized, but a table it
// already owns must be released with freeInfo first.
void ComponentInfoObj::copyInfo(ComponentInfoData* out) const {
    if (out == nullptr) return;
    CSLock g(lock_);
    ComponentInfoEntry* table = nullptr;
    if (data_.p_table != nullptr && data_.NumEntries > 0) {
        table = new ComponentInfoEntry[data_.NumEntries];
        std::memcpy(table, data_.p_table, sizeof(ComponentInfoEntry) * data_.NumEntries);
    }
    std::memcpy(out, &data_, sizeof data_);
    // Replaces our own pointer, brought over by the memcpy; otherwise freeInfo would delete a
    // table that table_ still owns.
    out->p_table = table;
}

void ComponentInfoObj::freeInfo(ComponentInfoData* record) {
    if (record == nullptr) return;
    delete[] record->p_table;
    // Nulling the pointer makes a second call on the same record harmless.
    record->p_table = nullptr;
}

ComponentInfoObj& ComponentInfoObj::copyFrom(const ComponentInfoObj& other) {
    if (&other == this) return *this;
    // A deep copy of the other object taken under its own lock, applied under
    // ours; the two locks are never held together.
    ComponentInfoData d;
    other.copyInfo(&d);
    {
        CSLock g(lock_);
        setInfoLocked(d);
    }
    freeInfo(&d);
    return *this;
}

VCObject& ComponentInfoObj::assign(const VCObject& other) {
    const auto* p = dynamic_cast<const ComponentInfoObj*>(&other);
    if (p != nullptr) copyFrom(*p);
    return *this;
}

void ComponentInfoObj::setDefaults() {
    CSLock g(lock_);
    freeTable();
    std::memset(&data_, 0, sizeof data_);
}

bool ComponentInfoObj::isValid() {
    return true;
}

bool ComponentInfoObj::equals(const VCObject& other) {
    if (&other == this) return true;
    const auto* p = dynamic_cast<const ComponentInfoObj*>(&other);
    if (p == nullptr) return false;
    ComponentInfoData b;
    p->copyInfo(&b);
    bool same = true;
    {
        CSLock g(lock_);
        same = sameInfo(data_, b);
    }
    freeInfo(&b);
    return same;
}

bool ComponentInfoObj::sameInfo(const ComponentInfoData& a, const ComponentInfoData& b) {
    // The cheap fields are compared first. Text comparison ends at the terminator, so leftover
    // bytes behind it do not matter. Entries are compared as floats, so a NaN in the tables makes
    // two records differ.
    if (a.Value1 != b.Value1 || a.Value3 != b.Value3 || a.Value2 != b.Value2) return false;
    for (int i = 0; i < kNumTexts; ++i)
        if (std::strncmp(textField(a, i), textField(b, i), ComponentInfoData::kTextSize) != 0) return false;
    if (a.NumEntries != b.NumEntries) return false;
    if (a.NumEntries != 0 && a.p_table != nullptr && b.p_table != nullptr) {
        for (int e = 0; e < a.NumEntries; ++e)
            for (int v = 0; v < kValuesPerEntry; ++v)
                if (a.p_table[e].v[v] != b.p_table[e].v[v]) return false;
    }
    return true;
}

int ComponentInfoObj::serializedSize() {
    CSLock g(lock_);
    // Each text adds its length and a terminator. Texts "AB", "" and "C" with two entries take 3 +
    // 3 + 12 + 1 + 40 = 59 bytes.
    return textLen(data_.Text1) + textLen(data_.Text2) + textLen(data_.Text3) + kNumTexts + kValuesWireSize + 1 +
           kEntryWireSize * data_.NumEntries;
}

int ComponentInfoObj::serialize(uint8_t* buf, int capacity) {
    if (buf == nullptr) return 0;
    CSLock g(lock_);
    // serializedSize enters lock_ a second time here. Checking the full size first means a buffer
    // that is too small is not partly written.
    if (capacity < serializedSize()) return 0;
    int pos = 0;
    for (int i = 0; i < kNumTexts; ++i) {
        const int n = putString(buf + pos, capacity - pos, textField(data_, i));
        // An empty text still takes one byte for its terminator, so 0 can only mean failure.
        if (n == 0) return 0;
        pos += n;
    }
    putBE32(buf + pos, data_.Value1);
    putBE32(buf + pos + 4, data_.Value2);
    putBE32(buf + pos + 8, data_.Value3);
    pos += kValuesWireSize;
    if (data_.p_table == nullptr) {
        buf[pos++] = 0;  // no table received: an empty one on the wire
        return pos;
    }
    const int tableSize = kEntryWireSize * data_.NumEntries + 1;
    if (capacity - pos < tableSize) return pos;
    buf[pos++] = data_.NumEntries;
    for (int e = 0; e < data_.NumEntries; ++e)
        for (int v = 0; v < kValuesPerEntry; ++v, pos += 4) putBEFloat(buf + pos, data_.p_table[e].v[v]);
    return pos;
}

int ComponentInfoObj::deserialize(const uint8_t* buf, int length) {
    if (buf == nullptr) return 0;
    CSLock g(lock_);
    // The old contents go before the length check, so a payload that is refused leaves an empty
    // object rather than stale data. Only a null buffer leaves the object untouched.
    setDefaults();
    if (length < kMinWireSize) return 0;

    ComponentInfoData in;
    std::memset(&in, 0, sizeof in);
    int pos = 0;
    for (int i = 0; i < kNumTexts; ++i) {
        const int n = getString(buf + pos, length - pos, textField(in, i), ComponentInfoData::kTextSize);
        if (n == 0) return 0;
        pos += n;
    }
    // The three values and the count byte must all be there before any of them is read.
    if (length - pos < kValuesWireSize + 1) return 0;
    in.Value1 = getBE32(buf + pos);
    in.Value2 = getBE32(buf + pos + 4);
    in.Value3 = getBE32(buf + pos + 8);
    pos += kValuesWireSize;
    in.NumEntries = buf[pos];
    const int fromCount = length - pos;  // bytes left from the count byte on
    pos += 1;
    // A table that does not fit in the payload is not read: the count stays,
    // the table stays null.
    std::unique_ptr<ComponentInfoEntry[]> table;
    // Three entries need 20 * 3 + 1 = 61 bytes from the count byte on. With 60 the table is
    // skipped and the returned position is just behind the count.
    if (in.NumEntries != 0 && fromCount >= kEntryWireSize * in.NumEntries + 1) {
        table = std::make_unique<ComponentInfoEntry[]>(in.NumEntries);
        for (int e = 0; e < in.NumEntries; ++e)
            for (int v = 0; v < kValuesPerEntry; ++v, pos += 4) table[e].v[v] = getBEFloat(buf + pos);
    }
    std::memcpy(&data_, &in, sizeof data_);
    table_ = std::move(table);
    // The local record's pointer is null, so it is set only after table_ has taken over the new
    // entries.
    data_.p_table = table_.get();
    return pos;
}

void ComponentInfoObj::getText(int which, char* buf, int size) {
    if (buf == nullptr || size <= 0) return;
    // Emptied before the range check, so an unknown field number gives an empty string instead of
    // old buffer contents.
    buf[0] = '\0';
    if (which < 1 || which > kNumTexts) return;
    CSLock g(lock_);
    const char* t = textField(data_, which - 1);
    copyText(buf, static_cast<size_t>(size), t, ComponentInfoData::kTextSize);
}

// An unknown field number gives 0, which a caller cannot tell from a stored 0.
uint32_t ComponentInfoObj::getValue(int which) {
    CSLock g(lock_);
    switch (which) {
        case 1:
            return data_.Value1;
        case 2:
            return data_.Value2;
        case 3:
            return data_.Value3;
        default:
            return 0;
    }
}

void ComponentInfoObj::setText(int which, const char* text) {
    if (text == nullptr || which < 1 || which > kNumTexts) return;
    CSLock g(lock_);
    char* field = textField(data_, which - 1);
    // Clears the whole field so that no tail of a longer earlier text remains in the bytes getInfo
    // hands out.
    std::memset(field, 0, ComponentInfoData::kTextSize);
    copyText(field, ComponentInfoData::kTextSize, text);
}

void ComponentInfoObj::setValue(int which, uint32_t value) {
    CSLock g(lock_);
    switch (which) {
        case 1:
            data_.Value1 = value;
            break;
        case 2:
            data_.Value2 = value;
            break;
        case 3:
            data_.Value3 = value;
            break;
        default:
            break;
    }
}

// Can be nonzero while there is no table, so check hasTable or the result of getEntry before
// relying on entries.
uint8_t ComponentInfoObj::getNumEntries() {
    CSLock g(lock_);
    return data_.NumEntries;
}

bool ComponentInfoObj::hasTable() {
    CSLock g(lock_);
    return data_.p_table != nullptr;
}

// Copies the entry under the lock, so the caller holds no pointer into a table that a later update
// may free. On failure the destination is unchanged.
bool ComponentInfoObj::getEntry(int index, ComponentInfoEntry* out) {
    if (out == nullptr) return false;
    CSLock g(lock_);
    if (data_.p_table == nullptr || index < 0 || index >= data_.NumEntries) return false;
    *out = data_.p_table[index];
    return true;
}
