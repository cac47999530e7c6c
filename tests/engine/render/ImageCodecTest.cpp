#include "engine/render/ImageCodec.h"

#include <gtest/gtest.h>

#include "ImageFixtures.h"
#include "engine/base/Log.h"
#include "engine/render/Texture2D.h"
#include "support/render/Colors.h"

using namespace Engine;

namespace {

using PlomTest::Colors::red;
using PlomTest::Colors::green;
using PlomTest::Colors::blue;
using PlomTest::Colors::white;

std::vector<std::uint8_t> SamplePng() {
    Image image{3, 2, {red, green, blue, Color32{10, 20, 30, 40}, Color32{0, 0, 0, 0}, white}};
    std::string error;
    return ImageCodec::EncodePng(image, error);
}

}  // namespace

// Encoding and decoding keeps every byte, straight alpha included, and rows stay bottom-up.
TEST(ImageCodec, PngRoundTripKeepsPixelsAndOrientation) {
    auto texture = MakeObject<Texture2D>(3, 2);
    const std::vector<Color32> pixels = {red, green, blue, Color32{10, 20, 30, 40}, Color32{0, 0, 0, 0}, white};
    ASSERT_TRUE(texture->SetPixels32(pixels));
    const std::vector<std::uint8_t> png = texture->EncodeToPNG();
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(ImageCodec::Detect(png), ImageFormat::Png);

    auto loaded = MakeObject<Texture2D>(1, 1);
    ASSERT_TRUE(loaded->LoadImage(png));
    EXPECT_EQ(loaded->width(), 3);
    EXPECT_EQ(loaded->height(), 2);
    EXPECT_EQ(loaded->GetPixels32(), pixels);
}

// A file's first row is the image's top: it lands at the highest y.
TEST(ImageCodec, PngFromLibpngIsStoredBottomUp) {
    const std::vector<Color32> topFirst = {red, red, blue, blue, green, green};
    auto texture = MakeObject<Texture2D>(1, 1);
    ASSERT_TRUE(texture->LoadImage(RenderTest::MakePng(2, 3, topFirst)));
    EXPECT_EQ(texture->GetPixel(0, 2), red);
    EXPECT_EQ(texture->GetPixel(1, 1), blue);
    EXPECT_EQ(texture->GetPixel(0, 0), green);
}

// The first frame only, placed on a transparent logical screen, its transparent index left clear
// and the part beyond the screen clipped.
TEST(ImageCodec, GifFirstFrameWithTransparencyIsClippedToScreen) {
    const std::vector<Color32> palette = {Color32{0, 0, 0, 255}, red, green, blue};
    RenderTest::GifFrame first{1, 0, 3, 2, {1, 0, 2, 3, 3, 1}};
    RenderTest::GifFrame second{0, 0, 3, 2, {2, 2, 2, 2, 2, 2}};
    std::vector<std::uint8_t> gif = RenderTest::MakeGif(3, 2, palette, {first, second}, 0);
    Image image;
    std::string error;
    ASSERT_TRUE(ImageCodec::DecodeGif(gif, image, error)) << error;
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    // Bottom-up: index 0..2 is the screen's bottom row (frame row 1), 3..5 its top row.
    const Color32 clear{0, 0, 0, 0};
    const std::vector<Color32> expected = {clear, blue, blue, clear, red, clear};
    // The frame's third column fell at x = 3, outside the 3-pixel screen.
    EXPECT_EQ(image.pixels, expected);
}

// Three frames over a 2x1 screen of colour 1: a frame with "clear" disposal, one with "restore",
// then one drawing over whatever those left.
TEST(ImageCodec, GifFramesKeepTheirDelaysAndDisposal) {
    const std::vector<Color32> palette = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    RenderTest::GifFrame base{0, 0, 2, 1, {1, 1}, false, true, 10, 1};
    RenderTest::GifFrame cleared{0, 0, 1, 1, {2}, false, true, 20, 2};
    RenderTest::GifFrame restored{1, 0, 1, 1, {3}, false, true, 5, 3};
    RenderTest::GifFrame last{0, 0, 1, 1, {0}, false, true, 0, 0};
    const std::vector<std::uint8_t> gif = RenderTest::MakeGif(2, 1, palette, {base, cleared, restored, last}, -1);
    std::vector<GifFrame> frames;
    std::string error;
    ASSERT_TRUE(ImageCodec::DecodeGifFrames(gif, frames, error)) << error;
    ASSERT_EQ(frames.size(), 4u);
    const Color32 red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255};
    const std::vector<std::vector<Color32>> expected = {
        {red, red}, {green, red}, {Color32{}, blue}, {black, red}};
    const float delays[] = {0.1f, 0.2f, 0.05f, 0.0f};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].image.pixels, expected[i]) << "frame " << i;
        EXPECT_FLOAT_EQ(frames[i].delay, delays[i]) << "frame " << i;
    }
    // The first frame alone is what the single-image decoder gives.
    Image first;
    ASSERT_TRUE(ImageCodec::DecodeGif(gif, first, error));
    EXPECT_EQ(first.pixels, expected[0]);
    // Cut inside the third frame: the whole is refused, not half of it.
    const std::vector<std::uint8_t> cut(gif.begin(), gif.end() - 8);
    EXPECT_FALSE(ImageCodec::DecodeGifFrames(cut, frames, error));
    EXPECT_TRUE(frames.empty());
    EXPECT_FALSE(error.empty());
}

