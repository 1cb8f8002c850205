// The checks a configuration record passes before anything reaches the
// instrument: pure functions over the application's records and the
// instrument's limits, each giving 1 or the status of the first violation.
#pragma once

#include <cstdint>

#include "VelkKVT2API.h"
#include "client/ConfigLimits.h"

class ConfigCheck {
public:
    // Measurement mode of a fundamental measured in pulse states.
    static constexpr uint32_t kPulsedMode = 2;
    static constexpr uint32_t kMaxAvgWinSize = 15;
    // The fastest data update rate a configuration may ask for, in ms.
    static constexpr uint32_t kMinUpdateRate = 2;

    // The checks of setStdConfig, in their order. serial: the connection
    // runs over the serial link, which needs a slower update rate.
    // minDuration receives the shortest allowed state duration (0 when no
    // fundamental is in the pulsed mode).
    static int stdConfig(const KVT2_StdConfig* hdr, const KVT2_Fundamental* funds, const KVT2_State* states,
                         const ConfigLimits& limits, bool serial, uint32_t* minDuration);
    static int attenuation(const KVT_attn* attn);
    // The averaging window is limited only while averaging is on.
    static int avgConfig(const KVT2_AvgConfig* cfg);
};
