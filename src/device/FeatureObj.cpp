// Wire form of one feature object: name, availability and value.
#include "device/FeatureObj.h"

#include <cstring>

#include "velkcomm/VCWire.h"
#include "platform/TextCopy.h"

// The name's NUL plus the two 32-bit numbers after it.
static constexpr int kNumbersWireSize = 8;

// The zeroed record has an empty name, so a new object is not valid until it is filled.
FeatureObj::FeatureObj() {
    std::memset(&data_, 0, sizeof data_);
}

FeatureObj::FeatureObj(const FeatureData* record) : FeatureObj() {
    if (record != nullptr) {
        std::memcpy(&data_, record, sizeof data_);
        // A name that fills the whole field loses its last character to the terminator.
        data_.Name[FeatureData::kNameSize - 1] = '\0';
    }
}

FeatureObj::FeatureObj(const FeatureObj& other) : VCObject() {
    std::memcpy(&data_, &other.data_, sizeof data_);
}

FeatureObj& FeatureObj::operator=(const FeatureObj& other) {
    return copyFrom(other);
}

FeatureObj::~FeatureObj() = default;

static int nameLen(const FeatureData& d) {
    return static_cast<int>(strnlen(d.Name, FeatureData::kNameSize));
}

// Counts the name, its terminator and the two numbers: "abc" takes 3 + 1 + 8 = 12 bytes.
int FeatureObj::serializedSize() {
    return nameLen(data_) + kMinWireSize;
}

int FeatureObj::serialize(uint8_t* buf, int capacity) {
    if (buf == nullptr || capacity < serializedSize()) return 0;
    // A name that fills its field without a terminator is written cut.
    char name[FeatureData::kNameSize];
    copyText(name, sizeof name, data_.Name);
    int pos = putString(buf, capacity, name);
    if (pos == 0) return 0;
    putBE32(buf + pos, data_.Available);
    putBEFloat(buf + pos + 4, data_.Value);
    return pos + kNumbersWireSize;
}

int FeatureObj::deserialize(const uint8_t* buf, int length) {
    if (buf == nullptr) return 0;
    // Cleared before the length check, so a refused payload leaves an empty, invalid feature. The
    // fields are read into a local record and stored only when all of them were present.
    std::memset(&data_, 0, sizeof data_);
    if (length < kMinWireSize) return 0;
    FeatureData in;
    std::memset(&in, 0, sizeof in);
    const int n = getString(buf, length, in.Name, FeatureData::kNameSize);
    // The numbers start right behind the name's terminator, so the room for them depends on the
    // name's length.
    if (n == 0 || length - n < kNumbersWireSize) return 0;
    in.Available = getBE32(buf + n);
    in.Value = getBEFloat(buf + n + 4);
    data_ = in;
    return n + kNumbersWireSize;
}

void FeatureObj::setDefaults() {}

bool FeatureObj::isValid() {
    // The name alone decides; a feature that is not available can still be valid.
    return data_.Name[0] != '\0';
}

FeatureObj& FeatureObj::copyFrom(const FeatureObj& other) {
    // The self check keeps memcpy from being given overlapping memory.
    if (&other != this) std::memcpy(&data_, &other.data_, sizeof data_);
    return *this;
}

VCObject& FeatureObj::assign(const VCObject& other) {
    const auto* p = dynamic_cast<const FeatureObj*>(&other);
    if (p != nullptr) copyFrom(*p);
    return *this;
}

// No lock is taken in these methods, so threads sharing a feature must synchronize outside it.
// Values are compared exactly, and a NaN value makes two separate objects unequal.
bool FeatureObj::equals(const VCObject& other) {
    if (&other == this) return true;
    const auto* p = dynamic_cast<const FeatureObj*>(&other);
    if (p == nullptr) return false;
    return std::strncmp(data_.Name, p->data_.Name, FeatureData::kNameSize) == 0 &&
           data_.Available == p->data_.Available && data_.Value == p->data_.Value;
}
