#include "engine/widgets/UILabel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/base/Utf8.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/bundle/Prefab.h"
#include "engine/scene/ComponentFields.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/text/Font.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIToolkit.h"
#include "support/TempDir.h"
#include "engine/widgets/WidgetFixture.h"

using namespace Engine;

namespace WidgetTest {
namespace {

std::shared_ptr<Font> LoadFont(const std::string& name, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return Font::FromMemory(name, bytes.str());
}

// Labels over the demo's fonts (DejaVu falling back to WenQuanYi), on a fresh shared atlas.
class UILabelTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        GlyphAtlas::ResetShared();
        static const std::shared_ptr<Font> cjkFont = LoadFont("wqy", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
        static const std::shared_ptr<Font> latinFont = [] {
            auto font = LoadFont("dejavu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
            font->SetFallback(cjkFont);
            return font;
        }();
        latin = latinFont;
        cjk = cjkFont;
    }

    UILabel* AddLabel(const std::string& name, const std::string& text, int x, int y, int size,
                      TextOverflow overflow = TextOverflow::ResizeFreely) {
        GameObject* object = GameObject::Create(name);
        object->transform()->SetParent(panel->transform(), false);
        object->transform()->SetLocalPosition({static_cast<float>(x), static_cast<float>(y), 0});
        auto* label = object->AddComponent<UILabel>();
        label->SetFont(latin);
        label->SetFontSize(size);
        label->SetOverflowMethod(overflow);
        label->SetText(text);
        return label;
    }

    std::shared_ptr<Font> latin, cjk;
};

}  // namespace

// Labels drawn by the product's frame through a panel: alignment in a fixed box, outline, shadow,
// colour and CJK fallback. Tolerance as every widget golden: each channel within 2.
TEST_F(UILabelTest, DrawsThroughThePanel) {
    MakeScreen(200, 96);
    UILabel* title = AddLabel("Title", "Score 分数", 0, 30, 22);
    title->SetEffectStyle(TextEffect::Outline);
    title->SetEffectColor(Color(0.6f, 0.1f, 0.1f, 1));
    title->SetEffectDistance({2, 2});
    title->SetColor(Color(1, 0.85f, 0.3f, 1));
    UILabel* boxed = AddLabel("Boxed", "right aligned 右对齐 text wraps", 20, -14, 14, TextOverflow::ResizeHeight);
    boxed->SetPivot(UIPivot::Top);
    boxed->SetWidth(120);
    boxed->SetAlignment(TextAlignment::Right);
    boxed->SetEffectStyle(TextEffect::Shadow);
    boxed->SetAlpha(0.9f);
    Frame();
    ExpectGolden("labels");
    EXPECT_EQ(boxed->width(), 120);
    EXPECT_EQ(boxed->height(), 14 * 2);
    // Every label draws from the one shared atlas, so both batch into one draw call.
    EXPECT_EQ(panel->drawCalls().size(), 1u);
}

// A label that sizes itself has its new size as soon as its text is set (a name label shortens
// by reading width after each change); an empty text keeps the widget's minimum size.
TEST_F(UILabelTest, SizesItselfAtOnce) {
    UILabel* label = AddLabel("Name", "Player", 0, 0, 20);
    const int shortWidth = label->width();
    EXPECT_GT(shortWidth, 20);
    label->SetText("Player with a long name");
    EXPECT_GT(label->width(), shortWidth * 2);
    EXPECT_EQ(label->height(), 20);
    label->SetText("");
    EXPECT_EQ(label->width(), label->minWidth());
    label->SetText("\xff\xfe");
    EXPECT_GT(label->width(), 2);

    // A label that takes its height from its text re-wraps when its width changes.
    UILabel* wrapping = AddLabel("Wrap", "several words that wrap", 0, 0, 20, TextOverflow::ResizeHeight);
    wrapping->SetWidth(400);
    EXPECT_EQ(wrapping->height(), 20);
    wrapping->SetWidth(60);
    EXPECT_GT(wrapping->height(), 60);

    UILabel* shrinking = AddLabel("Shrink", "a rather long line of text", 0, 0, 20, TextOverflow::ShrinkContent);
    shrinking->SetDimensions(80, 20);
    EXPECT_LT(shrinking->finalFontSize(), 20);
    EXPECT_LE(shrinking->printedSize().x, 80.0f);
    EXPECT_EQ(shrinking->width(), 80);
}

// When the atlas grows, labels laid out before fill again with the new UVs: the screen keeps
// showing the same text.
TEST_F(UILabelTest, RefillsWhenTheAtlasGrows) {
    MakeScreen(96, 32);
    AddLabel("First", "Ag", 0, 0, 20);
    Frame();
    std::vector<Color32> before;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 96; ++x) {
            before.push_back(Pixel(x, y));
        }
    }
    const std::uint64_t grows = GlyphAtlas::Shared().growCount();
    std::string many;
    for (char32_t c = 0x4E00; c < 0x4E00 + 300; ++c) {
        Utf8::Append(many, c);
    }
    UILabel* hidden = AddLabel("Many", many, 0, 0, 24);
    hidden->SetAlpha(0);
    Frame();
    ASSERT_GT(GlyphAtlas::Shared().growCount(), grows);
    std::size_t i = 0, differing = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 96; ++x) {
            differing += Pixel(x, y) == before[i++] ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0u);
}

