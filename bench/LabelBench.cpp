// Laying out a 1,000-character mixed CJK and Latin label (24 px, wrapped at 480 px) with every glyph
// already in the atlas, against FreeType's own loading of the same characters' glyphs (index
// lookup with the same fallback, outline load with the same hinting, no rendering): the floor any
// layout that asks FreeType for metrics would pay. The cold layout, which rasterises every glyph
// into a fresh atlas, is what the first frame showing such a label costs; with 1,000 different
// ideographs it is the worst such frame.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/base/Utf8.h"
#include "engine/text/Font.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/TextLayout.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UIPanel.h"

using namespace Engine;

namespace {

constexpr const char* latinPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* cjkPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr int pixelSize = 24;

std::string Read(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Alternating Chinese clauses and English words, 1,000 code points, about half of them CJK.
const std::string& Text() {
    static const std::string text = [] {
        const std::u32string cjk =
            U"我们在棋盘上画出连线，消除相同颜色的方块。每一关都有新的目标、炸弹和首领，完成任务就能获得金币与星星！";
        const char* words[] = {"chain", "the", "pieces", "bombs", "boss", "level", "score", "tutorial", "menu"};
        std::u32string out;
        std::size_t c = 0, w = 0;
        while (out.size() < 1000) {
            for (int i = 0; i < 12 && out.size() < 1000; ++i) {
                out += cjk[c++ % cjk.size()];
            }
            for (int i = 0; i < 2 && out.size() < 1000; ++i) {
                for (const char* p = words[w++ % 9]; *p != 0 && out.size() < 1000; ++p) {
                    out += static_cast<char32_t>(*p);
                }
                if (out.size() < 1000) {
                    out += U' ';
                }
            }
        }
        return Utf8::Encode(out);
    }();
    return text;
}

struct Fonts {
    std::shared_ptr<Font> latin = Font::FromMemory("latin", Read(latinPath));
    std::shared_ptr<Font> cjk = Font::FromMemory("cjk", Read(cjkPath));
    Fonts() { latin->SetFallback(cjk); }
};

Fonts& TheFonts() {
    static Fonts* fonts = [] {
        auto* made = new Fonts;
        PlomBench::AtTeardown([made] { delete made; });
        return made;
    }();
    return *fonts;
}

TextStyle Style() {
    TextStyle style;
    style.font = TheFonts().latin;
    style.fontSize = pixelSize;
    return style;
}

void BM_LabelLayoutCached(benchmark::State& state) {
    GlyphAtlas atlas;
    const TextStyle style = Style();
    (void)TextLayout::Layout(Text(), style, {480, 0}, TextOverflow::ResizeHeight, atlas);
    for (auto _ : state) {
        TextMesh mesh = TextLayout::Layout(Text(), style, {480, 0}, TextOverflow::ResizeHeight, atlas);
        benchmark::DoNotOptimize(mesh.verts.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_LabelLayoutCold(benchmark::State& state) {
    const TextStyle style = Style();
    for (auto _ : state) {
        GlyphAtlas atlas;
        TextMesh mesh = TextLayout::Layout(Text(), style, {480, 0}, TextOverflow::ResizeHeight, atlas);
        benchmark::DoNotOptimize(mesh.verts.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// The worst first frame: 1,000 different ideographs, each rasterised into a fresh atlas.
void BM_LabelLayoutColdDistinct(benchmark::State& state) {
    std::u32string distinct;
    for (char32_t c = 0x4E00; distinct.size() < 1000; ++c) {
        distinct += c;
    }
    const std::string text = Utf8::Encode(distinct);
    const TextStyle style = Style();
    for (auto _ : state) {
        GlyphAtlas atlas;
        TextMesh mesh = TextLayout::Layout(text, style, {480, 0}, TextOverflow::ResizeHeight, atlas);
        benchmark::DoNotOptimize(mesh.verts.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_FreeTypeLoadGlyphs(benchmark::State& state) {
    const std::string latinBytes = Read(latinPath), cjkBytes = Read(cjkPath);
    FT_Library library = nullptr;
    FT_Face latin = nullptr, cjk = nullptr;
    FT_Init_FreeType(&library);
    FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(latinBytes.data()),
                       static_cast<FT_Long>(latinBytes.size()), 0, &latin);
    FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(cjkBytes.data()), static_cast<FT_Long>(cjkBytes.size()),
                       0, &cjk);
    FT_Set_Pixel_Sizes(latin, 0, pixelSize);
    FT_Set_Pixel_Sizes(cjk, 0, pixelSize);
    const std::vector<char32_t> codePoints = Utf8::Decode(Text());
    for (auto _ : state) {
        long advance = 0;
        for (char32_t c : codePoints) {
            FT_Face face = latin;
            FT_UInt index = FT_Get_Char_Index(latin, c);
            if (index == 0) {
                face = cjk;
                index = FT_Get_Char_Index(cjk, c);
            }
            FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT);
            advance += face->glyph->advance.x;
        }
        benchmark::DoNotOptimize(advance);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    FT_Done_Face(cjk);
    FT_Done_Face(latin);
    FT_Done_FreeType(library);
}

// Sets a label's text in its Update, as a script does during a frame.
class TextSetter : public Cloneable<TextSetter, Behaviour> {
public:
    UILabel* label = nullptr;
    std::string next;

protected:
    void Update() override {
        if (!next.empty()) {
            label->SetText(next);
            next.clear();
        }
    }
};

// The frames after 1,000 new ideographs are set on a label in a panel, run by the player until
// every glyph is drawn: the longest of them (the time reported) is what the shared atlas's frame
// budget bounds. With budget 0 it is all in one frame.
void LabelFrames(benchmark::State& state, std::int64_t budget) {
    std::u32string distinct;
    for (char32_t c = 0x4E00; distinct.size() < 1000; ++c) {
        distinct += c;
    }
    const std::string text = Utf8::Encode(distinct);
    Player player;
    Connection panels = UIPanel::Attach(player);
    GameObject* root = GameObject::Create("Panel");
    root->AddComponent<UIPanel>();
    GameObject* object = GameObject::Create("Label");
    object->transform()->SetParent(root->transform(), false);
    auto* label = object->AddComponent<UILabel>();
    label->SetFont(TheFonts().latin);
    label->SetFontSize(pixelSize);
    label->SetOverflowMethod(TextOverflow::ResizeHeight);
    label->SetWidth(480);
    auto* setter = object->AddComponent<TextSetter>();
    setter->label = label;
    double longest = 0;
    int frames = 0;
    for (auto _ : state) {
        GlyphAtlas::ResetShared();
        GlyphAtlas::Shared().SetFrameBudget(budget);
        setter->next = label->text() == text ? text + " " : text;
        double longestHere = 0;
        do {
            const auto start = std::chrono::steady_clock::now();
            player.Frame();
            longestHere = std::max(longestHere, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            ++frames;
        } while (label->geometry().verts.size() < 4000);
        // The time reported is the iteration's longest frame.
        state.SetIterationTime(longestHere);
        longest = std::max(longest, longestHere * 1000);
    }
    state.counters["longest_frame_ms"] = longest;
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    GlyphAtlas::Shared().SetFrameBudget(GlyphAtlas::sharedFrameBudget);
    panels.Disconnect();
    Scene::Reset();
}

void BM_LabelFramesBudgeted(benchmark::State& state) {
    LabelFrames(state, GlyphAtlas::sharedFrameBudget);
}

void BM_LabelFramesUnbudgeted(benchmark::State& state) {
    LabelFrames(state, 0);
}

}  // namespace

BENCHMARK(BM_LabelLayoutCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeLoadGlyphs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LabelLayoutCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LabelLayoutColdDistinct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelFramesBudgeted)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelFramesUnbudgeted)->UseManualTime()->Unit(benchmark::kMillisecond);
PLOM_RATIO(label_layout_cached_vs_freetype_load, "BM_LabelLayoutCached", "BM_FreeTypeLoadGlyphs");
PLOM_RATIO(label_longest_frame_budgeted_vs_unbudgeted, "BM_LabelFramesBudgeted/manual_time",
           "BM_LabelFramesUnbudgeted/manual_time");
PLOM_RATIO(label_layout_cold_vs_freetype_load, "BM_LabelLayoutCold", "BM_FreeTypeLoadGlyphs");
PLOM_BENCH_MAIN()
