/*
 * Gives Lua scripts control of audio sources and access to clipboard text, through two independent
 * registration functions that share only the LuaState they are handed.
 */
#include "engine/audio/AudioSource.h"
#include "engine/bundle/AudioClip.h"
#include "engine/devices/Clipboard.h"
#include "engine/lua/LuaState.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptComponentTypes.h"

namespace GameCore::Registrations {

using ::Engine::LuaState;

void RegisterAudioSource(LuaState& lua) {
    using A = ::Engine::AudioSource;
    // Fields bind straight to data members, so writing volume runs no setter, whereas writing time
    // goes through SetTime.
    lua.Class<A>("Engine.AudioSource")
        .Base<::Engine::Behaviour>()
        .Field("clip", &A::clip)
        .Field("volume", &A::volume)
        .Field("loop", &A::loop)
        .Field("mute", &A::mute)
        .Field("playOnAwake", &A::playOnAwake)
        .Property("isPlaying", &A::isPlaying)
        .Property("time", &A::time, &A::SetTime)
        .Method("Play", &A::Play)
        .Method("Stop", &A::Stop)
        .Method("Pause", &A::Pause)
        .Method("UnPause", &A::UnPause)
        .Method("PlayOneShot", [](A& a, std::shared_ptr<::Engine::AudioClip> clip) { a.PlayOneShot(clip); })
        .Method("PlayOneShot", [](A& a, std::shared_ptr<::Engine::AudioClip> clip, float volumeScale) {
            // The form without volumeScale leaves the scale to the engine's default.
            a.PlayOneShot(clip, volumeScale);
        });
    // The class binding alone gives members; this also declares the type as a component under its
    // short name.
    DeclareComponentType<A>(lua, "AudioSource");
}

// The device services' clipboard: the desktop's while a window is open.
void RegisterClipboard(LuaState& lua) {
    using C = ::Engine::Clipboard;
    lua.Class<C>("Clipboard").Static("SetText", &C::SetText).Static("GetText", &C::GetText);
}

}  // namespace GameCore::Registrations
