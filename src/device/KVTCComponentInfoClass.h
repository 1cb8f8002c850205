// Proxy of the instrument's component information class (class 32; one
// instance per component of the measurement chain, 1 to 3). Read-only: the
// instrument client reads each component whole by get-all.
#pragma once

#include <cstdint>

#include "device/ComponentInfoObj.h"
#include "device/KVTCReadOnlyClass.h"

class KVTCComponentInfoClass : public KVTCReadOnlyClass {
public:
    static constexpr uint8_t kClassId = 32;
    static constexpr uint8_t kAttrText1 = 1;
    static constexpr uint8_t kAttrText2 = 2;
    static constexpr uint8_t kAttrText3 = 3;
    static constexpr uint8_t kAttrValue1 = 4;
    static constexpr uint8_t kAttrValue2 = 5;
    static constexpr uint8_t kAttrValue3 = 6;
    static constexpr uint8_t kAttrLast = 8;  // 7 and 8 are accepted without effect

    KVTCComponentInfoClass();
    explicit KVTCComponentInfoClass(uint8_t instance);

    ComponentInfoObj& componentObj() { return info_; }

protected:
    int decodeOwnAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) override;

private:
    ComponentInfoObj info_;
};
