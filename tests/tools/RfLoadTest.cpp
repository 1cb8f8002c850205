// Reflection coefficient, VSWR, return and mismatch loss of a load, against
// values worked by hand from Γ = (Z − Z0) / (Z + Z0).
#include "RfLoad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// NaN expects NaN, an infinity the same infinity, a number within 1e-6 relative.
void expectValue(double expected, double actual, const char* what) {
    // NaN compares unequal even to itself, so an equality check could never pass for it.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << " = " << actual;
    } else if (std::isinf(expected)) {
        // Subtracting equal infinities gives NaN, which no tolerance fits; equality also tells
        // plus from minus infinity.
        EXPECT_EQ(expected, actual) << what;
    } else {
        // The tolerance stops shrinking below 1: an expected 20000 allows 0.02, an expected 0
        // still allows 1e-6.
        EXPECT_NEAR(expected, actual, 1e-6 * std::max(1.0, std::fabs(expected))) << what;
    }
}

struct Case {
    const char* load;
    double r, x, z0;
    // Degrees are compared without wrapping, so a negative real Γ must be listed as 180; −180
    // would fail.
    double mag, deg, vswr, returnLoss, mismatchLoss;
};

// 20 log10 3 and -10 log10 (8/9): the return and mismatch loss at |Γ| = 1/3
constexpr double kRl3 = 9.5424250943932, kMl3 = 0.5115252244738;

// Mismatch loss is −10 log10 (1 − |Γ|²). For a real load with z = R / Z0, or its inverse, that
// difference equals 4z / (z + 1)², which in the 1 MΩ and 1 mΩ rows keeps digits that subtracting
// from 1 would lose.
const Case kCases[] = {
    {"matched 50 Ω: Γ 0", 50, 0, 50, 0, 0, 1, kInf, 0},
    {"25 Ω: Γ −1/3, VSWR 2", 25, 0, 50, 1.0 / 3, 180, 2, kRl3, kMl3},
    {"100 Ω: Γ +1/3, VSWR 2", 100, 0, 50, 1.0 / 3, 0, 2, kRl3, kMl3},
    // z = 1 + j: Γ = j / (2 + j) = 0.2 + j0.4, |Γ|² = 0.2
    {"50 + j50 Ω", 50, 50, 50, std::sqrt(0.2), 63.4349488229220, 2.6180339887499, 6.9897000433602, 0.9691001300806},
    {"50 − j50 Ω", 50, -50, 50, std::sqrt(0.2), -63.4349488229220, 2.6180339887499, 6.9897000433602, 0.9691001300806},
    {"short: Γ −1", 0, 0, 50, 1, 180, kInf, 0, kInf},
    {"pure reactance j50: Γ = j", 0, 50, 50, 1, 90, kInf, 0, kInf},
    {"50 Ω on a 75-Ω line: Γ −0.2", 50, 0, 75, 0.2, 180, 1.5, 13.9794000867204, 0.1772876696043},
    {"1 MΩ: VSWR = R / Z0 without cancellation", 1e6, 0, 50, (2e4 - 1) / (2e4 + 1), 0, 2e4,
     -20 * std::log10((2e4 - 1) / (2e4 + 1)), -10 * std::log10(4 * 2e4 / ((2e4 + 1) * (2e4 + 1)))},
    {"1 mΩ: VSWR = Z0 / R", 1e-3, 0, 50, (5e4 - 1) / (5e4 + 1), 180, 5e4, -20 * std::log10((5e4 - 1) / (5e4 + 1)),
     -10 * std::log10(4 * 5e4 / ((5e4 + 1) * (5e4 + 1)))},
    {"negative R: |Γ| 3, no VSWR", -25, 0, 50, 3, 180, kNaN, -kRl3, kNaN},
    {"Z = −Z0: no finite Γ", -50, 0, 50, kInf, kNaN, kNaN, -kInf, kNaN},
    {"R NaN", kNaN, 10, 50, kNaN, kNaN, kNaN, kNaN, kNaN},
    {"X NaN", 10, kNaN, 50, kNaN, kNaN, kNaN, kNaN, kNaN},
    {"R infinite: open", kInf, 10, 50, 1, 0, kInf, 0, kInf},
    {"R and X infinite", kInf, -kInf, 50, kNaN, kNaN, kNaN, kNaN, kNaN},
    {"Z0 zero", 50, 0, 0, kNaN, kNaN, kNaN, kNaN, kNaN},
    {"Z0 negative", 50, 0, -50, kNaN, kNaN, kNaN, kNaN, kNaN},
    {"Z0 NaN", 50, 0, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN},
};

}  // namespace

