// A configuration object of the instrument that can also keep itself as text
// properties under dotted keys ("StdCfg.PulseSyncDelay", "Attn.Voltage").
// The attenuation, averaging, host and standard configurations derive from it.
#pragma once

#include "velkcomm/VCConfigObj.h"

class Properties;

class KVTConfigObj : public VCConfigObj {
public:
    ~KVTConfigObj() override = default;

    // Stores the default text of every key (add or replace).
    virtual void putDefaultProperties(Properties& p) = 0;
    // Stores the current value of every key, creating missing keys.
    virtual void saveProperties(Properties& p) = 0;
    // Reads every key, the default text standing in for a missing one.
    virtual void loadProperties(Properties& p) = 0;
};
