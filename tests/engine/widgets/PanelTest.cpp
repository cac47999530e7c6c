#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/Material.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/tween/TweenManager.h"
#include "engine/widgets/UIAtlas.h"
#include "engine/widgets/UIDrawCall.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIRoot.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITable.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/UITweener.h"
#include "engine/widgets/WidgetFixture.h"
#include "engine/widgets/WidgetTweens.h"

using namespace Engine;

namespace WidgetTest {
namespace {

class Panel : public WidgetFixture {
protected:
    std::vector<UIDrawCall*> Calls() const {
        std::vector<UIDrawCall*> calls;
        for (const Handle<UIDrawCall>& h : panel->drawCalls()) {
            calls.push_back(h.Get());
        }
        return calls;
    }
};

// Sprites of one atlas batch into one draw call until a widget of another texture comes between
// them in depth order.
TEST_F(Panel, BatchesByMaterialInDepthOrder) {
    for (int i = 0; i < 10; ++i) {
        AddSprite("S" + std::to_string(i), i % 2 ? "red" : "green", i * 2 - 10, 0, 4, 4, i * 2);
    }
    Frame();
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0]->verts.size(), 40u);
    EXPECT_EQ(Calls()[0]->triangles(), 20);
    AddTexture("Between", SolidTexture(1, 1, {1, 2, 3, 255}), 0, 0, 4, 4, 5);
    Frame();
    ASSERT_EQ(Calls().size(), 3u);
    EXPECT_EQ(Calls()[0]->depthEnd, 4);
    EXPECT_EQ(Calls()[1]->mainTexture, panel->widgets()[3].Get()->mainTexture());
    EXPECT_LT(Calls()[0]->finalRenderQueue(), Calls()[1]->finalRenderQueue());
    EXPECT_LT(Calls()[1]->finalRenderQueue(), Calls()[2]->finalRenderQueue());
}

// A colour change rewrites the widget's vertices in place; a shape change refills only its own
// draw call; a depth change re-sorts and rebuilds.
TEST_F(Panel, RefillsOnlyWhatChanged) {
    UISprite* a = AddSprite("A", "red", 0, 0, 4, 4, 0);
    AddTexture("T", SolidTexture(1, 1, {9, 9, 9, 255}), 0, 0, 4, 4, 1);
    UISprite* b = AddSprite("B", "red", 0, 0, 4, 4, 2);
    Frame();
    auto& c = UIPanel::counters();
    const auto before = c;
    a->SetColor({1, 0, 0, 1});
    Frame();
    EXPECT_EQ(c.inPlaceWrites - before.inPlaceWrites, 1u);
    EXPECT_EQ(c.drawCallFills - before.drawCallFills, 0u);
    EXPECT_EQ(Calls()[0]->cols[0], (Color{1, 0, 0, 1}));
    const auto middle = c;
    b->SetType(UIBasicSprite::Type::Sliced);
    b->SetSpriteName("frame");
    b->SetDimensions(12, 12);
    Frame();
    EXPECT_EQ(c.drawCallFills - middle.drawCallFills, 1u);
    EXPECT_EQ(c.rebuilds, middle.rebuilds);
    EXPECT_EQ(Calls()[2]->verts.size(), 36u);
    b->SetDepth(-1);
    Frame();
    EXPECT_EQ(c.rebuilds, middle.rebuilds + 1);
    EXPECT_EQ(Calls().size(), 2u);
}

// Relative depth orders widgets of equal depth; custom triangle lists replace the quad pattern for
// their own widget only, are offset by the vertices before them and run to their count: a group
// with two equal indices is a triangle like any other, not an end.
class CustomMesh : public Cloneable<CustomMesh, UITexture> {
public:
    void OnFill(UIGeometry& g) override {
        const Color c = drawingColor();
        g.verts = {{0, 0, 0}, {8, 0, 0}, {0, 8, 0}, {8, 8, 0}};
        g.uvs.assign(4, {});
        g.cols.assign(4, c);
        g.customIndices = bad ? std::vector<std::uint32_t>{0, 2, 9, 1, 2, 3, 0xFFFFFFFFu, 1, 2}
                              : std::vector<std::uint32_t>{0, 2, 1, 1, 1, 2, 1, 2, 3, 3, 2};
    }
    bool bad = false;
};