TEST(RfLoadTest, DerivedValuesOfLoadsWorkedByHand) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.load);
        RfLoad load(c.r, c.x, c.z0);
        expectValue(c.mag, load.gammaMagnitude(), "|Γ|");
        expectValue(c.deg, load.gammaAngleDeg(), "arg Γ");
        expectValue(c.vswr, load.vswr(), "VSWR");
        expectValue(c.returnLoss, load.returnLossDb(), "return loss");
        expectValue(c.mismatchLoss, load.mismatchLossDb(), "mismatch loss");
        // Rows with a NaN or infinite magnitude have no usable polar form: for Z = −Z0 the product
        // would be infinity times NaN.
        if (std::isfinite(c.mag)) {
            expectValue(c.mag * std::cos(c.deg * kPi / 180), load.gammaReal(), "Re Γ");
            expectValue(c.mag * std::sin(c.deg * kPi / 180), load.gammaImag(), "Im Γ");
        }
    }
}

TEST(RfLoadTest, PhaseNoiseAroundNinetyDegreesGivesInfiniteVswrNotAHugeNumber) {
    // what the library derives from |Z| = 80 Ω at a float phase of ±90°
    for (float phase : {90.0f, -90.0f}) {
        // The double nearest π/2 has a cosine of about 6e-17, not 0, so R comes out near 5e-15 Ω.
        // Taken literally, (R² + X² + Z0²) / (R · Z0) with X = 80 would give a VSWR around 3.6e16.
        const double rad = double(phase) * kPi / 180;
        RfLoad load(80 * std::cos(rad), 80 * std::sin(rad), 50);
        EXPECT_EQ(1.0, load.gammaMagnitude()) << phase;
        EXPECT_EQ(kInf, load.vswr()) << phase;
        EXPECT_EQ(kInf, load.mismatchLossDb()) << phase;
        EXPECT_NEAR(0.0, load.returnLossDb(), 1e-12) << phase;
    }
    // 0 dB, not "-0" in a CSV cell
    EXPECT_FALSE(std::signbit(RfLoad(0, 0, 50).returnLossDb()));
    // A perfect match takes the logarithm of 1, and −10 times 0 is negative zero. Equality treats
    // both zeros alike, so only the sign bit shows the difference.
    EXPECT_FALSE(std::signbit(RfLoad(50, 0, 50).mismatchLossDb()));
    // a real, if tiny, loss still has a finite VSWR
    RfLoad lossy(0.01, 50, 50);
    // Here the VSWR is about 5000 / (0.01 · 50) = 10000, so whatever turns rounding noise into
    // infinity must leave this load alone.
    EXPECT_TRUE(std::isfinite(lossy.vswr()));
    EXPECT_GT(lossy.vswr(), 1000.0);
}

TEST(RfLoadTest, ReferenceMustBeAFinitePositiveImpedance) {
    EXPECT_TRUE(RfLoad::validReference(50));
    EXPECT_TRUE(RfLoad::validReference(0.001));
    // Infinity passes a plain check for being positive, and NaN slips past a test that only
    // rejects z0 <= 0.
    for (double z0 : {0.0, -50.0, kNaN, kInf}) EXPECT_FALSE(RfLoad::validReference(z0)) << z0;
}
