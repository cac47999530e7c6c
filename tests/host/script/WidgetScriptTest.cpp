/*
 * Drives widgets, masks, captures and particle helpers from Lua and checks them through C++
 * getters, screen pixels and asserts inside the scripts. The fixture builds a 100 by 100 screen
 * with a root, camera, panel and textured button, and hands the last two and the button's widget
 * to Lua as globals. A failed Lua assert reaches the error hook, and Run then fails the test. Taps
 * and tweens take effect only as frames are stepped.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/lua/LuaState.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/BoxCollider.h"
#include "engine/widgets/UIAtlas.h"
#include "engine/widgets/UIButton.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIRoot.h"
#include "engine/widgets/UITexture.h"
#include "host/app/HostAssembly.h"
#include "host/script/BindCustom.h"
#include "host/script/BindEngine.h"
#include "support/process/ResetProcess.h"

namespace {

using namespace Engine;

// Scripts drive a screen built from the toolkit's classes through the product's frame: colours,
// fills, tween constructors, listeners and button click lists, with touches injected at the UI
// camera.
class WidgetScriptTest : public PlomTest::ProcessTest {
protected:
    void SetUp() override {
        Screen::SetResolution(100, 100);
        player = std::make_unique<Player>();
        frame = GameCore::AttachHostFrame(*player);
        GameObject* rootObject = GameObject::Create("UI Root");
        auto* root = rootObject->AddComponent<UIRoot>();
        // The root's size equals the screen resolution, so one UI unit is one pixel; Tap and the
        // pixel checks depend on this.
        root->manualWidth = root->manualHeight = 100;
        GameObject* cameraObject = GameObject::Create("Camera");
        cameraObject->transform()->SetParent(rootObject->transform(), false);
        cameraObject->transform()->SetLocalPosition({0, 0, -100});
        cameraObject->AddComponent<Camera>()->orthographicSize = 1;
        cameraObject->AddComponent<UICamera>();
        GameObject* panelObject = GameObject::Create("Panel");
        panelObject->transform()->SetParent(rootObject->transform(), false);
        panel = panelObject->AddComponent<UIPanel>();
        GameObject* buttonObject = GameObject::Create("Button");
        buttonObject->transform()->SetParent(panelObject->transform(), false);
        widget = buttonObject->AddComponent<UITexture>();
        widget->SetMainTexture(MakeObject<Texture2D>(2, 2));
        widget->SetDimensions(40, 20);
        buttonObject->AddComponent<BoxCollider>();
        widget->autoResizeBoxCollider = true;
        // Fits the collider to the 40 by 20 widget now; the flag set above keeps it following
        // later size and pivot changes, which the click test needs.
        widget->ResizeCollider();
        button = buttonObject->AddComponent<UIButton>();
        button->duration = 0;

        std::vector<LuaState::Registration> registrations = GameCore::BindEngine::GetBindList();
        for (const LuaState::Registration& r : GameCore::BindCustom::GetBindList()) {
            registrations.push_back(r);
        }
        lua = std::make_unique<LuaState>(registrations);
        lua->SetErrorHook([this](const std::string& text) { errors += text; });
        // These globals outlive the objects they name: after a widget is destroyed the name still
        // exists in Lua, and using it raises an error.
        lua->SetGlobal("widget", widget);
        lua->SetGlobal("panel", panel);
        lua->SetGlobal("button", button);
    }
    // The Lua state goes first, while the scene its references point into still exists; the frame
    // connection is then dropped before its player.
    void TearDown() override {
        lua.reset();
        frame = {};
        player.reset();
    }
    // Does not clear errors, so text left by an earlier chunk fails here too. A test that provokes
    // an error has to call DoBuffer itself and clear errors before its next Run.
    void Run(const std::string& code) {
        lua->DoBuffer(code, "test.lua");
        EXPECT_EQ(errors, "");
    }
    // Takes a point measured from the screen's centre and adds 50, half the resolution, to get
    // screen coordinates: Tap(20, -10) touches (70, 40). Each phase gets its own frame, so the
    // press is handled before the release.
    void Tap(float x, float y) {
        UICamera::QueueTouch(0, UICamera::TouchPhase::Began, {x + 50, y + 50});
        player->Frame();
        UICamera::QueueTouch(0, UICamera::TouchPhase::Ended, {x + 50, y + 50});
        player->Frame();
    }

    std::unique_ptr<Player> player;
    ScopedConnection frame;
    std::unique_ptr<LuaState> lua;
    // These three are borrowed from the scene, not owned. Tests that destroy the button or the
    // whole root must not use the matching pointers afterwards.
    UIPanel* panel = nullptr;
    UITexture* widget = nullptr;
    UIButton* button = nullptr;
    std::string errors;
};

// The tweens, the click list and their results are stored in Lua globals because later chunks and
// GetGlobal read them. With the pivot on the left edge and a width of 60, the tap 30 to the right
// of the widget's position lands on its middle.
TEST_F(WidgetScriptTest, ScriptsStyleWidgetsAndHearClicks) {
    Run(R"(
        widget.color = {r = 1, g = 0.5, b = 0, a = 1}
        widget.depth = 4
        widget.width = 60
        widget.pivot = UIWidget.Pivot.Left
        widget.type = UIBasicSprite.Type.Filled
        widget.fillDirection = UIBasicSprite.FillDirection.Horizontal
        panel.clipping = UIDrawCall.Clipping.SoftClip
        panel.baseClipRegion = {x = 0, y = 0, z = 100, w = 100}
        clicks = {}
        UIEventListener.Get(widget.gameObject).onClick = function(go) clicks[#clicks + 1] = go.name end
        button.onClick:Add(EventDelegate(function() clicks[#clicks + 1] = "list" end))
        fill = widget:DOFillAmount(0.5, 0.25):SetEase(Engine.Ease.Linear)
        fade = widget:DOFade(0.5, 0.25)
        offset = panel:DOPanelClipOffset({x = 4, y = 2}, 0.25)
    )");
    // Read before any frame has run: plain property writes take effect at once, unlike the three
    // tweens.
    EXPECT_EQ(widget->depth(), 4);
    EXPECT_EQ(widget->width(), 60);
    EXPECT_EQ(widget->pivot(), UIPivot::Left);
    EXPECT_EQ(panel->clipping(), UIClipping::SoftClip);
    // Twenty frames at 60 a second last about 0.33 s, enough for the 0.25 s tweens to reach their
    // end values.
    for (int i = 0; i < 20; ++i) {
        player->Frame();
    }
    EXPECT_FLOAT_EQ(widget->fillAmount(), 0.5f);
    EXPECT_FLOAT_EQ(widget->alpha(), 0.5f);
    EXPECT_EQ(panel->clipOffset(), (Vector2{4, 2}));
    // The pivot moved the rectangle's left edge to where it was; its collider followed.
    Tap(widget->transform()->localPosition().x + 30, 0);
    Run(R"(result = table.concat(clicks, ","))");
    EXPECT_EQ(lua->GetGlobal("result").As<std::string>(), "list,Button");  // the button was on the object before the listener
    // The tween has finished by now, yet the script's variable still holds a value.
    EXPECT_EQ(lua->GetGlobal("fill").IsNil(), false);
}

TEST_F(WidgetScriptTest, WrongValuesAndDestroyedWidgetsAreLuaErrors) {
    // Calls DoBuffer directly because Run would fail the test on the error wanted here. The
    // message names the class and property that refused the string.
    lua->DoBuffer("widget.depth = 'deep'", "test.lua");
    EXPECT_NE(errors.find("UIWidget.depth: bad value"), std::string::npos) << errors;
    errors.clear();
    // Destroys the object at once, not at the end of a frame, so the next chunk already meets a
    // dead reference.
    Object::DestroyImmediate(widget->gameObject());
    lua->DoBuffer("widget.color = {r = 1}", "test.lua");
    EXPECT_NE(errors.find("destroyed"), std::string::npos) << errors;
    errors.clear();
    // IsNull accepts a destroyed object and answers true without raising, so scripts can test a
    // reference before using it.
    Run("assert(IsNull(widget))");
}

// A whole screen built by a script, as a game builds its menus: root, camera, panel, a sliced
// button from an atlas that hears its click; drawn and touched through the product's frame.
TEST_F(WidgetScriptTest, AScriptBuildsAScreen) {
    // A solid page with green 200, a value the pixel check below can tell from the background's
    // 77.
    auto page = MakeObject<Texture2D>(4, 4, "page");
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            (void)page->SetPixel(x, y, {0, 200, 0, 255});
        }
    }
    // Scripts hold engine objects weakly: the atlas lives as long as this test holds it.
    std::shared_ptr<UIAtlas> atlas = UIAtlas::FromJson(R"({"sprites": [{"name": "b", "x": 0, "y": 0, "width": 4,
        "height": 4, "border": [1, 1, 1, 1]}]})", page);
    lua->SetGlobal("atlas", atlas);
    // The panel's parent is the fixture's root, so its camera, panel and button go with it, and
    // what is drawn and touched afterwards comes from the script's own screen.
    Object::DestroyImmediate(panel->transform()->parent()->gameObject());
    // The last line looks the sprite up by its base class, UIWidget, and expects the result to
    // compare equal to the reference AddComponent returned.
    Run(R"(
        local root = Engine.GameObject("Menu Root")
        local r = root:AddComponent(UIRoot)
        r.manualWidth = 100
        r.manualHeight = 100
        local eye = Engine.GameObject("Menu Camera")
        eye.transform:SetParent(root.transform, false)
        eye.transform.localPosition = {x = 0, y = 0, z = -100}
        eye:AddComponent(Engine.Camera).orthographicSize = 1
        eye:AddComponent(UICamera)
        local p = Engine.GameObject("Menu Panel")
        p.transform:SetParent(root.transform, false)
        p:AddComponent(UIPanel)
        local play = Engine.GameObject("Play")
        play.transform:SetParent(p.transform, false)
        play.transform.localPosition = {x = 20, y = -10, z = 0}
        local s = play:AddComponent(UISprite)
        s.atlas = atlas
        s.spriteName = "b"
        s.type = UIBasicSprite.Type.Sliced
        s:SetDimensions(30, 16)
        play:AddComponent("BoxCollider")
        s.autoResizeBoxCollider = true
        s:ResizeCollider()
        played = 0
        UIEventListener.Get(play).onClick = function() played = played + 1 end
        found = play:GetComponent(UIWidget) == s
    )");
    // Asks for the picture before stepping the frame that draws it, since the checks below read
    // the screen's pixels.
    player->RequestRender();
    player->Frame();
    // Pixels are stored in rows of 100. The sprite's centre (20, -10) is pixel (70, 40), and its
    // 30 by 16 size spans x 55 to 85, so x = 30 in the next check lies outside it.
    EXPECT_EQ(RenderPipeline::screen().data()[40 * 100 + 70].g, 200);
    EXPECT_EQ(RenderPipeline::screen().data()[40 * 100 + 30].g, 77);  // the camera's own background
    Tap(20, -10);
    EXPECT_EQ(lua->GetGlobal("played").As<int>(), 1);
    EXPECT_TRUE(lua->GetGlobal("found").As<bool>());
}

}  // namespace

namespace {

// The guided-step masks from a script: holes by name, the divisor's floor, and modes and fades on
// masks whose template left every part out (nothing to act on is no error).
TEST_F(WidgetScriptTest, ScriptsDriveTheTutorialMasks) {
    // Both holes are created under the name "a": lookup returns the first, and after one removal
    // by name nothing called "a" is found. On the mask without parts, writing Opacity 0.5 still
    // reads back 0.
    Run(R"(
        local o = Engine.GameObject("Mask")
        local m = o:AddComponent(MaskTexture)
        m.Downsampling = 0
        assert(m.Downsampling == 1)
        local a = m:CreateCircleHole(10, Engine.Vector2(1, 1), "a")
        local b = m:CreateRectHole(Engine.Vector2(8, 4), "a")
        assert(m:GetHoleByName("a") == a)
        m:RemoveHoleByName("a")
        assert(m:GetHoleByName("a") == nil)
        m:RemoveAllHoles()
        assert(m.Opacity == 0 and not m.SwallowTouches)

        local t = Engine.GameObject("Tutorial"):AddComponent(TutorialMask)
        t:SetMaskMode(2)
        t:FadeOut(0)
        t:SetSize(100, 100)
        t.Opacity = 0.5
        assert(t.Opacity == 0 and not t.SwallowTouches)
        t:SetMaskMode(1)
    )");
    // Run checked errors before any frame had passed; this lets the new masks go through one, and
    // errors is checked again after it.
    player->Frame();
    EXPECT_EQ(errors, "");
}

}  // namespace

namespace {

// Off-screen renderings from a script: a capture without Prepare is an error line and nothing,
// and both capture forms answer by their arguments.
TEST_F(WidgetScriptTest, ScriptsTakeSnapshotsAndDynamicTextures) {
    // Both cameras are disabled, yet the explicit captures and Render still return textures. Sizes
    // follow the arguments: four by two from the five-argument form, 8 wide from the two-argument
    // one. Two calls to ScreenCapture's Capture compare equal, so the second does not hand back a
    // different object.
    Run(R"(
        local o = Engine.GameObject("Snap")
        o:AddComponent(Engine.Camera).enabled = false
        local s = o:AddComponent(UISnapshot)
        assert(s:Capture(4, 4) == nil)
        s:Prepare(8, 8)
        local t = s:Capture(0, 0, 4, 2, "")
        assert(t.width == 4 and t.height == 2)
        s:Prepare(8, 8)
        assert(s:Capture(8, 8).width == 8)

        local d = Engine.GameObject("Dyn")
        d:AddComponent(Engine.Camera).enabled = false
        local dt = d:AddComponent(DynamicTexture)
        dt:SetSize(16, 8)
        assert(dt.targetRt.width == 16)
        local shown = Engine.GameObject("Shown")
        DynamicTexture.SetLayerRecursively(shown, 5)
        assert(shown.layer == 5)
        dt:SetObject(shown)
        assert(dt:Render().height == 8)

        local c = d:AddComponent(ScreenCapture)
        assert(c:Capture() == c:Capture())
        c:Stop()
    )");
}

}  // namespace

namespace {

TEST_F(WidgetScriptTest, ScriptsSortParticlesAgainstAWidget) {
    // Sorting runs on an object given no particle system and must raise nothing. In the packer a
    // repeated name is an error, caught by pcall so it never reaches the hook. Unknown names
    // differ by method: GetSpriteByName returns nil, but GetRectByName raises, so callers unsure
    // of a name need the former or a pcall.
    Run(R"(
        local e = Engine.GameObject("Effect")
        local s = e:AddComponent(UIParticleSort)
        s.widgetInFrontOfMe = widget
        s.m_type = UIParticleSort.RenderType.BACK
        assert(s.m_type == UIParticleSort.RenderType.BACK)
        s:updateByRenderQueue()
        local d = Engine.GameObject("Depth"):AddComponent(UIParticleDepth)
        assert(d.CurrentRenderQueue == 0 and d.material == nil)

        local p = PackingTexture(32, 32)
        p:AppendTexture("a", Engine.Texture2D(4, 4))
        assert(not pcall(function() p:AppendTexture("a", Engine.Texture2D(2, 2)) end))
        p:Pack()
        assert(p:GetSpriteByName("a") ~= nil and p:GetSpriteByName("b") == nil)
        assert(p:GetRectByName("a").width > 0)
        assert(not pcall(function() return p:GetRectByName("b") end))
        assert(p.packedTexture.width <= 32)
    )");
}

}  // namespace
