// Scanning a 1080x1920 texture holding an 800x800 QR code on white, through QRCodeScanner.ScanTex
// (pixels copied as the scanner keeps them, rows read top down), against the barcode library
// called directly on the same picture in top-down rows with the same default settings.
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/render/Texture2D.h"
#include "host/render/QRCodeCreater.h"
#include "host/render/QRCodeScanner.h"

using namespace Engine;

namespace {

constexpr int width = 1080;
constexpr int height = 1920;
const std::string text = "https://example.org/plom/download?channel=bench";

// The lambda runs once, on the first call, so both benchmarks read the same pixels and neither
// timed loop pays for making the code. Returning a reference lets the teardown handler drop the
// texture; the static is not built again after that.
std::shared_ptr<Texture2D>& picture() {
    static std::shared_ptr<Texture2D> texture = [] {
        auto code = QRCodeCreater::GetQRCode(text, 800, 800);
        std::vector<Color32> pixels(static_cast<std::size_t>(width) * height, Color32{255, 255, 255, 255});
        const std::vector<Color32> codePixels = code->GetPixels32();
        for (int y = 0; y < 800; ++y) {
            // Centres the code: (1080 - 800) / 2 = 140 columns and (1920 - 800) / 2 = 560 rows of
            // white on each side. Code row 0 starts at index 560 * 1080 + 140 = 604940.
            std::copy_n(codePixels.begin() + y * 800, 800, pixels.begin() + (y + 560) * width + 140);
        }
        auto t = MakeObject<Texture2D>(width, height);
        t->SetPixels32(pixels);
        PlomBench::AtTeardown([] { picture() = nullptr; });
        return t;
    }();
    return texture;
}

void BM_ScannerScanTex(benchmark::State& state) {
    const std::shared_ptr<Texture2D> texture = picture();
    auto scanner = std::make_shared<QRCodeScanner>();
    std::string found;
    scanner->ScanResultDelegate = [&](const std::string& result) { found = result; };
    for (auto _ : state) {
        // Set before every call, so each iteration starts scanning whatever state the last one
        // left.
        scanner->scanning = true;
        scanner->ScanTex(texture.get());
    }
    // Holds the last result delivered, or stays empty if the delegate never ran; both a wrong and
    // a missing result fail here.
    if (found != text) {
        state.SkipWithError("the scanner did not read the code");
    }
}

void BM_LibraryDirect(benchmark::State& state) {
    const std::shared_ptr<Texture2D> texture = picture();
    std::vector<Color32> topDown(static_cast<std::size_t>(width) * height);
    // Flips the rows outside the timed loop, so the library is not charged for it: row 0 here is
    // texture row 1919.
    for (int y = 0; y < height; ++y) {
        std::copy_n(texture->data() + static_cast<std::size_t>(height - 1 - y) * width, width,
                    topDown.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    const ZXing::DecodeHints hints;
    std::string found;
    for (auto _ : state) {
        // RGBX makes the library skip the fourth byte, and the cast relies on Color32 being four
        // packed bytes in r, g, b, a order.
        const ZXing::Result result = ZXing::ReadBarcode(
            ZXing::ImageView(reinterpret_cast<const std::uint8_t*>(topDown.data()), width, height, ZXing::ImageFormat::RGBX),
            hints);
        found = result.text();
        benchmark::DoNotOptimize(found);
    }
    if (found != text) {
        state.SkipWithError("the library did not read the code");
    }
}

}  // namespace

BENCHMARK(BM_ScannerScanTex)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_LibraryDirect)->Unit(benchmark::kMillisecond)->Repetitions(5);
PLOM_RATIO(scan_vs_library, "BM_ScannerScanTex", "BM_LibraryDirect");
PLOM_BENCH_MAIN();
