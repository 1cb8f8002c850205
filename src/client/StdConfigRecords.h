// The conversion between the application's standard configuration records
// (KVT2_StdConfig, KVT2_Fundamental, KVT2_State) and the configuration
// object that goes to the instrument, and the library's default
// configuration.
#pragma once

#include <cstdint>

#include "VelkKVT2API.h"

class StdCfgObj;
struct StdCfgData;

class StdConfigRecords {
public:
    // The library's default standard configuration.
    static void loadDefaults(StdCfgObj& cfg);
    // Fills the records from the object's data: the first numFunds
    // fundamentals, the header and every state.
    static void toRecords(const StdCfgData& rec, int numFunds, KVT2_StdConfig* hdr, KVT2_Fundamental* funds,
                          KVT2_State* states);
    // Puts checked records into the object. minDuration is the shortest
    // state duration the check found (0: no pulsed fundamental, the pulse
    // settings are left as they are).
    static void apply(const KVT2_StdConfig* hdr, const KVT2_Fundamental* funds, const KVT2_State* states,
                      uint32_t minDuration, StdCfgObj& cfg);
    // Measurement entries per dataset that the object's first numFunds
    // fundamentals ask for.
    static int requiredEntries(StdCfgObj& cfg, uint32_t numFunds);
};
