#pragma once

#include <functional>
#include <string_view>

namespace Engine {

// Ease codes are shared with scripts and stored in authored data, so the numbers never change.
// Unset (0) means "no ease chosen": tweeners then take TweenManager::defaultEaseType (OutQuad unless
// changed) and sequences run linearly. Codes 2 to 31 are the standard curves, each as in, out and
// in-out: sine, quad, cubic, quart, quint, expo, circ, elastic, back, bounce.
enum class Ease : int {
    Unset = 0,
    Linear = 1,
    InSine = 2,
    OutSine = 3,
    InOutSine = 4,
    InQuad = 5,
    OutQuad = 6,
    InOutQuad = 7,
    InCubic = 8,
    OutCubic = 9,
    InOutCubic = 10,
    InQuart = 11,
    OutQuart = 12,
    InOutQuart = 13,
    InQuint = 14,
    OutQuint = 15,
    InOutQuint = 16,
    InExpo = 17,
    OutExpo = 18,
    InOutExpo = 19,
    InCirc = 20,
    OutCirc = 21,
    InOutCirc = 22,
    InElastic = 23,
    OutElastic = 24,
    InOutElastic = 25,
    InBack = 26,
    OutBack = 27,
    InOutBack = 28,
    InBounce = 29,
    OutBounce = 30,
    InOutBounce = 31,
    // Flash eases blink between start and end: overshootOrAmplitude is the number of half-flashes
    // (rounded, at least 1; odd counts end on the end value, even ones back on the start value).
    // Flash keeps every flash full; InFlash grows them, OutFlash lets them die down towards the
    // final value, InOutFlash grows then shrinks them.
    Flash = 32,
    InFlash = 33,
    OutFlash = 34,
    InOutFlash = 35,
    // Reserved for the library: InternalZero jumps to the end at once (zero-duration tweens);
    // InternalCustom runs the tween's custom ease function.
    InternalZero = 36,
    InternalCustom = 37,
};

// A custom ease: (time, duration, overshootOrAmplitude, period) -> eased progress, 0 at the start and
// 1 at the end.
using EaseFunction = std::function<float(float, float, float, float)>;

// The ease curves, written from their closed forms. t = time / duration; every curve gives 0 at
// t = 0 and 1 at t = 1 and may leave [0, 1] in between (elastic, back). A duration of zero or less
// gives 1: the tween is at its end. Unset evaluates as OutQuad, the default.
//   Sine  in 1 - cos(t*pi/2)      out sin(t*pi/2)                in-out -(cos(pi*t) - 1) / 2
//   Quad..Quint (power n = 2..5)  in t^n    out 1 - (1-t)^n      in-out halves of in and out
//   Expo  in 2^(10(t-1)) (0 at 0) out 1 - 2^(-10t) (1 at 1)      in-out halves
//   Circ  in 1 - sqrt(1 - t^2)    out sqrt(1 - (t-1)^2)          in-out halves
//   Elastic  amplitude a = overshootOrAmplitude (at least 1), period p as a fraction of the duration,
//            0.3 (0.45 for in-out) when period is 0
//   Back  overshoot s = overshootOrAmplitude: in t^2((s+1)t - s), out the mirror, in-out with s*1.525
//   Bounce  the four-parabola bounce of out, in = 1 - out(1-t), in-out halves
class EaseManager {
public:
    static constexpr float defaultOvershoot = 1.70158f;

    static float Evaluate(Ease ease, float time, float duration,
                          float overshootOrAmplitude = defaultOvershoot, float period = 0.0f);
    // Name as scripts and authored data write it ("OutQuad", "inoutsine"), ignoring case.
    // Returns false when no ease has that name.
    [[nodiscard]] static bool TryParse(std::string_view name, Ease& ease);
    static std::string_view Name(Ease ease);
    static bool IsValid(int code) { return code >= 0 && code <= static_cast<int>(Ease::InternalCustom); }
};

}  // namespace Engine
