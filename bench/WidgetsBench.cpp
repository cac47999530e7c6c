// The widget toolkit: how many draw calls a 500-widget screen of one atlas takes, what one widget's
// colour change per frame costs against rebuilding the panel, and a whole menu frame at 1080x1920
// with rendering, paced like frames, with its longest frame.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Transform.h"
#include "engine/tween/TweenManager.h"
#include "engine/widgets/BoxCollider.h"
#include "engine/widgets/UIAtlas.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIDrawCall.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIRoot.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/UIToolkit.h"

using namespace Engine;

namespace {

std::shared_ptr<UIAtlas> MakeAtlas() {
    auto page = MakeObject<Texture2D>(256, 256, "page");
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            (void)page->SetPixel(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 160, 255});
        }
    }
    std::string json = R"({"sprites": [)";
    for (int i = 0; i < 16; ++i) {
        json += std::string(i ? "," : "") + R"({"name": "s)" + std::to_string(i) + R"(", "x": )" +
                std::to_string((i % 4) * 64) + R"(, "y": )" + std::to_string((i / 4) * 64) +
                R"(, "width": 64, "height": 64, "border": [12, 12, 12, 12]})";
    }
    json += "]}";
    return UIAtlas::FromJson(json, page, "bench");
}

// A UI root at 720x1280 on a 1080x1920 screen, its camera and one panel.
struct Screen1080 {
    Screen1080() {
        Scene::Reset();
        Screen::SetResolution(1080, 1920);
        player = std::make_unique<Player>();
        frame.Add(UIToolkit::Attach(*player));
        frame.Add(TweenManager::Attach(*player));
        frame.Add(RenderPipeline::Attach(*player));
        player->SetRenderEveryFrame(true);
        GameObject* rootObject = GameObject::Create("UI Root");
        rootObject->AddComponent<UIRoot>();
        GameObject* cameraObject = GameObject::Create("Camera");
        cameraObject->transform()->SetParent(rootObject->transform(), false);
        cameraObject->transform()->SetLocalPosition({0, 0, -500});
        cameraObject->AddComponent<Camera>()->orthographicSize = 1;
        cameraObject->AddComponent<UICamera>();
        GameObject* panelObject = GameObject::Create("Panel");
        panelObject->transform()->SetParent(rootObject->transform(), false);
        panel = panelObject->AddComponent<UIPanel>();
        atlas = MakeAtlas();
    }
    ~Screen1080() {
        frame = {};
        player.reset();
        Scene::Reset();
        Object::FlushDestroyed();
        RenderPipeline::Reset();
        TweenManager::Instance().Reset();
    }
    UISprite* Sprite(GameObject* parent, int index, float x, float y, int w, int h, int depth) {
        GameObject* object = GameObject::Create("Sprite" + std::to_string(index));
        object->transform()->SetParent(parent->transform(), false);
        object->transform()->SetLocalPosition({x, y, 0});
        auto* s = object->AddComponent<UISprite>();
        s->SetAtlas(atlas);
        s->SetSpriteName("s" + std::to_string(index % 16));
        s->SetType(index % 3 == 0 ? UIBasicSprite::Type::Sliced : UIBasicSprite::Type::Simple);
        s->SetDimensions(w, h);
        s->SetDepth(depth);
        return s;
    }
    void Grid(int count) {
        for (int i = 0; i < count; ++i) {
            widgets.push_back(Sprite(panel->gameObject(), i, -340.0f + (i % 20) * 34.0f, -600.0f + (i / 20) * 48.0f, 30, 40, i));
        }
    }

    std::unique_ptr<Player> player;
    ScopedConnection frame;
    UIPanel* panel = nullptr;
    std::shared_ptr<UIAtlas> atlas;
    std::vector<UISprite*> widgets;
};

// 500 sprites of one atlas in one panel, drawn: the counters show the draw calls it took.
void ScreenOf500Widgets(benchmark::State& state) {
    Screen1080 screen;
    screen.Grid(500);
    screen.player->Frame();
    const std::uint64_t before = UIDrawCall::drawCount();
    std::int64_t frames = 0;
    for (auto _ : state) {
        screen.player->Frame();
        ++frames;
    }
    state.counters["drawCallsPerFrame"] = static_cast<double>(UIDrawCall::drawCount() - before) / static_cast<double>(frames);
    state.counters["panelDrawCalls"] = static_cast<double>(screen.panel->drawCalls().size());
}
BENCHMARK(ScreenOf500Widgets)->Unit(benchmark::kMillisecond);

// One widget's colour each frame: the panel's update rewrites its four vertices in place.
void OneColourChangePerFrame(benchmark::State& state) {
    Screen1080 screen;
    screen.Grid(500);
    UIPanel::UpdateAll();
    int i = 0;
    for (auto _ : state) {
        const float t = static_cast<float>(i++ % 100) / 100.0f;
        screen.widgets[250]->SetColor({t, 1.0f - t, 0.5f, 1.0f});
        UIPanel::UpdateAll();
    }
}
BENCHMARK(OneColourChangePerFrame)->Unit(benchmark::kMicrosecond);

