// What a measured load means on a transmission line of reference impedance
// Z0: reflection coefficient, VSWR, return loss and mismatch loss, derived
// from the resistance and reactance the instrument reports. Used by the scan
// writers, the Smith chart and the scan summary.
//
// Values that are infinite stay infinite (VSWR and mismatch loss of a
// lossless load, |Γ| = 1; return loss of a perfect match, Γ = 0) and values
// that have no meaning are NaN; the writers print both as empty / null.
//  - Negative resistance (an active load, or noise around R = 0): |Γ| > 1;
//    Γ and the return loss (negative) are given, VSWR and mismatch loss are
//    NaN. Within a few parts in 10^12 of |Γ| = 1 the load counts as lossless,
//    so phase noise around ±90° gives an infinite VSWR, not 10^16.
//  - Z = −Z0 (no finite Γ): |Γ| infinite, everything else NaN.
//  - R or X infinite (the other finite): an open circuit, Γ = 1.
//  - R or X NaN, or Z0 not a finite positive number: everything NaN.
#pragma once

class RfLoad {
public:
    // The reference impedance a tool accepts: finite and above zero.
    static bool validReference(double z0);
    // The reference when nobody names one: the 50-ohm line of RF power work.
    static constexpr double kDefaultZ0 = 50;

    RfLoad(double resistance, double reactance, double z0);

    double gammaMagnitude() const { return gammaMag_; }
    double gammaAngleDeg() const { return gammaDeg_; }  // -180..180
    double gammaReal() const { return gammaRe_; }
    double gammaImag() const { return gammaIm_; }
    double vswr() const { return vswr_; }
    double returnLossDb() const { return returnLossDb_; }      // -20 log10 |Γ|
    double mismatchLossDb() const { return mismatchLossDb_; }  // -10 log10 (1 - |Γ|²)

private:
    void setGamma(double re, double im, double oneMinusMag2);

    double gammaRe_, gammaIm_, gammaMag_, gammaDeg_;
    double vswr_, returnLossDb_, mismatchLossDb_;
};
