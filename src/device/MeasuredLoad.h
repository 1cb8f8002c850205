// The load one measurement entry shows: from the voltage and current
// magnitudes and the phase between them, its impedance, resistance and
// reactance, the power it takes and, for a load near the 50-ohm line, the
// forward and reflected power on that line. Plain arithmetic in double
// precision; the API worker derives every entry it hands out with it, so it
// is written inline here: a call per entry costs the worker about a tenth.
#pragma once

#include <cmath>

#include "device/StdDataset.h"

struct MeasuredLoad {
    // The value of pi the library has always derived phases with; kept, so
    // that every derived value stays what applications have recorded.
    static constexpr double kPi = 3.1415926535;
    // Forward and reflected power are given only on the line impedance, for
    // a load inside the matching window: kMatchMinOhm <= |Z| <= kMatchMaxOhm
    // and -kMatchMaxDeg <= phase <= kMatchMaxDeg; elsewhere both are 0.
    static constexpr double kLineImpedanceOhm = 50.0;
    static constexpr double kMatchMinOhm = 25.0;
    static constexpr double kMatchMaxOhm = 100.0;
    static constexpr double kMatchMaxDeg = 20.0;

    double impedance;       // |Z| = V / I; 0 without current
    double resistance;      // |Z| cos phase
    double reactance;       // |Z| sin phase
    double power;           // V I cos phase
    double forwardPower;    // inside the matching window, else 0
    double reflectedPower;  // forward power - power, inside the window, else 0
    double phaseDeg;        // the phase in degrees, in [-180, 180]

    // The load of an entry's voltage, current and phase (radians).
    static inline MeasuredLoad of(const StdMeasurement& entry);
    static MeasuredLoad of(float voltage, float current, float phaseRad) {
        StdMeasurement entry{};
        entry.Voltage = voltage;
        entry.Current = current;
        entry.Phase = phaseRad;
        return of(entry);
    }

    // Degrees in [-180, 180]; NaN and infinities stay as they are. Values
    // far outside are reduced first, so that a wild phase from the
    // instrument cannot keep the worker looping.
    static inline double toDegrees(double radians);
    static bool inMatchWindow(double impedanceOhm, double phaseDeg) {
        return impedanceOhm >= kMatchMinOhm && impedanceOhm <= kMatchMaxOhm && phaseDeg >= -kMatchMaxDeg &&
               phaseDeg <= kMatchMaxDeg;
    }
};

inline MeasuredLoad MeasuredLoad::of(const StdMeasurement& entry) {
    const double V = entry.Voltage;
    const double I = entry.Current;
    const double PHI = entry.Phase;
    const double cosPhi = std::cos(PHI);
    const double sinPhi = std::sin(PHI);
    MeasuredLoad load{};
    const double z = I == 0.0 ? 0.0 : V / I;
    load.phaseDeg = toDegrees(PHI);
    load.impedance = z;
    load.resistance = z * cosPhi;
    load.reactance = z * sinPhi;
    const double p = V * I * cosPhi;
    load.power = p;
    if (inMatchWindow(z, load.phaseDeg)) {
        // |V + Z0 I|^2 / 4 Z0 with the phase between V and I: the power the
        // line carries towards the load; the load takes p of it.
        const double fwd = V * V / (4.0 * kLineImpedanceOhm) + p / 2.0 + I * I * kLineImpedanceOhm / 4.0;
        load.forwardPower = fwd;
        load.reflectedPower = fwd - p;
    }
    return load;
}

inline double MeasuredLoad::toDegrees(double radians) {
    double theta = radians * 180.0 / kPi;
    if (!std::isfinite(theta)) {
        return theta;
    }
    if (theta > 540.0 || theta < -540.0) {
        theta = std::fmod(theta, 360.0);
    }
    while (theta > 180.0) {
        theta -= 360.0;
    }
    while (theta < -180.0) {
        theta += 360.0;
    }
    return theta;
}
