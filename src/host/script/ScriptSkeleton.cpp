// Script surface of the skeleton runtime: the component scripts create and drive skeletons
// through, its animation state and track entries with their listener slots, the skeleton with
// its bones and slots, and the data asset.
#include <string>

#include "engine/base/Exception.h"
#include "engine/lua/LuaState.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/skeleton/SkeletonComponent.h"
#include "host/anim/SpineExtensions.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptComponentTypes.h"
#include "host/script/ScriptConversions.h"
#include "host/script/TweenEx.h"

namespace Engine {

// A script function given to a listener pair: its bridge record is the identity, so the same
// function removes what it added.
template <class F>
struct LuaStack<SpineExtensions::Identified<std::function<F>>> {
    // Argument matching is the same as for a plain function, so adding the identity does not
    // change which script values are accepted.
    static bool Is(LuaContext c, int i) { return LuaStack<std::function<F>>::Is(c, i); }
    // Converts one script function into two things: the callable to run, and the address of its
    // bridge record to recognise it by later. The add methods pass both on, the remove methods use
    // the address alone.
    static SpineExtensions::Identified<std::function<F>> Get(LuaContext c, int i) {
        auto arg = LuaDelegateArg<F>::Get(c, i);
        // The identity is a bare pointer, so it owns nothing and does not by itself keep the
        // record alive. Use it for comparison; std::function has no equality between two
        // callables, which is why the address is needed at all.
        return {arg.record.get(), std::move(arg.function)};
    }
};

}  // namespace Engine

