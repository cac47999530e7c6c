// Script surface of the tween library: its classes, eases, loop and update types, the settings of
// TweenEx under their script names, and the tween constructors on their targets' classes.
#include <string>

#include "engine/base/Log.h"
#include "engine/lua/LuaState.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Ease.h"
#include "engine/tween/RenderTweens.h"
#include "engine/tween/TransformTweens.h"
#include "engine/tween/TweenManager.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptConversions.h"
#include "host/script/TweenEx.h"

namespace GameCore::Registrations {

using namespace ::Engine;

// Binds the handle that every tween constructor gives to scripts. The class is registered for
// ScriptTween while its methods take a Tween by value, so the conversion between the two happens
// at the call. The first group configures through TweenEx, the second asks the tween directly.
// SetLoops has both kinds: the form with a count alone goes straight to the tween. Kill, Complete,
// Restart, Rewind and Goto return nothing, so a chain of calls ends with them. Duration and
// Elapsed without an argument leave the treatment of loops to the tween's own default.
void RegisterTween(LuaState& lua) {
    lua.Class<ScriptTween>("Engine.Tween")
        // Settings: each returns the tween itself, so calls chain on one Lua value.
        .Method("SetEase", &TweenEx::SetEaseTween)
        .Method("SetLoops", &TweenEx::SetLoopsTween)
        .Method("SetLoops", [](Tween t, int loops) { return t.SetLoops(loops); })
        .Method("SetAutoKill", &TweenEx::SetAutoKillTween)
        .Method("SetId", &TweenEx::SetIdTween)
        .Method("SetTarget", &TweenEx::SetTargetTween)
        .Method("SetRecyclable", &TweenEx::SetRecyclableTween)
        .Method("SetUpdate", &TweenEx::SetUpdateTween)
        .Method("OnStart", &TweenEx::OnStartTween)
        .Method("OnPlay", &TweenEx::OnPlayTween)
        .Method("OnPause", &TweenEx::OnPauseTween)
        .Method("OnUpdate", &TweenEx::OnUpdateTween)
        .Method("OnStepComplete", &TweenEx::OnStepCompleteTween)
        .Method("OnComplete", &TweenEx::OnCompleteTween)
        .Method("OnKill", &TweenEx::OnKillTween)
        .Method("SetAs", &TweenEx::SetAsTween)
        .Method("SetDelay", &TweenEx::SetDelayTween)
        .Method("SetRelative", &TweenEx::SetRelativeTween)
        .Method("SetSpeedBased", &TweenEx::SetSpeedBasedTween)
        .Method("Pause", &TweenEx::PauseTween)
        .Method("Play", &TweenEx::PlayTween)
        // Control and state.
        .Method("IsActive", [](Tween t) { return t.IsActive(); })
        .Method("IsPlaying", [](Tween t) { return t.IsPlaying(); })
        .Method("IsComplete", [](Tween t) { return t.IsComplete(); })
        .Method("Duration", [](Tween t) { return t.Duration(); })
        .Method("Duration", [](Tween t, bool includeLoops) { return t.Duration(includeLoops); })
        .Method("Elapsed", [](Tween t) { return t.Elapsed(); })
        .Method("Elapsed", [](Tween t, bool includeLoops) { return t.Elapsed(includeLoops); })
        .Method("ElapsedPercentage", [](Tween t) { return t.ElapsedPercentage(); })
        .Method("CompletedLoops", [](Tween t) { return t.CompletedLoops(); })
        .Method("TogglePause", [](Tween t) { return t.TogglePause(); })
        .Method("Kill", [](Tween t) { t.Kill(); })
        .Method("Kill", [](Tween t, bool complete) { t.Kill(complete); })
        .Method("Complete", [](Tween t) { t.Complete(); })
        .Method("Restart", [](Tween t) { t.Restart(); })
        .Method("Rewind", [](Tween t) { t.Rewind(); })
        .Method("Goto", [](Tween t, float position) { t.Goto(position); })
        .Method("Goto", [](Tween t, float position, bool andPlay) { t.Goto(position, andPlay); })
        .Static("SpriteRendererGetColor", &TweenEx::SpriteRendererGetColor)
        .Static("SpriteRendererSetColor", &TweenEx::SpriteRendererSetColor);
}

// A Tweener inherits every setting of Engine.Tween through its base and adds From and SetSnapping.
// FromTween is overloaded, and its bare address would be ambiguous, so each cast picks one
// signature. A changed signature in TweenEx must be changed in the cast too.
void RegisterTweener(LuaState& lua) {
    lua.Class<ScriptTweener>("Engine.Tweener")
        .Base<ScriptTween>()
        .Method("From", static_cast<Tweener (*)(Tweener)>(&TweenEx::FromTween))
        .Method("From", static_cast<Tweener (*)(Tweener, bool)>(&TweenEx::FromTween))
        .Method("SetSnapping", [](Tweener t, bool snapping) { return t.SetSnapping(snapping); });
}

// Binds the building steps of a sequence, each returning the sequence's result so that steps can
// be chained. Tweens and callbacks have methods of separate names. The inserting forms take the
// position first, as in Insert(1.5, tween), with the thing to insert after it. Callbacks are moved
// into the sequence, which then holds them until it needs them.
void RegisterSequence(LuaState& lua) {
    lua.Class<ScriptSequence>("Engine.Sequence")
        .Base<ScriptTween>()
        .Method("Append", [](Sequence s, Tween t) { return s.Append(t); })
        .Method("Prepend", [](Sequence s, Tween t) { return s.Prepend(t); })
        .Method("Join", [](Sequence s, Tween t) { return s.Join(t); })
        .Method("Insert", [](Sequence s, float atPosition, Tween t) { return s.Insert(atPosition, t); })
        .Method("AppendCallback", [](Sequence s, TweenCallback f) { return s.AppendCallback(std::move(f)); })
        .Method("PrependCallback",
                [](Sequence s, TweenCallback f) { return s.PrependCallback(std::move(f)); })
        .Method("InsertCallback", [](Sequence s, float atPosition,
                                     TweenCallback f) { return s.InsertCallback(atPosition, std::move(f)); })
        .Method("AppendInterval", [](Sequence s, float interval) { return s.AppendInterval(interval); })
        .Method("PrependInterval", [](Sequence s, float interval) { return s.PrependInterval(interval); });
}

// Builds the script enum from EaseManager instead of a written list, so the script names are the
// ones EaseManager reports and an ease added there appears here without an edit.
void RegisterEase(LuaState& lua) {
    LuaEnum<Ease> ease = lua.Enum<Ease>("Engine.Ease");
    // Counts up from 0 and stops at the first code that is not valid, so the valid codes must be
    // contiguous. If 0, 1 and 3 were valid, 3 would never be reached.
    for (int code = 0; EaseManager::IsValid(code); ++code) {
        // The name is copied into a std::string for the registration. Code and name are looked up
        // with the same number, so the two cannot drift apart.
        ease.Value(std::string(EaseManager::Name(static_cast<Ease>(code))), static_cast<Ease>(code));
    }
}

// Unlike the eases, these values are listed by hand. A loop type added to the C++ enum stays
// unknown to scripts until it gets a line here.
void RegisterLoopType(LuaState& lua) {
    lua.Enum<LoopType>("Engine.LoopType")
        .Value("Restart", LoopType::Restart)
        .Value("Yoyo", LoopType::Yoyo)
        .Value("Incremental", LoopType::Incremental);
}

// Also listed by hand. The names are what scripts write when they choose an update type, so
// renaming one breaks those scripts even if the C++ enum is unchanged.
void RegisterUpdateType(LuaState& lua) {
    lua.Enum<UpdateType>("Engine.UpdateType")
        .Value("Normal", UpdateType::Normal)
        .Value("Late", UpdateType::Late)
        .Value("Fixed", UpdateType::Fixed)
        .Value("Manual", UpdateType::Manual);
}

// Exposes the one tween manager as static functions. Each lambda asks for Instance() when it is
// called and captures nothing, so scripts never hold the manager themselves. Kill, Complete,
// Pause, Play and IsTweening select tweens by a target or an id, both carried by TweenId; the
// variants ending in All take no selection.
void RegisterTweenManager(LuaState& lua) {
    // Value types all arrive as tables, so each typed To has a name of its own.
    lua.Class<TweenManager>("Engine.TweenManager")
        .Static("To",
                [](TweenGetter<float> getter, TweenSetter<float> setter, float endValue, float duration) {
                    // The plain name To belongs to the number form. Getter and setter are the
                    // script's access to the value being tweened: one reads it, the other writes
                    // it. Both are moved in because the tween needs them long after this call has
                    // returned.
                    return TweenManager::Instance().To(std::move(getter), std::move(setter), endValue,
                                                       duration);
                })
        .Static(
            "ToVector2",
            [](TweenGetter<Vector2> getter, TweenSetter<Vector2> setter, Vector2 endValue, float duration) {
                // Getter, setter and end value share one type, and that type selects the matching
                // native To. The script name and the C++ types must therefore be changed together.
                return TweenManager::Instance().To(std::move(getter), std::move(setter), endValue, duration);
            })
        .Static(
            "ToVector3",
            [](TweenGetter<Vector3> getter, TweenSetter<Vector3> setter, Vector3 endValue, float duration) {
                // Differs from the form above in the value type alone. A script that picks the
                // wrong name has its table read as the wrong type.
                return TweenManager::Instance().To(std::move(getter), std::move(setter), endValue, duration);
            })
        .Static(
            "ToVector4",
            [](TweenGetter<Vector4> getter, TweenSetter<Vector4> setter, Vector4 endValue, float duration) {
                // Four components, but not meant for colours: those have ToColor, although both
                // take four numbers.
                return TweenManager::Instance().To(std::move(getter), std::move(setter), endValue, duration);
            })
        .Static("ToColor",
                [](TweenGetter<Color> getter, TweenSetter<Color> setter, Color endValue, float duration) {
                    // The getter must return a colour and the setter accept one, so a script that
                    // wants to animate alpha alone is better served by a DOFade method.
                    return TweenManager::Instance().To(std::move(getter), std::move(setter), endValue,
                                                       duration);
                })
        .Static("NewSequence", [] { return TweenManager::Instance().NewSequence(); })
        .Static("Kill", [](TweenId targetOrId) { return TweenManager::Instance().Kill(targetOrId); })
        .Static("Kill", [](TweenId targetOrId,
                           bool complete) { return TweenManager::Instance().Kill(targetOrId, complete); })
        .Static("Complete", [](TweenId targetOrId) { return TweenManager::Instance().Complete(targetOrId); })
        .Static("Pause", [](TweenId targetOrId) { return TweenManager::Instance().Pause(targetOrId); })
        .Static("Play", [](TweenId targetOrId) { return TweenManager::Instance().Play(targetOrId); })
        .Static("KillAll", [] { return TweenManager::Instance().KillAll(); })
        .Static("KillAll", [](bool complete) { return TweenManager::Instance().KillAll(complete); })
        .Static("CompleteAll", [] { return TweenManager::Instance().CompleteAll(); })
        .Static("PauseAll", [] { return TweenManager::Instance().PauseAll(); })
        .Static("PlayAll", [] { return TweenManager::Instance().PlayAll(); })
        .Static("IsTweening",
                [](TweenId targetOrId) { return TweenManager::Instance().IsTweening(targetOrId); })
        .Static("IsTweening",
                [](TweenId targetOrId, bool alsoCheckIfIsPlaying) {
                    // The shorter form omits the flag and leaves its value to the manager; this
                    // one passes the script's choice on.
                    return TweenManager::Instance().IsTweening(targetOrId, alsoCheckIfIsPlaying);
                })
        .StaticProperty("TotalPlayingTweens", [] { return TweenManager::Instance().TotalPlayingTweens(); })
        .StaticProperty("TotalActiveTweens", [] { return TweenManager::Instance().TotalActiveTweens(); })
        .StaticProperty(
            "timeScale", [] { return TweenManager::Instance().timeScale; },
            [](float scale) { TweenManager::Instance().timeScale = scale; })
        .StaticProperty(
            "defaultEaseType", [] { return TweenManager::Instance().defaultEaseType; },
            [](Ease ease) {
                // An enum value from a script is a number underneath and may be one that no ease
                // has. It is tested before it is stored, because the default applies to tweens
                // created later, far from the line that set it.
                if (EaseManager::IsValid(static_cast<int>(ease))) {
                    // Changes the manager's default for all scripts, since there is one shared
                    // instance.
                    TweenManager::Instance().defaultEaseType = ease;
                } else {
                    // An unknown ease is logged with its number and the previous default stays in
                    // force. Nothing is thrown, so the script continues after the assignment.
                    Log::Error("TweenManager.defaultEaseType: unknown ease " +
                               std::to_string(static_cast<int>(ease)));
                }
            })
        .StaticProperty(
            "defaultAutoKill", [] { return TweenManager::Instance().defaultAutoKill; },
            [](bool autoKill) { TweenManager::Instance().defaultAutoKill = autoKill; });
}

// The constructors on their targets' classes, beside the library's own shortcuts.
void RegisterTweenEx(LuaState& lua) {
    // The rotate modes the transform shortcuts take.
    lua.Enum<RotateMode>("Engine.RotateMode")
        .Value("Fast", RotateMode::Fast)
        .Value("FastBeyond360", RotateMode::FastBeyond360);
    // Each lambda turns the script's transform reference into the pointer the library functions
    // take. Forms without snap or a rotate mode call the shorter native function, so its defaults
    // apply. DOScale takes either a number or a Vector3: DOScale(2, 0.5) gives one factor, while a
    // table in the first place gives one value per axis. The rotations take a Vector3, except
    // DOLocalRotateQuaternion, whose own name is needed because both kinds arrive as tables.
    lua.Class<Transform>("Engine.Transform")
        .Method("DOMove", [](Transform& t, Vector3 end, float d) { return DOMove(&t, end, d); })
        .Method("DOMove",
                [](Transform& t, Vector3 end, float d, bool snap) { return DOMove(&t, end, d, snap); })
        .Method("DOMoveX", [](Transform& t, float end, float d) { return DOMoveX(&t, end, d); })
        .Method("DOMoveX",
                [](Transform& t, float end, float d, bool snap) { return DOMoveX(&t, end, d, snap); })
        .Method("DOMoveY", [](Transform& t, float end, float d) { return DOMoveY(&t, end, d); })
        .Method("DOMoveY",
                [](Transform& t, float end, float d, bool snap) { return DOMoveY(&t, end, d, snap); })
        .Method("DOLocalMove", [](Transform& t, Vector3 end, float d) { return DOLocalMove(&t, end, d); })
        .Method("DOLocalMove",
                [](Transform& t, Vector3 end, float d, bool snap) { return DOLocalMove(&t, end, d, snap); })
        .Method("DOLocalMoveX", [](Transform& t, float end, float d) { return DOLocalMoveX(&t, end, d); })
        .Method("DOLocalMoveX",
                [](Transform& t, float end, float d, bool snap) { return DOLocalMoveX(&t, end, d, snap); })
        .Method("DOLocalMoveY", [](Transform& t, float end, float d) { return DOLocalMoveY(&t, end, d); })
        .Method("DOLocalMoveY",
                [](Transform& t, float end, float d, bool snap) { return DOLocalMoveY(&t, end, d, snap); })
        .Method("DOScale", [](Transform& t, float end, float d) { return DOScale(&t, end, d); })
        .Method("DOScale", [](Transform& t, Vector3 end, float d) { return DOScale(&t, end, d); })
        .Method("DOScaleX", [](Transform& t, float end, float d) { return DOScaleX(&t, end, d); })
        .Method("DOScaleY", [](Transform& t, float end, float d) { return DOScaleY(&t, end, d); })
        .Method("DOScaleZ", [](Transform& t, float end, float d) { return DOScaleZ(&t, end, d); })
        .Method("DORotate", [](Transform& t, Vector3 end, float d) { return DORotate(&t, end, d); })
        .Method("DORotate", [](Transform& t, Vector3 end, float d,
                               RotateMode mode) { return DORotate(&t, end, d, mode); })
        .Method("DOLocalRotate", [](Transform& t, Vector3 end, float d) { return DOLocalRotate(&t, end, d); })
        .Method("DOLocalRotate", [](Transform& t, Vector3 end, float d,
                                    RotateMode mode) { return DOLocalRotate(&t, end, d, mode); })
        .Method("DOLocalRotateQuaternion",
                [](Transform& t, Quaternion end, float d) { return DOLocalRotateQuaternion(&t, end, d); });
    // In the forms that name a shader property, the property stands between end value and
    // duration. The second argument is therefore a number in one form and a string in the other.
    // DOColor and DOFade can be called without a property.
    lua.Class<Material>("Engine.Material")
        .Base<::Engine::Object>()
        .Method("DOColor", [](Material& m, Color end, float d) { return DOColor(&m, end, d); })
        .Method("DOColor", [](Material& m, Color end, const std::string& property,
                              float d) { return DOColor(&m, end, property, d); })
        .Method("DOFade", [](Material& m, float end, float d) { return DOFade(&m, end, d); })
        .Method("DOFade", [](Material& m, float end, const std::string& property,
                             float d) { return DOFade(&m, end, property, d); })
        .Method("DOFloat", [](Material& m, float end, const std::string& property, float d) {
            // DOFloat has no form without a property, since a material has no single number that
            // could be meant by default.
            return DOFloat(&m, end, property, d);
        });
    // Mesh gets one tween, and it comes from TweenEx, not from the library.
    lua.Class<Mesh>("Engine.Mesh")
        .Base<::Engine::Object>()
        .Method("DOFade", [](Mesh& mesh, float endValue, float duration) {
            // The qualifier matters: an unqualified DOFade, as used for Material and
            // SpriteRenderer, would look for a library function instead of this one.
            return TweenEx::DOFade(&mesh, endValue, duration);
        });
    // Tweens of a named property on a renderer, all from TweenEx. The value type is part of each
    // method's name, because a colour and a Vector4 both arrive as tables and could not be told
    // apart by overload.
    lua.Class<Renderer>("Engine.Renderer")
        .Base<Component>()
        .Method("DOPropertyColor",
                [](Renderer& r, Color endValue, const std::string& property, float duration) {
                    // The argument order is end value, property, duration, the same as for the
                    // property forms on Material, so scripts can move between the two classes.
                    return TweenEx::DOPropertyColor(&r, endValue, property, duration);
                })
        .Method("DOPropertyVector",
                [](Renderer& r, Vector4 endValue, const std::string& property, float duration) {
                    // For properties that hold four plain numbers; colours go through
                    // DOPropertyColor.
                    return TweenEx::DOPropertyVector(&r, endValue, property, duration);
                })
        .Method("DOPropertyFloat",
                [](Renderer& r, float endValue, const std::string& property, float duration) {
                    // Here the end value is a number, but the name follows the pattern of the
                    // other two so that the three stay together.
                    return TweenEx::DOPropertyFloat(&r, endValue, property, duration);
                });
    // Deriving from Renderer gives sprites the three property tweens registered just above.
    // DOColor has two sources: with two arguments it calls the library's function, and with the
    // extra snapping flag it calls TweenEx. A change to one of them does not reach the other.
    lua.Class<SpriteRenderer>("Engine.SpriteRenderer")
        .Base<Renderer>()
        .Method("DOColor", [](SpriteRenderer& r, Color endValue,
                              float duration) { return DOColor(&r, endValue, duration); })
        .Method("DOColor", [](SpriteRenderer& r, Color endValue, float duration,
                              bool snapping) { return TweenEx::DOColor(&r, endValue, duration, snapping); })
        .Method("DOFade", [](SpriteRenderer& r, float endValue, float duration) {
            // Fades through the library's function, as Material does, whereas Mesh uses the one in
            // TweenEx.
            return DOFade(&r, endValue, duration);
        });
}

}  // namespace GameCore::Registrations
