// Object codecs of the averaging class proxy.
#include "device/KVTCAvgExCfgClass.h"

KVTCAvgExCfgClass::KVTCAvgExCfgClass() : KVTCConfigClass(kClassId, nullptr) {
    setObject(&avg_);
}

KVTCAvgExCfgClass::KVTCAvgExCfgClass(uint8_t instance) : KVTCConfigClass(kClassId, nullptr, instance) {
    setObject(&avg_);
}
