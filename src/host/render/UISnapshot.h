#pragma once

#include <memory>
#include <string>

#include "engine/scene/Behaviour.h"

namespace Engine {
class RenderTexture;
class Texture2D;
}  // namespace Engine

// Renders the camera on its object once into a prepared texture and reads it back as a 2D
// texture, optionally written as a PNG inside the game's writable directory. Each Prepare serves
// one Capture. Main thread only.
class UISnapshot : public ::Engine::Cloneable<UISnapshot, ::Engine::Behaviour> {
public:
    UISnapshot() = default;
    UISnapshot(const UISnapshot& other) : Cloneable(other) {}

    std::shared_ptr<::Engine::RenderTexture> renderTexture;

    void Prepare(int width, int height);
    std::shared_ptr<::Engine::Texture2D> Capture(int width, int height);
    // The area starts at (xPos, yPos), pixels from the bottom left of the prepared texture; parts
    // of it outside that texture stay clear. An empty path writes nothing; any other must lie
    // inside the writable directory (a relative one is taken from there).
    std::shared_ptr<::Engine::Texture2D> Capture(float xPos, float yPos, int width, int height,
                                                 const std::string& pngPath);

    // The file a snapshot path names, or "" when it leaves the writable directory.
    static std::string ConfinedPath(const std::string& pngPath);

protected:
    void OnDestroy() override;

private:
    std::shared_ptr<::Engine::Texture2D> Read(int x, int y, int width, int height, bool clamp);
};
