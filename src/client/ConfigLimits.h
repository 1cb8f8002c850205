// The instrument's limits that the configuration checks use: its frequency
// range and how many frequency components it measures at once. Read from
// the instrument's features at connect; the defaults hold until then.
#pragma once

#include <cstdint>

struct ConfigLimits {
    static constexpr uint32_t kDefaultMinFreq = 300000;
    static constexpr uint32_t kDefaultMaxFreq = 253000000;
    static constexpr int kDefaultMaxComponents = 12;
    // The limits come from the first six feature values.
    static constexpr int kFeaturesForLimits = 6;

    uint32_t minFreq = kDefaultMinFreq;
    uint32_t maxFreq = kDefaultMaxFreq;
    int maxComponents = kDefaultMaxComponents;

    // Derives the limits from the feature values 1 (minimum frequency),
    // 2 (maximum frequency) and 4 (number of frequencies), the range kept
    // within the defaults; fewer than six features give the defaults.
    static ConfigLimits fromFeatures(int featureCount, const float* featureValues);
};
