// Script surface of the asset manager, and the prefab it hands out so scripts can build it.
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/AudioClip.h"
#include "engine/bundle/Prefab.h"
#include "engine/lua/LuaState.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "host/assets/AssetManager.h"
#include "host/files/VirtualFile.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptConversions.h"

namespace GameCore {
// Appears here just as the pointer Init takes and passes on, so a declaration is enough and the
// engine's header stays out.
class GameEngine;
}

namespace {

// The asset paths of a multi-asset load: a Lua array (from 1) of strings; nil is no paths.
struct AssetPaths {
    // In the order of the Lua array: entry 1 of the table is items[0].
    std::vector<std::string> items;
};

}  // namespace

namespace Engine {

template <>
struct LuaStack<AssetPaths> {
    // Looks at the value's own type, not at its entries. A table holding a bad entry therefore
    // passes here and is refused by Get, which can name the entry. None is accepted along with
    // nil, so a missing argument counts as no paths.
    static bool Is(LuaContext c, int i) {
        LuaType type = LuaApi::Type(c.L, i);
        return type == LuaType::Nil || type == LuaType::None || type == LuaType::Table;
    }
    static AssetPaths Get(LuaContext c, int i) {
        AssetPaths paths;
        LuaType type = LuaApi::Type(c.L, i);
        if (type == LuaType::Nil || type == LuaType::None) {
            return paths;
        }
        // Get does not rely on Is having run first and refuses other types itself.
        if (type != LuaType::Table) {
            detail::ThrowExpected(c, i, "table");
        }
        // The loop pushes entries, which would shift a relative index. With five values on the
        // stack, -1 means slot 5 now but slot 6 after the first push.
        int table = LuaApi::AbsIndex(c.L, i);
        // An empty table gives 0, so the loop is skipped and the result equals that for nil.
        std::size_t count = LuaApi::ObjLen(c.L, table);
        paths.items.reserve(count);
        for (std::size_t n = 1; n <= count; ++n) {
            LuaApi::RawGetI(c.L, table, static_cast<int>(n));
            // One bad entry fails the whole argument, so a load never starts with part of its
            // paths.
            if (!LuaStack<std::string>::Is(c, -1)) {
                // Described before the pop, while the entry is still on top of the stack; the text
                // is a copy and outlives it.
                std::string got = LuaApi::Describe(c.L, -1);
                LuaApi::SetTop(c.L, -2);
                // The error carries the position of the table argument and its text names the
                // entry: for {"a", true} it begins "entry 2 is ".
                throw LuaArgumentError(table, "entry " + std::to_string(n) + " is " + got);
            }
            paths.items.push_back(LuaStack<std::string>::Get(c, -1));
            // Drops the entry just read, so the loop needs one extra stack slot however long the
            // list is.
            LuaApi::SetTop(c.L, -2);
        }
        return paths;
    }
};

}  // namespace Engine

namespace GameCore::Registrations {

using ::Engine::LuaArray;
using ::Engine::LuaState;

// Lists returned to scripts are wrapped in LuaArray to cross as Lua tables. The incoming paths use
// AssetPaths instead, because LuaArray refuses nil. GarbageCollect is bound twice so that a script
// may leave out the callback; that form passes nullptr.
void RegisterAssetManager(LuaState& lua) {
    using M = GameCore::AssetManager;
    using Files = LuaArray<std::shared_ptr<const GameCore::VirtualFile>>;
    using Names = LuaArray<std::string>;
    lua.Class<M>("GameCore.AssetManager")
        .Constructor([]() { return std::make_shared<M>(); })
        .Method(
            "LoadAssetsAsync",
            [](M& m, const AssetPaths& assetPaths, M::OnAssetLoaded onLoad, M::OnAssetLoadProgress onProgress,
               M::OnAllAssetsLoaded onComplete, M::OnAssetLoadError onError) {
                m.LoadAssetsAsync(assetPaths.items, std::move(onLoad), std::move(onProgress),
                                  std::move(onComplete), std::move(onError));
            })
        .Method("GarbageCollect",
                [](M& m, M::OnAllAssetsLoaded onComplete) { m.GarbageCollect(std::move(onComplete)); })
        .Method("GarbageCollect", [](M& m) { m.GarbageCollect(nullptr); })
        .Method("ReloadAssetConfig", &M::ReloadAssetConfig)
        .Method("IsAssetLoaded", [](const M& m, const std::string& path) { return m.IsAssetLoaded(path); })
        .Method("Init", [](M& m, GameEngine* engine) { return m.Init(engine); })
        .Method("IsAssetExist", &M::IsAssetExist)
        .Method(
            "GetNotExistDependBundleVirtualFiles",
            [](M& m, const std::string& path) { return Files{m.GetNotExistDependBundleVirtualFiles(path)}; })
        .Method("GetNotExistDependBundleFileNames",
                [](M& m, const std::string& path) { return Names{m.GetNotExistDependBundleFileNames(path)}; })
        .Method("GetPrefab", [](M& m, const std::string& path) { return m.GetPrefab(path); })
        .Method("HasAsset", [](const M& m, const std::string& path) { return m.HasAsset(path); })
        .Method("GetTexture2D", [](M& m, const std::string& path) { return m.GetTexture2D(path); })
        .Method("GetAsset", [](M& m, const std::string& path) { return m.GetAsset(path); })
        .Method("GetShader", [](M& m, const std::string& path) { return m.GetShader(path); })
        .Method("GetSprite", [](M& m, const std::string& path) { return m.GetSprite(path); })
        .Method("GetAudioClip", [](M& m, const std::string& path) { return m.GetAudioClip(path); })
        .Method("LoadAssetBundlePersistent", &M::LoadAssetBundlePersistent)
        .Method("ClearPersistentBundle", &M::ClearPersistentBundle)
        .Method("Collect", &M::Collect)
        .Method("CollectForce", &M::CollectForce);
}

// What a script can ask of a clip the asset manager hands out; playback comes with audio output.
void RegisterAudioClip(LuaState& lua) {
    using A = ::Engine::AudioClip;
    // No property gets a setter, so scripts read the clip's format and length but cannot change
    // them here.
    lua.Class<A>("Engine.AudioClip")
        .Base<::Engine::Object>()
        .Property("channels", &A::channels)
        .Property("frequency", &A::frequency)
        .Property("samples", &A::samples)
        .Property("length", &A::length);
}

// Completes the path that starts at the asset manager: GetPrefab returns the prefab and
// Instantiate builds from it. The two overloads are told apart by the parent argument, and both
// take the prefab as const, so it can be instantiated repeatedly.
void RegisterPrefab(LuaState& lua) {
    using P = ::Engine::Prefab;
    lua.Class<P>("Engine.Prefab")
        .Base<::Engine::Object>()
        .Method("Instantiate", [](const P& p) { return p.Instantiate(); })
        .Method("Instantiate", [](const P& p, ::Engine::Transform* parent) { return p.Instantiate(parent); });
}

}  // namespace GameCore::Registrations
