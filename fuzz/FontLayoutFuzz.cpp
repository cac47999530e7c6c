// Lays arbitrary text out with the demo's fonts under settings taken from the input's first bytes,
// or, when the first byte's top bit is set, reads the rest as a font file and lays a fixed text
// out with it. Layout must hold its invariants whatever the text, size or font; nothing may crash.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/base/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/text/Font.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/TextLayout.h"

namespace {

std::string Read(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

const std::shared_ptr<Engine::Font>& DemoFont() {
    static const std::shared_ptr<Engine::Font> font = [] {
        Engine::Log::SetEcho(false);
        auto latin = Engine::Font::FromMemory("latin", Read("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        auto cjk = Engine::Font::FromMemory("cjk", Read("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"));
        if (latin == nullptr || cjk == nullptr) {
            __builtin_trap();  // the fonts scripts/setup.sh installs
        }
        latin->SetFallback(cjk);
        return latin;
    }();
    return font;
}

// Small, so the fuzzer reaches growing and starting over.
Engine::GlyphAtlas& Atlas() {
    static Engine::GlyphAtlas atlas(64, 512);
    return atlas;
}

void Check(const Engine::TextMesh& mesh) {
    if (mesh.verts.size() != mesh.uvs.size() || mesh.verts.size() != mesh.cols.size() || mesh.verts.size() % 4 != 0 ||
        mesh.effectVertices > mesh.verts.size() || mesh.printedCount > mesh.codePointCount) {
        __builtin_trap();
    }
    for (std::size_t i = 0; i < mesh.verts.size(); ++i) {
        const Engine::Vector2 uv = mesh.uvs[i];
        if (!std::isfinite(mesh.verts[i].x) || !std::isfinite(mesh.verts[i].y) || !(uv.x >= 0 && uv.x <= 1) ||
            !(uv.y >= 0 && uv.y <= 1)) {
            __builtin_trap();
        }
    }
    std::size_t next = 0;
    for (const Engine::TextLine& line : mesh.lines) {
        // Lines follow each other through the text.
        if (line.first < next || line.first + line.count > mesh.codePointCount) {
            __builtin_trap();
        }
        next = line.first + line.count;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    Engine::TextStyle style;
    style.fontSize = 1 + data[1] % 96;
    style.alignment = static_cast<Engine::TextAlignment>(data[0] & 3);
    style.effect = static_cast<Engine::TextEffect>((data[0] >> 2) & 3);
    style.effectDistance = {static_cast<float>(data[2] & 7), static_cast<float>(data[2] >> 5)};
    style.spacingX = static_cast<int>(data[2] & 0x18) / 8 - 1;
    style.maxLineCount = data[3] >> 6;
    const auto overflow = static_cast<Engine::TextOverflow>((data[0] >> 4) & 3);
    const Engine::Vector2 region{static_cast<float>((data[3] & 0x3F) * 8), static_cast<float>(data[1])};
    const std::string rest(reinterpret_cast<const char*>(data) + 4, size - 4);
    if ((data[0] & 0x80) != 0) {
        style.font = Engine::Font::FromMemory("fuzzed", rest);
        if (style.font == nullptr) {
            return 0;
        }
        Check(Engine::TextLayout::Layout("Ag 中文 \xef\xbf\xbd", style, region, overflow, Atlas()));
        return 0;
    }
    style.font = DemoFont();
    Check(Engine::TextLayout::Layout(rest, style, region, overflow, Atlas()));
    return 0;
}
