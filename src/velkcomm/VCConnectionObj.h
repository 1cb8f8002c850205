// Parameters of one protocol connection (connection class, attributes 1-8):
// two connection parameters and the heartbeat settings. Its in-memory record
// VCT_conn is what the instrument client hands to the device client at connect.
#pragma once

#include <cstdint>

#include "velkcomm/VCObject.h"

typedef struct VCT_conn {
    uint16_t connParam1;         // attribute 1
    uint16_t connParam2;         // attribute 2
    uint8_t heartbeatEnable;     // attribute 3
    uint8_t connParam4;          // attribute 4
    uint16_t connParam5;         // attribute 5
    uint8_t heartbeatSend;       // attribute 6
    uint16_t heartbeatPeriodMs;  // attribute 7
    uint8_t heartbeatMissLimit;  // attribute 8
} VCT_conn;

static_assert(sizeof(VCT_conn) == 14, "the conn record is 14 bytes");

class VCConnectionObj : public VCObject {
public:
    static constexpr int kWireSize = 12;
    static constexpr uint16_t kDefaultHeartbeatPeriodMs = 10000;
    static constexpr uint8_t kDefaultHeartbeatMissLimit = 3;

    VCConnectionObj();
    explicit VCConnectionObj(const VCT_conn& conn);
    ~VCConnectionObj() override = default;

    int serialize(uint8_t* buf, int capacity) override;
    int deserialize(const uint8_t* buf, int length) override;
    int serializedSize() override { return kWireSize; }
    void setDefaults() override;
    bool isValid() override { return true; }
    VCObject& assign(const VCObject& other) override;
    bool equals(const VCObject& other) override;

    // The eight fields as one record.
    void setRecord(const VCT_conn& conn) { conn_ = conn; }
    void getRecord(VCT_conn& conn) const { conn = conn_; }
    VCT_conn& record() { return conn_; }
    const VCT_conn& record() const { return conn_; }

private:
    VCT_conn conn_;
};
