/*
 * Checks EaseManager::Evaluate against formulas computed here in double precision. A table pairs
 * each plain curve with its closed form and feeds a parameterised test, while the elastic and
 * flash curves, which take extra arguments, have tests of their own. A loop over the numeric codes
 * checks the start, the end and a zero duration, and the last test fixes the code numbers and the
 * name lookup.
 */
#include "engine/tween/Ease.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

using namespace Engine;

namespace {

constexpr double Pi = std::numbers::pi;

// Closed forms written out independently of the library.
struct EaseCase {
    const char* name;
    Ease ease;
    // A plain function pointer, so table entries must be lambdas without captures or free
    // functions. The argument is the fraction of the duration, from 0 to 1.
    double (*closedForm)(double t);
};

// Four parabolas joined end to end. As 2.75 squared is 7.5625, the first reaches 1 at t = 1/2.75,
// and the second starts there at 0.25 + 0.75 = 1. The last one ends at 0.015625 + 0.984375 = 1.
double OutBounceForm(double t) {
    if (t < 1 / 2.75) {
        return 7.5625 * t * t;
    }
    if (t < 2 / 2.75) {
        // Moves t to the middle of this arc, where the curve is lowest. The added constant is that
        // lowest value: 0.75 here, then 0.9375 and 0.984375.
        t -= 1.5 / 2.75;
        return 7.5625 * t * t + 0.75;
    }
    if (t < 2.5 / 2.75) {
        t -= 2.25 / 2.75;
        return 7.5625 * t * t + 0.9375;
    }
    t -= 2.625 / 2.75;
    return 7.5625 * t * t + 0.984375;
}

// The InOut forms switch at t = 0.5, and both branches have to meet there. For InOutQuad the first
// gives 2 * 0.25 = 0.5 and the second 1 - 1 / 2 = 0.5.
const EaseCase easeCases[] = {
    {"Linear", Ease::Linear, [](double t) { return t; }},
    {"InSine", Ease::InSine, [](double t) { return 1 - std::cos(t * Pi / 2); }},
    {"OutSine", Ease::OutSine, [](double t) { return std::sin(t * Pi / 2); }},
    {"InOutSine", Ease::InOutSine, [](double t) { return -(std::cos(Pi * t) - 1) / 2; }},
    {"InQuad", Ease::InQuad, [](double t) { return t * t; }},
    {"OutQuad", Ease::OutQuad, [](double t) { return 1 - (1 - t) * (1 - t); }},
    {"InOutQuad", Ease::InOutQuad,
     [](double t) { return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2; }},
    {"InCubic", Ease::InCubic, [](double t) { return t * t * t; }},
    {"OutCubic", Ease::OutCubic, [](double t) { return 1 - std::pow(1 - t, 3); }},
    {"InOutCubic", Ease::InOutCubic,
     [](double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }},
    {"InQuart", Ease::InQuart, [](double t) { return std::pow(t, 4); }},
    {"OutQuart", Ease::OutQuart, [](double t) { return 1 - std::pow(1 - t, 4); }},
    {"InOutQuart", Ease::InOutQuart,
     [](double t) { return t < 0.5 ? 8 * std::pow(t, 4) : 1 - std::pow(-2 * t + 2, 4) / 2; }},
    {"InQuint", Ease::InQuint, [](double t) { return std::pow(t, 5); }},
    {"OutQuint", Ease::OutQuint, [](double t) { return 1 - std::pow(1 - t, 5); }},
    {"InOutQuint", Ease::InOutQuint,
     [](double t) { return t < 0.5 ? 16 * std::pow(t, 5) : 1 - std::pow(-2 * t + 2, 5) / 2; }},
    {"InExpo", Ease::InExpo, [](double t) { return t == 0 ? 0 : std::pow(2, 10 * t - 10); }},
    {"OutExpo", Ease::OutExpo, [](double t) { return t == 1 ? 1 : 1 - std::pow(2, -10 * t); }},
    {"InOutExpo", Ease::InOutExpo,
     [](double t) {
         // The ends need their own case because the formula only comes close to them. At t = 0 it
         // gives 2^-10 / 2, about 0.0005, which is more than the test's tolerance.
         if (t == 0 || t == 1) {
             return t;
         }
         return t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2;
     }},
    {"InCirc", Ease::InCirc, [](double t) { return 1 - std::sqrt(1 - t * t); }},
    {"OutCirc", Ease::OutCirc, [](double t) { return std::sqrt(1 - (t - 1) * (t - 1)); }},
    {"InOutCirc", Ease::InOutCirc,
     [](double t) {
         return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                        : (std::sqrt(1 - std::pow(-2 * t + 2, 2)) + 1) / 2;
     }},
    {"InBack", Ease::InBack,
     [](double t) {
         const double s = 1.70158;
         // The subtracted s makes the curve dip below 0 before it rises: at t = 0.5 it is 0.25 *
         // (1.35079 - 1.70158), about -0.088.
         return t * t * ((s + 1) * t - s);
     }},
    {"OutBack", Ease::OutBack,
     [](double t) {
         const double s = 1.70158;
         return 1 + (s + 1) * std::pow(t - 1, 3) + s * std::pow(t - 1, 2);
     }},
    {"InOutBack", Ease::InOutBack,
     [](double t) {
         // The combined curve uses a larger constant than InBack and OutBack, about 2.595.
         const double s = 1.70158 * 1.525;
         return t < 0.5 ? (std::pow(2 * t, 2) * ((s + 1) * 2 * t - s)) / 2
                        : (std::pow(2 * t - 2, 2) * ((s + 1) * (t * 2 - 2) + s) + 2) / 2;
     }},
    {"InBounce", Ease::InBounce, [](double t) { return 1 - OutBounceForm(1 - t); }},
    {"OutBounce", Ease::OutBounce, OutBounceForm},
    {"InOutBounce", Ease::InOutBounce,
     [](double t) {
         // Each half runs a whole bounce at double speed and half height. At t = 0.25 it is (1 -
         // OutBounceForm(0.5)) / 2 = (1 - 0.765625) / 2, about 0.117.
         return t < 0.5 ? (1 - OutBounceForm(1 - 2 * t)) / 2 : (1 + OutBounceForm(2 * t - 1)) / 2;
     }},
};

class EaseCurve : public ::testing::TestWithParam<EaseCase> {};

}  // namespace

