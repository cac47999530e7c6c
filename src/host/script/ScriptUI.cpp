// The game's UI extensions for scripts: its button and their shared hooks, the tab bar, name
// labels, anchors, the common animations with their builder, fades and number labels.
#include <memory>
#include <string>

#include "engine/lua/LuaContainers.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptComponentTypes.h"
#include "host/script/TweenEx.h"
#include "engine/skeleton/SkeletonComponent.h"
#include "host/ui/UICommonAnimation.h"
#include "host/ui/UINumSequence.h"
#include "host/ui/UIPlomButton.h"
#include "host/ui/UIState.h"
#include "host/ui/UITabBar.h"

namespace GameCore::Registrations {

using namespace ::Engine;

// Exposes the game's UI component classes to Lua, one function per topic, each working only on the
// LuaState passed in. A class is described by one chained expression: base type, data members,
// accessor pairs, then methods. The same type is then handed to DeclareComponentType under its
// script name. A member pointer is used where the C++ signature suits scripts as it stands, and a
// lambda where an overload, a shorter argument list or a particular parameter type has to be
// picked. The bases UIButton, UILabel and UITable get their own bindings in ScriptWidgets.cpp. The
// string literals are the script-facing contract, so changing one breaks scripts that use it.
void RegisterUIPlomButton(LuaState& lua) {
    lua.Enum<UIButtonAnimType>("UIButtonAnimType")
        .Value("None", UIButtonAnimType::None)
        .Value("WithEvent", UIButtonAnimType::WithEvent)
        .Value("BeforeEvent", UIButtonAnimType::BeforeEvent);
    using B = UIPlomButton;
    // Init has two forms told apart by argument count: with no argument it passes nullptr as the
    // callback, with one it moves the script's delegate in. The three Static entries are called on
    // the class, not on a button, so what they set is not tied to one instance.
    lua.Class<B>("UIPlomButton")
        .Base<UIButton>()
        .Field("useDefaultClickCD", &B::useDefaultClickCD)
        .Field("customClickCD", &B::customClickCD)
        .Field("label", &B::label)
        .Field("animType", &B::animType)
        .Field("playSound", &B::playSound)
        .Field("playDefaultSound", &B::playDefaultSound)
        .Field("customSound", &B::customSound)
        .Field("canExecuteEvent", &B::canExecuteEvent)
        .Method("Init", [](B& b) { b.Init(nullptr); })
        .Method("Init", [](B& b, UIPlomButtonVoidDelegate callback) { b.Init(std::move(callback)); })
        .Method("SetBaseScale", &B::SetBaseScale)
        .Method("SetEventCallback", &B::SetEventCallback)
        .Method("SetClickCallback", &B::SetClickCallback)
        .Method("OnClickButton", &B::OnClickButton)
        .Static("SetPlayButtonSoundCallBack", &B::SetPlayButtonSoundCallBack)
        .Static("SetAnimLockScreenCallBack", &B::SetAnimLockScreenCallBack)
        .Static("SetAnimUnlockScreenCallBack", &B::SetAnimUnlockScreenCallBack);
    // Hands the type over a second time under its script name. This string and the one given to
    // Class are separate literals that the compiler cannot compare, so a rename has to change
    // both.
    DeclareComponentType<B>(lua, "UIPlomButton");
}

void RegisterUITabBar(LuaState& lua) {
    // Registers the list type whose elements are Handle<UIPlomButton>, giving it a script name of
    // its own. It stands ahead of the tab bar class, which exposes its buttons through btnList.
    LuaRegisterList<Handle<UIPlomButton>>(lua, "ListUIPlomButton");
    using T = UITabBar;
    // SetSelectIndex(2) from a script becomes SetSelectIndex(2, false), while SetSelectIndex(2,
    // true) passes the force flag through. The short form is spelled out in a lambda because a
    // member function pointer carries no default arguments.
    lua.Class<T>("UITabBar")
        .Base<Behaviour>()
        .Field("btnList", &T::btnList)
        .Method("Init", [](T& t) { t.Init(nullptr); })
        .Method("Init", [](T& t, UITabBarSelectDelegate callback) { t.Init(std::move(callback)); })
        .Method("SetSelectIndex", [](T& t, int index) { t.SetSelectIndex(index, false); })
        .Method("SetSelectIndex", [](T& t, int index, bool force) { t.SetSelectIndex(index, force); })
        .Method("SetDefaultSelectIndex", &T::SetDefaultSelectIndex)
        .Method("GetSelectIndex", &T::GetSelectIndex)
        .Method("GetCount", &T::GetCount)
        .Method("GetButtonByIndex", &T::GetButtonByIndex);
    DeclareComponentType<T>(lua, "UITabBar");

    // The base UILabel already binds "text", but it is bound again here so that reads and writes
    // resolve against UIPlomNameLabel's own text and SetText. maxSizeX is a plain data member, so
    // assigning it runs no setter.
    lua.Class<UIPlomNameLabel>("UIPlomNameLabel")
        .Base<UILabel>()
        .Property(
            "text", [](const UIPlomNameLabel& l) { return l.text(); },
            [](UIPlomNameLabel& l, const std::string& text) { l.SetText(text); })
        .Field("maxSizeX", &UIPlomNameLabel::maxSizeX);
    DeclareComponentType<UIPlomNameLabel>(lua, "UIPlomNameLabel");

    // Both limits are bare fields: a script write only stores the value, and nothing in this
    // binding makes the anchor react to it.
    lua.Class<UIPlomAnchor>("UIPlomAnchor")
        .Base<Behaviour>()
        .Field("minPos", &UIPlomAnchor::minPos)
        .Field("maxPos", &UIPlomAnchor::maxPos);
    DeclareComponentType<UIPlomAnchor>(lua, "UIPlomAnchor");
}

void RegisterUICommonAnimation(LuaState& lua) {
    using A = UICommonAnimation;
    // The script name contains a dot because the enum is nested in the class in C++. It is a
    // single string here, so the class binding below does not create or rename it.
    lua.Enum<A::AnimationName>("UICommonAnimation.AnimationName")
        .Value("None", A::AnimationName::None)
        .Value("Hide", A::AnimationName::Hide)
        .Value("Show", A::AnimationName::Show)
        .Value("Blink", A::AnimationName::Blink);
    using Callback = std::function<void()>;
    // Sequences are built between SeqStart and SeqEnd, with the step calls in between. The step
    // lambdas return what the C++ call returns; without that return, scripts would get nothing
    // back to continue from. Overloads sharing a name differ in argument count: MoveX(120, 0.3)
    // takes the two-number form, and a third number is passed on as an int. A new overload with an
    // existing count would have to be told apart by argument type. Moves take a Vector2, Scale a
    // Vector3.
    lua.Class<A>("UICommonAnimation")
        .Base<Behaviour>()
        .Field("widget", &A::widget)
        .Field("skeletonAnim", &A::skeletonAnim)
        .Field("isHostContainer", &A::isHostContainer)
        .Field("initAnimation", &A::initAnimation)
        .Method("PlayShow", &A::PlayShow)
        .Method("PlayHide", &A::PlayHide)
        .Method("PlayBlink", [](A& a) { a.PlayBlink(); })
        .Method("PlayBlink", [](A& a, float alpha) { a.PlayBlink(alpha); })
        .Method("PlayItemMoveUp", &A::PlayItemMoveUp)
        .Method("PlayItemHit", &A::PlayItemHit)
        .Method("SeqStart", &A::SeqStart)
        .Method("GetCurrentSeq", &A::GetCurrentSeq)
        .Method("SeqEnd", [](A& a) { return a.SeqEnd(); })
        .Method("SeqEnd", [](A& a, float startTime) { return a.SeqEnd(startTime); })
        .Method("SeqEndWithLoop", &A::SeqEndWithLoop)
        .Method("Loop", [](A& a) { return a.Loop(); })
        .Method("Loop", [](A& a, int count) { return a.Loop(count); })
        .Method("Loop", [](A& a, int count, int type) { return a.Loop(count, type); })
        .Method("ClearStackSequence", &A::ClearStackSequence)
        .Method("AppendCallback", [](A& a, Callback c) { return a.AppendCallback(std::move(c)); })
        .Method("InsertCallback",
                [](A& a, float at, Callback c) { return a.InsertCallback(at, std::move(c)); })
        .Method("AppendInterval", &A::AppendInterval)
        .Method("MoveX", [](A& a, float x, float d) { return a.MoveX(x, d); })
        .Method("MoveX", [](A& a, float x, float d, int e) { return a.MoveX(x, d, e); })
        .Method("MoveY", [](A& a, float y, float d) { return a.MoveY(y, d); })
        .Method("MoveY", [](A& a, float y, float d, int e) { return a.MoveY(y, d, e); })
        .Method("Move", [](A& a, Vector2 p, float d) { return a.Move(p, d); })
        .Method("Move", [](A& a, Vector2 p, float d, int e) { return a.Move(p, d, e); })
        .Method("LocalMoveX", [](A& a, float x, float d) { return a.LocalMoveX(x, d); })
        .Method("LocalMoveX", [](A& a, float x, float d, int e) { return a.LocalMoveX(x, d, e); })
        .Method("LocalMoveY", [](A& a, float y, float d) { return a.LocalMoveY(y, d); })
        .Method("LocalMoveY", [](A& a, float y, float d, int e) { return a.LocalMoveY(y, d, e); })
        .Method("LocalMove", [](A& a, Vector2 p, float d) { return a.LocalMove(p, d); })
        .Method("LocalMove", [](A& a, Vector2 p, float d, int e) { return a.LocalMove(p, d, e); })
        .Method("ScaleX", &A::ScaleX)
        .Method("ScaleY", &A::ScaleY)
        // A table with z is a 3-vector; without, the z scale becomes 0.
        .Method("Scale", [](A& a, Vector3 p, float d) { return a.Scale(p, d); })
        .Method("Scale", [](A& a, Vector3 p, float d, int e) { return a.Scale(p, d, e); })
        .Method("RotateZ", [](A& a, float z, float d) { return a.RotateZ(z, d); })
        .Method("RotateZ", [](A& a, float z, float d, int e) { return a.RotateZ(z, d, e); })
        .Method("Fade", &A::Fade)
        .Method("FadeContainer", &A::FadeContainer)
        .Method("FadeSpine", &A::FadeSpine)
        .Method("FadeSpineChildren", &A::FadeSpineChildren)
        .Method("FadeSpineContainer", &A::FadeSpineContainer)
        .Method("SetSpineChildrenAlpha", &A::SetSpineChildrenAlpha)
        .Method("SetCurAlpha", &A::SetCurAlpha);
    DeclareComponentType<A>(lua, "UICommonAnimation");

    // One direction enum serves both halves of the fade, through fadeInDirection and
    // fadeOutDirection.
    lua.Enum<UIFadeDirection>("UIFadeDirection")
        .Value("ToRight", UIFadeDirection::ToRight)
        .Value("ToLeft", UIFadeDirection::ToLeft)
        .Value("ToDown", UIFadeDirection::ToDown)
        .Value("ToUp", UIFadeDirection::ToUp);
    // The two panel name lists are properties with a getter only, so scripts cannot assign a new
    // list. The getter wraps the address of the component's own vector in LuaTableCopy, and the
    // wrapper must therefore not outlive the fade it came from. The remaining settings are plain
    // fields.
    lua.Class<UIFade>("UIFade")
        .Base<Behaviour>()
        .Field("fadeIn", &UIFade::fadeIn)
        .Field("fadeInDirection", &UIFade::fadeInDirection)
        .Field("fadeInDelay", &UIFade::fadeInDelay)
        .Field("fadeInDuration", &UIFade::fadeInDuration)
        .Field("fadeOut", &UIFade::fadeOut)
        .Field("fadeOutDirection", &UIFade::fadeOutDirection)
        .Field("fadeOutDelay", &UIFade::fadeOutDelay)
        .Field("fadeOutDuration", &UIFade::fadeOutDuration)
        .Field("zibboTransIn", &UIFade::zibboTransIn)
        .Field("zibboTransOut", &UIFade::zibboTransOut)
        .Property(
            "transInPanelNames",
            [](const UIFade& f) { return LuaTableCopy<std::vector<std::string>>{&f.transInPanelNames}; })
        .Property("transOutPanelNames", [](const UIFade& f) {
            return LuaTableCopy<std::vector<std::string>>{&f.transOutPanelNames};
        });
    DeclareComponentType<UIFade>(lua, "UIFade");
}

void RegisterUIState(LuaState& lua) {
    using S = UIState;
    // Writing index stores the number without calling any of the SetState methods; a script that
    // wants to switch state has to call one of them. The currentStateName getter takes a mutable
    // reference, so reading it is allowed to alter the object.
    lua.Class<S>("UIState")
        .Base<Behaviour>()
        .Field("index", &S::index)
        .Property("currentStateName", [](S& s) { return s.currentStateName(); })
        .Method("SetState", &S::SetState)
        .Method("SetStateAtIndex", &S::SetStateAtIndex)
        .Method("SetStateAtBool", &S::SetStateAtBool)
        // A number asks for the state named by its digits.
        .Method("HasState", [](const S& s, const std::string& name) { return s.HasState(name); })
        .Method("GetTransform", &S::GetTransform)
        .Method("GetUISprite", &S::GetUISprite)
        .Method("GetUITexture", &S::GetUITexture)
        .Method("GetUILabel", &S::GetUILabel)
        .Method("GetUIWidget", &S::GetUIWidget);
    DeclareComponentType<S>(lua, "UIState");
}

void RegisterUINumSequence(LuaState& lua) {
    using N = UINumSequence;
    // The depth property writes through SetDepth, whereas _depth reaches the raw member and
    // bypasses it. Use _depth only where skipping the setter is intended. The numberAtlas field is
    // likewise stored directly, while text and separatorCornerOffset go through their setters.
    lua.Class<N>("UINumSequence")
        .Base<UITable>()
        .Property(
            "text", [](const N& n) { return n.text(); }, [](N& n, const std::string& v) { n.SetText(v); })
        .Property("depth", &N::depth, &N::SetDepth)
        .Property("separatorCornerOffset", &N::separatorCornerOffset, &N::SetSeparatorCornerOffset)
        .Field("numberAtlas", &N::numberAtlas)
        .Field("_depth", &N::_depth)
        .Method("Clear", &N::Clear);
    // The class derives from UITable, so RegisterUITable describes the layout members it inherits,
    // such as padding and Reposition.
    DeclareComponentType<N>(lua, "UINumSequence");
}

}  // namespace GameCore::Registrations
