/*
 * Tests two text widgets: a name label that shortens its text to a width limit, and a number drawn
 * as one atlas sprite per character. Label tests configure a label through a helper, set a text
 * and read back what is shown. Number tests share a fixture whose atlas is generated in code, so
 * that expected rectangles can be worked out by hand. They set one text after another on the same
 * widget, so later steps depend on the sprites left by earlier ones.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "UIScreen.h"
#include "engine/scene/ComponentFields.h"
#include "engine/text/Font.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/widgets/UIAtlas.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UIToolkit.h"
#include "host/ui/UIComponents.h"
#include "host/ui/UINumSequence.h"
#include "host/ui/UITabBar.h"

namespace {

using namespace Engine;
using GameCore::UINumSequence;
using GameCore::UIPlomNameLabel;

// Loaded once, on the first call, and shared by later labels. The second face is the fallback for
// characters the first lacks, so one label can mix Latin letters and ideographs.
std::shared_ptr<Font> LatinWithCjk() {
    auto load = [](const char* name, const char* path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return Font::FromMemory(name, bytes.str());
    };
    static const std::shared_ptr<Font> font = [&] {
        auto latin = load("dejavu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        latin->SetFallback(load("wqy", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"));
        return latin;
    }();
    return font;
}

class UIPlomNameLabelTest : public PlomTest::UIScreenTest {
protected:
    // The font, size and limit are in place before the caller's SetText, so the first cut is
    // already measured with them.
    UIPlomNameLabel* Label(int maxWidth) {
        GlyphAtlas::ResetShared();
        GameObject* object = GameObject::Create("Name");
        object->transform()->SetParent(panel->transform(), false);
        auto* label = object->AddComponent<UIPlomNameLabel>();
        label->SetFont(LatinWithCjk());
        label->SetFontSize(20);
        label->maxSizeX = maxWidth;
        return label;
    }
};

// Long names lose whole characters (ideographs too) until narrower than the limit, then gain
// "..."; short ones stay as given.
TEST_F(UIPlomNameLabelTest, LongNamesAreCutByCharacter) {
    struct Case {
        const char* name;
        const char* text;
        int maxWidth;
        bool cut;
    };
    const Case cases[] = {
        {"short latin", "Ann", 100, false},
        {"long latin", "Bartholomew the Magnificent", 100, true},
        {"long ideographs", "欧阳大侠王者荣耀天下无双", 100, true},
        {"mixed", "Plom玩家一二三四五六七八", 100, true},
        {"no limit", "Bartholomew the Magnificent", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIPlomNameLabel* label = Label(c.maxWidth);
        label->SetText(c.text);
        const std::string shown = label->text();
        if (!c.cut) {
            EXPECT_EQ(shown, c.text);
            continue;
        }
        // size() is unsigned, so with fewer than three bytes the subtraction below would wrap
        // round; the fatal check stops that.
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown.substr(shown.size() - 3), "...");
        const std::string kept = shown.substr(0, shown.size() - 3);
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the kept part is a prefix.
        EXPECT_EQ(std::string(c.text).rfind(kept, 0), 0u);
        // Whole code points only: the next byte of the original starts a character.
        EXPECT_NE(static_cast<unsigned char>(c.text[kept.size()]) & 0xC0, 0x80);
        // The limit applies to the kept characters without the dots, so they are shown again alone
        // to be measured.
        label->SetText(kept);
        EXPECT_LT(label->width(), c.maxWidth);
        Object::DestroyImmediate(label->gameObject());
    }
}

// The comparison is with what the label shows: the shortened text again changes nothing, and an
// earlier shortened text comes back after another name was shown.
TEST_F(UIPlomNameLabelTest, RepeatedAndReturningNames) {
    UIPlomNameLabel* label = Label(100);
    label->SetText("Bartholomew the Magnificent");
    const std::string cut = label->text();
    // With its dots the shortened text may be wider than 100, yet setting it again must not cut it
    // further.
    label->SetText(cut);
    EXPECT_EQ(label->text(), cut);
    label->SetText("Ann");
    label->SetText(cut);
    // Only a change from "Ann" is required, not the exact text, because the shortened name is a
    // new text again here.
    EXPECT_NE(label->text(), "Ann");
    // A limit narrower than any character runs out at the empty text.
    UIPlomNameLabel* tiny = Label(1);
    tiny->SetText("WWW");
    EXPECT_EQ(tiny->text(), "...");
}

// Prefabs author a name label like any label, plus its limit; the text goes through the cut.
TEST_F(UIPlomNameLabelTest, AuthoredLikeALabel) {
    // The lookups below go by type name, so the types must be registered first.
    UIToolkit::RegisterComponentTypes();
    GameCore::RegisterUIComponentTypes();
    UIPlomNameLabel* label = Label(100);
    const ComponentField* font = ComponentFields::Find("UIPlomNameLabel", "font");
    const ComponentField* text = ComponentFields::Find("UIPlomNameLabel", "text");
    ASSERT_NE(font, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(ComponentFields::Find("UIPlomNameLabel", "maxSizeX"), nullptr);
    EXPECT_TRUE(text->set(*label, FieldValue(std::string("Bartholomew the Magnificent"))));
    EXPECT_NE(label->text(), "Bartholomew the Magnificent");
    EXPECT_FALSE(text->set(*label, FieldValue(42)));
}

class UINumSequenceTest : public PlomTest::UIScreenTest {
protected:
    void SetUp() override {
        UIScreenTest::SetUp();
        // Each character sprite is 10 + its index wide, 20 high; "dot" and "," are narrower.
        std::string sprites;
        const std::string names[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ",", "dot", "€"};
        int x = 0;
        for (const std::string& n : names) {
            // The loop variable refers into the array, so subtracting the array's start gives its
            // index: "6" is 16 wide and "€", at index 12, is 22. A copied element would break
            // this.
            const int w = n == "," || n == "dot" ? 8 : 10 + static_cast<int>(&n - names);
            sprites += std::string(sprites.empty() ? "" : ",") + R"({"name": ")" + n + R"(", "x": )" +
                       std::to_string(x) + R"(, "y": 0, "width": )" + std::to_string(w) +
                       R"(, "height": 20})";
            // One pixel separates neighbours. The widths add up to 183 and the 13 gaps bring x to
            // 196, within the 256-wide page.
            x += w + 1;
        }
        atlas = UIAtlas::FromJson(R"({"format": "plom-atlas", "version": 1, "page": "d.png", "width": 256,
            "height": 32, "sprites": [)" +
                                      sprites + "]}",
                                  MakeObject<Texture2D>(256, 32));
        ASSERT_NE(atlas, nullptr);
        GameObject* templateObject = GameObject::Create("Digit");
        templateObject->AddComponent<UISprite>()->SetAtlas(atlas);
        // The template itself stays hidden, while the copies made from it must be active to count
        // in Shown().
        templateObject->SetActive(false);
        GameObject* object = GameObject::Create("Number");
        object->transform()->SetParent(panel->transform(), false);
        number = object->AddComponent<UINumSequence>();
        number->numberAtlas = Handle<GameObject>(templateObject);
        Frames(1);
    }
    // Leaves out inactive sprites, which the number keeps for reuse.
    std::string Shown() {
        std::string out;
        for (const auto& s : number->characterSprites()) {
            if (s->gameObject()->activeSelf()) {
                out += (out.empty() ? "" : " ") + s->spriteName();
            }
        }
        return out;
    }

    std::shared_ptr<UIAtlas> atlas;
    UINumSequence* number = nullptr;
};

TEST_F(UINumSequenceTest, TextReusesHidesAndNarrowsSeparators) {
    number->SetText("56");
    const UISprite* firstDigit = number->characterSprites()[0].Get();
    // The two sprites of "56" become "1" and ",", and three more are made, five in all.
    number->SetText("1,234");
    EXPECT_EQ(Shown(), "1 , 2 3 4");
    EXPECT_EQ(number->characterSprites().size(), 5u);
    EXPECT_EQ(number->characterSprites()[0].Get(), firstDigit);
    // The comma's rectangle: its previous size (the "6" it was, 16 x 20) shrunk 2.5 and 5 a side.
    UISprite* comma = number->characterSprites()[1].Get();
    EXPECT_TRUE(comma->useCustomCorner());
    EXPECT_EQ(comma->customCorner(), (Vector4{-5.5f, -5, 5.5f, 5}));

    // Four sprites are now spare; they are hidden, not destroyed.
    number->SetText("7");
    EXPECT_EQ(Shown(), "7");
    EXPECT_EQ(number->characterSprites().size(), 5u);
    // Text is split by character, not by byte, so the multi-byte "€" takes one sprite. The full
    // stop uses the sprite named "dot".
    number->SetText("3.5€");
    EXPECT_EQ(Shown(), "3 dot 5 €");
    // This sprite was the comma before, so its custom rectangle must go when it is reused.
    EXPECT_FALSE(number->characterSprites()[1]->useCustomCorner());

    number->SetDepth(12);
    // Six characters need one sprite more than the five at hand, so the loop also covers a sprite
    // made after SetDepth.
    number->SetText("123456");
    for (const auto& s : number->characterSprites()) {
        EXPECT_EQ(s->depth(), 12);
    }
    // Laid out in a row, left to right, closing up over hidden digits.
    EXPECT_LT(number->characterSprites()[0]->transform()->localPosition().x,
              number->characterSprites()[5]->transform()->localPosition().x);
}

TEST_F(UINumSequenceTest, WithoutTemplateTextChangesNothingShown) {
    number->numberAtlas = nullptr;
    number->SetText("42");
    EXPECT_EQ(number->text(), "42");
    EXPECT_TRUE(number->characterSprites().empty());
    number->numberAtlas = Handle<GameObject>(GameObject::Create("Empty"));
    number->SetText("9");  // a template without a sprite: a copy, but nothing to draw
    EXPECT_EQ(number->transform()->childCount(), 1u);
    number->Clear();
    EXPECT_TRUE(number->characterSprites().empty());
}

}  // namespace
