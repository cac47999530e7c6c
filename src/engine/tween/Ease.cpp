/*
 * Maps elapsed time to eased progress and converts ease codes to and from their names. Evaluate
 * divides time by duration and picks a curve by code, computing simple ones in place and handing
 * bounce, elastic and flash to helpers that work on the normalised time. Nothing is stored between
 * calls, so a result depends on the arguments alone. TryParse and Name share one table whose
 * positions are the ease codes.
 */
#include "engine/tween/Ease.h"

#include <array>
#include <cmath>
#include <numbers>

namespace Engine {
namespace {

constexpr float Pi = std::numbers::pi_v<float>;
constexpr float HalfPi = Pi / 2.0f;
constexpr float TwoPi = Pi * 2.0f;

// The index is the numeric value of the ease, so the order must follow the enum, and the size must
// cover each code IsValid accepts.
constexpr std::array<std::string_view, 38> EaseNames = {
    "Unset",      "Linear",       "InSine",        "OutSine",     "InOutSine",    "InQuad",    "OutQuad",
    "InOutQuad",  "InCubic",      "OutCubic",      "InOutCubic",  "InQuart",      "OutQuart",  "InOutQuart",
    "InQuint",    "OutQuint",     "InOutQuint",    "InExpo",      "OutExpo",      "InOutExpo", "InCirc",
    "OutCirc",    "InOutCirc",    "InElastic",     "OutElastic",  "InOutElastic", "InBack",    "OutBack",
    "InOutBack",  "InBounce",     "OutBounce",     "InOutBounce", "Flash",        "InFlash",   "OutFlash",
    "InOutFlash", "InternalZero", "InternalCustom"};

// Four parabolas that meet at 1. n is d squared, so the first reaches 1 at t = 1 / d; the next
// ones dip to 0.75, 0.9375 and 0.984375 at their middles, and the last is back at 1 when t = 1.
float OutBounce(float t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1.0f / d) {
        return n * t * t;
    }
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

float InBounce(float t) {
    return 1.0f - OutBounce(1.0f - t);
}

// Elastic after the usual closed form; amplitude below 1 would not reach the end value, so it is
// raised to 1 and the phase shift chosen so the curve starts at 0.
float InElastic(float t, float amplitude, float period, float defaultPeriod) {
    // The formula only comes near 0 at the start, about -0.0005 with amplitude 1 and period 0.3,
    // so both ends are returned exactly.
    if (t <= 0.0f) {
        return 0.0f;
    }
    if (t >= 1.0f) {
        return 1.0f;
    }
    float p = period > 0.0f ? period : defaultPeriod;
    float a = amplitude;
    float s;
    // s makes a * sin(s * TwoPi / p) equal 1, which brings the curve to 1 at t = 1. Amplitude 1
    // needs a quarter period, amplitude 2 a twelfth. asin has no real result for 1 / a above 1,
    // hence the lower bound on a.
    if (a < 1.0f) {
        a = 1.0f;
        s = p / 4.0f;
    } else {
        s = p / TwoPi * std::asin(1.0f / a);
    }
    float u = t - 1.0f;
    return -(a * std::pow(2.0f, 10.0f * u) * std::sin((u - s) * TwoPi / p));
}

float OutElastic(float t, float amplitude, float period) {
    return 1.0f - InElastic(1.0f - t, amplitude, period, 0.3f);
}

// Each half runs a full curve at double speed and half height, and they meet at 0.5.
float InOutElastic(float t, float amplitude, float period) {
    if (t < 0.5f) {
        return InElastic(t * 2.0f, amplitude, period, 0.45f) * 0.5f;
    }
    return 1.0f - InElastic((1.0f - t) * 2.0f, amplitude, period, 0.45f) * 0.5f;
}

// Triangle wave through `count` half-flashes, blended with a baseline drifting to the final level.
float FlashEase(Ease ease, float t, float overshoot) {
    int count = static_cast<int>(std::lround(overshoot));
    if (count < 1) {
        count = 1;
    }
    float s = t * static_cast<float>(count);
    int index = static_cast<int>(std::floor(s));
    // At t = 1, s equals count and would start another half-flash. Staying in the last one gives f
    // = 1, so the wave ends at 1 for an odd count and 0 for an even one, the same as level.
    if (index >= count) {
        index = count - 1;
    }
    float f = s - static_cast<float>(index);
    // Even half-flashes rise and odd ones fall. With count 3 and t = 0.4, s is 1.2, index 1 and f
    // 0.2, so the wave is at 0.8.
    float wave = index % 2 == 0 ? f : 1.0f - f;
    float level = count % 2 == 1 ? 1.0f : 0.0f;
    float base = level * t;
    float envelope = 1.0f;
    switch (ease) {
        case Ease::InFlash:
            envelope = t;
            break;
        case Ease::OutFlash:
            envelope = 1.0f - t;
            break;
        case Ease::InOutFlash:
            envelope = 1.0f - std::fabs(2.0f * t - 1.0f);
            break;
        default:
            break;
    }
    // Envelope 1 gives the pure wave and 0 the baseline. Continuing that example with base 0.4,
    // InFlash gives 0.56, OutFlash 0.64 and InOutFlash 0.72.
    return base + (wave - base) * envelope;
}

// Folds ASCII letters only, independent of the locale.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Extra parameters mean different things by curve: overshoot is the amplitude for elastic and the
// number of half-flashes for flash, and period is read by elastic alone.
float EaseManager::Evaluate(Ease ease, float time, float duration, float overshoot, float period) {
    if (duration <= 0.0f) {
        return 1.0f;
    }
    // Not clamped: a time past the duration carries most curves beyond their end, so Linear at 1.5
    // durations returns 1.5.
    float t = time / duration;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1.0f - std::cos(t * HalfPi);
        case Ease::OutSine:
            return std::sin(t * HalfPi);
        case Ease::InOutSine:
            return -0.5f * (std::cos(Pi * t) - 1.0f);
        case Ease::InQuad:
            return t * t;
        case Ease::Unset:
        case Ease::OutQuad:
            return -t * (t - 2.0f);
        case Ease::InOutQuad:
            return t < 0.5f ? 2.0f * t * t : -2.0f * t * t + 4.0f * t - 1.0f;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic: {
            float u = t - 1.0f;
            return u * u * u + 1.0f;
        }
        case Ease::InOutCubic: {
            if (t < 0.5f) {
                return 4.0f * t * t * t;
            }
            // At t = 0.5, u is -1 and this half gives 0.5, where the first half arrives with 4 *
            // 0.125.
            float u = 2.0f * t - 2.0f;
            return 0.5f * u * u * u + 1.0f;
        }
        case Ease::InQuart:
            return t * t * t * t;
        case Ease::OutQuart: {
            float u = t - 1.0f;
            return 1.0f - u * u * u * u;
        }
        case Ease::InOutQuart: {
            if (t < 0.5f) {
                return 8.0f * t * t * t * t;
            }
            float u = t - 1.0f;
            return 1.0f - 8.0f * u * u * u * u;
        }
        case Ease::InQuint:
            return t * t * t * t * t;
        case Ease::OutQuint: {
            float u = t - 1.0f;
            return u * u * u * u * u + 1.0f;
        }
        case Ease::InOutQuint: {
            if (t < 0.5f) {
                return 16.0f * t * t * t * t * t;
            }
            float u = 2.0f * t - 2.0f;
            return 0.5f * u * u * u * u * u + 1.0f;
        }
        case Ease::InExpo:
            // The power alone would leave about 0.001 at t = 0.
            return t <= 0.0f ? 0.0f : std::pow(2.0f, 10.0f * (t - 1.0f));
        case Ease::OutExpo:
            return t >= 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * t);
        case Ease::InOutExpo:
            if (t <= 0.0f) {
                return 0.0f;
            }
            if (t >= 1.0f) {
                return 1.0f;
            }
            return t < 0.5f ? 0.5f * std::pow(2.0f, 20.0f * t - 10.0f)
                            : 1.0f - 0.5f * std::pow(2.0f, -20.0f * t + 10.0f);
        case Ease::InCirc:
            // fmax keeps the root real when t passes 1 or rounding makes the difference negative.
            return 1.0f - std::sqrt(std::fmax(0.0f, 1.0f - t * t));
        case Ease::OutCirc: {
            float u = t - 1.0f;
            return std::sqrt(std::fmax(0.0f, 1.0f - u * u));
        }
        case Ease::InOutCirc: {
            if (t < 0.5f) {
                return 0.5f * (1.0f - std::sqrt(std::fmax(0.0f, 1.0f - 4.0f * t * t)));
            }
            float u = 2.0f * t - 2.0f;
            return 0.5f * (std::sqrt(std::fmax(0.0f, 1.0f - u * u)) + 1.0f);
        }
        case Ease::InElastic:
            return InElastic(t, overshoot, period, 0.3f);
        case Ease::OutElastic:
            return OutElastic(t, overshoot, period);
        case Ease::InOutElastic:
            return InOutElastic(t, overshoot, period);
        case Ease::InBack:
            return t * t * ((overshoot + 1.0f) * t - overshoot);
        case Ease::OutBack: {
            float u = t - 1.0f;
            return u * u * ((overshoot + 1.0f) * u + overshoot) + 1.0f;
        }
        case Ease::InOutBack: {
            // Both halves give 0.5 at the middle whatever s is, so scaling the overshoot cannot
            // open a gap there.
            float s = overshoot * 1.525f;
            float u = t * 2.0f;
            if (u < 1.0f) {
                return 0.5f * (u * u * ((s + 1.0f) * u - s));
            }
            u -= 2.0f;
            return 0.5f * (u * u * ((s + 1.0f) * u + s) + 2.0f);
        }
        case Ease::InBounce:
            return InBounce(t);
        case Ease::OutBounce:
            return OutBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? InBounce(t * 2.0f) * 0.5f : OutBounce(t * 2.0f - 1.0f) * 0.5f + 0.5f;
        case Ease::Flash:
        case Ease::InFlash:
        case Ease::OutFlash:
        case Ease::InOutFlash:
            return FlashEase(ease, t, overshoot);
        case Ease::InternalZero:
            return 1.0f;
        case Ease::InternalCustom:
            // The tween runs its own function; reaching here means none was set.
            return t;
    }
    // Codes outside the enum run linearly.
    return t;
}

// Matches whole names, the internal ones included, and leaves ease untouched on failure.
bool EaseManager::TryParse(std::string_view name, Ease& ease) {
    for (std::size_t i = 0; i < EaseNames.size(); ++i) {
        if (EqualsIgnoreCase(name, EaseNames[i])) {
            ease = static_cast<Ease>(i);
            return true;
        }
    }
    return false;
}

// The view points at a string literal and stays valid for the whole run; an invalid code gives an
// empty one.
std::string_view EaseManager::Name(Ease ease) {
    int code = static_cast<int>(ease);
    return IsValid(code) ? EaseNames[static_cast<std::size_t>(code)] : std::string_view{};
}

}  // namespace Engine
