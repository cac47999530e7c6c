/*
 * Steps a value from a start to an end and hands each result to a user callback. Startup reads the
 * current value through the access callbacks and fixes the start and the change; ApplyValue then
 * writes start plus change times progress. MakeFrom reverses the roles: the given end becomes the
 * start, the current value becomes the target, and Startup no longer reads the getter. The
 * rotation variant follows the same path but keeps either quaternions or Euler angles, chosen by
 * one flag.
 */
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>

#include "engine/base/Color.h"
#include "engine/base/Mathf.h"
#include "engine/base/Quaternion.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector3.h"
#include "engine/base/Vector4.h"
#include "engine/tween/detail/TweenCore.h"

namespace Engine::detail {

inline float Magnitude(float v) {
    return std::fabs(v);
}
inline float Magnitude(Vector2 v) {
    return v.magnitude();
}
inline float Magnitude(Vector3 v) {
    return v.magnitude();
}
inline float Magnitude(Vector4 v) {
    return v.magnitude();
}
// Alpha counts like the other channels, so a pure fade also has a length; opaque black to opaque
// white measures sqrt(3), about 1.73.
inline float Magnitude(Color c) {
    return std::sqrt(c.r * c.r + c.g * c.g + c.b * c.b + c.a * c.a);
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
inline float Snap(float v) {
    return std::round(v);
}
inline Vector2 Snap(Vector2 v) {
    return {std::round(v.x), std::round(v.y)};
}
inline Vector3 Snap(Vector3 v) {
    return {std::round(v.x), std::round(v.y), std::round(v.z)};
}
inline Vector4 Snap(Vector4 v) {
    return {std::round(v.x), std::round(v.y), std::round(v.z), std::round(v.w)};
}
// Channels snap to steps of 1/255 instead of whole numbers, which would leave just 0 or 1 in the
// normal range; 0.5 becomes 128/255.
inline Color Snap(Color c) {
    auto step = [](float v) { return std::round(v * 255.0f) / 255.0f; };
    return {step(c.r), step(c.g), step(c.b), step(c.a)};
}

// Reads and writes the tweened value through whichever callback form was given.
template <class T>
struct ValueAccess {
    // One getter form and one setter form are enough; the plain form wins when both are set.
    std::function<void(T)> setter;
    std::function<void(T, Tween)> setterOf;
    std::function<T()> getter;
    std::function<T(Tween)> getterOf;

    // The handle is made only for the forms that take it: a step reads nothing it does not need.
    T Get(const TweenCore& core) const { return getter ? getter() : getterOf(Tween(core.Ref())); }
    void Set(T value, const TweenCore& core) const {
        if (setter) {
            setter(value);
        } else {
            setterOf(value, Tween(core.Ref()));
        }
    }
    // Must hold before Get or Set is called, because calling an empty std::function throws
    // std::bad_function_call.
    bool IsValid() const { return (getter || getterOf) && (setter || setterOf); }
};

// Where a tweener's step data starts; the manager prefetches it.
inline constexpr std::size_t TweenerHotOffset = (sizeof(TweenCore) + 63) / 64 * 64;

// A tween of a value with + and scalar *: float, vectors and colours.
template <class T>
struct TweenerCore final : TweenCore {
    TweenerCore() : TweenCore(TweenKind::Tweener) {}

    // What a step reads starts on a cache line of its own, with the setter right behind it.
    alignas(64) T startValue{};
    T changeValue{};
    // The absolute target, an offset when isRelative is set, or the value to start from once
    // MakeFrom has used it.
    T endValue{};
    bool snapping = false;
    // Set by MakeFrom so that Startup keeps the start and change computed there.
    bool startFixed = false;
    ValueAccess<T> access;

    bool Startup() override {
        if (!startFixed) {
            // From 2 with endValue 10 the change is 8; if relative it is 10, and the tween ends at
            // 12.
            startValue = access.Get(*this);
            changeValue = isRelative ? endValue : endValue - startValue;
        }
        // Until this runs, duration holds a speed: a change of 20 at speed 5 becomes a duration of
        // 4. speedApplied keeps a later call from taking that result for a speed again. It has to
        // follow the block above, which sets changeValue.
        if (isSpeedBased && IsTopLevel() && !speedApplied) {
            float speed = duration;
            duration = speed > 0.0f ? Magnitude(changeValue) / speed : 0.0f;
            speedApplied = true;
        }
        return true;
    }

    void ApplyValue(int, float, bool) override {
        if (failed) {
            return;
        }
        float progress = Progress();
        // Each finished loop adds one whole change: start 0, change 10, loopIndex 2 and progress
        // 0.5 give 25.
        if (loopType == LoopType::Incremental) {
            progress += static_cast<float>(loopIndex);
        }
        T value = startValue + changeValue * progress;
        // Rounding touches just the written value; startValue and changeValue stay exact, so no
        // error builds up between steps.
        access.Set(snapping ? Snap(value) : value, *this);
    }

    void SetSnapping(bool value) override { snapping = value; }

    // With a current value of 5 and endValue 2, the tween runs from 2 with change 3; if relative,
    // it runs from 7 with change -2. The from value is written at once, so the target shows it
    // before the first step.
    void MakeFrom(bool relative) override {
        T current = access.Get(*this);
        T from = relative ? current + endValue : endValue;
        startValue = from;
        changeValue = current - from;
        startFixed = true;
        isFrom = true;
        access.Set(snapping ? Snap(from) : from, *this);
    }
};

// A rotation: shortest arc between quaternions, or Euler angles in one of the rotate modes.
struct RotationTweenerCore final : TweenCore {
    RotationTweenerCore() : TweenCore(TweenKind::Tweener) {}

    ValueAccess<Quaternion> access;
    // Selects the Euler fields or the quaternion pair; the other set is left unused.
    bool useEuler = false;
    RotateMode mode = RotateMode::Fast;
    Quaternion endRotation;
    Quaternion startRotation;
    Vector3 endEuler;
    Vector3 startEuler;
    Vector3 changeEuler;
    bool snapping = false;
    bool startFixed = false;

    // Signed shortest turn in degrees: 350 becomes -10.
    static float Wrap(float degrees) { return Mathf::DeltaAngle(0.0f, degrees); }

    bool Startup() override {
        if (!startFixed) {
            Quaternion current = access.Get(*this);
            if (useEuler) {
                startEuler = current.eulerAngles();
                Vector3 target = isRelative ? startEuler + endEuler : endEuler;
                changeEuler = target - startEuler;
                // From 350 to 10 the raw change of -340 wraps to 20. Relative turns are not
                // wrapped, so an offset of 720 still spins twice.
                if (mode == RotateMode::Fast && !isRelative) {
                    changeEuler = {Wrap(changeEuler.x), Wrap(changeEuler.y), Wrap(changeEuler.z)};
                }
            } else {
                startRotation = current;
                endRotation = isRelative ? current * endRotation : endRotation;
            }
        }
        if (isSpeedBased && IsTopLevel() && !speedApplied) {
            float speed = duration;
            // The Euler length treats the three angles as a vector: a change of (30, 40, 0) counts
            // as 50 degrees.
            float angle = useEuler ? changeEuler.magnitude() : Quaternion::Angle(startRotation, endRotation);
            duration = speed > 0.0f ? angle / speed : 0.0f;
            speedApplied = true;
        }
        return true;
    }

    void ApplyValue(int, float, bool) override {
        if (failed) {
            return;
        }
        float progress = Progress();
        Quaternion value;
        if (useEuler) {
            if (loopType == LoopType::Incremental) {
                progress += static_cast<float>(loopIndex);
            }
            Vector3 euler = startEuler + changeEuler * progress;
            value = Quaternion::Euler(
                snapping ? Vector3{std::round(euler.x), std::round(euler.y), std::round(euler.z)} : euler);
        } else {
            // Unclamped, so a progress above 1 carries on past endRotation instead of stopping
            // there.
            value = Quaternion::SlerpUnclamped(startRotation, endRotation, progress);
        }
        access.Set(value, *this);
    }

    void SetSnapping(bool value) override { snapping = value; }

    void MakeFrom(bool relative) override {
        Quaternion current = access.Get(*this);
        if (useEuler) {
            Vector3 currentEuler = current.eulerAngles();
            Vector3 from = relative ? currentEuler + endEuler : endEuler;
            startEuler = from;
            changeEuler = currentEuler - from;
            if (mode == RotateMode::Fast) {
                changeEuler = {Wrap(changeEuler.x), Wrap(changeEuler.y), Wrap(changeEuler.z)};
            }
            access.Set(Quaternion::Euler(from), *this);
        } else {
            // endRotation must be read here before it is overwritten with the current rotation as
            // the target.
            Quaternion from = relative ? current * endRotation : endRotation;
            startRotation = from;
            endRotation = current;
            access.Set(from, *this);
        }
        startFixed = true;
        isFrom = true;
    }
};

}  // namespace Engine::detail