// The baseline: the same panel rebuilt from scratch (every widget filled, sorted, batched).
void RebuildPanel(benchmark::State& state) {
    Screen1080 screen;
    screen.Grid(500);
    UIPanel::UpdateAll();
    for (auto _ : state) {
        for (UISprite* s : screen.widgets) {
            s->MarkAsChanged();
        }
        screen.panel->SetResort();
        UIPanel::UpdateAll();
    }
}
BENCHMARK(RebuildPanel)->Unit(benchmark::kMicrosecond);
PLOM_RATIO(one_colour_change_vs_panel_rebuild, "OneColourChangePerFrame", "RebuildPanel");

// The hit test a held finger costs each frame on a screen of 500 widgets with colliders.
void RaycastOver500Colliders(benchmark::State& state) {
    Screen1080 screen;
    screen.Grid(500);
    for (UISprite* s : screen.widgets) {
        s->gameObject()->AddComponent<BoxCollider>();
        s->autoResizeBoxCollider = true;
        s->ResizeCollider();
    }
    screen.player->Frame();
    int i = 0;
    for (auto _ : state) {
        const float x = static_cast<float>(100 + (i * 37) % 880), y = static_cast<float>(100 + (i * 53) % 1700);
        ++i;
        benchmark::DoNotOptimize(UICamera::Raycast({x, y}));
    }
}
BENCHMARK(RaycastOver500Colliders)->Unit(benchmark::kMicrosecond);

// A menu at 1080x1920: a full-screen background, a title bar, eight sliced buttons with icons and
// a clipped, soft-edged list of 30 rows scrolling every frame while one button pulses; whole
// frames of the product's toolkit, tween and render steps. The longest frame is reported.
void MenuFrame1080x1920(benchmark::State& state) {
    Screen1080 screen;
    auto background = MakeObject<Texture2D>(64, 64, "background");
    GameObject* bg = GameObject::Create("Background");
    bg->transform()->SetParent(screen.panel->transform(), false);
    auto* backgroundWidget = bg->AddComponent<UITexture>();
    backgroundWidget->SetMainTexture(background);
    backgroundWidget->SetDimensions(720, 1280);
    backgroundWidget->SetDepth(-10);
    screen.Sprite(screen.panel->gameObject(), 0, 0, 580, 720, 120, 1)->SetType(UIBasicSprite::Type::Sliced);
    std::vector<UISprite*> buttons;
    for (int i = 0; i < 8; ++i) {
        UISprite* b = screen.Sprite(screen.panel->gameObject(), 3 * i, (i % 2 ? 170.0f : -170.0f), 380.0f - (i / 2) * 150.0f, 300, 120, 2);
        b->SetType(UIBasicSprite::Type::Sliced);
        b->gameObject()->AddComponent<BoxCollider>();
        b->autoResizeBoxCollider = true;
        b->ResizeCollider();
        screen.Sprite(b->gameObject(), i + 1, -100, 0, 64, 64, 3);
        buttons.push_back(b);
    }
    GameObject* listObject = GameObject::Create("List");
    listObject->transform()->SetParent(screen.panel->transform(), false);
    listObject->transform()->SetLocalPosition({0, -420, 0});
    auto* list = listObject->AddComponent<UIPanel>();
    list->SetDepth(1);
    list->SetClipping(state.range(0) ? UIClipping::SoftClip : UIClipping::HardClip);
    list->SetBaseClipRegion({0, 0, 680, 360});
    list->SetClipSoftness({0, 24});
    for (int i = 0; i < 30; ++i) {
        UISprite* row = screen.Sprite(listObject, 3 * i, 0, 150.0f - i * 90.0f, 660, 80, 0);
        row->SetType(UIBasicSprite::Type::Sliced);
        screen.Sprite(row->gameObject(), i + 2, -280, 0, 60, 60, 1);
    }
    screen.player->Frame();
    double longest = 0.0, toolkit = 0.0;
    int i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const float t = static_cast<float>(i++ % 120);
        list->transform()->SetLocalPosition({0, -420 + t * 20.0f, 0});
        list->SetClipOffset({0, -t * 20.0f});
        buttons[i % 8]->SetColor({1.0f, 0.8f + 0.2f * (t / 120.0f), 0.8f, 1.0f});
        // The toolkit's own share: the refill the frame would do, timed on its own first.
        const auto refill = std::chrono::steady_clock::now();
        UIPanel::UpdateAll();
        toolkit += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - refill).count();
        screen.player->Frame();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // The last frame, to look at.
    (void)RenderPipeline::WritePng(RenderPipeline::screen(),
                                   state.range(0) ? "bench_widgets_menu_soft.png" : "bench_widgets_menu.png");
    state.counters["longestFrameMs"] = longest;
    state.counters["toolkitMsPerFrame"] = toolkit / static_cast<double>(std::max<std::int64_t>(1, i));
    state.counters["drawCalls"] = static_cast<double>(screen.panel->drawCalls().size() + list->drawCalls().size());
}
BENCHMARK(MenuFrame1080x1920)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

PLOM_BENCH_MAIN();
