// Proxy of the instrument's averaging class (class 50, instance 1). It has no
// attributes of its own: the averaging object travels whole by get-all and
// set-all, and method 1 applies it.
#pragma once

#include <cstdint>

#include "device/AvgExObj.h"
#include "device/KVTCConfigClass.h"

class KVTCAvgExCfgClass : public KVTCConfigClass {
public:
    static constexpr uint8_t kClassId = 50;

    KVTCAvgExCfgClass();
    explicit KVTCAvgExCfgClass(uint8_t instance);

    AvgExObj& avgObj() { return avg_; }

private:
    AvgExObj avg_;
};
