// Class client of the instrument's feature set (feature class 52, one instance
// per feature): lists the features and reads each; the instrument client takes
// its frequency limits and number of frequencies from them.
#pragma once

#include <memory>

#include "client/VCClassClient.h"

struct FeatureData;
class KVTCFeatureClass;

class CCFeatures : public VCClassClient {
public:
    static constexpr int kCmdBufSize = 128;
    static constexpr int kReplyBufSize = 128;
    // Records are kept at indices 1..kMaxFeatures; index 0 stays empty.
    static constexpr int kTableSize = 7;
    static constexpr int kMaxFeatures = 6;

    CCFeatures(KVTClient* deviceClient, CriticalSection* lock);
    ~CCFeatures() override;

    // Lists the feature instances and reads up to six of them into indices
    // 1..6; a feature that cannot be read leaves its index empty. The status
    // is that of the instance list.
    int read() override;

    int count() const { return count_; }
    // Feature k (1..6); an empty index reads as 0.
    float value(int k) const;
    bool available(int k) const;
    // The record at index k, null when empty.
    const FeatureData* record(int k) const;

private:
    void clearTable();

    std::unique_ptr<KVTCFeatureClass> p_class_;
    std::unique_ptr<FeatureData> p_table_[kTableSize];
    int count_;
};