// Each curve matches its closed form inside the range, over a duration other than 1.
TEST_P(EaseCurve, MatchesClosedForm) {
    const EaseCase& c = GetParam();
    // With a duration of 1 a curve that forgot to divide by it would still pass. Here the fraction
    // 0.25 is passed as time 0.5.
    const float duration = 2.0f;
    for (double t : {0.0, 0.1, 0.25, 0.5, 0.7, 0.9, 1.0}) {
        float eased = EaseManager::Evaluate(c.ease, static_cast<float>(t) * duration, duration);
        // Evaluate works in floats and the closed form in doubles, so they are compared within a
        // tolerance.
        EXPECT_NEAR(eased, c.closedForm(t), 1e-4) << c.name << " at t=" << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Ease, EaseCurve, ::testing::ValuesIn(easeCases),
                         [](const ::testing::TestParamInfo<EaseCase>& row) {
                             return std::string(row.param.name);
                         });

// Elastic with amplitude 1 and the default period against the closed form.
TEST(Ease, ElasticMatchesClosedForm) {
    // The period is 0.3 for a duration of 1. The 0.75 in the sines below, divided by 10, is a
    // quarter of that period.
    const double c4 = 2 * Pi / 0.3;
    // The ends are left out here, as EveryCodeRunsFromZeroToOne covers them.
    for (double t : {0.1, 0.3, 0.5, 0.8}) {
        double in = -std::pow(2, 10 * t - 10) * std::sin((t * 10 - 10.75) * c4 / 10);
        double out = std::pow(2, -10 * t) * std::sin((t * 10 - 0.75) * c4 / 10) + 1;
        EXPECT_NEAR(EaseManager::Evaluate(Ease::InElastic, static_cast<float>(t), 1.0f, 1.0f), in, 1e-4) << t;
        EXPECT_NEAR(EaseManager::Evaluate(Ease::OutElastic, static_cast<float>(t), 1.0f, 1.0f), out, 1e-4)
            << t;
    }
    EXPECT_NEAR(EaseManager::Evaluate(Ease::InOutElastic, 0.5f, 1.0f), 0.5f, 1e-4);
}

// Every code starts at 0 and ends at 1; a zero duration is at the end without dividing by zero.
TEST(Ease, EveryCodeRunsFromZeroToOne) {
    for (int code = 1; code <= static_cast<int>(Ease::InternalCustom); ++code) {
        auto ease = static_cast<Ease>(code);
        // This code is left out of every check in the loop, the zero duration included.
        if (ease == Ease::InternalZero) {
            continue;
        }
        // The end value of a flash depends on its number of half flashes, so these codes are
        // checked in FlashBlinksBetweenStartAndEnd. They still take part in the zero duration
        // check below.
        if (ease != Ease::Flash && ease != Ease::InFlash && ease != Ease::OutFlash &&
            ease != Ease::InOutFlash) {
            EXPECT_NEAR(EaseManager::Evaluate(ease, 0.0f, 1.0f), 0.0f, 1e-5) << EaseManager::Name(ease);
            EXPECT_NEAR(EaseManager::Evaluate(ease, 3.0f, 3.0f), 1.0f, 1e-5) << EaseManager::Name(ease);
        }
        // Dividing 0 by 0 would give NaN, which equals nothing, so the exact comparison with 1
        // catches it.
        float zero = EaseManager::Evaluate(ease, 0.0f, 0.0f);
        EXPECT_EQ(zero, 1.0f) << EaseManager::Name(ease);
    }
}

// Flash: odd half-flash counts end on the end value, even ones back at the start; plain flashes peak at 1.
TEST(Ease, FlashBlinksBetweenStartAndEnd) {
    // Three half flashes go up, down and up again and end at 1, while a fourth brings the value
    // back to 0. With four, each lasts a quarter, so the peak is at 0.25 and the value is back at
    // the start at 0.5.
    EXPECT_NEAR(EaseManager::Evaluate(Ease::Flash, 1.0f, 1.0f, 3.0f), 1.0f, 1e-5);
    EXPECT_NEAR(EaseManager::Evaluate(Ease::Flash, 1.0f, 1.0f, 4.0f), 0.0f, 1e-5);
    EXPECT_NEAR(EaseManager::Evaluate(Ease::Flash, 0.25f, 1.0f, 4.0f), 1.0f, 1e-5);
    EXPECT_NEAR(EaseManager::Evaluate(Ease::Flash, 0.5f, 1.0f, 4.0f), 0.0f, 1e-5);
    for (Ease ease : {Ease::Flash, Ease::InFlash, Ease::OutFlash, Ease::InOutFlash}) {
        EXPECT_NEAR(EaseManager::Evaluate(ease, 0.0f, 1.0f, 3.0f), 0.0f, 1e-5) << EaseManager::Name(ease);
        EXPECT_NEAR(EaseManager::Evaluate(ease, 1.0f, 1.0f, 3.0f), 1.0f, 1e-5) << EaseManager::Name(ease);
    }
    // OutFlash dies down: the second peak is lower than the first.
    float first = EaseManager::Evaluate(Ease::OutFlash, 1.0f / 6.0f, 1.0f, 6.0f);
    // Six half flashes peak at 1/6, 3/6 and 5/6, so this samples the last peak.
    float third = EaseManager::Evaluate(Ease::OutFlash, 5.0f / 6.0f, 1.0f, 6.0f);
    EXPECT_GT(first, third);
}

// The codes scripts use, and names found in any letter case.
TEST(Ease, CodesAndNames) {
    // These numbers are fixed from outside, so a new code put in the middle of the enum would
    // shift the later ones and fail here.
    EXPECT_EQ(static_cast<int>(Ease::OutQuad), 6);
    EXPECT_EQ(static_cast<int>(Ease::OutBack), 27);
    EXPECT_EQ(static_cast<int>(Ease::InOutBounce), 31);
    EXPECT_EQ(static_cast<int>(Ease::InOutFlash), 35);
    Ease ease = Ease::Unset;
    EXPECT_TRUE(EaseManager::TryParse("inoutsine", ease));
    EXPECT_EQ(ease, Ease::InOutSine);
    EXPECT_TRUE(EaseManager::TryParse("OUTBACK", ease));
    EXPECT_EQ(ease, Ease::OutBack);
    // An unknown name and an empty one are reported through the return value.
    EXPECT_FALSE(EaseManager::TryParse("Wobble", ease));
    EXPECT_FALSE(EaseManager::TryParse("", ease));
    EXPECT_EQ(EaseManager::Name(Ease::InCirc), "InCirc");
    EXPECT_FALSE(EaseManager::IsValid(38));
    EXPECT_FALSE(EaseManager::IsValid(-1));
}
