/*
 * Turns one camera rendering into a 2D texture and, on request, a PNG file. Prepare makes the
 * render texture and hands it to the camera. Both Capture forms go through Read, which renders,
 * copies the asked area and gives the render texture up, so a second successful Capture needs a
 * second Prepare. The renderTexture field carries the state between these calls, and OnDestroy
 * releases it if it is still held.
 */
#include "host/render/UISnapshot.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/base/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Application.h"
#include "engine/scene/GameObject.h"

using namespace Engine;

namespace {

// Rounds down, so -0.5 becomes -1 where a plain cast gives 0. Values beyond a billion either way
// are pinned first, because casting a float outside the range of int is undefined.
int Floor(float value) {
    // The negated comparison also catches NaN, which fails every ordered comparison.
    if (!(value > -1e9f)) {
        return -1000000000;
    }
    return value > 1e9f ? 1000000000 : static_cast<int>(std::floor(value));
}

}  // namespace

void UISnapshot::Prepare(int width, int height) {
    if (!Texture::IsValidSize(width, height)) {
        Log::Error("UISnapshot.Prepare: no texture of " + std::to_string(width) + " x " +
                   std::to_string(height));
        return;
    }
    // Reached when an earlier Prepare was not captured; a refused size has already returned and
    // left that texture in place.
    if (renderTexture != nullptr) {
        renderTexture->Release();
    }
    renderTexture = MakeObject<RenderTexture>(width, height, 24);
    renderTexture->wrapMode = TextureWrapMode::Clamp;
    if (Camera* camera = gameObject()->GetComponent<Camera>()) {
        camera->targetTexture = renderTexture;
    }
}

std::shared_ptr<Texture2D> UISnapshot::Capture(int width, int height) {
    return Read(0, 0, width, height, true);
}

std::shared_ptr<Texture2D> UISnapshot::Capture(float xPos, float yPos, int width, int height,
                                               const std::string& pngPath) {
    std::string file;
    if (!pngPath.empty()) {
        file = ConfinedPath(pngPath);
        // A refused path costs only the file: the area is still read and returned.
        if (file.empty()) {
            Log::Error("UISnapshot.Capture: \"" + pngPath + "\" is outside the writable directory");
        }
    }
    std::shared_ptr<Texture2D> texture = Read(Floor(xPos), Floor(yPos), width, height, false);
    if (texture == nullptr || file.empty()) {
        return texture;
    }
    const std::vector<std::uint8_t> png = texture->EncodeToPNG();
    std::error_code error;
    // The error code goes unread because a missing directory makes the open fail, which the stream
    // check below reports.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out.good() || png.empty()) {
        Log::Error("UISnapshot.Capture: cannot write \"" + file + "\"");
    }
    return texture;
}

std::shared_ptr<Texture2D> UISnapshot::Read(int x, int y, int width, int height, bool clamp) {
    if (renderTexture == nullptr) {
        Log::Error("UISnapshot.Capture: Prepare was not called");
        return nullptr;
    }
    if (!Texture::IsValidSize(width, height)) {
        Log::Error("UISnapshot.Capture: no texture of " + std::to_string(width) + " x " +
                   std::to_string(height));
        return nullptr;
    }
    Camera* camera = gameObject()->GetComponent<Camera>();
    if (camera != nullptr) {
        camera->targetTexture = renderTexture;
        camera->Render();
        // Detached so the camera does not keep the texture that is released below.
        camera->targetTexture = nullptr;
    }
    auto texture = MakeObject<Texture2D>(width, height, "UISnapshot");
    if (clamp) {
        texture->wrapMode = TextureWrapMode::Clamp;
    }
    // Clear where the asked area leaves the render texture; the part inside is read.
    const std::vector<Color32> clear(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    (void)texture->SetPixels32(clear);
    // The overlap of the asked area and the render texture, in 64 bits so that x + width cannot
    // overflow. With x = -10, width 100 and a render texture 64 wide, x0 is 0 and x1 is 64, so 64
    // columns land at column 10 of the result.
    const long long x0 = std::max<long long>(x, 0);
    const long long y0 = std::max<long long>(y, 0);
    const long long x1 = std::min<long long>(static_cast<long long>(x) + width, renderTexture->width());
    const long long y1 = std::min<long long>(static_cast<long long>(y) + height, renderTexture->height());
    if (x1 > x0 && y1 > y0) {
        RenderTexture* previous = RenderTexture::active();
        RenderTexture::SetActive(renderTexture.get());
        (void)texture->ReadPixels(RectInt{static_cast<int>(x0), static_cast<int>(y0),
                                          static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)},
                                  static_cast<int>(x0 - x), static_cast<int>(y0 - y));
        RenderTexture::SetActive(previous);
    }
    texture->Apply();
    renderTexture->Release();
    renderTexture = nullptr;
    return texture;
}

std::string UISnapshot::ConfinedPath(const std::string& pngPath) {
    namespace fs = std::filesystem;
    const std::string& base = Application::persistentDataPath();
    if (base.empty() || pngPath.empty()) {
        return {};
    }
    std::error_code error;
    // weakly_canonical accepts a path whose last parts do not exist yet, as with a new snapshot
    // file.
    const fs::path root = fs::weakly_canonical(fs::absolute(base, error), error);
    if (error) {
        return {};
    }
    fs::path wanted = fs::path(pngPath);
    if (wanted.is_relative()) {
        wanted = root / wanted;
    }
    // Links and ".." resolved before comparing, so neither can lead out.
    const fs::path resolved = fs::weakly_canonical(wanted, error);
    if (error) {
        return {};
    }
    const fs::path relative = resolved.lexically_relative(root);
    // With root /data/app, "shots/a.png" passes, while "../x.png" resolves to /data/x.png and is
    // refused for its leading "..". A "." is the root itself, not a file in it.
    if (relative.empty() || *relative.begin() == ".." || relative == ".") {
        return {};
    }
    return resolved.string();
}

void UISnapshot::OnDestroy() {
    if (renderTexture != nullptr) {
        renderTexture->Release();
        renderTexture = nullptr;
    }
}
