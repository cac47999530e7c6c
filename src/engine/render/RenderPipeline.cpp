/*
 * Renders every camera once per frame and saves the screen image as PNG. The screen texture is a
 * shared static, made on demand by screen() and dropped by Reset. Attach ties RenderFrame to the
 * player's Render phase, while ScheduleScreenshot uses the render counter to avoid drawing a frame
 * twice.
 */
#include "engine/render/RenderPipeline.h"

#include <fstream>
#include <memory>

#include "engine/base/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/Player.h"
#include "engine/scene/Screen.h"

namespace Engine {

namespace {

std::shared_ptr<RenderTexture>& ScreenImage() {
    static std::shared_ptr<RenderTexture> screen;
    return screen;
}

// Frames rendered so far, so a screenshot knows whether this frame was drawn already.
long long renderCount = 0;

}  // namespace

// A size change replaces the texture object, so don't keep the returned reference across frames.
// Sizes are raised to at least 1 x 1.
RenderTexture& RenderPipeline::screen() {
    std::shared_ptr<RenderTexture>& texture = ScreenImage();
    const int w = std::max(Engine::Screen::width(), 1), h = std::max(Engine::Screen::height(), 1);
    if (texture == nullptr || texture->width() != w || texture->height() != h) {
        texture = MakeObject<RenderTexture>(w, h, 24);
        texture->name = "Screen";
    }
    texture->Create();
    return *texture;
}

void RenderPipeline::RenderFrame() {
    // Called for its side effect: the texture matches the current screen size before the first
    // camera renders.
    screen();
    for (Camera* camera : Camera::allCameras()) {
        camera->Render();
    }
    ++renderCount;
}

ScopedConnection RenderPipeline::Attach(Player& player) {
    return player.AddHook(FramePhase::Render, [] { RenderFrame(); });
}

bool RenderPipeline::WritePng(const RenderTexture& texture, const std::string& path) {
    if (!texture.HasPixels()) {
        Log::Error("RenderPipeline::WritePng: the render texture \"" + texture.name + "\" is released");
        return false;
    }
    Image image{texture.width(), texture.height(),
                std::vector<Color32>(texture.data(), texture.data() + static_cast<std::size_t>(texture.width()) *
                                                                           static_cast<std::size_t>(texture.height()))};
    std::string error;
    const std::vector<std::uint8_t> bytes = ImageCodec::EncodePng(image, error);
    if (bytes.empty()) {
        Log::Error("RenderPipeline::WritePng: " + error);
        return false;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check flushes buffered bytes, so a late write failure also shows in the
    // stream state.
    file.close();
    if (!file) {
        Log::Error("RenderPipeline::WritePng: cannot write \"" + path + "\"");
        return false;
    }
    return true;
}

bool RenderPipeline::WriteScreenshot(const std::string& path) {
    RenderFrame();
    return WritePng(screen(), path);
}

// With 10 frames run, a frame of 1 gives target 11, which matches in the hooks while framesRun()
// still reads 10.
void RenderPipeline::ScheduleScreenshot(Player& player, std::string path, int frame) {
    const int target = player.framesRun() + frame;
    // Shared by both hooks. The counter never goes below 0, so -1 matches no count until the first
    // hook stores one.
    auto before = std::make_shared<long long>(-1);
    // LuaTick is the last step before the player decides whether this frame renders.
    player.AddHook(FramePhase::LuaTick, [&player, target, before] {
        if (player.framesRun() + 1 == target) {
            player.RequestRender();
            *before = renderCount;
        }
    });
    player.AddHook(FramePhase::Render, [&player, target, before, path = std::move(path)] {
        if (player.framesRun() + 1 != target) {
            return;
        }
        // An unchanged count means nothing has drawn since LuaTick: 7 stored and still 7 renders
        // here, while 8 means the image is ready to write.
        if (renderCount == *before) {
            RenderFrame();
        }
        (void)WritePng(screen(), path);
    });
}

void RenderPipeline::Reset() {
    ScreenImage().reset();
    RenderTexture::SetActive(nullptr);
    RenderTexture::ReleaseFreeTemporaries();
}

}  // namespace Engine
