// Impedance, power and the forward and reflected power of a measured load.
#include "device/MeasuredLoad.h"

#include <cmath>

#include "device/StdDataset.h"

MeasuredLoad MeasuredLoad::of(const StdMeasurement& entry) {
    return of(entry.Voltage, entry.Current, entry.Phase);
}

MeasuredLoad MeasuredLoad::of(float voltage, float current, float phaseRad) {
    const double V = voltage;
    const double I = current;
    const double PHI = phaseRad;
    MeasuredLoad load{};
    const double z = I == 0.0 ? 0.0 : V / I;
    load.phaseDeg = toDegrees(PHI);
    load.impedance = z;
    load.resistance = z * std::cos(PHI);
    load.reactance = z * std::sin(PHI);
    const double p = V * I * std::cos(PHI);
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

double MeasuredLoad::toDegrees(double radians) {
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

bool MeasuredLoad::inMatchWindow(double impedanceOhm, double phaseDeg) {
    return impedanceOhm >= kMatchMinOhm && impedanceOhm <= kMatchMaxOhm && phaseDeg >= -kMatchMaxDeg &&
           phaseDeg <= kMatchMaxDeg;
}
