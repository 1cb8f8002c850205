// The configuration limits derived from the instrument's features.
#include "client/ConfigLimits.h"

namespace {

// A feature value (float) as an unsigned integer, truncated; out of range
// values are clamped instead of overflowing.
uint32_t featureToU32(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967295.0f) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

}  // namespace

ConfigLimits ConfigLimits::fromFeatures(int featureCount, const float* featureValues) {
    ConfigLimits limits;
    if (featureCount < kFeaturesForLimits || featureValues == nullptr) return limits;
    uint32_t lo = featureToU32(featureValues[0]);
    if (lo == 0 || lo < kDefaultMinFreq) lo = kDefaultMinFreq;
    uint32_t hi = featureToU32(featureValues[1]);
    if (hi == 0 || hi > kDefaultMaxFreq) hi = kDefaultMaxFreq;
    const uint32_t comps = featureToU32(featureValues[3]);
    limits.minFreq = lo;
    limits.maxFreq = hi;
    limits.maxComponents = comps > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(comps);
    return limits;
}