TEST(ImageCodec, GifFrameOutsideScreenIsClipped) {
    const std::vector<Color32> palette = {Color32{0, 0, 0, 255}, red, green, blue};
    std::vector<std::uint8_t> gif = RenderTest::MakeGif(4, 4, palette, {{0, 0, 2, 2, {1, 1, 1, 1}}}, -1);
    // Move the frame to (3, 3) in its descriptor so only its top left pixel is on screen.
    for (std::size_t i = 0; i + 9 < gif.size(); ++i) {
        if (gif[i] == 0x2c && gif[i + 5] == 2 && gif[i + 7] == 2) {
            gif[i + 1] = 3;
            gif[i + 3] = 3;
            break;
        }
    }
    Image image;
    std::string error;
    ASSERT_TRUE(ImageCodec::DecodeGif(gif, image, error)) << error;
    ASSERT_EQ(image.width, 4);
    EXPECT_EQ(image.pixels[3], red);  // bottom right = screen (3, 3)
    EXPECT_EQ(image.pixels[15], Color32(0, 0, 0, 0));
}

// Interlaced rows arrive in four passes and land on their own rows.
TEST(ImageCodec, GifInterlacedRowsLandInPlace) {
    const std::vector<Color32> palette = {Color32{0, 0, 0, 255}, red, green, blue};
    RenderTest::GifFrame frame{0, 0, 1, 10, {0, 1, 2, 3, 0, 1, 2, 3, 3, 2}, true};
    Image image;
    std::string error;
    ASSERT_TRUE(ImageCodec::DecodeGif(RenderTest::MakeGif(1, 10, palette, {frame}, -1), image, error)) << error;
    ASSERT_EQ(image.height, 10);
    for (int row = 0; row < 10; ++row) {
        // Bottom-up storage: screen row `row` is stored at 9 - row.
        EXPECT_EQ(image.pixels[static_cast<std::size_t>(9 - row)], palette[frame.indices[static_cast<std::size_t>(row)]])
            << "row " << row;
    }
}

TEST(ImageCodec, JpegDecodesBottomUp) {
    std::vector<Color32> pixels(16 * 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            pixels[static_cast<std::size_t>(y * 16 + x)] = y < 8 ? red : blue;
        }
    }
    auto texture = MakeObject<Texture2D>(1, 1);
    ASSERT_TRUE(texture->LoadImage(RenderTest::MakeJpeg(16, 16, pixels)));
    ASSERT_EQ(texture->width(), 16);
    const Color32 bottom = texture->GetPixel(4, 2);
    const Color32 top = texture->GetPixel(4, 13);
    EXPECT_GT(bottom.b, 200);
    EXPECT_LT(bottom.r, 50);
    EXPECT_GT(top.r, 200);
    EXPECT_LT(top.b, 50);
    EXPECT_EQ(top.a, 255);
}

// The bound on size against file bytes leaves real pictures alone, even ones of a single colour.
TEST(ImageCodec, JpegOfOneColourDecodesAtFullSize) {
    const std::vector<std::uint8_t> jpeg =
        RenderTest::MakeJpeg(1024, 1024, std::vector<Color32>(1024 * 1024, green), 10);
    Image image;
    std::string error;
    ASSERT_TRUE(ImageCodec::DecodeJpeg(jpeg, image, error)) << error;
    EXPECT_EQ(image.width, 1024);
    EXPECT_EQ(image.height, 1024);
}

struct BadImage {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;
};

class ImageCodecBadInput : public ::testing::TestWithParam<BadImage> {};

