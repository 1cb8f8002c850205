// The load a measurement shows: impedance, resistance, reactance and power
// of the shared test loads measured at a known current, forward and
// reflected power inside the matching window, its edges, and phases that
// wrap or are no number at all.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RfLoadVectors.h"
#include "device/MeasuredLoad.h"
#include "device/StdDataset.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kTruePi = std::acos(-1.0);

// Within the precision of the float voltage, current and phase an entry carries.
void expectNear(double expected, double actual, double scale, const char* what) {
    EXPECT_NEAR(expected, actual, 1e-6 * std::max(1.0, scale)) << what;
}

// The difference of two angles in degrees, brought into [-180, 180].
double angleBetween(double a, double b) {
    return std::remainder(a - b, 360.0);
}

}  // namespace

TEST(MeasuredLoad, SharedLoadsOnTheFiftyOhmLine) {
    // Each load with finite R and X on the library's 50-ohm line, measured
    // as the instrument does: current magnitude, voltage |Z| times it, and
    // the phase of Z between them. Inside the window the forward power is
    // what the load takes plus what it reflects, |Γ|² of the forward power.
    constexpr double kCurrent = 0.5;  // exact in a float: 25 ohm stays 25 ohm
    int loads = 0, inWindow = 0;
    for (const kvt2test::RfLoadVector& v : kvt2test::rfLoadVectors()) {
        if (v.forwardPower == kvt2test::RfLoadVector::ForwardPower::NotGiven) continue;
        SCOPED_TRACE(v.load);
        ASSERT_EQ(v.z0, MeasuredLoad::kLineImpedanceOhm);
        ++loads;
        const double z = std::hypot(v.r, v.x);
        StdMeasurement e{};
        e.Voltage = static_cast<float>(z * kCurrent);
        e.Current = static_cast<float>(kCurrent);
        e.Phase = static_cast<float>(std::atan2(v.x, v.r));
        const MeasuredLoad load = MeasuredLoad::of(e);

        expectNear(z, load.impedance, z, "impedance");
        expectNear(v.r, load.resistance, z, "resistance");
        expectNear(v.x, load.reactance, z, "reactance");
        const double power = v.r * kCurrent * kCurrent;
        expectNear(power, load.power, z * kCurrent * kCurrent, "power");
        EXPECT_NEAR(0.0, angleBetween(std::atan2(v.x, v.r) * 180 / kTruePi, load.phaseDeg), 1e-4) << load.phaseDeg;
        EXPECT_GE(load.phaseDeg, -180.0);
        EXPECT_LE(load.phaseDeg, 180.0);

        if (v.forwardPower == kvt2test::RfLoadVector::ForwardPower::Yes) {
            ++inWindow;
            const double g2 = v.gammaMag * v.gammaMag;
            expectNear(power / (1 - g2), load.forwardPower, power, "forward power");
            expectNear(g2 * power / (1 - g2), load.reflectedPower, power, "reflected power");
        } else {
            EXPECT_EQ(0.0, load.forwardPower);
            EXPECT_EQ(0.0, load.reflectedPower);
        }
    }
    EXPECT_GE(loads, 10);
    EXPECT_GE(inWindow, 4);
}

TEST(MeasuredLoad, MatchingWindowIncludesItsEdges) {
    struct Case {
        const char* what;
        double ohm, deg;
        bool in;
    } cases[] = {
        {"line impedance, in phase", 50, 0, true},
        {"lowest impedance", MeasuredLoad::kMatchMinOhm, 0, true},
        {"highest impedance", MeasuredLoad::kMatchMaxOhm, 0, true},
        {"largest phase", 50, MeasuredLoad::kMatchMaxDeg, true},
        {"largest negative phase", 50, -MeasuredLoad::kMatchMaxDeg, true},
        {"corner", MeasuredLoad::kMatchMaxOhm, -MeasuredLoad::kMatchMaxDeg, true},
        {"just below", std::nextafter(MeasuredLoad::kMatchMinOhm, 0.0), 0, false},
        {"just above", std::nextafter(MeasuredLoad::kMatchMaxOhm, 1e9), 0, false},
        {"phase just beyond", 50, std::nextafter(MeasuredLoad::kMatchMaxDeg, 90.0), false},
        {"negative phase just beyond", 50, std::nextafter(-MeasuredLoad::kMatchMaxDeg, -90.0), false},
        {"no current: impedance 0", 0, 0, false},
        {"impedance NaN", kNaN, 0, false},
        {"phase NaN", 50, kNaN, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.in, MeasuredLoad::inMatchWindow(c.ohm, c.deg)) << c.what;
}

TEST(MeasuredLoad, PhasesWrapIntoHalfTurnsEitherSide) {
    // The phase in degrees of an entry's float radians: the same angle,
    // within half a turn either side of zero.
    const double k = 180.0 / MeasuredLoad::kPi;
    struct Case {
        const char* what;
        float rad;
    } cases[] = {
        {"zero", 0.f},
        {"a quarter turn", static_cast<float>(MeasuredLoad::kPi / 2)},
        {"4 rad wraps below -180", 4.f},
        {"-4 rad wraps above 180", -4.f},
        {"three turns and a bit", static_cast<float>(6 * MeasuredLoad::kPi + 0.5)},
        {"minus three turns and a bit", static_cast<float>(-6 * MeasuredLoad::kPi - 0.5)},
    };
    for (const Case& c : cases) {
        const double deg = MeasuredLoad::of(1.f, 1.f, c.rad).phaseDeg;
        EXPECT_GE(deg, -180.0) << c.what;
        EXPECT_LE(deg, 180.0) << c.what;
        EXPECT_NEAR(0.0, angleBetween(c.rad * k, deg), 1e-9) << c.what << ": " << deg;
    }
    EXPECT_NEAR(-4 * k + 360, MeasuredLoad::of(1.f, 1.f, -4.f).phaseDeg, 1e-9);
    // Far out, the reduction keeps the result in range without looping.
    for (double rad : {1e30, -1e30, 7e3}) {
        const double deg = MeasuredLoad::of(1.f, 1.f, static_cast<float>(rad)).phaseDeg;
        EXPECT_GE(deg, -180.0) << rad;
        EXPECT_LE(deg, 180.0) << rad;
    }
    EXPECT_TRUE(std::isnan(MeasuredLoad::of(1.f, 1.f, static_cast<float>(kNaN)).phaseDeg));
    EXPECT_EQ(std::numeric_limits<double>::infinity(),
              MeasuredLoad::of(1.f, 1.f, std::numeric_limits<float>::infinity()).phaseDeg);
}

TEST(MeasuredLoad, NoCurrentGivesNoImpedanceAndNoForwardPower) {
    const MeasuredLoad load = MeasuredLoad::of(10.f, 0.f, 0.f);
    EXPECT_EQ(0.0, load.impedance);
    EXPECT_EQ(0.0, load.resistance);
    EXPECT_EQ(0.0, load.power);
    EXPECT_EQ(0.0, load.forwardPower);
    EXPECT_EQ(0.0, load.reflectedPower);
}
