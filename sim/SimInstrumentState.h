// Everything the simulated instrument remembers between requests, shared by all
// its connections: identity, clock, host, attenuation, averaging and standard
// configurations, supervisor and acquisition class attributes, feature set,
// component information and the connection instances in use.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "SimClock.h"
#include "SimOptions.h"
#include "device/AttnCfgObj.h"
#include "device/AvgExObj.h"
#include "device/ComponentInfoObj.h"
#include "device/FeatureObj.h"
#include "device/HostCfgObj.h"
#include "device/KVTCAttnCfgClass.h"
#include "device/KVTCAvgExCfgClass.h"
#include "device/KVTCComponentInfoClass.h"
#include "device/KVTCFeatureClass.h"
#include "device/KVTCHostCfgClass.h"
#include "device/KVTCStdCfgClass.h"
#include "device/KVTCStdDAQClass.h"
#include "device/StdCfgObj.h"
#include "velkcomm/VCCConnectionClass.h"
#include "velkcomm/VCCDAQClass.h"
#include "velkcomm/VCCIdentityClass.h"
#include "velkcomm/VCCSupervisorClass.h"
#include "velkcomm/VCIdentityObj.h"

// Class attributes of one acquisition class (class level).
struct SimDaqAttributes {
    uint8_t activeInstance = 1;  // attribute 1
    uint8_t method = 0;          // attribute 3
    uint32_t value4 = 0;         // attribute 4
};

class SimInstrumentState {
public:
    // Class IDs the instrument serves: those the library's proxies address.
    static constexpr uint8_t kConnectionClass = VCCConnectionClass::kClassId;
    static constexpr uint8_t kIdentityClass = VCCIdentityClass::kClassId;
    static constexpr uint8_t kSupervisorClass = VCCSupervisorClass::kClassId;
    static constexpr uint8_t kDaqBaseClass = VCCDAQClass::kDefaultClassId;
    static constexpr uint8_t kComponentInfoClass = KVTCComponentInfoClass::kClassId;
    static constexpr uint8_t kHostCfgClass = KVTCHostCfgClass::kClassId;
    static constexpr uint8_t kAttnCfgClass = KVTCAttnCfgClass::kClassId;
    static constexpr uint8_t kStdCalCfgClass = KVTCStdCfgClass::kClassIdCalibration;
    static constexpr uint8_t kStdCalDaqClass = KVTCStdDAQClass::kClassIdCalibration;
    static constexpr uint8_t kAvgExCfgClass = KVTCAvgExCfgClass::kClassId;
    static constexpr uint8_t kFeatureClass = KVTCFeatureClass::kClassId;
    static constexpr uint8_t kStdCfgClass = KVTCStdCfgClass::kClassIdTracking;
    static constexpr uint8_t kStdDaqClass = KVTCStdDAQClass::kClassIdTracking;
    // Acquisition modes the supervisor starts.
    static constexpr uint8_t kModeCalibration = 1;
    static constexpr uint8_t kModeStandard = 5;
    static constexpr int kComponents = 3;

    explicit SimInstrumentState(const SimOptions& options);

    // Held by the dispatcher for the whole of one request.
    std::recursive_mutex lock;

    SimClock clock;
    VCIdentityObj identity;  // identity class instance 1
    std::string clientName;  // name of the last identity accepted
    HostCfgObj host;
    AttnCfgObj attn;
    AvgExObj avg;
    StdCfgObj stdCfg;         // class 53
    StdCfgObj stdCalCfg;      // class 35
    uint8_t stdSwitch40 = 0;  // standard configuration attribute 40, per class
    uint8_t stdCalSwitch40 = 0;
    uint8_t configAttr1 = 0;     // configuration classes, class attribute 1
    uint16_t configAttr2 = 1;    // class attribute 2 (read only)
    uint8_t supervisorMode = 0;  // supervisor class attribute 1
    SimDaqAttributes daq[3];     // classes 5, 54, 37
    std::vector<SimFeature> features;
    std::vector<SimComponent> components;

    StdCfgObj* stdConfigOf(uint8_t classId);
    SimDaqAttributes* daqOf(uint8_t classId);
    const SimFeature* feature(uint8_t number) const;
    // Fills a component information object for component 1..3; false for others.
    bool componentInfo(uint8_t number, ComponentInfoObj& out) const;

    // Connection instances 1..255; 0 when none is free.
    uint8_t allocateConnection();
    void releaseConnection(uint8_t inst);
    int connectionsInUse() const;

private:
    bool connInUse_[256] = {};
};
