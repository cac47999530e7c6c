/*
 * Encodes a text as a QR code with the ZXing library and paints the resulting module matrix into a
 * new texture. Each failure, from a bad size to a text that cannot be encoded, leaves as an engine
 * exception, so the library's own exception types do not reach the caller.
 */
#include "host/render/QRCodeCreater.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <exception>
#include <vector>

#include "engine/base/Exception.h"

std::shared_ptr<::Engine::Texture2D> QRCodeCreater::GetQRCode(const std::string& text, int width, int height) {
    using ::Engine::Color32;
    // Checked before anything else because the buffer size and the row arithmetic below rely on
    // positive dimensions.
    if (!::Engine::Texture::IsValidSize(width, height)) {
        throw ::Engine::Exception("QRCodeCreater.GetQRCode: invalid size " + std::to_string(width) + "x" +
                                  std::to_string(height));
    }
    ZXing::BitMatrix matrix;
    try {
        matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                     .setEncoding(ZXing::CharacterSet::UTF8)
                     .setMargin(0)
                     .encode(text, width, height);
    } catch (const std::exception& error) {
        throw ::Engine::Exception(std::string("QRCodeCreater.GetQRCode: ") + error.what());
    }
    // The pixel loop reads the matrix by the requested size, so a matrix of another size must not
    // get past here.
    if (matrix.width() != width || matrix.height() != height) {
        throw ::Engine::Exception("QRCodeCreater.GetQRCode: the code does not fit " + std::to_string(width) + "x" +
                                  std::to_string(height));
    }
    std::vector<Color32> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // The writer's rows run top down, the texture's bottom up.
        Color32* row = pixels.data() + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            row[x] = matrix.get(x, y) ? Color32{0, 0, 0, 255} : Color32{255, 255, 255, 255};
        }
    }
    auto texture = ::Engine::MakeObject<::Engine::Texture2D>(width, height);
    texture->SetPixels32(pixels);
    texture->Apply();
    return texture;
}
