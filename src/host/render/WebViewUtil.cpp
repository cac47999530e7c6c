/*
 * Converts between Base64 text, textures and files in the writable directory. Incoming text is
 * decoded strictly, loaded into a texture and, in the path form, encoded again as PNG under a name
 * made from the local time. The other direction checks a relative path with Confined, reads the
 * whole file and encodes its bytes unchanged, whatever their format. Bad text and bad read paths
 * throw, while a failed write is logged and gives an empty string.
 */
#include "host/render/WebViewUtil.h"

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "engine/base/Exception.h"
#include "engine/base/Log.h"
#include "engine/scene/Application.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> DecodeBase64(const std::string& text) {
    // Standard Base64 only: whole quads, padding at the end alone.
    if (text.size() % 4 != 0) {
        throw ::Engine::Exception("WebViewUtil: invalid Base64 text (length " + std::to_string(text.size()) + ")");
    }
    // Each quad of four characters decodes to three bytes, padding included.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
    const int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    // EVP_DecodeBlock counts padded positions as bytes, so they are cut off afterwards: "TQ=="
    // gives length 3, padding 2 and one real byte.
    const std::size_t padding = text.ends_with("==") ? 2 : (text.ends_with("=") ? 1 : 0);
    // The first "=" must belong to the padding, so "T=Q=" fails with its first one at 1, before 3.
    // Whitespace is tested here because EVP_DecodeBlock trims it at the ends instead of failing.
    if (length < 0 || text.find('=') < text.size() - padding ||
        text.find_first_of(" \t\r\n") != std::string::npos) {
        throw ::Engine::Exception("WebViewUtil: invalid Base64 text");
    }
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

std::string EncodeBase64(const std::vector<std::uint8_t>& bytes) {
    // Four characters for each started group of three bytes, plus one for the terminator
    // EVP_EncodeBlock writes. Four bytes need 9; the returned length is 8, and the resize drops
    // the terminator.
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// The path under the writable directory, or nothing when it would lead outside it.
std::optional<fs::path> Confined(const std::string& relative) {
    const fs::path root = fs::path(::Engine::Application::persistentDataPath()).lexically_normal();
    const fs::path asked(relative);
    if (root.empty() || asked.is_absolute() || asked.has_root_name()) {
        return std::nullopt;
    }
    const fs::path joined = (root / asked).lexically_normal();
    const fs::path inside = joined.lexically_relative(root);
    // This test works on the text of the path alone: "a/../../x" normalises to a place above the
    // root and stops here.
    if (inside.empty() || *inside.begin() == "..") {
        return std::nullopt;
    }
    // Links inside the directory may still point out of it.
    std::error_code error;
    const fs::path realRoot = fs::weakly_canonical(root, error);
    const fs::path real = fs::weakly_canonical(joined, error);
    if (error) {
        return std::nullopt;
    }
    const fs::path realInside = real.lexically_relative(realRoot);
    if (realInside.empty() || *realInside.begin() == "..") {
        return std::nullopt;
    }
    // The unresolved path is returned; the resolved one serves only for the check. The root itself
    // passes as ".".
    return joined;
}

}  // namespace

std::shared_ptr<::Engine::Texture2D> WebViewUtil::Base64ToTexture2d(const std::string& base64, int width, int height) {
    const std::vector<std::uint8_t> bytes = DecodeBase64(base64);
    // A size that is not valid falls back to 2 x 2, so there is still a texture to load the image
    // into.
    auto texture = ::Engine::MakeObject<::Engine::Texture2D>(::Engine::Texture::IsValidSize(width, height) ? width : 2,
                                                             ::Engine::Texture::IsValidSize(width, height) ? height : 2);
    texture->LoadImage(bytes);
    return texture;
}

std::string WebViewUtil::FileName(const std::tm& t) {
    // tm_year counts from 1900 and tm_mon from 0, so 121 and 2 give 2021-3.
    return std::to_string(t.tm_year + 1900) + "-" + std::to_string(t.tm_mon + 1) + "-" + std::to_string(t.tm_mday) +
           "-" + std::to_string(t.tm_hour) + "-" + std::to_string(t.tm_min) + "-" + std::to_string(t.tm_sec) + ".png";
}

std::string WebViewUtil::Base64ToTexture2dPath(const std::string& base64, int width, int height) {
    const std::shared_ptr<::Engine::Texture2D> texture = Base64ToTexture2d(base64, width, height);
    const std::vector<std::uint8_t> png = texture->EncodeToPNG();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string path = ::Engine::Application::persistentDataPath() + "/" + FileName(local);
    std::error_code error;
    fs::create_directories(::Engine::Application::persistentDataPath(), error);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closed before the check, because buffered bytes may fail to reach the file only at this
    // point.
    file.close();
    if (!file) {
        ::Engine::Log::Error("WebViewUtil.Base64ToTexture2dPath: cannot write \"" + path + "\"");
        return "";
    }
    return path;
}

std::string WebViewUtil::Texture2dToBase64(const std::string& path) {
    const std::optional<fs::path> file = Confined(path);
    if (!file) {
        throw ::Engine::Exception("WebViewUtil.Texture2dToBase64: \"" + path + "\" is outside the data directory");
    }
    std::ifstream in(*file, std::ios::binary);
    // Confined lets the directory itself through, and opening a directory can succeed on some
    // platforms, so it is refused here.
    if (!in || fs::is_directory(*file)) {
        throw ::Engine::Exception("WebViewUtil.Texture2dToBase64: cannot open \"" + path + "\"");
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return EncodeBase64(bytes);
}
