/*
 * Gives scripts a uniform way to create and configure tweens, and converts tweens, ids and targets
 * between Lua and the host. The settings simply forward to the tween and hand it back. The
 * constructors check their target first, then most build a getter and setter pair, pass it to the
 * TweenManager and attach the target, so that the tween is tied to the object it changes. Tweens
 * reach Lua through ScriptTween::For, whose static table of weak references keeps one script
 * object per live tween. Ids and targets are read from the Lua stack by type, with host objects
 * reduced to a stable address or a watched handle.
 */
#include "host/script/TweenEx.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/Log.h"
#include "engine/postfx/BlurEffect.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/Mesh.h"
#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonComponent.h"
#include "engine/tween/SkeletonTweens.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/tween/TweenManager.h"

namespace Engine {
namespace {

// Turns a raw pointer into a handle and logs when that handle is empty. The empty handle is still
// returned, so callers must test it and give back an empty tween themselves.
template <class T>
Handle<T> Checked(T* target, const char* method, const char* what) {
    Handle<T> handle(target);
    if (!handle) {
        Log::Error(std::string("TweenEx::") + method + ": the " + what + " is null or destroyed");
    }
    return handle;
}

// Finds the renderer through the tween instead of a captured pointer, so the colour accessors
// follow whatever target the tween currently has. It either returns a live renderer or throws;
// callers need no null check.
SpriteRenderer& TargetRenderer(const Tween& tween, const char* method) {
    Handle<Object> target = tween.GetTarget();
    if (!target) {
        // The key tells two cases of an empty handle apart. A null key means that no target is
        // recorded, while a non-null key with no live object behind it is reported as gone, using
        // the exception type that ends a running tween quietly.
        if (tween.GetTargetKey() == nullptr) {
            throw Exception(std::string("TweenEx::") + method + ": the tween has no target");
        }
        throw DestroyedObjectException(std::string("TweenEx::") + method + ": the tween's target is gone");
    }
    // The target is stored as a plain Object, so its real type has to be tested at run time; a
    // script may have set a different kind of target since the tween was made.
    auto* renderer = dynamic_cast<SpriteRenderer*>(target.Get());
    if (renderer == nullptr) {
        throw Exception(std::string("TweenEx::") + method + ": the tween's target is not a sprite renderer");
    }
    return *renderer;
}

// Shared by the getter and setter of one property tween, for the tween's life.
struct PropertyState {
    Handle<Renderer> renderer;
    // Working copy of the renderer's block, refreshed before each use. It is kept here so the
    // steps reuse one block instead of building a new one each time.
    MaterialPropertyBlock block;
    // Resolved from the property name once, when the tween is made, so the steps do no name
    // lookup.
    int id = 0;
};

// Returns a pointer so that null can mean "not set in this block", which a plain value such as
// zero could not express.
template <class T>
using BlockFind = const T* (MaterialPropertyBlock::*)(int) const;
template <class T>
using BlockSet = void (MaterialPropertyBlock::*)(int, T);
template <class T>
using MaterialGet = T (Material::*)(int) const;

// Common body of the colour, vector and float property tweens. The three member pointers select
// the typed accessors for T, so the callers differ only in those and in the method name used for
// logging.
template <class T>
Tweener PropertyTween(const char* method, Renderer* renderer, T endValue, const std::string& property,
                      float duration, BlockFind<T> find, BlockSet<T> set, MaterialGet<T> fromMaterial) {
    Handle<Renderer> r = Checked(renderer, method, "renderer");
    if (!r) {
        return {};
    }
    // Both closures need the same renderer, id and block and may be copied with the tween's
    // callbacks, so they share ownership of one state object that lives as long as either of them.
    auto state = std::make_shared<PropertyState>();
    state->renderer = r;
    state->id = Shader::PropertyToID(property);
    auto getter = [state, find, fromMaterial]() -> T {
        Renderer& target = *state->renderer;
        target.GetPropertyBlock(state->block);
        if (const T* value = (state->block.*find)(state->id)) {
            return *value;
        }
        // Not overridden yet: start from what the material shows rather than from zero.
        std::shared_ptr<Material> material = target.sharedMaterial();
        // With no override and a material value of 0.4, for example, a float tween starts at 0.4.
        // Without a shared material it starts from a value-initialised T.
        return material ? ((*material).*fromMaterial)(state->id) : T{};
    };
    auto setter = [state, set](T value) {
        Renderer& target = *state->renderer;
        // Re-read first, so other tweens of the same block keep their latest values.
        target.GetPropertyBlock(state->block);
        (state->block.*set)(state->id, value);
        // The setter changes a copy, so the renderer sees the new value only once the block is
        // handed back.
        target.SetPropertyBlock(state->block);
    };
    Tweener tween = TweenManager::Instance().To(TweenGetter<T>(std::move(getter)),
                                                TweenSetter<T>(std::move(setter)), endValue, duration);
    return tween.SetTarget(Handle<Object>(r));
}

}  // namespace

Tween TweenEx::SetEaseTween(Tween tween, Ease ease) {
    return tween.SetEase(ease);
}

Tween TweenEx::SetLoopsTween(Tween tween, int loops, LoopType loopType) {
    return tween.SetLoops(loops, loopType);
}

Tween TweenEx::SetAutoKillTween(Tween tween, bool autoKillOnCompletion) {
    return tween.SetAutoKill(autoKillOnCompletion);
}

Tween TweenEx::SetIdTween(Tween tween, TweenId id) {
    return tween.SetId(std::move(id));
}

// Picks the strongest form of target available: an engine object first, then a host object watched
// through its owner, then the bare key. A default-made target, as read from nil, falls through to
// the last line with a null key.
Tween TweenEx::SetTargetTween(Tween tween, const TweenTarget& target) {
    if (target.object) {
        return tween.SetTarget(target.object);
    }
    if (!target.liveness.expired()) {
        return tween.SetTarget(target.liveness, target.key);
    }
    return tween.SetTarget(target.key);
}

// Takes no flag: recycling can be switched on through this call but not off.
Tween TweenEx::SetRecyclableTween(Tween tween) {
    return tween.SetRecyclable(true);
}

Tween TweenEx::SetUpdateTween(Tween tween, UpdateType updateType, bool isIndependentUpdate) {
    return tween.SetUpdate(updateType, isIndependentUpdate);
}

Tween TweenEx::OnStartTween(Tween tween, TweenCallback callback) {
    return tween.OnStart(std::move(callback));
}

Tween TweenEx::OnPlayTween(Tween tween, TweenCallback callback) {
    return tween.OnPlay(std::move(callback));
}

Tween TweenEx::OnPauseTween(Tween tween, TweenCallback callback) {
    return tween.OnPause(std::move(callback));
}

Tween TweenEx::OnUpdateTween(Tween tween, TweenCallback callback) {
    return tween.OnUpdate(std::move(callback));
}

Tween TweenEx::OnStepCompleteTween(Tween tween, TweenCallback callback) {
    return tween.OnStepComplete(std::move(callback));
}

Tween TweenEx::OnCompleteTween(Tween tween, TweenCallback callback) {
    return tween.OnComplete(std::move(callback));
}

Tween TweenEx::OnKillTween(Tween tween, TweenCallback callback) {
    return tween.OnKill(std::move(callback));
}

Tween TweenEx::SetAsTween(Tween tween, const Tween& asTween) {
    return tween.SetAs(asTween);
}

Tweener TweenEx::FromTween(Tweener tween) {
    return tween.From();
}

Tweener TweenEx::FromTween(Tweener tween, bool isRelative) {
    return tween.From(isRelative);
}

Tween TweenEx::SetDelayTween(Tween tween, float delay) {
    return tween.SetDelay(delay);
}

Tween TweenEx::SetRelativeTween(Tween tween, bool isRelative) {
    return tween.SetRelative(isRelative);
}

Tween TweenEx::SetSpeedBasedTween(Tween tween, bool isSpeedBased) {
    return tween.SetSpeedBased(isSpeedBased);
}

Tween TweenEx::PauseTween(Tween tween) {
    return tween.Pause();
}

Tween TweenEx::PlayTween(Tween tween) {
    return tween.Play();
}

Tweener TweenEx::DOFade(Mesh* mesh, float endValue, float duration) {
    Handle<Mesh> m = Checked(mesh, "DOFade", "mesh");
    if (!m) {
        return {};
    }
    // Tested before the tween is made, so that an unsuitable mesh gives a log line and an empty
    // tween here instead of an exception from the getter.
    if (m->colors.empty()) {
        Log::Error("TweenEx::DOFade: the mesh \"" + m->name + "\" has no vertex colours");
        return {};
    }
    auto getter = [m]() -> float {
        // Tested again because the mesh can be rebuilt without colours after the tween was made,
        // and front() on an empty vector is undefined. The setter meets the same case by skipping
        // the step.
        if (m->colors.empty()) {
            throw Exception("TweenEx::DOFade: the mesh \"" + m->name + "\" has no vertex colours");
        }
        return m->colors.front().a;
    };
    // Written in place: a mesh rebuilt during the fade keeps its own vertex count.
    auto setter = [m](float alpha) {
        std::vector<Color>& colors = m->colors;
        if (colors.empty()) {
            return;
        }
        // Copied before the fill, since std::fill takes its value by reference and the source is
        // itself one of the elements being overwritten.
        Color color = colors.front();
        color.a = alpha;
        std::fill(colors.begin(), colors.end(), color);
    };
    Tweener tween = TweenManager::Instance().To(TweenGetter<float>(std::move(getter)),
                                                TweenSetter<float>(std::move(setter)), endValue, duration);
    return tween.SetTarget(Handle<Object>(m));
}

Tweener TweenEx::DOFade(SkeletonComponent& skeleton, float endValue, float duration) {
    // The qualification is needed: inside the class, plain DOFade finds the member overloads and
    // hides the namespace function that takes a pointer.
    return ::Engine::DOFade(&skeleton, endValue, duration);
}

Tweener TweenEx::DOSlotFade(SkeletonComponent& skeleton, const std::string& slotName, const std::string& attachmentName,
                            float endValue, float duration) {
    Handle<SkeletonComponent> s = Checked(&skeleton, "DOSlotFade", "skeleton component");
    // The skeleton is read just below, so initialisation has to succeed first. The short circuit
    // keeps an empty handle from being dereferenced.
    if (!s || !s->Initialize(false)) {
        return {};
    }
    const Skin* skin = s->skeleton->skin() != nullptr ? s->skeleton->skin() : s->skeleton->data->defaultSkin;
    std::shared_ptr<Attachment> found =
        skin != nullptr ? skin->GetAttachmentShared(s->skeleton->FindSlotIndex(slotName), attachmentName) : nullptr;
    // Casting a null pointer gives null, so a missing skin, a missing attachment and an attachment
    // of another kind all end in the single error below.
    auto region = std::dynamic_pointer_cast<RegionAttachment>(found);
    if (region == nullptr) {
        Log::Error("TweenEx::DOSlotFade: slot \"" + slotName + "\" has no region attachment \"" + attachmentName + "\"");
        return {};
    }
    // The closures own the attachment, so it outlives a change of skin during the fade. The alpha
    // is written to the attachment itself, so anything else sharing that attachment shows the fade
    // too.
    Tweener tween = TweenManager::Instance().To(
        TweenGetter<float>([region] { return region->color.a; }),
        TweenSetter<float>([region](float alpha) { region->color.a = alpha; }), endValue, duration);
    return tween.SetTarget(Handle<Object>(s));
}

// From 1 to 4 at progress 0.5 the value is 2.5, which gives 2; from 4 to 1 it is also 2.5 and
// gives 2. A count therefore reaches a higher end value only when progress gets there, but leaves
// a higher start value as soon as progress moves.
int TweenEx::BlurStep(int start, int end, float progress) {
    // NaN would pass through the clamp, and converting it to int is undefined, so a non-finite
    // progress keeps the start value.
    if (!std::isfinite(progress)) {
        return start;
    }
    // Widened to double before subtracting, because end - start can overflow int when the two have
    // opposite signs and are large.
    const double value = start + (static_cast<double>(end) - start) * static_cast<double>(progress);
    // Clamped before the cast, since converting an out-of-range double to int is undefined.
    // Progress beyond 1 can take the value past either end.
    return static_cast<int>(std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

// Three settings of different types move together by tweening a single progress value from 0 to 1
// and deriving each setting from it.
Tweener TweenEx::DOBlur(PostFx::BlurEffect* effect, int downsample, int blurIterations, float blurSize,
                        float duration) {
    Handle<PostFx::BlurEffect> e = Checked(effect, "DOBlur", "blur effect");
    if (!e) {
        return {};
    }
    struct Start {
        int downsample;
        int iterations;
        float size;
        float progress = 0.0f;
    };
    // Start values are captured when this is called, not at the first step. Each step computes
    // from them and not from the effect's current settings, so truncation errors in the counts do
    // not build up.
    auto start = std::make_shared<Start>(Start{e->downsample, e->blurIterations, e->blurSize});
    auto getter = [start]() { return start->progress; };
    auto setter = [start, e, downsample, blurIterations, blurSize](float progress) {
        // Recorded before the liveness test, so the getter reports the last progress even when the
        // effect is gone.
        start->progress = progress;
        if (!e) {
            return;
        }
        e->downsample = BlurStep(start->downsample, downsample, progress);
        e->blurIterations = BlurStep(start->iterations, blurIterations, progress);
        // Progress is not clamped: from 2 to 4, an ease that overshoots to 1.25 gives 4.5.
        e->blurSize = start->size + (blurSize - start->size) * progress;
    };
    Tweener tween = TweenManager::Instance().To(TweenGetter<float>(std::move(getter)),
                                                TweenSetter<float>(std::move(setter)), 1.0f, duration);
    return tween.SetTarget(Handle<Object>(e));
}

Tweener TweenEx::DOColor(SpriteRenderer* renderer, Color endValue, float duration, bool snapping) {
    Handle<SpriteRenderer> r = Checked(renderer, "DOColor", "sprite renderer");
    if (!r) {
        return {};
    }
    // These accessors capture nothing and look the renderer up through the tween, so the SetTarget
    // below is required: without it they would throw for lack of a target.
    Tweener tween = TweenManager::Instance().To(TweenGetterOf<Color>(&TweenEx::SpriteRendererGetColor),
                                                TweenSetterOf<Color>(&TweenEx::SpriteRendererSetColor),
                                                endValue, duration);
    return tween.SetSnapping(snapping).SetTarget(Handle<Object>(r));
}

Tweener TweenEx::DOPropertyColor(Renderer* renderer, Color endValue, std::string property, float duration) {
    return PropertyTween<Color>("DOPropertyColor", renderer, endValue, property, duration,
                                &MaterialPropertyBlock::FindColor, &MaterialPropertyBlock::SetColor,
                                &Material::GetColor);
}

Tweener TweenEx::DOPropertyVector(Renderer* renderer, Vector4 endValue, std::string property,
                                  float duration) {
    return PropertyTween<Vector4>("DOPropertyVector", renderer, endValue, property, duration,
                                  &MaterialPropertyBlock::FindVector, &MaterialPropertyBlock::SetVector,
                                  &Material::GetVector);
}

Tweener TweenEx::DOPropertyFloat(Renderer* renderer, float endValue, std::string property, float duration) {
    return PropertyTween<float>("DOPropertyFloat", renderer, endValue, property, duration,
                                &MaterialPropertyBlock::FindFloat, &MaterialPropertyBlock::SetFloat,
                                &Material::GetFloat);
}

Color TweenEx::SpriteRendererGetColor(Tween tween) {
    return TargetRenderer(tween, "SpriteRendererGetColor").color;
}

void TweenEx::SpriteRendererSetColor(Color color, Tween tween) {
    TargetRenderer(tween, "SpriteRendererSetColor").color = color;
}

// Looks the tween up by serial and reuses its script object if one is still alive; otherwise it
// makes the matching kind and records it. The table holds weak references, so it never keeps a
// script object alive.
std::shared_ptr<ScriptTween> ScriptTween::For(const Tween& tween) {
    // Keyed by serial, which no other tween ever gets; entries of collected objects are swept once
    // the table has doubled since the last sweep, so the work per push stays constant.
    static std::unordered_map<std::uint64_t, std::weak_ptr<ScriptTween>> live;
    static std::size_t sweepAt = 64;
    // Creates an empty entry when the serial is new, and lock() on that simply gives null. The
    // reference stays valid through the assignment below, as nothing is erased before then.
    std::weak_ptr<ScriptTween>& slot = live[tween.GetRef().serial];
    if (std::shared_ptr<ScriptTween> existing = slot.lock()) {
        return existing;
    }
    std::shared_ptr<ScriptTween> made;
    // The kind chosen here decides which handle types Lua can later read back, because
    // LuaTweenStack checks the object against its own box type.
    if (tween.IsSequence()) {
        made = std::make_shared<ScriptSequence>(tween);
    } else if (tween.AsTweener()) {
        made = std::make_shared<ScriptTweener>(tween);
    } else {
        made = std::make_shared<ScriptTween>(tween);
    }
    slot = made;
    // Runs after the new object is stored, and made still owns it, so the sweep cannot drop the
    // entry just added.
    if (live.size() >= sweepAt) {
        std::erase_if(live, [](const auto& entry) { return entry.second.expired(); });
        // If 50 entries survive, the next sweep comes at 100; if 20 survive, the floor of 64
        // applies, so a small table is not swept over and over.
        sweepAt = std::max<std::size_t>(64, live.size() * 2);
    }
    return made;
}

namespace {

// The identity of a host object: the engine object itself, or the plain object's address.
const void* BoxIdentity(const LuaObjectBox& box) {
    // The engine object takes precedence, so separate boxes around the same object yield the same
    // pointer.
    return box.object != nullptr ? static_cast<const void*>(box.object) : box.pointer;
}

}  // namespace

// Accepts exactly the types that Get can convert. A missing argument is refused although an
// explicit nil is allowed, and booleans have no id form.
bool LuaStack<TweenId>::Is(LuaContext c, int i) {
    LuaType type = LuaApi::Type(c.L, i);
    return type != LuaType::None && type != LuaType::Boolean;
}

TweenId LuaStack<TweenId>::Get(LuaContext c, int i) {
    switch (LuaApi::Type(c.L, i)) {
        case LuaType::Nil:
            return {};
        case LuaType::Number: {
            double number = LuaApi::ToNumber(c.L, i);
            // Whole numbers are integers, so an id set as 3 is found as 3 from the host.
            if (std::trunc(number) == number && std::fabs(number) < 9.0e15) {
                return TweenId(static_cast<std::int64_t>(number));
            }
            // Reached by fractions such as 3.5, by magnitudes of 9.0e15 and above, and by
            // infinities and NaN. The bound above also keeps the integer cast within range.
            return TweenId(number);
        }
        case LuaType::String: {
            // The explicit length preserves strings with embedded zero bytes, which Lua allows.
            std::size_t size = 0;
            const char* text = LuaApi::ToString(c.L, i, &size);
            return TweenId(std::string(text, size));
        }
        case LuaType::Userdata:
            if (const LuaObjectBox* box = LuaRuntime::ToBox(c.L, i)) {
                return TweenId(BoxIdentity(*box));
            }
            // Userdata that is not one of the runtime's boxes is identified by its own address.
            return TweenId(LuaApi::ToPointer(c.L, i));
        case LuaType::LightUserdata:
        case LuaType::Table:
        case LuaType::Function:
        case LuaType::Thread:
            return TweenId(LuaApi::ToPointer(c.L, i));
        default:
            detail::ThrowExpected(c, i, "tween id");
    }
}

// Narrower than the id check: numbers and strings can name a tween as an id but are refused as
// targets. This list must stay in step with the cases in Get.
bool LuaStack<TweenTarget>::Is(LuaContext c, int i) {
    switch (LuaApi::Type(c.L, i)) {
        case LuaType::Nil:
        case LuaType::LightUserdata:
        case LuaType::Table:
        case LuaType::Function:
        case LuaType::Userdata:
        case LuaType::Thread:
            return true;
        default:
            return false;
    }
}

// Fills in the one form of target that suits the value and leaves the other fields empty;
// SetTargetTween relies on that to choose between them.
TweenTarget LuaStack<TweenTarget>::Get(LuaContext c, int i) {
    TweenTarget target;
    switch (LuaApi::Type(c.L, i)) {
        case LuaType::Nil:
            return target;
        case LuaType::Userdata:
            if (const LuaObjectBox* box = LuaRuntime::ToBox(c.L, i)) {
                if (box->object != nullptr) {
                    // A destroyed object arrives as an empty handle: the tween then has no target.
                    target.object = Handle<Object>(box->IsAlive() ? box->object : nullptr);
                } else {
                    // Only the owner's liveness is kept, as a weak reference, so being a tween's
                    // target does not extend the host object's life. The address goes along as the
                    // key.
                    target.liveness = box->owner;
                    target.key = box->pointer;
                }
                return target;
            }
            // No box means there is nothing to watch, so the userdata serves as a bare key, just
            // like a table.
            target.key = LuaApi::ToPointer(c.L, i);
            return target;
        case LuaType::LightUserdata:
        case LuaType::Table:
        case LuaType::Function:
        case LuaType::Thread:
            target.key = LuaApi::ToPointer(c.L, i);
            return target;
        default:
            detail::ThrowExpected(c, i, "object");
    }
}

}  // namespace Engine