// Truncated, oversized and corrupt data: no texture, the old one kept, one clear error line.
TEST_P(ImageCodecBadInput, IsRefusedAndKeepsTexture) {
    const BadImage& bad = GetParam();
    auto texture = MakeObject<Texture2D>(2, 1);
    ASSERT_TRUE(texture->SetPixel(1, 0, red));
    LogCapture log;
    EXPECT_FALSE(texture->LoadImage(bad.bytes));
    EXPECT_EQ(texture->width(), 2);
    EXPECT_EQ(texture->GetPixel(1, 0), red);
    const auto errors = log.Texts(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Texture2D::LoadImage: "), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(bad.message), std::string::npos) << errors[0];
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t keep) {
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

std::vector<BadImage> BadImages() {
    const std::vector<std::uint8_t> png = SamplePng();
    std::vector<Color32> solid(64 * 64, green);
    const std::vector<std::uint8_t> jpeg = RenderTest::MakeJpeg(64, 64, solid, 90);
    const std::vector<Color32> palette = {Color32{0, 0, 0, 255}, red, green, blue};
    const std::vector<std::uint8_t> gif =
        RenderTest::MakeGif(8, 8, palette, {{0, 0, 8, 8, std::vector<std::uint8_t>(64, 1)}}, -1);
    std::vector<std::uint8_t> corruptPng = png;
    corruptPng[corruptPng.size() / 2] ^= 0xff;
    // After the header, a text chunk claiming 1.3 GB that the file does not hold.
    std::vector<std::uint8_t> lyingChunk = Cut(png, 33);
    lyingChunk.insert(lyingChunk.end(), {0x50, 0x4e, 0x47, 0x21, 'i', 'T', 'X', 't'});
    // A marker in the middle of the entropy-coded data: libjpeg warns and pads with grey.
    std::vector<Color32> varied(64 * 64);
    for (std::size_t i = 0; i < varied.size(); ++i) {
        varied[i] = Color32{static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13), 40, 255};
    }
    std::vector<std::uint8_t> corruptJpeg = RenderTest::MakeJpeg(64, 64, varied, 90);
    corruptJpeg[corruptJpeg.size() * 3 / 4] = 0xff;
    corruptJpeg[corruptJpeg.size() * 3 / 4 + 1] = 0xd3;
    // A 16x16 file whose frame header claims 16384x4096.
    std::vector<std::uint8_t> liarJpeg = RenderTest::MakeJpeg(16, 16, std::vector<Color32>(256, red), 90);
    for (std::size_t i = 0; i + 8 < liarJpeg.size(); ++i) {
        if (liarJpeg[i] == 0xff && liarJpeg[i + 1] == 0xc0) {
            liarJpeg[i + 5] = 0x10;  // height 4096
            liarJpeg[i + 6] = 0x00;
            liarJpeg[i + 7] = 0x40;  // width 16384
            liarJpeg[i + 8] = 0x00;
            break;
        }
    }
    std::vector<std::uint8_t> hugeGif = gif;
    hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = 0xff;  // logical screen 65535 x 65535
    return {
        {"Empty", {}, "no data"},
        {"Garbage", {'h', 'e', 'l', 'l', 'o', '!', '!', '!'}, "not a PNG, JPEG or GIF image"},
        {"PngSignatureOnly", Cut(png, 8), "corrupt PNG data"},
        {"PngTruncated", Cut(png, png.size() - 20), "corrupt PNG data"},
        {"PngCorrupt", corruptPng, "corrupt PNG data"},
        {"PngChunkBeyondItsBytes", lyingChunk, "a chunk of 1347307297 bytes runs past the end of the data"},
        {"PngOversized", RenderTest::MakePngHeader(100000, 100000), "out of range"},
        {"PngTooManyPixels", RenderTest::MakePngHeader(16000, 16000), "out of range"},
        {"JpegTruncated", Cut(jpeg, jpeg.size() / 2), "corrupt JPEG data"},
        {"JpegHeaderOnly", Cut(jpeg, 4), "corrupt JPEG data"},
        {"JpegOversized", RenderTest::MakeJpeg(20000, 1, std::vector<Color32>(20000, red), 50),
         "out of range"},
        {"JpegCorruptData", corruptJpeg, "corrupt JPEG data"},
        {"JpegSizeBeyondItsBytes", liarJpeg, "image size 16384x4096 is more than"},
        {"GifTruncated", Cut(gif, gif.size() - 6), "corrupt GIF data"},
        {"GifHeaderOnly", Cut(gif, 6), "corrupt GIF data"},
        {"GifOversizedScreen", hugeGif, "out of range"},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageCodecBadInput, ::testing::ValuesIn(BadImages()),
                         [](const auto& row) { return std::string(row.param.name); });
