#pragma once

#include <memory>
#include <string>

#include "engine/render/Texture2D.h"

// QR code pictures for the scripts. Main thread only.
class QRCodeCreater {
public:
    QRCodeCreater() = delete;

    // A width x height texture (RGBA, no mipmaps) holding the text's QR code, UTF-8, no margin:
    // dark modules black, light ones white. Text the code cannot hold, or a size too small for it,
    // throws with the reason.
    static std::shared_ptr<::Engine::Texture2D> GetQRCode(const std::string& text, int width, int height);
};
