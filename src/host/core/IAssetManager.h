#pragma once

#include <memory>
#include <string>

namespace Engine {
class Object;
class Prefab;
class Texture2D;
class Sprite;
class AudioClip;
}  // namespace Engine

namespace GameCore {

// What scripts and the engine reach on the asset manager. Each getter takes an asset path and gives
// the loaded asset of that kind, or null. The caller's shared pointer is what keeps the asset in
// memory; the manager's records hold assets weakly. Main thread only.
class IAssetManager {
public:
    virtual ~IAssetManager() = default;

    virtual std::shared_ptr<Engine::Prefab> GetPrefab(const std::string& path) = 0;
    virtual std::shared_ptr<Engine::Texture2D> GetTexture2D(const std::string& path) = 0;
    virtual std::shared_ptr<Engine::Sprite> GetSprite(const std::string& path) = 0;
    virtual std::shared_ptr<Engine::AudioClip> GetAudioClip(const std::string& path) = 0;
    virtual std::shared_ptr<Engine::Object> GetAsset(const std::string& path) = 0;
    // The asset table lists the path.
    virtual bool HasAsset(const std::string& path) const = 0;
    virtual bool IsAssetLoaded(const std::string& path) const = 0;
};

}  // namespace GameCore
