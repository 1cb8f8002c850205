// Start-up settings of the simulated KVT2 instrument: how it identifies itself,
// which features and components it reports, and the physical model (generator
// power, load, levels, noise) from which its measurement datasets are computed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One entry of the instrument's feature set (feature class, one instance each).
struct SimFeature {
    uint8_t number = 0;  // instance number on the feature class, 1..255
    std::string name;    // at most 47 characters travel
    bool available = false;
    float value = 0.0f;
};

// Identification of one component of the measurement chain (components 1..3).
struct SimComponent {
    std::string text1;  // model name
    std::string text2;  // serial number
    std::string text3;  // firmware / calibration text
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t value3 = 0;
};

// The complex load the generator drives. The resistance may drift around its
// nominal value as a sine of the given amplitude and period.
struct SimLoad {
    double resistance = 50.0;  // ohms
    double reactance = 0.0;    // ohms
    double driftOhms = 0.0;    // amplitude of the resistance drift, 0 = steady
    int driftPeriodMs = 10000;
};

struct SimOptions {
    // What the model takes: within these every value it computes stays finite
    // and every period fits its integer. kvt2sim refuses values outside them.
    static constexpr double kMaxOhms = 1.0e6;           // |R|, |X| and the drift amplitude
    static constexpr double kMaxPowerW = 1.0e6;         // forward power
    static constexpr double kMaxNoise = 1.0;            // relative noise
    static constexpr int kMaxDriftPeriodMs = 86400000;  // one day
    static constexpr int kMaxRateMs = 600000;           // the slowest data update interval

    // Physical model.
    double forwardPowerW = 100.0;  // forward power at each fundamental, state 1
    SimLoad load;
    double stateLevel[4] = {1.0, 0.5, 0.25, 0.125};  // power factor of pulse states 1..4
    double harmonicLevel = 1.0e-3;                   // power ratio of harmonic h to harmonic h-1
    double imdLevel = 1.0e-4;                        // power ratio of an |k| = 1 product to the fundamental
    double noise = 1.0e-3;                           // relative noise of V and I; radians of phase noise
    uint32_t seed = 1;                               // seed of the noise generator
    uint32_t statusFlags = 0;                        // status flags written into every dataset header

    // Acquisition.
    int rateOverrideMs = 0;       // > 0: produce at this period instead of the configured update rate
    int queueCapacity = 1000;     // unread datasets kept; the oldest is dropped when full
    int maxReplyPayload = 26000;  // largest payload of a dataset batch reply
    bool fullBatches = false;     // while acquiring, every batch poll is filled up with
                                  // datasets measured on demand (never "no data")

    // Time: how far the instrument's time base runs ahead of the host's true
    // time (negative: behind); dataset stamps carry it.
    int64_t clockSkewMs = 0;

    // Protocol.
    bool useChecksum16 = false;  // integrity values: Checksum16 instead of all zero

    // Identity of the instrument (identity class instance 1). A client reads it
    // into a 110-byte frame, so names up to 74 characters reach every client.
    std::string identityName = "KVT2 Simulator";
    uint16_t revisionMajor = 2;
    uint16_t revisionMinor = 4;
    uint32_t revisionCode = 20210315;

    // Features and components; empty lists are replaced by the defaults.
    std::vector<SimFeature> features;
    std::vector<SimComponent> components;

    // Diagnostics to standard error: 0 none, 1 connections, 2 requests, 3 frames.
    int logLevel = 0;

    static std::vector<SimFeature> defaultFeatures();
    static std::vector<SimComponent> defaultComponents();
};
