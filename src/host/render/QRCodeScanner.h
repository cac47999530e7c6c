#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <ZXing/DecodeHints.h>

#include "engine/base/Color.h"
#include "engine/base/Object.h"
#include "engine/scene/Behaviour.h"

namespace Engine {
class Texture;
class WebCamTexture;
}  // namespace Engine

// Scans QR codes from the first device camera, once per interval, or from a given texture. A
// start is asked for with StartScan and happens in the next frame; the first code read ends the
// scan. Main thread only; decoding runs there too.
class QRCodeScanner : public ::Engine::Cloneable<QRCodeScanner, ::Engine::Behaviour> {
public:
    using Listener = std::function<void(const std::string&)>;

    QRCodeScanner();
    QRCodeScanner(const QRCodeScanner& other);

    Listener StartResultDelegate;
    Listener ScanResultDelegate;
    // The UI texture widget that shows the camera when set (held weakly).
    ::Engine::Handle<::Engine::Object> cameraTexture;
    std::shared_ptr<::Engine::WebCamTexture> webCamTexture;
    // The camera pixels last scanned.
    std::vector<::Engine::Color32> data;
    std::optional<ZXing::DecodeHints> barcodeReader;
    int cameraWidth = 0;
    int cameraHeight = 0;
    int cameraFps = 30;
    float interval = 0.5f;
    float time = 0.0f;
    bool starting = false;
    bool scanning = false;

    void Init(float interval, int width, int height, int fps, ::Engine::Object* cameraTexture, Listener startListener,
              Listener scanListener);
    std::shared_ptr<::Engine::WebCamTexture> GetWebCamTexture() const { return webCamTexture; }
    void SetScanInterval(float value) { interval = value; }
    void StartScan();
    void StopScan();
    // One scan of the texture's pixels; nothing unless scanning.
    void ScanTex(const ::Engine::Texture* texture);
    void StartResult(const std::string& text);
    void ScanResult(const std::string& text);

    // The text of the first barcode in bottom-up RGBA rows, as the scanner reads them.
    static std::optional<std::string> Decode(std::span<const ::Engine::Color32> pixels, int width, int height,
                                             const ZXing::DecodeHints& hints);

protected:
    void Update() override;
    void OnDestroy() override;

private:
    void OpenCamera();
    void ScanOnce(std::span<const ::Engine::Color32> pixels, int width, int height);
};
