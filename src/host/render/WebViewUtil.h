#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "engine/render/Texture2D.h"

// Base64 pictures and files for the web view. Files live in the game's writable directory
// (Application::persistentDataPath) and nowhere else. Main thread only.
class WebViewUtil {
public:
    WebViewUtil() = delete;

    // Loads the decoded image into a new texture (the image's size replaces width x height).
    // Text that is not standard Base64 throws.
    static std::shared_ptr<::Engine::Texture2D> Base64ToTexture2d(const std::string& base64, int width, int height);
    // As Base64ToTexture2d, then writes the texture as PNG to "<writable dir>/<local time>.png"
    // (see FileName) and returns that path; "" with an error line when it cannot be written.
    static std::string Base64ToTexture2dPath(const std::string& base64, int width, int height);
    // The Base64 text of the file at that path relative to the writable directory. Absolute paths,
    // paths that climb out of the directory (also through links) and missing files throw.
    static std::string Texture2dToBase64(const std::string& path);

    // Year-month-day-hour-minute-second without zero padding, then ".png" (2021-3-7-9-5-30.png).
    static std::string FileName(const std::tm& localTime);
};
