#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/render/ImageCodec.h"
#include "engine/render/Texture.h"

namespace Engine {

struct WebCamDevice {
    std::string name;
    bool isFrontFacing = false;
};

// Where camera pictures come from. The desktop has none (no devices); tests and developers
// install an ImageFileCameraProvider. Main thread only.
class WebCamProvider {
public:
    virtual ~WebCamProvider() = default;
    virtual std::vector<WebCamDevice> devices() const = 0;
    // The next picture of the named device, or false when it has none.
    virtual bool Capture(const std::string& deviceName, Image& picture) = 0;
};

// One device, "image files", that shows the given pictures in turn, a new one per capture, the
// last repeating. Files that cannot be read or decoded are skipped with an error line.
class ImageFileCameraProvider final : public WebCamProvider {
public:
    static constexpr const char* deviceName = "image files";

    explicit ImageFileCameraProvider(const std::vector<std::string>& paths);
    explicit ImageFileCameraProvider(std::vector<Image> pictures) : pictures(std::move(pictures)) {}

    std::vector<WebCamDevice> devices() const override;
    bool Capture(const std::string& deviceName, Image& picture) override;

private:
    std::vector<Image> pictures;
    std::size_t next = 0;
};

// A running camera as a texture: Play opens the device, each Update takes its next picture
// (the texture takes the picture's size). Main thread only.
class WebCamTexture : public Texture {
public:
    WebCamTexture(std::string deviceName, int requestedWidth, int requestedHeight, int requestedFPS);

    static std::vector<WebCamDevice> devices();
    // nullptr goes back to the desktop form, which lists no devices.
    static void SetProvider(std::shared_ptr<WebCamProvider> provider);
    static void Reset() { SetProvider(nullptr); }

    const std::string& deviceName() const { return device; }
    int requestedWidth = 0;
    int requestedHeight = 0;
    int requestedFPS = 0;
    bool isPlaying() const { return playing; }
    // True when the last Update brought a new picture.
    bool didUpdateThisFrame() const { return updated; }

    void Play();
    void Stop();
    void Update();
    std::vector<Color32> GetPixels32() const { return pixels; }

private:
    std::string device;
    bool playing = false;
    bool updated = false;
};

}  // namespace Engine
