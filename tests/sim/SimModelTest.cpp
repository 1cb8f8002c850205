// The simulator's physical model: voltage, current and phase must be those of
// a generator of known forward power into the configured load, so that what a
// host derives from them (impedance, power, forward and reflected power) is right.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "SimModel.h"
#include "SimOptions.h"

namespace {

struct LoadCase {
    const char* what;
    double r;
    double x;
};

const LoadCase kLoads[] = {
    {"matched 50 ohm", 50.0, 0.0},    {"100 ohm resistive", 100.0, 0.0},  {"25 ohm resistive", 25.0, 0.0},
    {"inductive 30+j40", 30.0, 40.0}, {"capacitive 10-j80", 10.0, -80.0}, {"pure reactance j50", 0.0, 50.0},
};

}  // namespace

TEST(SimModelTest, PhasorsMatchTheLoadAndTheForwardPower) {
    const double pf = 100.0;
    for (const LoadCase& c : kLoads) {
        SCOPED_TRACE(c.what);
        SimPhasor p = SimModel::phasorFor(pf, c.r, c.x);
        std::complex<double> z(c.r, c.x);
        ASSERT_GT(p.current, 0.0);
        EXPECT_NEAR(p.voltage / p.current, std::abs(z), 1e-9 * std::abs(z) + 1e-9);
        EXPECT_NEAR(p.phase, std::arg(z), 1e-9);

        // What a host derives with a 50 ohm reference (RMS values).
        double power = p.voltage * p.current * std::cos(p.phase);
        double forward = p.voltage * p.voltage / 200.0 + power / 2.0 + p.current * p.current * 12.5;
        std::complex<double> gamma = (z - 50.0) / (z + 50.0);
        EXPECT_NEAR(forward, pf, 1e-9 * pf);
        EXPECT_NEAR(power, pf * (1.0 - std::norm(gamma)), 1e-9 * pf);
        EXPECT_NEAR(forward - power, pf * std::norm(gamma), 1e-9 * pf);
    }
}

TEST(SimModelTest, MatchedLoadGivesTheTextbookValues) {
    // 100 W into 50 ohm: 70.71 V and 1.414 A in phase.
    SimPhasor p = SimModel::phasorFor(100.0, 50.0, 0.0);
    EXPECT_NEAR(p.voltage, std::sqrt(5000.0), 1e-9);
    EXPECT_NEAR(p.current, std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(p.phase, 0.0, 1e-12);
}

TEST(SimModelTest, LevelsOfStatesHarmonicsAndIntermodulation) {
    SimOptions o;
    o.forwardPowerW = 200.0;
    o.harmonicLevel = 0.01;
    o.imdLevel = 0.001;
    o.stateLevel[0] = 1.0;
    o.stateLevel[1] = 0.5;
    o.stateLevel[2] = 0.25;
    o.stateLevel[3] = 0.0;
    SimModel m(o);
    struct {
        int harmonic, k, state;
        double expected;
    } cases[] = {
        {1, 0, 1, 200.0},  // the fundamental
        {1, 0, 2, 100.0},  // pulse state 2 at half power
        {1, 0, 4, 0.0},    // a state switched off
        {2, 0, 1, 2.0},    // second harmonic 20 dB down
        {3, 0, 3, 200.0 * 0.25 * 1e-4},
        {1, 1, 1, 0.2},            // |k| = 1 intermodulation
        {1, -2, 1, 200.0 * 1e-6},  // |k| = 2 one step further down
        {1, 0, 5, 0.0},            // no such state
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "h=" << c.harmonic << " k=" << c.k << " s=" << c.state);
        EXPECT_NEAR(m.forwardPowerOf(c.harmonic, c.k, c.state), c.expected, 1e-12);
    }
}

TEST(SimModelTest, LoadDriftsAsASine) {
    SimOptions o;
    o.load = {50.0, 10.0, 5.0, 1000};
    SimModel m(o);
    double r = 0, x = 0;
    m.loadAt(0.0, r, x);
    EXPECT_NEAR(r, 50.0, 1e-9);
    EXPECT_NEAR(x, 10.0, 1e-12);
    m.loadAt(250.0, r, x);
    EXPECT_NEAR(r, 55.0, 1e-9);
    m.loadAt(750.0, r, x);
    EXPECT_NEAR(r, 45.0, 1e-9);

    // a drift larger than the resistance never yields a negative one
    m.setLoadDrift(80.0, 1000);
    m.loadAt(750.0, r, x);
    EXPECT_EQ(r, 0.0);
}

TEST(SimModelTest, NoiseIsSeededAndSmall) {
    SimOptions o;
    o.noise = 1e-3;
    o.seed = 42;
    SimModel a(o), b(o);
    o.seed = 43;
    SimModel c(o);
    SimPhasor exact = a.exact(1, 0, 1, 0.0);
    bool differs = false;
    for (int i = 0; i < 200; ++i) {
        SimPhasor pa = a.measure(1, 0, 1, 0.0);
        SimPhasor pb = b.measure(1, 0, 1, 0.0);
        SimPhasor pc = c.measure(1, 0, 1, 0.0);
        ASSERT_EQ(pa.voltage, pb.voltage);
        ASSERT_EQ(pa.current, pb.current);
        ASSERT_EQ(pa.phase, pb.phase);
        differs = differs || pa.voltage != pc.voltage;
        // well within 6 sigma of the exact value
        EXPECT_NEAR(pa.voltage, exact.voltage, 6e-3 * exact.voltage);
        EXPECT_NEAR(pa.current, exact.current, 6e-3 * exact.current);
        EXPECT_NEAR(pa.phase, exact.phase, 6e-3);
    }
    EXPECT_TRUE(differs) << "another seed must give other noise";

    a.setNoise(0.0);
    SimPhasor quiet = a.measure(1, 0, 1, 0.0);
    EXPECT_EQ(quiet.voltage, exact.voltage);
    EXPECT_EQ(quiet.phase, exact.phase);
}

TEST(SimModelTest, RunTimeChangesTakeEffect) {
    SimOptions o;
    o.noise = 0.0;
    SimModel m(o);
    m.setLoad(100.0, 0.0);
    m.setForwardPower(50.0);
    SimPhasor p = m.exact(1, 0, 1, 0.0);
    EXPECT_NEAR(p.voltage / p.current, 100.0, 1e-9);
    EXPECT_NEAR(m.forwardPowerOf(1, 0, 1), 50.0, 1e-12);
    m.setStateLevel(2, 0.1);
    EXPECT_NEAR(m.forwardPowerOf(1, 0, 2), 5.0, 1e-12);
}
