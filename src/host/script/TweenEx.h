#pragma once

#include <memory>
#include <string>

#include "engine/base/Color.h"
#include "engine/base/Object.h"
#include "engine/base/Vector4.h"
#include "engine/lua/LuaStack.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/Tween.h"
#include "engine/tween/Tweener.h"

namespace Engine {

class Mesh;
class Renderer;
class SkeletonComponent;
namespace PostFx {
class BlurEffect;
}
class SpriteRenderer;

// What a script passes as a tween's target: an engine object (watched, so destroying it kills the
// tween), a script-owned host object (watched through its owner), or a bare key (a Lua table, say),
// which only names the tween for the manager's global calls.
struct TweenTarget {
    Handle<Object> object;
    std::weak_ptr<const void> liveness;
    const void* key = nullptr;
};

// The tween settings scripts use, as plain operations that take the tween first and return it, and
// tween constructors for targets the tween library does not animate itself. Constructors given a
// null or unusable target log one error line and return an empty tween, on which every setting does
// nothing. Main thread only.
class TweenEx {
public:
    TweenEx() = delete;

    static Tween SetEaseTween(Tween tween, Ease ease);
    static Tween SetLoopsTween(Tween tween, int loops, LoopType loopType);
    static Tween SetAutoKillTween(Tween tween, bool autoKillOnCompletion);
    static Tween SetIdTween(Tween tween, TweenId id);
    static Tween SetTargetTween(Tween tween, const TweenTarget& target);
    static Tween SetRecyclableTween(Tween tween);
    static Tween SetUpdateTween(Tween tween, UpdateType updateType, bool isIndependentUpdate);
    static Tween OnStartTween(Tween tween, TweenCallback callback);
    static Tween OnPlayTween(Tween tween, TweenCallback callback);
    static Tween OnPauseTween(Tween tween, TweenCallback callback);
    static Tween OnUpdateTween(Tween tween, TweenCallback callback);
    static Tween OnStepCompleteTween(Tween tween, TweenCallback callback);
    static Tween OnCompleteTween(Tween tween, TweenCallback callback);
    static Tween OnKillTween(Tween tween, TweenCallback callback);
    static Tween SetAsTween(Tween tween, const Tween& asTween);
    static Tweener FromTween(Tweener tween);
    static Tweener FromTween(Tweener tween, bool isRelative);
    static Tween SetDelayTween(Tween tween, float delay);
    static Tween SetRelativeTween(Tween tween, bool isRelative);
    static Tween SetSpeedBasedTween(Tween tween, bool isSpeedBased);
    static Tween PauseTween(Tween tween);
    static Tween PlayTween(Tween tween);

    // The alpha of every vertex colour: each step writes the first vertex's colour with the tweened
    // alpha into all of them. A mesh without vertex colours cannot be faded.
    static Tweener DOFade(Mesh* mesh, float endValue, float duration);
    // The skeleton's colour alpha, found again at every step (the component may rebuild it).
    static Tweener DOFade(SkeletonComponent& skeleton, float endValue, float duration);
    // One region attachment's alpha, from the skeleton's skin or else the data's "default" skin.
    static Tweener DOSlotFade(SkeletonComponent& skeleton, const std::string& slotName, const std::string& attachmentName,
                              float endValue, float duration);
    // From the renderer's colour, reached through the tween's target at every step.
    static Tweener DOColor(SpriteRenderer* renderer, Color endValue, float duration, bool snapping);
    // Named properties of the renderer's property block. The start value is the block's, or the shared
    // material's where the block does not set the property.
    static Tweener DOPropertyColor(Renderer* renderer, Color endValue, std::string property, float duration);
    static Tweener DOPropertyVector(Renderer* renderer, Vector4 endValue, std::string property,
                                    float duration);
    static Tweener DOPropertyFloat(Renderer* renderer, float endValue, std::string property, float duration);

    // The effect's three settings from their values now towards the given ones, as progress runs 0..1:
    // the counts truncated toward zero (BlurStep), the size as a float. The target is the effect.
    static Tweener DOBlur(PostFx::BlurEffect* effect, int downsample, int blurIterations, float blurSize,
                          float duration);
    // start + (end - start) * progress, truncated toward zero, without overflow.
    static int BlurStep(int start, int end, float progress);

    // The colour of the tween's target sprite renderer. Throw when the target is gone
    // (DestroyedObjectException, which ends a running tween quietly) or is no sprite renderer.
    static Color SpriteRendererGetColor(Tween tween);
    static void SpriteRendererSetColor(Color color, Tween tween);
};

// The script-side object of a tween. While scripts hold one, every push of the same tween gives it
// back, so a tween is one Lua value (== and table keys work) however it reaches the script. The
// kinds mirror the handles: settings live on ScriptTween, From on tweeners, Append on sequences.
class ScriptTween {
public:
    explicit ScriptTween(Tween tween) : tween(tween) {}
    virtual ~ScriptTween() = default;
    ScriptTween(const ScriptTween&) = delete;
    ScriptTween& operator=(const ScriptTween&) = delete;

    // The live object of this tween, made on first use; an empty handle gives a plain ScriptTween.
    static std::shared_ptr<ScriptTween> For(const Tween& tween);

    const Tween tween;
};

class ScriptTweener final : public ScriptTween {
public:
    using ScriptTween::ScriptTween;
};

class ScriptSequence final : public ScriptTween {
public:
    using ScriptTween::ScriptTween;
};

// Tween handles cross as their script objects. Every registration file that passes tweens includes
// this header, so all of them convert the same way.
template <class TweenHandle, class Box>
struct LuaTweenStack {
    static bool Is(LuaContext c, int i) { return detail::IsObject(c, i, LuaTypeIdOf<Box>()); }
    static TweenHandle Get(LuaContext c, int i) {
        auto* box = static_cast<ScriptTween*>(
            static_cast<Box*>(detail::CheckObject(c, i, LuaTypeIdOf<Box>(), false)));
        return TweenHandle(box->tween.GetRef());
    }
    static void Push(LuaContext c, const TweenHandle& value) {
        // A tween a script sees belongs to its state, whose retirement kills it.
        Tween tween(value);
        if (tween.IsActive() && tween.GetOwner() == nullptr) {
            tween.SetOwner(c.Runtime());
        }
        std::shared_ptr<ScriptTween> object = ScriptTween::For(tween);
        detail::PushPointer(c, object.get(), object);
    }
};

template <>
struct LuaStack<Tween> : LuaTweenStack<Tween, ScriptTween> {};
template <>
struct LuaStack<Tweener> : LuaTweenStack<Tweener, ScriptTweener> {};
template <>
struct LuaStack<Sequence> : LuaTweenStack<Sequence, ScriptSequence> {};

// Ids: nil is none, numbers and strings are values, tables, functions and host objects their identity.
template <>
struct LuaStack<TweenId> {
    static bool Is(LuaContext c, int i);
    static TweenId Get(LuaContext c, int i);
};

// Targets: host objects are watched (engine objects by handle, script-owned ones through their
// owner); tables and functions are bare keys; nil clears the target.
template <>
struct LuaStack<TweenTarget> {
    static bool Is(LuaContext c, int i);
    static TweenTarget Get(LuaContext c, int i);
};

}  // namespace Engine
