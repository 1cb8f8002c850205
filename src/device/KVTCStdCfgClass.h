// Proxy of the instrument's standard measurement configuration class (class 53,
// or 35 in the calibration variant; instance 1): the whole configuration by
// get-all/set-all, or single fields as attributes 32-41.
#pragma once

#include <cstdint>

#include "device/KVTCConfigClass.h"
#include "device/StdCfgObj.h"

class KVTCStdCfgClass : public KVTCConfigClass {
public:
    static constexpr uint8_t kClassIdTracking = 53;
    static constexpr uint8_t kClassIdCalibration = 35;
    static constexpr uint8_t kAttrNumFundamentals = 32;
    static constexpr uint8_t kAttrFundamentals = 33;
    static constexpr uint8_t kAttrDataUpdateRate = 34;
    static constexpr uint8_t kAttrAvgWindow = 35;
    static constexpr uint8_t kAttrAvgChangePerc = 36;
    static constexpr uint8_t kAttrDeembedOpts = 37;
    static constexpr uint8_t kAttrNumSegments = 38;
    static constexpr uint8_t kAttrSegments = 39;
    static constexpr uint8_t kAttrSwitch = 40;  // a switch the object does not keep
    static constexpr uint8_t kAttrNumStates = 41;

    KVTCStdCfgClass();
    explicit KVTCStdCfgClass(uint8_t classId);
    KVTCStdCfgClass(uint8_t classId, uint8_t instance);

    int buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen, bool instanceLevel) override;

    StdCfgObj& stdCfgObj() { return cfg_; }

protected:
    bool isOwnAttribute(uint8_t attrId) const override {
        return attrId >= kAttrNumFundamentals && attrId <= kAttrNumStates;
    }
    int decodeOwnAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) override;

private:
    StdCfgObj cfg_;
};
