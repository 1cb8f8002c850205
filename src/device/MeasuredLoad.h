// The load one measurement entry shows: from the voltage and current
// magnitudes and the phase between them, its impedance, resistance and
// reactance, the power it takes and, for a load near the 50-ohm line, the
// forward and reflected power on that line. Plain arithmetic in double
// precision; the API worker derives every entry it hands out with it.
#pragma once

struct StdMeasurement;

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
    static MeasuredLoad of(const StdMeasurement& entry);
    static MeasuredLoad of(float voltage, float current, float phaseRad);

    // Degrees in [-180, 180]; NaN and infinities stay as they are. Values
    // far outside are reduced first, so a wild phase from the instrument
    // cannot keep the caller looping.
    static double toDegrees(double radians);
    static bool inMatchWindow(double impedanceOhm, double phaseDeg);
};