// A label of 600 new ideographs is more than one frame's rasterising budget: it keeps its size
// from the first frame and fills in over the next frames until every glyph is drawn.
TEST_F(UILabelTest, NewGlyphsArriveWithinTheFrameBudget) {
    std::string text;
    for (char32_t c = 0x5000; c < 0x5000 + 600; ++c) {
        Utf8::Append(text, c);
    }
    UILabel* label = AddLabel("Many", text, 0, 0, 24);
    const int width = label->width();
    Frame();
    const std::size_t firstFrame = label->geometry().verts.size();
    EXPECT_GT(firstFrame, 0u);
    EXPECT_LT(firstFrame, 600u * 4);
    int frames = 1;
    while (label->geometry().verts.size() < 600u * 4 && frames < 10) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(label->geometry().verts.size(), 600u * 4);
    // 128 glyphs when the text was set, 128 in each frame after: the last 88 in the fourth.
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(label->width(), width);
}

// A screen's labels are authored in prefabs: the font is a bundle's Font asset, the rest plain
// fields; an out-of-range overflow number is taken to the nearest one there is.
TEST_F(UILabelTest, AuthoredInAPrefab) {
    UIToolkit::RegisterComponentTypes();
    PlomTest::TempDir dir;
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::ostringstream fontBytes;
    fontBytes << in.rdbuf();
    BundleWriter writer("console");
    writer.AddFont("sans", "sans.ttf", fontBytes.str());
    writer.AddPrefab("console", "console.json", R"({"format": 1, "root": {"name": "c2_error", "children": [
        {"name": "label_error", "components": [{"type": "UILabel", "fields": {
            "font": {"asset": "sans", "type": "Font"}, "text": "build version: 1", "fontSize": 18,
            "overflowMethod": 9, "width": 200, "effectStyle": 1, "effectColor": [0, 0, 0, 1],
            "color": [1, 0.2, 0.2, 1]}}]}]}})");
    const std::string path = dir / "console.bundle";
    ASSERT_TRUE(writer.Write(path));
    std::shared_ptr<AssetBundle> bundle = AssetBundle::LoadFromFile(path);
    ASSERT_NE(bundle, nullptr);
    std::shared_ptr<Prefab> prefab = bundle->LoadAsset<Prefab>("console");
    ASSERT_NE(prefab, nullptr) << testing::PrintToString(log.Texts(LogType::Error));
    GameObject* console = prefab->Instantiate(panel->transform());
    auto* label = console->transform()->Find("label_error")->gameObject()->GetComponent<UILabel>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->font(), bundle->LoadAsset<Font>("sans"));
    EXPECT_EQ(label->text(), "build version: 1");
    EXPECT_EQ(label->overflowMethod(), TextOverflow::ResizeHeight);
    EXPECT_EQ(label->effectStyle(), TextEffect::Shadow);
    Frame();
    EXPECT_EQ(label->width(), 200);
    EXPECT_EQ(label->height(), 18);
    EXPECT_GT(label->geometry().verts.size(), 0u);
    AssetBundle::UnloadAllAssetBundles(true);
    ComponentFields::Reset();
    ComponentRegistry::Reset();
}

struct HostileLabel {
    const char* name;
    std::string text;
    bool font;
    int size;
    TextOverflow overflow;
    int width, height;
};

class UILabelHostile : public UILabelTest, public ::testing::WithParamInterface<HostileLabel> {};

// What a script may give a label runs through the product's frame without a fault; the label
// keeps a size of at least the widget's minimum and draws only what it can.
TEST_P(UILabelHostile, RunsThroughTheFrame) {
    const HostileLabel& row = GetParam();
    UILabel* label = AddLabel("Hostile", "", 0, 0, row.size, row.overflow);
    label->SetFont(row.font ? latin : nullptr);
    label->SetDimensions(row.width, row.height);
    label->SetEffectStyle(TextEffect::Outline);
    label->SetText(row.text);
    Frame(2);
    EXPECT_GE(label->width(), label->minWidth());
    EXPECT_GE(label->height(), label->minHeight());
    EXPECT_EQ(label->geometry().verts.size() % 4, 0u);
    EXPECT_TRUE(log.Texts(LogType::Error).empty()) << testing::PrintToString(log.Texts(LogType::Error));
}

INSTANTIATE_TEST_SUITE_P(
    UILabel, UILabelHostile,
    ::testing::Values(HostileLabel{"NoFont", "text", false, 20, TextOverflow::ResizeFreely, 10, 10},
                      HostileLabel{"SizeZero", "text", true, 0, TextOverflow::ShrinkContent, 50, 50},
                      HostileLabel{"SizeTenThousand", "Ab", true, 10000, TextOverflow::ClampContent, 100, 100},
                      HostileLabel{"TinyBoxShrinks", "far too much text", true, 30, TextOverflow::ShrinkContent, 2, 2},
                      HostileLabel{"ControlsOnly", std::string("\x01\x02\r\x7f", 4), true, 20,
                                   TextOverflow::ResizeFreely, 10, 10},
                      HostileLabel{"LongMixed", [] {
                                       std::string text;
                                       for (int i = 0; i < 5000; ++i) {
                                           text += i % 3 == 0 ? "字" : "a ";
                                       }
                                       return text;
                                   }(),
                                   true, 16, TextOverflow::ResizeHeight, 300, 10}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace WidgetTest
