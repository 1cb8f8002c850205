// Proxy of the instrument's feature class (class 52): one instance per feature
// (minimum and maximum frequency, number of frequencies ...). Read-only: the
// library lists the instances and reads each feature whole by get-all.
#pragma once

#include <cstdint>

#include "device/FeatureObj.h"
#include "device/KVTCReadOnlyClass.h"

class KVTCFeatureClass : public KVTCReadOnlyClass {
public:
    static constexpr uint8_t kClassId = 52;
    static constexpr uint8_t kAttrName = 1;
    static constexpr uint8_t kAttrAvailable = 2;
    static constexpr uint8_t kAttrValue = 3;
    static constexpr int kMaxInstances = 7;  // entries of the instance list the library takes

    KVTCFeatureClass();
    explicit KVTCFeatureClass(uint8_t instance);

    FeatureObj& featureObj() { return feature_; }

protected:
    int decodeOwnAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) override;

private:
    FeatureObj feature_;
};
