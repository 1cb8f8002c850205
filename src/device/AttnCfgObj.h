// The input attenuation of the voltage and current channels and its automatic
// control: the object of the instrument's attenuation configuration class.
// The instrument client reads and writes it whole.
#pragma once

#include <cstdint>

#include "device/LockedRecord.h"
#include "velkcomm/KVTConfigObj.h"

class Properties;

// The same four bytes cross the exported interface; both definitions are
// identical and share one guard.
#ifndef KVT2_KVT_ATTN_DEFINED
#define KVT2_KVT_ATTN_DEFINED
typedef struct KVT_attn {
    uint8_t IsAuto;      // automatic attenuation 0/1
    uint8_t Voltage;     // voltage channel attenuation, <= AttnCfgObj::kMaxAtten
    uint8_t Current;     // current channel attenuation, <= AttnCfgObj::kMaxAtten
    uint8_t ResetDelay;  // attenuation reset delay
} KVT_attn;
#endif

class AttnCfgObj : public KVTConfigObj {
public:
    static constexpr int kWireSize = 4;
    static constexpr uint8_t kMaxAtten = 30;
    // What the object holds before anything is read or loaded.
    static constexpr uint8_t kDefaultAtten = 12;
    static constexpr uint8_t kDefaultResetDelay = 10;

    AttnCfgObj();
    explicit AttnCfgObj(const KVT_attn* record);
    AttnCfgObj(const AttnCfgObj& other);
    AttnCfgObj& operator=(const AttnCfgObj& other);
    ~AttnCfgObj() override;

    int serialize(uint8_t* buf, int capacity) override;
    int deserialize(const uint8_t* buf, int length) override;
    int serializedSize() override;
    void setDefaults() override;
    bool isValid() override;
    VCObject& assign(const VCObject& other) override;
    bool equals(const VCObject& other) override;
    void putDefaultProperties(Properties& p) override;
    void saveProperties(Properties& p) override;
    void loadProperties(Properties& p) override;

    virtual AttnCfgObj& copyFrom(const AttnCfgObj& other);

    // Whole record in and out (a null pointer is ignored).
    void setRecord(const KVT_attn* record);
    void getRecord(KVT_attn* out);

    void setAuto(bool on);
    bool isAuto() const;
    void setVoltageAtten(uint8_t v);  // stores min(v, kMaxAtten)
    uint8_t getVoltageAtten() const;
    void setCurrentAtten(uint8_t v);  // stores min(v, kMaxAtten)
    uint8_t getCurrentAtten() const;
    void setResetDelay(uint8_t v);
    uint8_t getResetDelay() const;

private:
    LockedRecord<KVT_attn> data_;
};
