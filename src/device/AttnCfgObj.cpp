// Wire form, property text and locked copies of the attenuation object.
#include "device/AttnCfgObj.h"

#include <cstring>

#include "platform/Properties.h"
#include "platform/String.h"
#include "velkcomm/VCPropText.h"

// Keeps one four-byte attenuation setting under a lock and moves it between wire bytes, property
// text and the plain KVT_attn struct. Attenuations from the wire, from text and from the single
// setters pass through clampAtten, while a whole record is stored as given, so isValid is the
// place that judges the result. Copying and comparing through the VCObject base check the dynamic
// type first and then work on the record alone. Methods that touch fields hold the record's lock
// while they do, so the fields of one setting stay together.
static const char* const kKeyIsAuto = "Attn.IsAuto";
static const char* const kKeyVoltage = "Attn.Voltage";
static const char* const kKeyCurrent = "Attn.Current";
static const char* const kKeyResetDelay = "Attn.ResetDelay";

// A stored kMaxAtten is kept but is not a valid setting for the instrument.
static constexpr uint8_t kMaxValidAtten = AttnCfgObj::kMaxAtten - 1;

// Takes an int so that a number from property text is judged before it is narrowed to eight bits:
// -5 gives 0, 45 gives 30, and 256 gives 30 instead of wrapping to 0.
static uint8_t clampAtten(int v) {
    if (v < 0) return 0;
    return static_cast<uint8_t>(v > AttnCfgObj::kMaxAtten ? AttnCfgObj::kMaxAtten : v);
}

AttnCfgObj::AttnCfgObj() {
    setDefaults();
}

AttnCfgObj::AttnCfgObj(const KVT_attn* record) {
    if (record != nullptr) data_.set(*record);
}

// The base is built afresh; only the record comes from the other object.
AttnCfgObj::AttnCfgObj(const AttnCfgObj& other) : KVTConfigObj(), data_(other.data_) {}

AttnCfgObj& AttnCfgObj::operator=(const AttnCfgObj& other) {
    // Goes through the virtual copyFrom, so an override there changes assignment too.
    return copyFrom(other);
}

AttnCfgObj::~AttnCfgObj() = default;

int AttnCfgObj::serialize(uint8_t* buf, int capacity) {
    if (buf == nullptr || capacity < kWireSize) return 0;
    CSLock g(data_.lock());
    buf[0] = data_->IsAuto;
    buf[1] = data_->Voltage;
    buf[2] = data_->Current;
    buf[3] = data_->ResetDelay;
    return kWireSize;
}

int AttnCfgObj::deserialize(const uint8_t* buf, int length) {
    if (buf == nullptr || length < kWireSize) return 0;
    CSLock g(data_.lock());
    // Only the lowest bit counts: 3 is stored as 1, 2 as 0. The two attenuations are capped
    // instead, so a received 200 becomes 30.
    data_->IsAuto = buf[0] & 1;
    data_->Voltage = clampAtten(buf[1]);
    data_->Current = clampAtten(buf[2]);
    data_->ResetDelay = buf[3];
    return kWireSize;
}

int AttnCfgObj::serializedSize() {
    return kWireSize;
}

void AttnCfgObj::setDefaults() {
    CSLock g(data_.lock());
    data_->IsAuto = 1;
    data_->Voltage = kDefaultAtten;
    data_->Current = kDefaultAtten;
    data_->ResetDelay = kDefaultResetDelay;
}

bool AttnCfgObj::isValid() {
    CSLock g(data_.lock());
    // 29 passes and 30 fails, although clampAtten lets 30 through. The flag and the delay are not
    // judged.
    return data_->Voltage <= kMaxValidAtten && data_->Current <= kMaxValidAtten;
}

AttnCfgObj& AttnCfgObj::copyFrom(const AttnCfgObj& other) {
    data_ = other.data_;
    return *this;
}

VCObject& AttnCfgObj::assign(const VCObject& other) {
    const auto* p = dynamic_cast<const AttnCfgObj*>(&other);
    // An object of another type is ignored without notice, and this one keeps its contents.
    if (p != nullptr) copyFrom(*p);
    return *this;
}

bool AttnCfgObj::equals(const VCObject& other) {
    if (&other == this) return true;
    const auto* p = dynamic_cast<const AttnCfgObj*>(&other);
    if (p == nullptr) return false;
    // Copied out before our own lock is taken, so the other record is not accessed while ours is
    // held.
    const KVT_attn o = p->data_.snapshot();
    CSLock g(data_.lock());
    return data_->IsAuto == o.IsAuto && data_->Voltage == o.Voltage && data_->Current == o.Current &&
           data_->ResetDelay == o.ResetDelay;
}

void AttnCfgObj::putDefaultProperties(Properties& p) {
    p.putProperty(kKeyIsAuto, "true");
    p.putProperty(kKeyVoltage, "12");
    p.putProperty(kKeyCurrent, "12");
    p.putProperty(kKeyResetDelay, "10");
}

void AttnCfgObj::saveProperties(Properties& p) {
    CSLock g(data_.lock());
    p.setProperty(kKeyIsAuto, flagToText(data_->IsAuto != 0), true);
    p.setProperty(String(kKeyVoltage), intToText(data_->Voltage), true);
    p.setProperty(String(kKeyCurrent), intToText(data_->Current), true);
    p.setProperty(String(kKeyResetDelay), intToText(data_->ResetDelay), true);
}

void AttnCfgObj::loadProperties(Properties& p) {
    CSLock g(data_.lock());
    data_->IsAuto = textToFlag(p.getProperty(kKeyIsAuto, "true").c_str()) ? 1 : 0;
    data_->Voltage = clampAtten(textToInt(p.getProperty(kKeyVoltage, "12").c_str()));
    data_->Current = clampAtten(textToInt(p.getProperty(kKeyCurrent, "12").c_str()));
    data_->ResetDelay = static_cast<uint8_t>(textToInt(p.getProperty(kKeyResetDelay, "10").c_str()));
}

// Stores the four bytes without clamping, unlike the single setters.
void AttnCfgObj::setRecord(const KVT_attn* record) {
    if (record == nullptr) return;
    CSLock g(data_.lock());
    *data_ = *record;
}

void AttnCfgObj::getRecord(KVT_attn* out) {
    if (out == nullptr) return;
    CSLock g(data_.lock());
    *out = *data_;
}

void AttnCfgObj::setAuto(bool on) {
    CSLock g(data_.lock());
    data_->IsAuto = on ? 1 : 0;
}
bool AttnCfgObj::isAuto() const {
    CSLock g(data_.lock());
    // Tests for nonzero because setRecord can store a flag other than 0 or 1.
    return data_->IsAuto != 0;
}
void AttnCfgObj::setVoltageAtten(uint8_t v) {
    CSLock g(data_.lock());
    data_->Voltage = clampAtten(v);
}
uint8_t AttnCfgObj::getVoltageAtten() const {
    CSLock g(data_.lock());
    return data_->Voltage;
}
void AttnCfgObj::setCurrentAtten(uint8_t v) {
    CSLock g(data_.lock());
    data_->Current = clampAtten(v);
}
uint8_t AttnCfgObj::getCurrentAtten() const {
    CSLock g(data_.lock());
    return data_->Current;
}
void AttnCfgObj::setResetDelay(uint8_t v) {
    CSLock g(data_.lock());
    data_->ResetDelay = v;
}
uint8_t AttnCfgObj::getResetDelay() const {
    CSLock g(data_.lock());
    return data_->ResetDelay;
}