TEST_F(Panel, RelativeDepthAndCustomTriangles) {
    std::shared_ptr<Texture2D> texture = SolidTexture(1, 1, {255, 255, 255, 255});
    UITexture* first = AddTexture("First", texture, 0, 0, 4, 4, 3);
    GameObject* object = GameObject::Create("Mesh");
    object->transform()->SetParent(panel->transform(), false);
    auto* mesh = object->AddComponent<CustomMesh>();
    mesh->SetMainTexture(std::static_pointer_cast<Texture>(texture));
    mesh->SetDepth(3);
    mesh->SetRelativeDepth(-1);
    Frame();
    ASSERT_EQ(panel->widgets()[0].Get(), mesh);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0]->indices, (std::vector<std::uint32_t>{0, 2, 1, 1, 1, 2, 1, 2, 3, 4, 5, 6, 6, 7, 4}));
    first->SetRelativeDepth(-2);
    Frame();
    EXPECT_EQ(panel->widgets()[0].Get(), first);
    EXPECT_EQ(Calls()[0]->indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 3, 0, 4, 6, 5, 5, 5, 6, 5, 6, 7}));
    // Indices past the widget's own vertices would reach its neighbours': that triangle is dropped.
    mesh->bad = true;
    mesh->MarkAsChanged();
    Frame();
    EXPECT_EQ(Calls()[0]->indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 3, 0, 5, 6, 7}));
}

// Alpha multiplies down the hierarchy: panel, container widget, widget.
TEST_F(Panel, AlphaIsInherited) {
    GameObject* box = GameObject::Create("Box");
    box->transform()->SetParent(panel->transform(), false);
    auto* container = box->AddComponent<UIWidget>();
    UISprite* s = AddSprite("S", "red", 0, 0, 4, 4, 0, box);
    s->SetAlpha(0.5f);
    container->SetAlpha(0.5f);
    panel->SetAlpha(0.8f);
    Frame();
    EXPECT_NEAR(Calls()[0]->cols[0].a, 0.2f, 1e-6f);
    panel->SetAlpha(0.0f);
    Frame();
    EXPECT_TRUE(Calls().empty() || Calls()[0]->verts.empty());
    EXPECT_FALSE(s->isVisible());
}

// The toolkit's tween shortcuts drive the values they name and stop with their target.
TEST_F(Panel, WidgetTweensReachTheirTargets) {
    UISprite* s = AddSprite("S", "red", 0, 0, 4, 4, 0);
    s->SetType(UIBasicSprite::Type::Filled);
    (void)DOFillAmount(s, 0.25f, 0.5f).SetEase(Ease::Linear);
    (void)DOColor(s, {0, 0, 1, 1}, 0.5f);
    (void)DOFade(panel, 0.5f, 0.5f);
    (void)DOPanelClipOffset(panel, {10, -4}, 0.5f);
    Frame(40);
    EXPECT_FLOAT_EQ(s->fillAmount(), 0.25f);
    EXPECT_EQ(s->color(), (Color{0, 0, 1, 1}));
    EXPECT_FLOAT_EQ(panel->alpha(), 0.5f);
    EXPECT_EQ(panel->clipOffset(), (Vector2{10, -4}));
    Tweener orphan = DOFillAmount(s, 1.0f, 1.0f);
    Object::DestroyImmediate(s->gameObject());
    Frame(2);
    EXPECT_FALSE(orphan.IsActive());
    EXPECT_FALSE(DOColor(nullptr, {}, 1.0f).IsActive());
    EXPECT_TRUE(log.Contains(LogType::Error, "DOColor: the widget is null or destroyed"));
}

struct FillCase {
    const char* name;
    float amount;
};

