#include <gtest/gtest.h>

#include <string>

#include "../../engine/skeleton/SkeletonFixtures.h"
#include "UIScreen.h"
#include "engine/skeleton/SkeletonComponent.h"
#include "engine/widgets/UIAtlas.h"
#include "engine/widgets/UIButton.h"
#include "engine/widgets/UISprite.h"
#include "host/anim/UISpine.h"
#include "host/ui/UINumSequence.h"
#include "host/ui/UIPlomButton.h"
#include "host/ui/UITabBar.h"
#include "support/render/TestScreen.h"

namespace {

using namespace Engine;
using GameCore::UINumSequence;
using GameCore::UIPlomButton;
using GameCore::UITabBar;

// Small screens drawn through the product's frame and compared with tests/host/ui/golden/NAME.png:
// every channel of every pixel within 2 (the rasteriser may round differently).
// PLOM_UPDATE_GOLDEN=1 rewrites the pictures; each run writes ui-NAME.png into the build folder.
class UIGoldenTest : public PlomTest::UIScreenTest {
protected:
    void SetUp() override {
        UIScreenTest::SetUp();
        player->SetRenderEveryFrame(true);
        // Characters as solid blocks 12 high: digits 6 wide in their own colours, "," 4 wide.
        auto page = MakeObject<Texture2D>(64, 16, "digits");
        page->filterMode = FilterMode::Point;
        const Color32 colours[] = {{255, 80, 80, 255},
                                   {80, 255, 80, 255},
                                   {80, 80, 255, 255},
                                   {255, 255, 80, 255},
                                   {255, 255, 255, 255}};
        std::string sprites;
        for (int i = 0; i < 5; ++i) {
            const int width = i == 4 ? 4 : 6;
            for (int y = 0; y < 12; ++y) {
                for (int x = 0; x < width; ++x) {
                    (void)page->SetPixel(i * 8 + x, 15 - y, colours[i]);
                }
            }
            const std::string name = i == 4 ? "," : std::to_string(i + 1);
            sprites += std::string(i == 0 ? "" : ",") + R"({"name": ")" + name + R"(", "x": )" +
                       std::to_string(i * 8) + R"(, "y": 0, "width": )" + std::to_string(width) +
                       R"(, "height": 12})";
        }
        atlas = UIAtlas::FromJson(R"({"format": "plom-atlas", "version": 1, "page": "d.png", "width": 64,
            "height": 16, "sprites": [)" +
                                      sprites + "]}",
                                  page);
        ASSERT_NE(atlas, nullptr);
    }

    static void ExpectGolden(const std::string& name) {
        PlomTest::ExpectScreenGolden("tests/host/ui/golden", "ui", name);
    }

    std::shared_ptr<UIAtlas> atlas;
};

// A row of digits with a narrowed comma after a longer text was shown (the surplus hidden, the
// row closed up), above a tab bar whose selected tab wears the disabled tint and whose pressed
// tab is squashed.
TEST_F(UIGoldenTest, NumberRowAndTabBar) {
    GameObject* templateObject = GameObject::Create("Digit");
    auto* templateSprite = templateObject->AddComponent<UISprite>();
    templateSprite->SetAtlas(atlas);
    templateSprite->SetSpriteName("1");
    templateSprite->MakePixelPerfect();
    templateObject->SetActive(false);
    GameObject* numberObject = GameObject::Create("Number");
    numberObject->transform()->SetParent(panel->transform(), false);
    numberObject->transform()->SetLocalPosition({-30, 35, 0});
    auto* number = numberObject->AddComponent<UINumSequence>();
    number->numberAtlas = Handle<GameObject>(templateObject);
    number->pivot = UIPivot::Left;
    number->padding = {1, 0};
    number->SetText("44,321,234");
    number->SetText("1,234");

    UITabBar* bar = panel->gameObject()->AddComponent<UITabBar>();
    bar->seleteIndex = 1;
    for (int i = 0; i < 3; ++i) {
        auto* tab = Add<UIPlomButton>("Tab", -30.0f + 30.0f * static_cast<float>(i), -20);
        tab->duration = 0;
        tab->disabledColor = {1, 0.8f, 0.2f, 1};
        tab->animType = GameCore::UIButtonAnimType::WithEvent;
        bar->btnList.emplace_back(tab);
    }
    Frames(2);
    Touch(bar->GetButtonByIndex(2), UICamera::TouchPhase::Began);
    Frames(4);
    ExpectGolden("number-row-and-tabs");
}

// A skeleton drawn by the panel between two widgets (a band behind it at a lower depth, a square
// in front at a higher one), its additive glow included, clipped with soft edges by the panel.
TEST_F(UIGoldenTest, SkeletonBetweenWidgetsInASoftClippedPanel) {
    panel->SetClipping(UIClipping::SoftClip);
    // The shield (left) and the arm's tip (top) reach into the soft edges.
    panel->SetBaseClipRegion({0, 0, 70, 50});
    panel->SetClipSoftness({10, 10});
    auto* band = Add<UIWidget>("Band", 0, 0)->gameObject()->GetComponent<UITexture>();
    band->SetDimensions(100, 24);
    band->SetColor({0.2f, 0.3f, 0.8f, 1});
    band->SetDepth(-1);
    auto* square = Add<UIWidget>("Square", -3, -7)->gameObject()->GetComponent<UITexture>();
    square->SetDimensions(12, 12);
    square->SetColor({1, 0.85f, 0.2f, 1});
    square->SetDepth(5);

    GameObject* hero = GameObject::Create("Hero");
    hero->transform()->SetParent(panel->transform(), false);
    hero->transform()->SetLocalPosition({-12, 0, 0});
    hero->transform()->SetLocalScale({0.6f, 0.6f, 1});
    auto* skeleton = hero->AddComponent<SkeletonComponent>();
    skeleton->skeletonDataAsset = SkeletonFixtures::DataAsset();
    skeleton->AnimationName = "idle";
    skeleton->loop = true;
    ASSERT_TRUE(skeleton->Initialize(false));
    hero->AddComponent<UISpine>()->SetDepth(1);
    // 0.25 s into "idle" at 60 frames a second: the arm half way to its quarter turn.
    Frames(15);
    ExpectGolden("skeleton-between-widgets");
}

}  // namespace
