// The instrument's extended averaging settings (enabled, mode, window size):
// the object of the averaging configuration class, sent with the standard
// configuration when the scanner starts polling.
#pragma once

#include <cstdint>

#include "device/LockedRecord.h"
#include "velkcomm/KVTConfigObj.h"

// Declares the averaging record and the lockable object around it, which offers the same settings
// as wire bytes, as property text, as a whole struct or one field at a time.
class Properties;

struct KVT_avg {
    uint32_t IsEnabled;  // 0/1
    int32_t Mode;
    int32_t WinSize;
    uint32_t Reserved1;
    uint32_t Reserved2;
};
// Five four-byte members leave no padding; a member of another size would stop the build here.
static_assert(sizeof(KVT_avg) == 20, "KVT_avg is 20 bytes");

class AvgExObj : public KVTConfigObj {
public:
    // Serves as the smallest accepted buffer and as the success result of serialize and
    // deserialize. A new field must raise it and add an offset in both.
    static constexpr int kWireSize = 20;

    AvgExObj();
    explicit AvgExObj(const KVT_avg* record);
    AvgExObj(const AvgExObj& other);
    AvgExObj& operator=(const AvgExObj& other);
    ~AvgExObj() override;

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

    // Both assign and operator= end here, so an override covers every kind of assignment.
    virtual AvgExObj& copyFrom(const AvgExObj& other);

    void setRecord(const KVT_avg* record);
    void getRecord(KVT_avg* out);

    void setEnabled(bool on);
    bool isEnabled();
    void setMode(int mode);
    int getMode();
    void setWinSize(int size);
    int getWinSize();

private:
    LockedRecord<KVT_avg> data_;
};
