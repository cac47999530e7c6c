/*
 * Looks for a barcode in camera pictures or in textures handed in, and reports through two
 * listeners. StartScan only sets a flag; the next Update opens the camera and reports the outcome,
 * and later Updates scan one picture per interval. Camera pictures and outside textures meet in
 * ScanOnce, which ends the scan at the first hit before it passes the text on. Decode does the
 * pixel work and uses none of the scanner's state.
 */
#include "host/render/QRCodeScanner.h"

#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/devices/WebCamTexture.h"
#include "engine/render/Texture.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Time.h"

using ::Engine::Color32;

QRCodeScanner::QRCodeScanner() : cameraWidth(::Engine::Screen::width()), cameraHeight(::Engine::Screen::width()) {}

QRCodeScanner::QRCodeScanner(const QRCodeScanner& other)
    : Cloneable(other),
      cameraWidth(other.cameraWidth),
      cameraHeight(other.cameraHeight),
      cameraFps(other.cameraFps),
      interval(other.interval) {}

void QRCodeScanner::Init(float scanInterval, int width, int height, int fps, ::Engine::Object* texture,
                         Listener startListener, Listener scanListener) {
    interval = scanInterval;
    cameraWidth = width;
    cameraHeight = height;
    cameraFps = fps;
    cameraTexture = ::Engine::Handle<::Engine::Object>(texture);
    StartResultDelegate = std::move(startListener);
    ScanResultDelegate = std::move(scanListener);
}

// A running camera is stopped first, so a restart does not leave the old one playing. The new one
// is opened in Update, so the start listener is not called from within this call.
void QRCodeScanner::StartScan() {
    StopScan();
    starting = true;
}

void QRCodeScanner::StopScan() {
    scanning = false;
    if (webCamTexture != nullptr) {
        webCamTexture->Stop();
        webCamTexture = nullptr;
    }
}

void QRCodeScanner::Update() {
    if (starting) {
        OpenCamera();
    } else if (scanning) {
        time += ::Engine::Time::deltaTime();
        // The time is set back to zero even when the camera had no new picture, so the next try
        // comes a full interval later. With an interval of 0.5 at 60 frames a second that is about
        // every 30th frame.
        if (time >= interval) {
            // The camera's picture is taken only when it is scanned: copying it every frame
            // would cost as much as the scan itself.
            if (webCamTexture != nullptr) {
                webCamTexture->Update();
                if (webCamTexture->didUpdateThisFrame()) {
                    // The pixels are held in a member, so they stay valid when a hit makes
                    // ScanOnce drop the camera texture.
                    data = webCamTexture->GetPixels32();
                    ScanOnce(data, webCamTexture->width(), webCamTexture->height());
                }
            }
            time = 0.0f;
        }
    }
}

void QRCodeScanner::OnDestroy() {
    StopScan();
}

// Takes the first device in the list. With no device the scan stays off, and the listener hears
// "NoDevice" instead of "Success".
void QRCodeScanner::OpenCamera() {
    const std::vector<::Engine::WebCamDevice> devices = ::Engine::WebCamTexture::devices();
    std::string result = "NoDevice";
    if (!devices.empty()) {
        webCamTexture =
            ::Engine::MakeObject<::Engine::WebCamTexture>(devices.front().name, cameraWidth, cameraHeight, cameraFps);
        webCamTexture->Play();
        barcodeReader.emplace();
        scanning = true;
        time = 0.0f;
        result = "Success";
    }
    StartResult(result);
}

// Works only while a scan is running, so textures passed in before the camera is opened or after a
// hit are ignored.
void QRCodeScanner::ScanTex(const ::Engine::Texture* texture) {
    if (!scanning || texture == nullptr || !texture->HasPixels()) {
        return;
    }
    // Read in place: a copy of a full-screen texture would cost a third of the scan.
    const std::size_t count = static_cast<std::size_t>(texture->width()) * static_cast<std::size_t>(texture->height());
    ScanOnce({texture->data(), count}, texture->width(), texture->height());
}

void QRCodeScanner::ScanOnce(std::span<const Color32> pixels, int width, int height) {
    if (!scanning) {
        return;
    }
    if (!barcodeReader) {
        barcodeReader.emplace();
    }
    std::optional<std::string> text = Decode(pixels, width, height, *barcodeReader);
    if (!text) {
        return;
    }
    // Stopping comes before the listener is called, so a listener that starts a new scan is not
    // undone by this stop. Without a hit the scan simply goes on.
    StopScan();
    ScanResult(*text);
}

void QRCodeScanner::StartResult(const std::string& text) {
    // Cleared before the listener runs, so a StartScan made from inside it is kept for the next
    // Update.
    starting = false;
    if (StartResultDelegate) {
        StartResultDelegate(text);
    }
}

void QRCodeScanner::ScanResult(const std::string& text) {
    if (ScanResultDelegate) {
        ScanResultDelegate(text);
    }
}

// Gives the text of a barcode found in bottom-up RGBA pixels, or nothing when the size is not
// positive, the buffer is too short or no valid code is found. A buffer longer than needed is
// accepted.
std::optional<std::string> QRCodeScanner::Decode(std::span<const Color32> pixels, int width, int height,
                                                 const ZXing::DecodeHints& hints) {
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        return std::nullopt;
    }
    // Luminance rows from the top down (so the code is not seen mirrored), with the library's own
    // weights: the library would convert RGBA the same way, texel by texel, more slowly.
    thread_local std::vector<std::uint8_t> luminance;
    luminance.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const Color32* row = pixels.data() + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width);
        std::uint8_t* out = luminance.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        // The weights add up to 1024, so the shift by 10 divides by their sum and 0x200 rounds to
        // nearest. White gives (255 * 1024 + 512) >> 10 = 255, pure red (255 * 306 + 512) >> 10 =
        // 76. Alpha has weight 0.
        const __m128i weights = _mm_setr_epi16(306, 601, 117, 0, 306, 601, 117, 0);
        const __m128i half = _mm_set1_epi32(0x200);
        // Two pixels' weighted channels per register, summed in pairs to one 32-bit value each.
        auto two = [&](__m128i channels) {
            // The multiply-add leaves red plus green in one lane and blue in its neighbour; adding
            // the copy with neighbours swapped completes each pixel's sum.
            const __m128i m = _mm_madd_epi16(channels, weights);
            const __m128i sums = _mm_add_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
            return _mm_srli_epi32(_mm_add_epi32(sums, half), 10);  // lanes 0 and 2
        };
        // Each step loads 16 bytes, exactly four pixels, and the condition keeps the load inside
        // the row. For a width of 10 it handles 8 pixels and the loop below the last 2.
        for (; x + 4 <= width; x += 4) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            const __m128i lo = two(_mm_unpacklo_epi8(bytes, zero));
            const __m128i hi = two(_mm_unpackhi_epi8(bytes, zero));
            out[x] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(lo));
            // The second pixel's value sits in lane 2, so it is moved down 8 bytes to where the
            // extraction reads.
            out[x + 1] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm_srli_si128(lo, 8)));
            out[x + 2] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(hi));
            out[x + 3] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm_srli_si128(hi, 8)));
        }
#endif
        // Finishes the row, or does all of it where SSE2 is not available, with the same result
        // per pixel.
        for (; x < width; ++x) {
            out[x] = ZXing::RGBToLum(row[x].r, row[x].g, row[x].b);
        }
    }
    const ZXing::Result result =
        ZXing::ReadBarcode(ZXing::ImageView(luminance.data(), width, height, ZXing::ImageFormat::Lum), hints);
    if (!result.isValid()) {
        return std::nullopt;
    }
    return result.text();
}
