#include "engine/skeleton/SkeletonMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Engine::SkeletonMath;

namespace {

// The polynomial sine and cosine against the double-precision library on the same float angle.
constexpr double maxError = 1.5e-7;

struct SweepCase {
    const char* name;
    float from, to, step;
};

class SinCosSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(SinCosSweep, StaysWithinTheStatedError) {
    const SweepCase& c = GetParam();
    double worst = 0;
    float worstAt = c.from;
    for (double at = c.from; at <= c.to; at += c.step) {
        const auto degrees = static_cast<float>(at);
        const double radians = static_cast<double>(degrees) * (3.14159265358979323846 / 180.0);
        const SinCos got = SinCosDeg(degrees);
        const double error =
            std::max(std::fabs(got.sin - std::sin(radians)), std::fabs(got.cos - std::cos(radians)));
        if (error > worst) {
            worst = error;
            worstAt = degrees;
        }
    }
    EXPECT_LT(worst, maxError) << "worst at " << worstAt << " degrees";
}

const SweepCase sweeps[] = {
    {"OneTurnEachWay", -360, 360, 0.01f},
    // The switch between polynomials and quadrants happens at odd multiples of 45.
    {"AroundEighthTurns", -45.01f, -44.99f, 1e-5f},
    {"AroundThreeEighths", 134.99f, 135.01f, 1e-5f},
    {"ManyTurns", -99999, 99999, 0.37f},
    // Just below the library fallback, where a float holds only sixteenths of a degree.
    {"NearTheFallback", 999000, 999999, 0.0625f},
};
INSTANTIATE_TEST_SUITE_P(Angles, SinCosSweep, ::testing::ValuesIn(sweeps),
                         [](const auto& row) { return std::string(row.param.name); });

// Huge and non-finite angles take the library path: the same values, NaN for infinities and NaN.
TEST(SinCosDeg, HugeAndNonFiniteAnglesFollowTheLibrary) {
    for (const float degrees : {1e6f, -3e7f, 1e20f, -1e38f}) {
        const double radians =
            std::fmod(static_cast<double>(degrees), 360.0) * (3.14159265358979323846 / 180.0);
        const SinCos got = SinCosDeg(degrees);
        EXPECT_NEAR(got.sin, std::sin(radians), 1e-6) << degrees;
        EXPECT_NEAR(got.cos, std::cos(radians), 1e-6) << degrees;
    }
    for (const float degrees :
         {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(SinCosDeg(degrees).sin)) << degrees;
        EXPECT_TRUE(std::isnan(SinCosDeg(degrees).cos)) << degrees;
    }
}

// Eight at a time gives exactly the values of one at a time.
TEST(SinCosDeg, BatchMatchesOneByOne) {
    float degrees[sinCosBatch], sines[sinCosBatch], cosines[sinCosBatch];
    for (float start = -999990; start < 999990; start += 3333.3f) {
        for (int k = 0; k < sinCosBatch; ++k) {
            degrees[k] = start + static_cast<float>(k) * 44.99f;
        }
        SinCosDegBatch(degrees, sines, cosines);
        for (int k = 0; k < sinCosBatch; ++k) {
            ASSERT_EQ(sines[k], SinCosDeg(degrees[k]).sin) << degrees[k];
            ASSERT_EQ(cosines[k], SinCosDeg(degrees[k]).cos) << degrees[k];
        }
    }
}

// Wrapping keeps angles in -180..180 the same way inside and outside that range.
TEST(SinCosDeg, WrapDegreesKeepsTheHalfTurn) {
    EXPECT_EQ(WrapDegrees(179.5f), 179.5f);
    EXPECT_EQ(WrapDegrees(-180.0f), -180.0f);
    EXPECT_NEAR(WrapDegrees(190.0f), -170.0f, 1e-4);
    EXPECT_NEAR(WrapDegrees(-725.0f), -5.0f, 1e-4);
    EXPECT_TRUE(std::isnan(WrapDegrees(std::numeric_limits<float>::quiet_NaN())));
}

}  // namespace
