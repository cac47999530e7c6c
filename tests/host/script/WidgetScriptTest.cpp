#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/lua/LuaState.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/BoxCollider.h"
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
        widget->ResizeCollider();
        button = buttonObject->AddComponent<UIButton>();
        button->duration = 0;

        std::vector<LuaState::Registration> registrations = GameCore::BindEngine::GetBindList();
        for (const LuaState::Registration& r : GameCore::BindCustom::GetBindList()) {
            registrations.push_back(r);
        }
        lua = std::make_unique<LuaState>(registrations);
        lua->SetErrorHook([this](const std::string& text) { errors += text; });
        lua->SetGlobal("widget", widget);
        lua->SetGlobal("panel", panel);
        lua->SetGlobal("button", button);
    }
    void TearDown() override {
        lua.reset();
        frame = {};
        player.reset();
    }
    void Run(const std::string& code) {
        lua->DoBuffer(code, "test.lua");
        EXPECT_EQ(errors, "");
    }
    void Tap(float x, float y) {
        UICamera::QueueTouch(0, UICamera::TouchPhase::Began, {x + 50, y + 50});
        player->Frame();
        UICamera::QueueTouch(0, UICamera::TouchPhase::Ended, {x + 50, y + 50});
        player->Frame();
    }

    std::unique_ptr<Player> player;
    ScopedConnection frame;
    std::unique_ptr<LuaState> lua;
    UIPanel* panel = nullptr;
    UITexture* widget = nullptr;
    UIButton* button = nullptr;
    std::string errors;
};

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
    EXPECT_EQ(widget->depth(), 4);
    EXPECT_EQ(widget->width(), 60);
    EXPECT_EQ(widget->pivot(), UIPivot::Left);
    EXPECT_EQ(panel->clipping(), UIClipping::SoftClip);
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
    EXPECT_EQ(lua->GetGlobal("fill").IsNil(), false);
}

TEST_F(WidgetScriptTest, WrongValuesAndDestroyedWidgetsAreLuaErrors) {
    lua->DoBuffer("widget.depth = 'deep'", "test.lua");
    EXPECT_NE(errors.find("UIWidget.depth: bad value"), std::string::npos) << errors;
    errors.clear();
    Object::DestroyImmediate(widget->gameObject());
    lua->DoBuffer("widget.color = {r = 1}", "test.lua");
    EXPECT_NE(errors.find("destroyed"), std::string::npos) << errors;
    errors.clear();
    Run("assert(IsNull(widget))");
}

}  // namespace
