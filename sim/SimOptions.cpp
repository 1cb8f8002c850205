#include "SimOptions.h"

#include "velkcomm/VCIdentityObj.h"

// Features are identified by number, not by position: 5 is absent, and 6 is listed but marked
// unavailable.
std::vector<SimFeature> SimOptions::defaultFeatures() {
    // The feature set an instrument ships with.
    return {
        {1, "Minimum Frequency", true, 300000.0f},
        {2, "Maximum Frequency", true, 253000000.0f},
        {3, "Fpga Id", true, 0.0f},
        {4, "Number of Frequencies", true, 12.0f},
        {6, "Time Domain Mode Available", false, 0.0f},
    };
}

std::vector<SimComponent> SimOptions::defaultComponents() {
    // The sensor head runs the firmware of the library's release and the
    // cable was calibrated on its date (the texts say the same).
    constexpr uint32_t kRelease = VCIdentityObj::kLibraryBuild;
    return {
        {"KVT2 Sensor Head", "SH-210420-0001", "FW 3.6.0 2021-04-20", 1, 36, kRelease},
        {"KVT2 Cable 3m", "CB-210420-0002", "Cal 2021-04-20", 2, 3, kRelease},
        {"KVT2 Receiver", "RX-210420-0003", "FW 2.4.0 2021-03-15", 3, 24, 20210315},
    };
}
