// Proxy of the instrument's feature class (class 52): one instance per feature
// (minimum and maximum frequency, number of frequencies ...). Read-only: the
// library lists the instances and reads each feature whole by get-all.
#pragma once

#include <cstdint>

#include "device/FeatureObj.h"
#include "velkcomm/VCCClass.h"

class KVTCFeatureClass : public VCCClass {
public:
    static constexpr uint8_t kClassId = 52;
    static constexpr uint8_t kAttrName = 1;
    static constexpr uint8_t kAttrAvailable = 2;
    static constexpr uint8_t kAttrValue = 3;
    static constexpr int kMaxInstances = 7;  // entries of the instance list the library takes

    KVTCFeatureClass();
    explicit KVTCFeatureClass(uint8_t instance);

    int buildGetAttribute(VCPacket& cmd, uint8_t attrId, bool instanceLevel) override;
    int buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen, bool instanceLevel) override;
    int buildInvokeMethod(VCPacket& cmd, uint8_t methodId, const void* param, int paramLen,
                          bool instanceLevel) override;
    int buildReset(VCPacket& cmd, bool instanceLevel) override;
    int buildSetAll(VCPacket& cmd) override;
    int decodeGetAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) override;
    int decodeSetAttribute(const VCPacket& reply, uint8_t attrId) override;
    int decodeInvokeMethod(const VCPacket& reply, uint8_t methodId, void* out, int outLen) override;

    FeatureObj& featureObj() { return feature_; }

private:
    FeatureObj feature_;
};
