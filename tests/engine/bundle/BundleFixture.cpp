/*
 * Builds the asset bytes and bundles that the bundle tests load. The byte functions make small
 * PNG, JPEG and WAV images of known content in memory, so expected values can be worked out by
 * hand. SetUp resets the process state and then registers the component types with their fields,
 * which the prefab text written by WriteMainBundle refers to by name. WriteMainBundle feeds the
 * generated bytes and descriptions into one writer, and Write stores the result below the
 * temporary folder and returns its path for loading.
 */
#include "BundleFixture.h"

#include <jpeglib.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetMemory.h"
#include "engine/bundle/AsyncOperation.h"
#include "engine/native/NativeLibrary.h"
#include "support/process/ResetProcess.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/ComponentFields.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"

using namespace Engine;

namespace BundleTest {

// Reads in binary mode through the stream buffer, so the font's bytes arrive unaltered. A font
// that cannot be opened gives an empty string instead of an error.
std::string LatinFontBytes() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Copies the values as they stand at this moment, so a test can tell afterwards whether fields and
// children were in place before Awake ran. Both records start at -1, which means Awake has not
// run.
void Spinner::Awake() {
    speedAtAwake = speed;
    childrenAtAwake = static_cast<int>(transform()->childCount());
}

std::string PngBytes(int width, int height) {
    Texture2D texture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            texture.SetPixel(x, y, Color32(0, 0, 255, 255));
        }
    }
    // Has to follow the fill loop, which would otherwise paint this texel blue again. One odd
    // texel makes a flipped or shifted image detectable.
    texture.SetPixel(0, 0, Color32(255, 0, 0, 255));
    std::vector<std::uint8_t> png = texture.EncodeToPNG();
    return {png.begin(), png.end()};
}

std::string JpegBytes(int width, int height) {
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    // libjpeg requires the error manager to be in place before the compressor is created, since
    // creation itself can report errors through it.
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compress, &buffer, &size);
    compress.image_width = static_cast<JDIMENSION>(width);
    compress.image_height = static_cast<JDIMENSION>(height);
    compress.input_components = 3;
    compress.in_color_space = JCS_RGB;
    // The defaults are derived from in_color_space, so the colour space must be set before this
    // call, and the quality after it, because the defaults would overwrite it.
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, 95, TRUE);
    jpeg_start_compress(&compress, TRUE);
    // The vector starts zeroed, so setting the second of each three bytes gives the colour (0,
    // 200, 0) across the row.
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    for (int x = 0; x < width; ++x) {
        row[static_cast<std::size_t>(x) * 3 + 1] = 200;
    }
    // Each pass hands over the same row, and jpeg_write_scanlines advances next_scanline, which
    // ends the loop after height rows.
    while (compress.next_scanline < compress.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&compress, rows, 1);
    }
    jpeg_finish_compress(&compress);
    // The buffer and size are final only after jpeg_finish_compress. The bytes are copied out
    // first because libjpeg leaves the buffer to the caller, who must release it with free;
    // destroying the compressor does not.
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&compress);
    std::free(buffer);
    return out;
}

std::string WavBytes(std::uint16_t format, int channels, int rate, int bits, const std::string& samples) {
    // RIFF stores its numbers little-endian. Shifting out the bytes one by one gives that order
    // whatever the host's own byte order is.
    auto u32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF),
                           static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 24 & 0xFF)};
    };
    auto u16 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
    };
    // Bytes in one frame across the channels: 2 channels of 16 bits give 4, and at 8000 frames a
    // second a byte rate of 32000.
    const int blockAlign = channels * bits / 8;
    std::string fmt =
        u16(format) + u16(channels) + u32(rate) + u32(rate * blockAlign) + u16(blockAlign) + u16(bits);
    std::string body =
        "WAVE" + std::string("fmt ") + u32(fmt.size()) + fmt + "data" + u32(samples.size()) + samples;
    // RIFF chunks are padded to an even length. The data size keeps the unpadded count while the
    // outer size includes the pad: 3 sample bytes give a data size of 3 and a RIFF size of 4 + 24
    // + 8 + 3 + 1 = 40.
    if (samples.size() % 2 == 1) {
        body += '\0';
    }
    return "RIFF" + u32(body.size()) + body;
}

std::string Pcm16(const std::vector<std::int16_t>& samples) {
    std::string out;
    for (std::int16_t sample : samples) {
        // Going through the unsigned type keeps the bit pattern of negative samples: -16384
        // becomes 0xC000 and is stored as 00 C0.
        auto value = static_cast<std::uint16_t>(sample);
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>(value >> 8);
    }
    return out;
}

