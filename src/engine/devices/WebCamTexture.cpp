#include "engine/devices/WebCamTexture.h"

#include <fstream>
#include <iterator>

#include "engine/base/Log.h"

namespace Engine {

namespace {

class NoCameras final : public WebCamProvider {
public:
    std::vector<WebCamDevice> devices() const override { return {}; }
    bool Capture(const std::string&, Image&) override { return false; }
};

std::shared_ptr<WebCamProvider>& Provider() {
    static std::shared_ptr<WebCamProvider> provider = std::make_shared<NoCameras>();
    return provider;
}

}  // namespace

ImageFileCameraProvider::ImageFileCameraProvider(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        std::ifstream file(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        Image picture;
        std::string error;
        // A failed open sets the fail bit without the end-of-file bit, which is what this test
        // catches.
        if (!file.good() && !file.eof()) {
            Log::Error("ImageFileCameraProvider: cannot read \"" + path + "\"");
        } else if (!ImageCodec::Decode(bytes, picture, error)) {
            Log::Error("ImageFileCameraProvider: \"" + path + "\": " + error);
        } else {
            pictures.push_back(std::move(picture));
        }
    }
}

std::vector<WebCamDevice> ImageFileCameraProvider::devices() const {
    return {{deviceName, false}};
}

bool ImageFileCameraProvider::Capture(const std::string& name, Image& picture) {
    if (name != deviceName || pictures.empty()) {
        return false;
    }
    // The index stops at the last picture: with three pictures, captures return 0, 1, 2, 2 and so
    // on.
    picture = pictures[std::min(next, pictures.size() - 1)];
    ++next;
    return true;
}

WebCamTexture::WebCamTexture(std::string deviceName, int requestedWidth, int requestedHeight, int requestedFPS)
    : Texture("WebCamTexture", 16, 16),
      requestedWidth(requestedWidth),
      requestedHeight(requestedHeight),
      requestedFPS(requestedFPS),
      device(std::move(deviceName)) {}

std::vector<WebCamDevice> WebCamTexture::devices() {
    return Provider()->devices();
}

void WebCamTexture::SetProvider(std::shared_ptr<WebCamProvider> provider) {
    // Null is replaced here because the callers dereference Provider() without a check.
    Provider() = provider != nullptr ? std::move(provider) : std::make_shared<NoCameras>();
}

void WebCamTexture::Play() {
    playing = true;
    // Takes the first picture at once instead of waiting for the next Update.
    Update();
}

void WebCamTexture::Stop() {
    playing = false;
    updated = false;
}

void WebCamTexture::Update() {
    updated = false;
    if (!playing) {
        return;
    }
    // Captured into a local, so a failed capture or an invalid size leaves the previous picture
    // and size untouched.
    Image picture;
    if (!Provider()->Capture(device, picture) || !IsValidSize(picture.width, picture.height)) {
        return;
    }
    widthValue = picture.width;
    heightValue = picture.height;
    pixels = std::move(picture.pixels);
    updated = true;
}

}  // namespace Engine
