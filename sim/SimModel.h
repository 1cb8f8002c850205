// Physical model behind the simulated measurements: a generator of known forward
// power into a complex load, seen by a voltage/current sensor. It yields RMS
// voltage, current and the phase between them for every measured product, so the
// impedance and power a host derives from a dataset match the configured load.
#pragma once

#include <cstdint>
#include <mutex>
#include <random>

#include "SimOptions.h"

// RMS magnitudes and phase (radians, voltage relative to current) of one product.
struct SimPhasor {
    double voltage = 0.0;
    double current = 0.0;
    double phase = 0.0;
};

class SimModel {
public:
    explicit SimModel(const SimOptions& options);

    // Run-time changes; take effect with the next dataset.
    void setLoad(double resistance, double reactance);
    void setLoadDrift(double amplitudeOhms, int periodMs);
    void setForwardPower(double watts);
    void setNoise(double relative);
    void setStateLevel(int state, double factor);  // state 1..4

    // Load impedance seen at time tMs (milliseconds since the model started).
    void loadAt(double tMs, double& resistance, double& reactance) const;
    // Forward power of a product: harmonic h >= 1 (1 = the fundamental),
    // intermodulation coefficient k (0 = none), pulse state 1..4.
    double forwardPowerOf(int harmonic, int imdK, int state) const;
    // Noise-free value of a product at time tMs.
    SimPhasor exact(int harmonic, int imdK, int state, double tMs) const;
    // The same with the seeded noise applied; advances the noise generator.
    SimPhasor measure(int harmonic, int imdK, int state, double tMs);

    // Forward power into a 50 ohm reference and a load r + jx, as RMS phasors.
    static SimPhasor phasorFor(double forwardPowerW, double r, double x);

private:
    mutable std::mutex lock_;
    double forwardPowerW_;
    SimLoad load_;
    double stateLevel_[4];
    double harmonicLevel_;
    double imdLevel_;
    double noise_;
    std::mt19937 rng_;
};