void BundleFixture::SetUp() {
    // The reset must come before the registrations below, so that each test begins with the same
    // set of types and fields whatever ran earlier.
    PlomTest::ResetProcess();
    AsyncOperation::WaitForWorkersEachFrame(true);
    ComponentRegistry::Register<Spinner>("Spinner");
    ComponentFields::Add("Spinner", "clockwise", &Spinner::clockwise);
    ComponentFields::Add("Spinner", "turns", &Spinner::turns);
    ComponentFields::Add("Spinner", "speed", &Spinner::speed);
    ComponentFields::Add("Spinner", "label", &Spinner::label);
    ComponentFields::Add("Spinner", "offset", &Spinner::offset);
    ComponentFields::Add("Spinner", "axis", &Spinner::axis);
    ComponentFields::Add("Spinner", "box", &Spinner::box);
    ComponentFields::Add("Spinner", "tint", &Spinner::tint);
    ComponentFields::Add("Spinner", "sprite", &Spinner::sprite);
    ComponentFields::Add("Spinner", "texture", &Spinner::texture);
    ComponentRegistry::Register<SpriteRenderer>("SpriteRenderer");
    ComponentFields::Add("SpriteRenderer", "sprite", &SpriteRenderer::sprite);
    ComponentFields::Add("SpriteRenderer", "color", &SpriteRenderer::color);
}

void BundleFixture::TearDown() {
    PlomTest::ResetProcess();
}

std::string BundleFixture::Write(const BundleWriter& writer, const std::string& file) {
    const std::string path = temp / file;
    // EXPECT rather than ASSERT, because a GoogleTest ASSERT cannot be used in a function that
    // returns a value. A failed write is recorded and the path is returned all the same.
    EXPECT_TRUE(writer.Write(path));
    return path;
}

std::string BundleFixture::WriteMainBundle(const std::string& file) {
    BundleWriter writer("main");
    writer.AddTexture("Atlas", "textures/atlas.png", PngBytes());
    writer.AddTexture("photo", "textures/photo.jpg", JpegBytes(16, 8));
    SpriteDescription sprite;
    // An empty bundle name refers to the bundle being written. The texture was added as "Atlas"
    // but is referred to as "atlas" here, in the material and in the prefab, so these references
    // depend on name lookup ignoring case.
    sprite.texture = {"", "atlas", AssetType::Texture2D};
    sprite.rect = Rect(1, 0, 2, 2);
    sprite.pivot = {0.25f, 0.5f};
    sprite.pixelsPerUnit = 50.0f;
    sprite.border = {1, 0, 1, 0};
    writer.AddSprite("star", sprite);
    writer.AddTextAsset("notes", "text/notes.txt", "hello bundle");
    writer.AddAudioClip("click", "audio/click.wav",
                        WavBytes(1, 2, 8000, 16, Pcm16({0, 16384, -16384, 32767})));
    writer.AddShader("sprites", "Sprites/Default");
    MaterialDescription material;
    material.shaderAsset = AssetReference{"", "sprites", AssetType::Shader};
    material.renderQueue = 3100;
    material.floats = {{"_Amount", 0.5f}};
    material.colors = {{"_Color", Color(1, 0, 0, 1)}};
    material.vectors = {{"_Offset", Vector4(1, 2, 3, 4)}};
    material.textures = {{"_MainTex", AssetReference{"", "atlas", AssetType::Texture2D}}};
    material.keywords = {"GLOW_ON"};
    writer.AddMaterial("glow", material);
    // The prefab tests check these values one by one, so both must change together. The tint has
    // three numbers and gets alpha 1, and "texture" names its asset by a bare string where
    // "sprite" uses an object with a type.
    writer.AddPrefab("board", "prefabs/board.json", R"({
        "format": 1,
        "root": {
            "name": "Board",
            "transform": {"localPosition": [1, 2, 0], "localScale": [2, 2, 1]},
            "components": [
                {"type": "Spinner", "fields": {"speed": 2.5, "turns": 3, "clockwise": true, "label": "main",
                  "offset": [1, 2], "axis": [0, 0, 1], "box": [1, 2, 3, 4], "tint": [1, 0.5, 0],
                  "sprite": {"asset": "star", "type": "Sprite"}, "texture": "atlas"}}
            ],
            "children": [
                {"name": "Piece", "layer": 5, "tag": "Piece", "transform": {"localPosition": [0, 1, 0]},
                 "components": [{"type": "SpriteRenderer", "fields": {"sprite": {"asset": "star", "type": "Sprite"},
                                                                     "color": [0, 1, 0, 1]}}],
                 "children": [{"name": "Shadow", "active": false}]},
                {"name": "Label"}
            ]
        }
    })");
    return Write(writer, file);
}

}  // namespace BundleTest
