// Lists the feature instances (class 52) and reads each feature whole.
#include "client/CCFeatures.h"

#include "device/KVTCFeatureClass.h"

CCFeatures::CCFeatures(KVTClient* deviceClient, CriticalSection* lock)
    : VCClassClient(deviceClient, nullptr, kCmdBufSize, kReplyBufSize, lock),
      p_class_(std::make_unique<KVTCFeatureClass>()),
      count_(0) {
    setProxy(p_class_.get());
}

CCFeatures::~CCFeatures() = default;

void CCFeatures::clearTable() {
    for (auto& entry : p_table_) entry.reset();
    count_ = 0;
}

int CCFeatures::read() {
    clearTable();

    // The feature class lists its instances: a count byte, then pairs of
    // class and instance numbers.
    constexpr int kListSize = KVTCFeatureClass::kMaxInstances;
    uint8_t classList[kListSize] = {};
    uint8_t instList[kListSize] = {};
    int listed = 0;
    int status = request([this](VCPacket& cmd) { return p_class_->buildGetInstanceList(cmd); },
                         [&](const VCPacket& reply) {
                             return p_class_->decodeInstanceList(reply, listed, classList, instList, kListSize);
                         });
    // A list that could not be taken (also one longer than the table) names
    // no instance that could be read.
    if (status != e_vcerrSuccess) return status;

    int n = listed < kMaxFeatures ? listed : kMaxFeatures;
    if (n < 0) n = 0;
    for (int p = 0; p < n; ++p) {
        p_class_->setInstance(instList[p]);
        int got = request([this](VCPacket& cmd) { return p_class_->buildGetAll(cmd); },
                          [this](const VCPacket& reply) { return p_class_->decodeGetAll(reply); });
        if (got != e_vcerrSuccess) continue;  // the index stays empty
        p_table_[p + 1] = std::make_unique<FeatureData>(p_class_->featureObj().data_);
        ++count_;
    }
    return status;
}

const FeatureData* CCFeatures::record(int k) const {
    if (k < 1 || k >= kTableSize) return nullptr;
    return p_table_[k].get();
}

float CCFeatures::value(int k) const {
    const FeatureData* r = record(k);
    return r ? r->Value : 0.0f;
}

bool CCFeatures::available(int k) const {
    const FeatureData* r = record(k);
    return r ? r->Available != 0 : false;
}
