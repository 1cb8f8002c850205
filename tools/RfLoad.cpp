#include "RfLoad.h"

#include <cmath>
#include <limits>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// 1 - |Γ|² below this counts as |Γ| = 1: the instrument's float phase makes
// R = |Z| cos(90°) about 1e-17 |Z| rather than 0.
constexpr double kLosslessBand = 1e-12;
constexpr double kPi = 3.14159265358979323846;
}  // namespace

bool RfLoad::validReference(double z0) {
    return std::isfinite(z0) && z0 > 0;
}

RfLoad::RfLoad(double resistance, double reactance, double z0)
    : gammaRe_(kNaN),
      gammaIm_(kNaN),
      gammaMag_(kNaN),
      gammaDeg_(kNaN),
      vswr_(kNaN),
      returnLossDb_(kNaN),
      mismatchLossDb_(kNaN) {
    if (!validReference(z0) || std::isnan(resistance) || std::isnan(reactance)) return;
    if (std::isinf(resistance) || std::isinf(reactance)) {
        if (std::isinf(resistance) && std::isinf(reactance)) return;
        setGamma(1, 0, 0);  // |Z| without bound: an open circuit
        return;
    }
    const double r = resistance / z0, x = reactance / z0;
    // Γ = (z - 1) / (z + 1) = ((r² + x² - 1) + j 2x) / d with d = |z + 1|²,
    // and 1 - |Γ|² = 4r / d exactly, which keeps VSWR accurate near |Γ| = 1.
    // hypot keeps d's square root finite for any finite r and x.
    const double h = std::hypot(r + 1, x);
    if (h == 0) {  // Z = -Z0
        gammaMag_ = kInf;
        returnLossDb_ = -kInf;
        return;
    }
    const double re = ((r - 1) / h) * ((r + 1) / h) + (x / h) * (x / h);
    const double im = 2 * (x / h) / h;
    setGamma(re, im, 4 * (r / h) / h);
}

void RfLoad::setGamma(double re, double im, double oneMinusMag2) {
    double mag = std::hypot(re, im);
    if (std::fabs(oneMinusMag2) < kLosslessBand) {
        oneMinusMag2 = 0;
        if (mag != 0) re /= mag, im /= mag;
        mag = 1;
    }
    gammaRe_ = re;
    gammaIm_ = im;
    gammaMag_ = mag;
    gammaDeg_ = std::atan2(im, re) * 180 / kPi;
    returnLossDb_ = mag == 0 ? kInf : 0 - 20 * std::log10(mag);  // +0 dB for |Γ| = 1
    if (oneMinusMag2 == 0) {
        vswr_ = kInf;
        mismatchLossDb_ = kInf;
    } else if (oneMinusMag2 > 0) {
        // (1 + |Γ|) / (1 - |Γ|) = (1 + |Γ|)² / (1 - |Γ|²)
        vswr_ = (1 + mag) * (1 + mag) / oneMinusMag2;
        mismatchLossDb_ = 0 - 10 * std::log10(oneMinusMag2);  // +0 dB for a match
    }
}