namespace GameCore::Registrations {

using namespace ::Engine;

namespace {

// Scripts reach the runtime's parts through an initialised component.
SkeletonComponent& Ready(SkeletonComponent& component) {
    // False is the overwrite argument, so reading a property does not ask for a rebuild of a
    // skeleton that is already there. A component not yet set up gets its setup here, on first
    // access.
    if (!component.Initialize(false)) {
        // Without this throw the callers would go on to dereference the component's state or
        // skeleton pointer. The message carries the game object's name so the failing component
        // can be found from the script error.
        throw Exception("SkeletonComponent: \"" + component.gameObject()->name + "\" has no skeleton to drive");
    }
    // Returning the same component lets callers write *Ready(c).state. Member access binds before
    // the star, so Ready has finished before the pointer is read.
    return component;
}

}  // namespace

// The listener pairs, on the animation state and on a track entry alike.
template <class T>
void RegisterListenerPairs(LuaClass<T>& cls) {
    using X = SpineExtensions;
    using Fn = X::Added;
    using Ev = X::AddedEvent;
    // Removal takes the function itself: while it is added its bridge record is alive and found again.
    cls.Method("AddEventListener", [](T& t, Ev l) { X::AddEventListener(t, std::move(l)); })
        .Method("RemoveEventListener", [](T& t, Ev l) { X::RemoveEventListener(t, l.identity); })
        .Method("AddStartListener", [](T& t, Fn l) { X::AddStartListener(t, std::move(l)); })
        .Method("RemoveStartListener", [](T& t, Fn l) { X::RemoveStartListener(t, l.identity); })
        .Method("AddInterruptListener", [](T& t, Fn l) { X::AddInterruptListener(t, std::move(l)); })
        .Method("RemoveInterruptListener", [](T& t, Fn l) { X::RemoveInterruptListener(t, l.identity); })
        .Method("AddEndListener", [](T& t, Fn l) { X::AddEndListener(t, std::move(l)); })
        .Method("RemoveEndListener", [](T& t, Fn l) { X::RemoveEndListener(t, l.identity); })
        .Method("AddDisposeListener", [](T& t, Fn l) { X::AddDisposeListener(t, std::move(l)); })
        .Method("RemoveDisposeListener", [](T& t, Fn l) { X::RemoveDisposeListener(t, l.identity); })
        .Method("AddCompleteListener", [](T& t, Fn l) { X::AddCompleteListener(t, std::move(l)); })
        .Method("RemoveCompleteListener", [](T& t, Fn l) { X::RemoveCompleteListener(t, l.identity); });
}

// The extension operations, called by scripts as methods of the component.
void RegisterSpineExtensions(LuaState& lua) {
    using X = SpineExtensions;
    using C = SkeletonComponent;
    using Names = LuaArray<std::string>;
    using Sprites = LuaArray<std::shared_ptr<Sprite>>;
    using Atlases = LuaArray<std::shared_ptr<AtlasAsset>>;
    using SpritePtr = std::shared_ptr<Sprite>;
    using TexturePtr = std::shared_ptr<Texture2D>;
    // Opens the class under the same name that RegisterSkeletonComponent uses, so both sets of
    // members belong to one script class. Every lambda takes the component first, which is what
    // makes it callable as a method. Where a name appears more than once, the forms differ in the
    // number or types of their arguments, so a new form must stay distinguishable from those
    // already there.
    lua.Class<SkeletonComponent>("Engine.SkeletonComponent")
        .Method("ReplaceSlotAttachments",
                [](C& c, const Names& slots, const Names& keys, const Sprites& sprites, bool repack) {
                    // Slots, keys and sprites travel as three separate lists, unwrapped to their
                    // items. Their lengths are not compared here, so how entries pair up is
                    // settled in SpineExtensions.
                    X::ReplaceSlotAttachments(c, slots.items, keys.items, sprites.items, repack);
                })
        .Method("ReplaceSlotAttachment", [](C& c, const std::string& slot, const std::string& key,
                                            SpritePtr sprite) { X::ReplaceSlotAttachment(c, slot, key, sprite); })
        .Method("ReplaceSlotAttachment",
                [](C& c, const std::string& slot, const std::string& key, SpritePtr sprite, bool repack) {
                    // The form with repack is registered apart from the one without it. A script
                    // that leaves the flag out reaches the shorter native call, so no default
                    // value is repeated in this binding.
                    X::ReplaceSlotAttachment(c, slot, key, sprite, repack);
                })
        .Method("ReplaceSlotAttachment", [](C& c, const std::string& slot, const std::string& key,
                                            TexturePtr texture) { X::ReplaceSlotAttachment(c, slot, key, texture); })
        .Method("ReplaceSlotAttachment",
                [](C& c, const std::string& slot, const std::string& key, TexturePtr texture, bool repack) {
                    // This form has as many arguments as the sprite one and differs in the type of
                    // the third. The choice between them rests on whether the script passes a
                    // Sprite or a Texture2D.
                    X::ReplaceSlotAttachment(c, slot, key, texture, repack);
                })
        .Method("ReplaceRegionAttachments", [](C& c, const Names& slots, const Atlases& atlases, const Names& regions) {
            // All three arguments are lists here, atlases included. A script replacing one region
            // still passes lists, each with one entry.
            X::ReplaceRegionAttachments(c, slots.items, atlases.items, regions.items);
        })
        .Method("SetMaterialOverride",
                [](C& c, const std::string& shader, int queue) { X::SetMaterialOverride(c, shader, queue); })
        .Method("ForceUpdate", [](C& c) { X::ForceUpdate(c); })
        .Method("Play", [](C& c, const std::string& name) { return X::Play(c, name); })
        .Method("Play", [](C& c, const std::string& name, bool loop) { return X::Play(c, name, loop); })
        .Method("Play", [](C& c, int track, const std::string& name, bool loop) { return X::Play(c, track, name, loop); })
        .Method("SetAnimation",
                [](C& c, int track, const std::string& name, bool loop) { return X::SetAnimation(c, track, name, loop); })
        .Method("PlayWithCallback", [](C& c, const std::string& name, X::Listener f) {
            // The listener arrives by value and is moved on, which spares a second copy of the
            // function object.
            return X::PlayWithCallback(c, name, std::move(f));
        })
        .Method("PlayWithCallback", [](C& c, int track, const std::string& name, X::Listener f) {
            // With a track the number comes first: PlayWithCallback(1, name, f) instead of
            // PlayWithCallback(name, f). The other methods with an optional track keep the same
            // order.
            return X::PlayWithCallback(c, track, name, std::move(f));
        })
        .Method("PlayList", [](C& c, const Names& names, bool loopLast) { return X::PlayList(c, names.items, loopLast); })
        .Method("PlayList", [](C& c, int track, const Names& names, bool loopLast) {
            // The first argument tells the two forms apart: a list in PlayList(names, true), a
            // number in PlayList(1, names, true). The flag is loopLast in both.
            return X::PlayList(c, track, names.items, loopLast);
        })
        .Method("Stop", [](C& c) { return X::Stop(c); })
        .Method("Stop", [](C& c, int track) { return X::Stop(c, track); })
        .Method("Resume", [](C& c) { return X::Resume(c); })
        .Method("Resume", [](C& c, int track) { return X::Resume(c, track); })
        .Method("GetTrackTime", [](C& c, int track) { return X::GetTrackTime(c, track); })
        .Method("GetFirstTrackTime", [](C& c) { return X::GetFirstTrackTime(c); })
        .Method("OnEvent", [](C& c, X::EventListener f) { return X::OnEvent(c, std::move(f)); })
        .Method("OnEvent", [](C& c, int track, X::EventListener f) { return X::OnEvent(c, track, std::move(f)); })
        .Method("OnComplete", [](C& c, X::Listener f) { return X::OnComplete(c, std::move(f)); })
        .Method("OnComplete", [](C& c, int track, X::Listener f) { return X::OnComplete(c, track, std::move(f)); })
        .Method("HasAnimation", [](C& c, const std::string& name) { return X::HasAnimation(c, name); })
        .Method("GetAnimationDuration", [](C& c, const std::string& name) { return X::GetAnimationDuration(c, name); })
        .Method("GotoAndStopByProgress",
                [](C& c, const std::string& name, float progress) { X::GotoAndStopByProgress(c, name, progress); })
        .Method("SetAttachment",
                [](C& c, const std::string& slot, const std::string& name) { X::SetAttachment(c, slot, name); })
        .Method("SetAttachmentAlpha",
                [](C& c, const std::string& skin, const std::string& slot, const std::string& name, float alpha) {
                    // The order is skin, slot, attachment name, alpha. The first three are all
                    // strings, so swapped arguments still match this signature and are not caught
                    // by the conversion.
                    X::SetAttachmentAlpha(c, skin, slot, name, alpha);
                })
        .Method("SetAllSlotMaterialOverride",
                [](C& c, std::shared_ptr<Material> material) { X::SetAllSlotMaterialOverride(c, std::move(material)); })
        .Method("SetSlotMaterialOverride", [](C& c, const std::string& slot, std::shared_ptr<Material> material) {
            // The shared pointer is taken by value and moved, so the call holds its own share of
            // the material until it hands that share over.
            X::SetSlotMaterialOverride(c, slot, std::move(material));
        })
        .Method("GetSlotMaterial", [](C& c, const std::string& slot) { return X::GetSlotMaterial(c, slot); })
        .Method("ClearCustomSlotMaterials", [](C& c) { X::ClearCustomSlotMaterials(c); })
        .Method("GetBonePosition", [](C& c, const std::string& bone, const std::string& animation, float time) {
            // The animation and the time are arguments, so the caller states which moment of which
            // animation it asks about. The slot variants below take the same pair.
            return X::GetBonePosition(c, bone, animation, time);
        })
        .Method("GetBonePositionBySlot", [](C& c, const std::string& slot, const std::string& animation, float time) {
            // Starts from a slot name instead of a bone name. Both are strings, so the method name
            // is what tells them apart, and an overload could not.
            return X::GetBonePositionBySlot(c, slot, animation, time);
        })
        .Method("GetAttachmentBoundsBySlot",
                [](C& c, const std::string& slot, const std::string& animation, float time) {
                    // Answers with bounds where the two methods above answer with a position; the
                    // slot, animation and time arguments have the same order as in
                    // GetBonePositionBySlot.
                    return X::GetAttachmentBoundsBySlot(c, slot, animation, time);
                })
        .Method("GetAllSlotNameList", [](C& c) { return Names{X::GetAllSlotNameList(c)}; })
        .Method("DOFade", [](C& c, float end, float duration) { return TweenEx::DOFade(c, end, duration); })
        .Method("DOSlotFade", [](C& c, const std::string& slot, const std::string& attachment, float end, float duration) {
            // The two fades go to TweenEx, not to SpineExtensions, and hand its result back to the
            // script. End value comes before duration, as in the tween constructors on other
            // classes.
            return TweenEx::DOSlotFade(c, slot, attachment, end, duration);
        });
}

// Binds the component's settings as plain fields and its runtime parts as properties that pass
// through Ready. Reading state or skeleton can therefore initialise the component, and throws when
// that fails. The valid property skips Ready, so a script can ask it without setting anything up.
// The lower-case and capitalised names, state and AnimationState, skeleton and Skeleton, reach the
// same two objects.
void RegisterSkeletonComponent(LuaState& lua) {
    // AnimationName is a string field of the component and AnimationState the live object behind
    // it; despite the similar names, one is written directly and the other goes through Ready.
    lua.Class<SkeletonComponent>("Engine.SkeletonComponent")
        .Base<Behaviour>()
        .Field("skeletonDataAsset", &SkeletonComponent::skeletonDataAsset)
        .Field("initialSkinName", &SkeletonComponent::initialSkinName)
        .Field("AnimationName", &SkeletonComponent::AnimationName)
        .Field("loop", &SkeletonComponent::loop)
        .Field("timeScale", &SkeletonComponent::timeScale)
        .Field("useForUi", &SkeletonComponent::useForUi)
        .Property("valid", [](const SkeletonComponent& c) { return c.valid(); })
        .Property("state", [](SkeletonComponent& c) -> AnimationState& { return *Ready(c).state; })
        .Property("AnimationState", [](SkeletonComponent& c) -> AnimationState& { return *Ready(c).state; })
        .Property("skeleton", [](SkeletonComponent& c) -> Skeleton& { return *Ready(c).skeleton; })
        .Property("Skeleton", [](SkeletonComponent& c) -> Skeleton& { return *Ready(c).skeleton; })
        .Method("Initialize", [](SkeletonComponent& c, bool overwrite) { return c.Initialize(overwrite); })
        .Method("Update", [](SkeletonComponent& c, float delta) { c.Update(delta); })
        .Method("LateUpdate", [](SkeletonComponent& c) { c.LateUpdate(); });
    // Adds the extension methods to the class opened above. They are registered from here, so
    // registering the component brings them along with no separate call.
    RegisterSpineExtensions(lua);
    DeclareComponentType<SkeletonComponent>(lua, "SkeletonComponent");
}

// Of the skeleton data, scripts get the scale and the default mix, both writable. They are members
// of the asset, so a change is seen by whoever reads the same asset object.
void RegisterSkeletonDataAsset(LuaState& lua) {
    lua.Class<SkeletonDataAsset>("Engine.SkeletonDataAsset")
        .Base<Object>()
        .Field("scale", &SkeletonDataAsset::scale)
        .Field("defaultMix", &SkeletonDataAsset::defaultMix);
    // No members beyond those of Object, but the type has to be known to scripts:
    // ReplaceRegionAttachments takes a list of these assets.
    lua.Class<AtlasAsset>("Engine.AtlasAsset").Base<Object>();
}

// Gives scripts two routes to the same events. The fields Start to Event expose the state's own
// members, while the listener pairs go through SpineExtensions, which adds and removes single
// functions by identity. Tracks are addressed by number throughout.
void RegisterAnimationState(LuaState& lua) {
    lua.Class<AnimationState>("Engine.AnimationState")
        .Field("timeScale", &AnimationState::timeScale)
        .Method("SetAnimation", [](AnimationState& s, int track, const std::string& name, bool loop) {
            // The animation is given by name. The result goes back to the script, so it can carry
            // on with what was started.
            return s.SetAnimation(track, name, loop);
        })
        .Method("AddAnimation", [](AnimationState& s, int track, const std::string& name, bool loop, float delay) {
            // Takes one argument more than SetAnimation, the delay, and it comes last, after the
            // loop flag.
            return s.AddAnimation(track, name, loop, delay);
        })
        .Method("SetEmptyAnimation", [](AnimationState& s, int track, float mix) { return s.SetEmptyAnimation(track, mix); })
        .Method("ClearTracks", [](AnimationState& s) { s.ClearTracks(); })
        .Method("ClearTrack", [](AnimationState& s, int track) { s.ClearTrack(track); })
        .Method("GetCurrent", [](const AnimationState& s, int track) { return s.GetCurrent(track); })
        .Field("Start", &AnimationState::Start)
        .Field("Interrupt", &AnimationState::Interrupt)
        .Field("End", &AnimationState::End)
        .Field("Dispose", &AnimationState::Dispose)
        .Field("Complete", &AnimationState::Complete)
        .Field("Event", &AnimationState::Event);
    // RegisterListenerPairs takes a non-const reference, which a temporary cannot bind to, so the
    // class is fetched again into a named variable. The name must match the one above exactly, or
    // the pairs would end up on another class.
    auto state = lua.Class<AnimationState>("Engine.AnimationState");
    RegisterListenerPairs(state);
}

// Binds one playing or queued entry. Timing and mixing values are writable fields; the track index
// is read-only, so a script cannot relabel an entry with another track. Animation, IsComplete,
// AnimationTime and Next have a getter and no setter.
void RegisterTrackEntry(LuaState& lua) {
    // The Animation property yields the animation's name, not an object. It reads through the
    // entry's animation pointer, so the entry must have an animation when this is asked.
    lua.Class<TrackEntry>("Engine.TrackEntry")
        .Property("Animation", [](const TrackEntry& e) { return e.animation->name; })
        .ReadOnlyField("TrackIndex", &TrackEntry::trackIndex)
        .Field("Loop", &TrackEntry::loop)
        .Field("Delay", &TrackEntry::delay)
        .Field("TimeScale", &TrackEntry::timeScale)
        .Field("TrackTime", &TrackEntry::trackTime)
        .Field("TrackEnd", &TrackEntry::trackEnd)
        .Field("AnimationStart", &TrackEntry::animationStart)
        .Field("AnimationEnd", &TrackEntry::animationEnd)
        .Field("Alpha", &TrackEntry::alpha)
        .Field("MixDuration", &TrackEntry::mixDuration)
        .Property("IsComplete", [](const TrackEntry& e) { return e.IsComplete(); })
        .Property("AnimationTime", [](const TrackEntry& e) { return e.AnimationTime(); })
        .Property("Next", [](const TrackEntry& e) { return e.next; })
        .Field("Start", &TrackEntry::Start)
        .Field("Interrupt", &TrackEntry::Interrupt)
        .Field("End", &TrackEntry::End)
        .Field("Dispose", &TrackEntry::Dispose)
        .Field("Complete", &TrackEntry::Complete)
        .Field("Event", &TrackEntry::Event);
    // Same arrangement as for the animation state: a named variable for the reference parameter.
    // Listeners added here go to this entry and not to the state that plays it.
    auto entry = lua.Class<TrackEntry>("Engine.TrackEntry");
    // The template is instantiated with TrackEntry, so SpineExtensions must offer every add and
    // remove operation for this type as well as for AnimationState; a missing one stops the build.
    RegisterListenerPairs(entry);
}

// The script name is Engine.SkeletonEvent although the C++ type is Engine::Event. Everything on it
// is read-only, so a listener can look at an event but not alter it for the listeners after it.
// Name comes from the event's data, and an event without data gives an empty string instead of a
// null access.
void RegisterSkeletonEvent(LuaState& lua) {
    lua.Class<Engine::Event>("Engine.SkeletonEvent")
        .Property("Name", [](const Engine::Event& e) { return e.data != nullptr ? e.data->name : std::string(); })
        .ReadOnlyField("Time", &Engine::Event::time)
        .ReadOnlyField("Int", &Engine::Event::intValue)
        .ReadOnlyField("Float", &Engine::Event::floatValue)
        .ReadOnlyField("String", &Engine::Event::stringValue);
}

// Binds position, scale, colour and pose control. The a property exists because alpha lies inside
// color and is no direct member to point at. Its setter touches alpha alone: with color (1, 0.5,
// 0, 1), writing a = 0.25 leaves (1, 0.5, 0, 0.25).
void RegisterSkeleton(LuaState& lua) {
    lua.Class<Skeleton>("Engine.Skeleton")
        .Field("x", &Skeleton::x)
        .Field("y", &Skeleton::y)
        .Field("scaleX", &Skeleton::scaleX)
        .Field("scaleY", &Skeleton::scaleY)
        .Field("color", &Skeleton::color)
        .Property("a", [](const Skeleton& s) { return s.color.a; }, [](Skeleton& s, float a) { s.color.a = a; })
        .Method("SetSkin", [](Skeleton& s, const std::string& name) { return s.SetSkin(name); })
        .Method("SetAttachment", [](Skeleton& s, const std::string& slot, const std::string& name) {
            // The slot comes first and the attachment second, both strings. The component's
            // SetAttachment uses the same order but goes through SpineExtensions, whereas this one
            // calls the skeleton directly.
            return s.SetAttachment(slot, name);
        })
        .Method("SetToSetupPose", [](Skeleton& s) { s.SetToSetupPose(); })
        .Method("SetBonesToSetupPose", [](Skeleton& s) { s.SetBonesToSetupPose(); })
        .Method("SetSlotsToSetupPose", [](Skeleton& s) { s.SetSlotsToSetupPose(); })
        .Method("UpdateWorldTransform", [](Skeleton& s) { s.UpdateWorldTransform(); })
        .Method("FindBone", [](const Skeleton& s, const std::string& name) { return s.FindBone(name); })
        .Method("FindSlot", [](const Skeleton& s, const std::string& name) { return s.FindSlot(name); });
}

// Scripts pose a bone through x, y, rotation and scale. The world position can be read but not
// assigned, since it is a result and not an input. Name belongs to the bone's data and has no
// setter.
void RegisterBone(LuaState& lua) {
    lua.Class<Bone>("Engine.Bone")
        .Property("Name", [](const Bone& b) { return b.data.name; })
        .Field("x", &Bone::x)
        .Field("y", &Bone::y)
        .Field("rotation", &Bone::rotation)
        .Field("scaleX", &Bone::scaleX)
        .Field("scaleY", &Bone::scaleY)
        .ReadOnlyField("worldX", &Bone::worldX)
        .ReadOnlyField("worldY", &Bone::worldY);
}

// The slot's colour is writable, while its name and bone can only be read. No attachment is bound
// here; scripts change it through SetAttachment on the skeleton or the component, naming the slot.
void RegisterSlot(LuaState& lua) {
    lua.Class<Slot>("Engine.Slot")
        .Property("Name", [](const Slot& s) { return s.data.name; })
        .Field("color", &Slot::color)
        .Property("Bone", [](const Slot& s) { return s.bone; });
}

}  // namespace GameCore::Registrations
