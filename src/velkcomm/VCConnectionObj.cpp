// Wire form of the connection object (attributes 1-8).
#include "velkcomm/VCConnectionObj.h"

#include <cstring>

#include "velkcomm/VCWire.h"

// Converts eight connection parameters between an in-memory record and a 12-byte big-endian form.
// serialize and deserialize use the same fixed offsets, so a change to one needs the same change
// in the other and in kWireSize. The default constructor and deserialize both start from
// setDefaults, while a record handed in by the caller is taken as it is.
VCConnectionObj::VCConnectionObj() : conn_() {
    setDefaults();
}

VCConnectionObj::VCConnectionObj(const VCT_conn& conn) : conn_(conn) {}

void VCConnectionObj::setDefaults() {
    std::memset(&conn_, 0, sizeof conn_);
    conn_.heartbeatPeriodMs = kDefaultHeartbeatPeriodMs;
    conn_.heartbeatMissLimit = kDefaultHeartbeatMissLimit;
}

int VCConnectionObj::serialize(uint8_t* buf, int capacity) {
    if (buf == nullptr || capacity < kWireSize) return 0;
    // Fields go out one at a time because the record in memory is 14 bytes with padding, while the
    // wire form is 12 without.
    putBE16(buf + 0, conn_.connParam1);
    putBE16(buf + 2, conn_.connParam2);
    buf[4] = conn_.heartbeatEnable;
    buf[5] = conn_.connParam4;
    putBE16(buf + 6, conn_.connParam5);
    buf[8] = conn_.heartbeatSend;
    putBE16(buf + 9, conn_.heartbeatPeriodMs);
    buf[11] = conn_.heartbeatMissLimit;
    return kWireSize;
}

int VCConnectionObj::deserialize(const uint8_t* buf, int length) {
    if (buf == nullptr) return 0;
    // Defaults come before the length check, so a short buffer leaves defaults and not the old
    // values; a null buffer leaves the object untouched.
    setDefaults();
    if (length < kWireSize) return 0;
    conn_.connParam1 = getBE16(buf + 0);
    conn_.connParam2 = getBE16(buf + 2);
    conn_.heartbeatEnable = buf[4];
    conn_.connParam4 = buf[5];
    conn_.connParam5 = getBE16(buf + 6);
    conn_.heartbeatSend = buf[8];
    conn_.heartbeatPeriodMs = getBE16(buf + 9);
    conn_.heartbeatMissLimit = buf[11];
    return kWireSize;
}

VCObject& VCConnectionObj::assign(const VCObject& other) {
    if (&other != this) {
        // An object of another class yields null here and changes nothing.
        const auto* o = dynamic_cast<const VCConnectionObj*>(&other);
        if (o != nullptr) conn_ = o->conn_;
    }
    return *this;
}

bool VCConnectionObj::equals(const VCObject& other) {
    if (&other == this) return true;
    const auto* o = dynamic_cast<const VCConnectionObj*>(&other);
    if (o == nullptr) return false;
    const VCT_conn& a = conn_;
    const VCT_conn& b = o->conn_;
    // Compared by field, since padding bytes may differ between equal records.
    return a.connParam1 == b.connParam1 && a.connParam2 == b.connParam2 && a.heartbeatEnable == b.heartbeatEnable &&
           a.connParam4 == b.connParam4 && a.connParam5 == b.connParam5 && a.heartbeatSend == b.heartbeatSend &&
           a.heartbeatPeriodMs == b.heartbeatPeriodMs && a.heartbeatMissLimit == b.heartbeatMissLimit;
}