// Fill amounts outside 0..1 (or not numbers) clamp instead of drawing past the sprite.
class FillAmount : public WidgetFixture, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillAmount, StaysInsideTheSprite) {
    UISprite* s = AddSprite("S", "red", 0, 0, 10, 10, 0);
    s->SetType(UIBasicSprite::Type::Filled);
    for (auto direction : {UIBasicSprite::FillDirection::Horizontal, UIBasicSprite::FillDirection::Radial90,
                           UIBasicSprite::FillDirection::Radial180, UIBasicSprite::FillDirection::Radial360}) {
        s->SetFillDirection(direction);
        s->SetFillAmount(GetParam().amount);
        Frame();
        for (const Vector3& v : s->geometry().verts) {
            EXPECT_TRUE(v.x >= -5.001f && v.x <= 5.001f && v.y >= -5.001f && v.y <= 5.001f)
                << static_cast<int>(direction) << ": " << v.x << ", " << v.y;
        }
        EXPECT_GE(s->fillAmount(), 0.0f);
        EXPECT_LE(s->fillAmount(), 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FillAmount,
                         ::testing::Values(FillCase{"Half", 0.5f}, FillCase{"Full", 1.0f}, FillCase{"Zero", 0.0f},
                                           FillCase{"Above", 7.0f}, FillCase{"Below", -3.0f},
                                           FillCase{"NotANumber", std::nanf("")},
                                           FillCase{"Infinite", INFINITY}),
                         [](const ::testing::TestParamInfo<FillCase>& row) { return std::string(row.param.name); });

// Design size kept whatever the screen: fit height on wide screens, width on narrow ones.
TEST_F(Panel, RootKeepsTheDesignSize) {
    MakeScreen(80, 40);
    root->manualWidth = 720;
    root->manualHeight = 1280;
    EXPECT_EQ(root->activeHeight(), 1280);
    MakeScreen(1080, 2400);
    root->manualWidth = 720;
    root->manualHeight = 1280;
    EXPECT_EQ(root->activeHeight(), 1600);
    EXPECT_EQ(root->activeWidth(), 720);
    Frame();
    EXPECT_FLOAT_EQ(rootObject->transform()->localScale().x, 2.0f / 1600.0f);
    EXPECT_EQ(rootObject->tag, "UIRoot");
    // A design size of nothing keeps a usable scale.
    root->manualWidth = 0;
    root->manualHeight = -5;
    Frame();
    EXPECT_GE(root->activeHeight(), 1);
    EXPECT_TRUE(std::isfinite(rootObject->transform()->localScale().x));
}

// The constrain offset: content sticking out of the region comes back by exactly that much;
// content wider than the region may travel by the excess on either side.
TEST_F(Panel, ConstrainOffset) {
    panel->SetClipping(UIClipping::ConstrainButDontClip);
    panel->SetBaseClipRegion({0, 0, 100, 50});
    EXPECT_EQ(panel->CalculateConstrainOffset({-60, -10}, {30, 10}), (Vector3{10, 0, 0}));
    EXPECT_EQ(panel->CalculateConstrainOffset({-40, -10}, {70, 10}), (Vector3{-10, 0, 0}));
    EXPECT_EQ(panel->CalculateConstrainOffset({-55, -10}, {55, 10}), (Vector3{0, 0, 0}));
    EXPECT_EQ(panel->CalculateConstrainOffset({-10, 0}, {20, 40}), (Vector3{0, -15, 0}));
    panel->SetClipping(UIClipping::SoftClip);
    panel->SetClipSoftness({5, 5});
    EXPECT_EQ(panel->CalculateConstrainOffset({-48, -10}, {0, 10}), (Vector3{3, 0, 0}));
}

// Bounds of the active widgets below an object, in another object's space; inactive ones drop out.
TEST_F(Panel, RelativeWidgetBounds) {
    GameObject* content = GameObject::Create("Content");
    content->transform()->SetParent(panel->transform(), false);
    content->transform()->SetLocalPosition({5, 0, 0});
    AddSprite("A", "red", -10, 0, 10, 10, 0, content);
    UISprite* far = AddSprite("B", "red", 20, 20, 10, 10, 0, content);
    Bounds b = UIWidget::CalculateRelativeWidgetBounds(panel->transform(), content->transform());
    EXPECT_EQ(b.min(), (Vector3{-10, -5, 0}));
    EXPECT_EQ(b.max(), (Vector3{30, 25, 0}));
    far->gameObject()->SetActive(false);
    b = UIWidget::CalculateRelativeWidgetBounds(panel->transform(), content->transform());
    EXPECT_EQ(b.max(), (Vector3{0, 5, 0}));
    EXPECT_EQ(UIWidget::CalculateRelativeWidgetBounds(panel->transform(), nullptr).size(), Vector3::zero());
}

// A row of sprites of different widths (a number drawn digit by digit): cells as wide as their
// widgets plus padding, widgets at their cell's left edge; a hidden one gives up its cell; one
// column stacks them going down, centred on the pivot.
TEST_F(Panel, TableLaysOutRowsAndClosesUp) {
    GameObject* row = GameObject::Create("Row");
    row->transform()->SetParent(panel->transform(), false);
    auto* table = row->AddComponent<UITable>();
    table->padding = {1, 0};
    const int widths[] = {10, 6, 14};
    std::vector<UISprite*> digits;
    for (int i = 0; i < 3; ++i) {
        digits.push_back(AddSprite("D" + std::to_string(i), "red", 0, 0, widths[i], 20, 0, row));
    }
    Frame();
    EXPECT_EQ(digits[0]->transform()->localPosition(), (Vector3{6, -10, 0}));
    EXPECT_EQ(digits[1]->transform()->localPosition(), (Vector3{16, -10, 0}));
    EXPECT_EQ(digits[2]->transform()->localPosition(), (Vector3{28, -10, 0}));
    digits[1]->gameObject()->SetActive(false);
    table->Reposition();
    EXPECT_EQ(digits[2]->transform()->localPosition(), (Vector3{20, -10, 0}));
    table->columns = 1;
    table->pivot = UIPivot::Center;
    table->Reposition();
    EXPECT_EQ(digits[0]->transform()->localPosition(), (Vector3{-2, 10, 0}));
    EXPECT_EQ(digits[2]->transform()->localPosition(), (Vector3{0, -10, 0}));
    // Nothing to lay out is no fault.
    Object::DestroyImmediate(digits[0]->gameObject());
    Object::DestroyImmediate(digits[2]->gameObject());
    table->Reposition();
}

// The toolkit's tweeners reach their end once and report it; ping-pong comes back; a duration that
// is zero or not a number finishes at once instead of dividing by it.
TEST_F(Panel, TweenersFinishOnceAndPingPong) {
    UISprite* s = AddSprite("S", "red", 0, 0, 4, 4, 0);
    int finished = 0;
    TweenAlpha* fade = TweenAlpha::Begin(s->gameObject(), 0.25f, 0.0f);
    fade->onFinished.emplace_back([&finished] { ++finished; });
    Frame(30);
    EXPECT_FLOAT_EQ(s->alpha(), 0.0f);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(fade->enabled());

    TweenPosition* move = TweenPosition::Begin(s->gameObject(), 0.5f, {10, 0, 0});
    move->style = UITweener::Style::PingPong;
    Frame(20);
    EXPECT_GT(s->transform()->localPosition().x, 5.0f);
    Frame(31);
    EXPECT_LT(s->transform()->localPosition().x, 5.0f);
    EXPECT_TRUE(move->enabled());

    TweenColor* now = TweenColor::Begin(s->gameObject(), 0.0f, {0, 1, 0, 1});
    EXPECT_EQ(s->color(), (Color{0, 1, 0, 1}));
    EXPECT_FALSE(now->enabled());
    TweenScale* broken = TweenScale::Begin(s->gameObject(), 1.0f, {2, 2, 2});
    broken->duration = std::nanf("");
    Frame(3);
    EXPECT_EQ(s->transform()->localScale(), (Vector3{2, 2, 2}));
    EXPECT_EQ(TweenAlpha::Begin(nullptr, 1.0f, 0.0f), nullptr);
}

// A widget moved under another panel's object is drawn by that panel from the next update.
TEST_F(Panel, ReparentedWidgetChangesPanel) {
    UISprite* s = AddSprite("S", "red", 0, 0, 4, 4, 0);
    GameObject* other = GameObject::Create("Other");
    other->transform()->SetParent(rootObject->transform(), false);
    auto* second = other->AddComponent<UIPanel>();
    Frame();
    ASSERT_EQ(s->panel(), panel);
    s->transform()->SetParent(other->transform(), false);
    Frame();
    EXPECT_EQ(s->panel(), second);
    EXPECT_TRUE(panel->widgets().empty());
    ASSERT_EQ(second->drawCalls().size(), 1u);
    EXPECT_EQ(second->drawCalls()[0].Get()->verts.size(), 4u);
}

// A widget taken out of its panel to swap its material comes back when it is marked changed.
TEST_F(Panel, RemovedWidgetRejoinsWhenMarkedChanged) {
    UITexture* t = AddTexture("T", SolidTexture(1, 1, {1, 1, 1, 255}), 0, 0, 4, 4, 0);
    Frame();
    t->RemoveFromPanel();
    EXPECT_EQ(t->panel(), nullptr);
    Frame();
    EXPECT_TRUE(panel->widgets().empty());
    t->SetMainTexture(SolidTexture(2, 2, {2, 2, 2, 255}));
    t->MarkAsChanged();
    Frame();
    EXPECT_EQ(t->panel(), panel);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0]->mainTexture, t->mainTexture());
}

}  // namespace
}  // namespace WidgetTest
