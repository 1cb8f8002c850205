// One entry of the instrument's feature set: name, availability and value
// (for example "Minimum Frequency"). The object of the feature class, one
// instance per feature; the instrument client derives its limits from them.
#pragma once

#include <cstdint>

#include "velkcomm/VCObject.h"

struct FeatureData {
    static constexpr int kNameSize = 48;

    char Name[kNameSize];
    uint32_t Available;  // 0/1
    float Value;
};
static_assert(sizeof(FeatureData) == 56, "FeatureData is 56 bytes");

class FeatureObj : public VCObject {
public:
    static constexpr int kMinWireSize = 13;

    // Feature numbers (instances of the feature class) the library interprets.
    static constexpr int kMinimumFrequency = 1;
    static constexpr int kMaximumFrequency = 2;
    static constexpr int kFpgaId = 3;
    static constexpr int kNumberOfFrequencies = 4;
    static constexpr int kTimeDomainModeAvailable = 6;

    FeatureObj();
    explicit FeatureObj(const FeatureData* record);
    FeatureObj(const FeatureObj& other);
    FeatureObj& operator=(const FeatureObj& other);
    ~FeatureObj() override;

    int serialize(uint8_t* buf, int capacity) override;
    int deserialize(const uint8_t* buf, int length) override;
    int serializedSize() override;  // name length + 13
    void setDefaults() override;    // does nothing
    bool isValid() override;
    VCObject& assign(const VCObject& other) override;
    bool equals(const VCObject& other) override;

    virtual FeatureObj& copyFrom(const FeatureObj& other);

    // The record is read and written directly by the feature class and its client.
    FeatureData data_;
};
