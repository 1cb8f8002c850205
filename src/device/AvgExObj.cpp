// Wire form, property text and locked copies of the averaging object.
#include "device/AvgExObj.h"

#include <cstring>

#include "platform/Properties.h"
#include "platform/String.h"
#include "velkcomm/VCPropText.h"
#include "velkcomm/VCWire.h"

// Holds the averaging settings as five 32-bit fields under one lock and converts them to wire
// bytes, property text and a plain struct. The wire form and the whole-record calls carry all five
// fields, while the property text and the comparison use just the first three. Values are stored
// as they come, with no range check on any path. Copies go through the locked record's own
// assignment, and the VCObject entry points add a type check in front of it.
static const char* const kKeyIsEnabled = "AvgEx.IsEnabled";
static const char* const kKeyMode = "AvgEx.Mode";
static const char* const kKeyWinSize = "AvgEx.WinSize";

// A virtual call made in a constructor reaches this class's setDefaults, not an override in a
// derived class.
AvgExObj::AvgExObj() {
    setDefaults();
}

AvgExObj::AvgExObj(const KVT_avg* record) {
    if (record != nullptr) data_.set(*record);
}

AvgExObj::AvgExObj(const AvgExObj& other) : KVTConfigObj(), data_(other.data_) {}

AvgExObj& AvgExObj::operator=(const AvgExObj& other) {
    return copyFrom(other);
}

AvgExObj::~AvgExObj() = default;

int AvgExObj::serialize(uint8_t* buf, int capacity) {
    if (buf == nullptr || capacity < kWireSize) return 0;
    CSLock g(data_.lock());
    putBE32(buf, data_->IsEnabled);
    // Signed fields cross as their 32-bit pattern: a Mode of -1 goes out as 0xFFFFFFFF, and the
    // cast back in deserialize gives -1 again.
    putBE32(buf + 4, static_cast<uint32_t>(data_->Mode));
    putBE32(buf + 8, static_cast<uint32_t>(data_->WinSize));
    putBE32(buf + 12, data_->Reserved1);
    putBE32(buf + 16, data_->Reserved2);
    return kWireSize;
}

int AvgExObj::deserialize(const uint8_t* buf, int length) {
    // A short buffer is refused before anything is stored, so the old settings survive. Bytes past
    // the twentieth are ignored.
    if (buf == nullptr || length < kWireSize) return 0;
    CSLock g(data_.lock());
    // The full word is kept, not reduced to 0 or 1; isEnabled treats any nonzero value as on.
    data_->IsEnabled = getBE32(buf);
    data_->Mode = static_cast<int32_t>(getBE32(buf + 4));
    data_->WinSize = static_cast<int32_t>(getBE32(buf + 8));
    data_->Reserved1 = getBE32(buf + 12);
    data_->Reserved2 = getBE32(buf + 16);
    return kWireSize;
}

int AvgExObj::serializedSize() {
    return kWireSize;
}

void AvgExObj::setDefaults() {
    CSLock g(data_.lock());
    // Clears the flag and both reserved words too, so a default object serializes to known bytes.
    std::memset(&*data_, 0, sizeof *data_);
    data_->Mode = textToInt("0");
    data_->WinSize = textToInt("0");
}

bool AvgExObj::isValid() {
    // Mode and WinSize have no limits here, so a caller cannot use this to detect an odd value.
    return true;
}

AvgExObj& AvgExObj::copyFrom(const AvgExObj& other) {
    data_ = other.data_;
    return *this;
}

VCObject& AvgExObj::assign(const VCObject& other) {
    const auto* p = dynamic_cast<const AvgExObj*>(&other);
    if (p != nullptr) copyFrom(*p);
    return *this;
}

bool AvgExObj::equals(const VCObject& other) {
    if (&other == this) return true;
    const auto* p = dynamic_cast<const AvgExObj*>(&other);
    if (p == nullptr) return false;
    const KVT_avg o = p->data_.snapshot();
    CSLock g(data_.lock());
    // The reserved words are left out, so two objects can be equal and still serialize to
    // different bytes. The flag is compared as stored: 1 and 2 differ, though both mean enabled.
    return data_->IsEnabled == o.IsEnabled && data_->Mode == o.Mode && data_->WinSize == o.WinSize;
}

void AvgExObj::putDefaultProperties(Properties& p) {
    p.putProperty(kKeyIsEnabled, "false");
    p.putProperty(kKeyMode, "0");
    p.putProperty(kKeyWinSize, "0");
}

void AvgExObj::saveProperties(Properties& p) {
    CSLock g(data_.lock());
    p.setProperty(kKeyIsEnabled, flagToText(data_->IsEnabled != 0), true);
    p.setProperty(String(kKeyMode), intToText(data_->Mode), true);
    p.setProperty(String(kKeyWinSize), intToText(data_->WinSize), true);
}

void AvgExObj::loadProperties(Properties& p) {
    CSLock g(data_.lock());
    // A missing key falls back to the text that putDefaultProperties writes; keep the two in step.
    // The reserved words are not in the text and keep their present values.
    data_->IsEnabled = textToFlag(p.getProperty(kKeyIsEnabled, "false").c_str()) ? 1 : 0;
    data_->Mode = textToInt(p.getProperty(kKeyMode, "0").c_str());
    data_->WinSize = textToInt(p.getProperty(kKeyWinSize, "0").c_str());
}

void AvgExObj::setRecord(const KVT_avg* record) {
    if (record == nullptr) return;
    CSLock g(data_.lock());
    *data_ = *record;
}

void AvgExObj::getRecord(KVT_avg* out) {
    if (out == nullptr) return;
    CSLock g(data_.lock());
    *out = *data_;
}

void AvgExObj::setEnabled(bool on) {
    CSLock g(data_.lock());
    data_->IsEnabled = on ? 1 : 0;
}
bool AvgExObj::isEnabled() {
    CSLock g(data_.lock());
    return data_->IsEnabled != 0;
}
void AvgExObj::setMode(int mode) {
    CSLock g(data_.lock());
    data_->Mode = mode;
}
int AvgExObj::getMode() {
    CSLock g(data_.lock());
    return data_->Mode;
}
void AvgExObj::setWinSize(int size) {
    CSLock g(data_.lock());
    data_->WinSize = size;
}
int AvgExObj::getWinSize() {
    CSLock g(data_.lock());
    return data_->WinSize;
}
