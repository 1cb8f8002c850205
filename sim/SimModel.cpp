/*
 * Computes voltage, current and phase of one product from the configured power, load and noise.
 * measure calls exact, which takes the load from loadAt and the power from forwardPowerOf and
 * passes both to the lock-free phasorFor. Setters and readers share one non-recursive mutex, so a
 * method holding it must not call another that takes it.
 */
#include "SimModel.h"

#include <cmath>
#include <complex>
#include <cstdlib>

namespace {
constexpr double kReferenceOhms = 50.0;
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

SimModel::SimModel(const SimOptions& options)
    : forwardPowerW_(options.forwardPowerW),
      load_(options.load),
      harmonicLevel_(options.harmonicLevel),
      imdLevel_(options.imdLevel),
      noise_(options.noise),
      rng_(options.seed) {
    for (int i = 0; i < 4; ++i) stateLevel_[i] = options.stateLevel[i];
}

void SimModel::setLoad(double resistance, double reactance) {
    std::lock_guard<std::mutex> g(lock_);
    load_.resistance = resistance;
    load_.reactance = reactance;
}

void SimModel::setLoadDrift(double amplitudeOhms, int periodMs) {
    std::lock_guard<std::mutex> g(lock_);
    load_.driftOhms = amplitudeOhms;
    load_.driftPeriodMs = periodMs;
}

void SimModel::setForwardPower(double watts) {
    std::lock_guard<std::mutex> g(lock_);
    forwardPowerW_ = watts < 0.0 ? 0.0 : watts;
}

void SimModel::setNoise(double relative) {
    std::lock_guard<std::mutex> g(lock_);
    noise_ = relative < 0.0 ? 0.0 : relative;
}

void SimModel::setStateLevel(int state, double factor) {
    std::lock_guard<std::mutex> g(lock_);
    if (state >= 1 && state <= 4) stateLevel_[state - 1] = factor < 0.0 ? 0.0 : factor;
}

void SimModel::loadAt(double tMs, double& resistance, double& reactance) const {
    std::lock_guard<std::mutex> g(lock_);
    resistance = load_.resistance;
    reactance = load_.reactance;
    // With 5 ohms and 10000 ms on a 50 ohm load, t = 2500 gives 55 and t = 7500 gives 45. The
    // period test prevents a division by zero.
    if (load_.driftOhms != 0.0 && load_.driftPeriodMs > 0)
        resistance += load_.driftOhms * std::sin(kTwoPi * tMs / load_.driftPeriodMs);
    if (resistance < 0.0) resistance = 0.0;
}

double SimModel::forwardPowerOf(int harmonic, int imdK, int state) const {
    std::lock_guard<std::mutex> g(lock_);
    if (state < 1 || state > 4 || harmonic < 1) return 0.0;
    // At 100 W and default levels, state 2 starts from 50 W; harmonic 3 in state 1 gives 100 *
    // 1e-6 W, and k = -2 gives 100 * 1e-8 W.
    double p = forwardPowerW_ * stateLevel_[state - 1];
    if (imdK != 0) return p * std::pow(imdLevel_, std::abs(imdK));
    return p * std::pow(harmonicLevel_, harmonic - 1);
}

SimPhasor SimModel::phasorFor(double forwardPowerW, double r, double x) {
    // Forward wave into the reference impedance; the load reflects part of it.
    std::complex<double> z(r < 0.0 ? 0.0 : r, x);
    std::complex<double> gamma = (z - kReferenceOhms) / (z + kReferenceOhms);
    // 100 W gives 70.7 V. At 50 ohms gamma is 0 and the current 1.414 A; at 25 ohms gamma is -1/3,
    // giving 47.1 V and 1.886 A, or 88.9 W absorbed.
    double vf = std::sqrt(forwardPowerW < 0.0 ? 0.0 : forwardPowerW * kReferenceOhms);
    std::complex<double> v = vf * (1.0 + gamma);
    std::complex<double> i = vf * (1.0 - gamma) / kReferenceOhms;
    SimPhasor out;
    out.voltage = std::abs(v);
    out.current = std::abs(i);
    // A zero phasor has no usable angle, as with no power or a short circuit, so the load's own
    // angle is used.
    out.phase = (out.voltage > 0.0 && out.current > 0.0) ? std::arg(v) - std::arg(i) : std::arg(z);
    // keep the phase in (-pi, pi]
    while (out.phase > kTwoPi / 2) out.phase -= kTwoPi;
    while (out.phase <= -kTwoPi / 2) out.phase += kTwoPi;
    return out;
}

SimPhasor SimModel::exact(int harmonic, int imdK, int state, double tMs) const {
    double r = 0.0, x = 0.0;
    loadAt(tMs, r, x);
    return phasorFor(forwardPowerOf(harmonic, imdK, state), r, x);
}

SimPhasor SimModel::measure(int harmonic, int imdK, int state, double tMs) {
    // Must run before the lock is taken, because loadAt and forwardPowerOf lock the same mutex.
    SimPhasor p = exact(harmonic, imdK, state, tMs);
    std::lock_guard<std::mutex> g(lock_);
    if (noise_ > 0.0) {
        std::normal_distribution<double> n(0.0, noise_);
        p.voltage *= 1.0 + n(rng_);
        p.current *= 1.0 + n(rng_);
        p.phase += n(rng_);
        if (p.voltage < 0.0) p.voltage = 0.0;
        if (p.current < 0.0) p.current = 0.0;
    }
    return p;
}
