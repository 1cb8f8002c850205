// Reflection coefficient, VSWR, return and mismatch loss of a load, against
// the shared loads worked out from Γ = (Z − Z0) / (Z + Z0).
#include "RfLoad.h"
#include "RfLoadVectors.h"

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

}  // namespace

TEST(RfLoadTest, DerivedValuesOfTheSharedLoads) {
    const auto& loads = kvt2test::rfLoadVectors();
    ASSERT_GE(loads.size(), 20u);
    for (const kvt2test::RfLoadVector& c : loads) {
        SCOPED_TRACE(c.load);
        RfLoad load(c.r, c.x, c.z0);
        expectValue(c.gammaMag, load.gammaMagnitude(), "|Γ|");
        expectValue(c.gammaDeg, load.gammaAngleDeg(), "arg Γ");
        expectValue(c.vswr, load.vswr(), "VSWR");
        expectValue(c.returnLossDb, load.returnLossDb(), "return loss");
        expectValue(c.mismatchLossDb, load.mismatchLossDb(), "mismatch loss");
        if (std::isfinite(c.gammaMag)) {
            expectValue(c.gammaMag * std::cos(c.gammaDeg * kPi / 180), load.gammaReal(), "Re Γ");
            expectValue(c.gammaMag * std::sin(c.gammaDeg * kPi / 180), load.gammaImag(), "Im Γ");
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
