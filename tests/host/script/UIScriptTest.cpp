/*
 * Runs short Lua chunks against the game's UI classes and checks their effects from C++. The
 * fixture joins the engine and custom bindings into one Lua state and attaches the host frame to a
 * player, so components advance when a test calls player->Frame(). Objects made by one chunk stay
 * in the scene, where later chunks and C++ find them by name. Script failures reach a hook that
 * collects their text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Transform.h"
#include "host/app/HostAssembly.h"
#include "host/script/BindCustom.h"
#include "host/script/BindEngine.h"
#include "host/ui/UIPlomButton.h"
#include "host/ui/UIState.h"
#include "support/process/ResetProcess.h"

namespace {

using namespace Engine;

// Scripts reach the game's UI classes by their names: the button's hooks and callbacks, the tab
// bar's list and reports, the builder's chains, states by number.
class UIScriptTest : public PlomTest::ProcessTest {
protected:
    void SetUp() override {
        player = std::make_unique<Player>();
        frame = GameCore::AttachHostFrame(*player);
        std::vector<LuaState::Registration> registrations = GameCore::BindEngine::GetBindList();
        for (const LuaState::Registration& r : GameCore::BindCustom::GetBindList()) {
            registrations.push_back(r);
        }
        lua = std::make_unique<LuaState>(registrations);
        lua->SetErrorHook([this](const std::string& text) { errors += text; });
    }
    // Undoes SetUp in reverse: the Lua state goes while the player and frame connection still
    // exist, and the connection goes before its player.
    void TearDown() override {
        lua.reset();
        frame = {};
        player.reset();
    }
    // Clears errors first, so they describe only the latest chunk and must be checked before the
    // next Run. A chunk that returns nil or gives no valid result yields an empty string.
    std::string Run(const std::string& code) {
        errors.clear();
        LuaRef result = lua->DoBuffer(code, "test.lua");
        return result.IsValid() && !result.IsNil() ? result.As<std::string>() : std::string();
    }

    std::unique_ptr<Player> player;
    ScopedConnection frame;
    std::unique_ptr<LuaState> lua;
    std::string errors;
};

TEST_F(UIScriptTest, ButtonsAndTabsFromScripts) {
    Run(R"(
        local bar = Engine.GameObject("Bar"):AddComponent(UITabBar)
        for i = 1, 2 do
            local b = Engine.GameObject("B" .. i):AddComponent(UIPlomButton)
            b.customClickCD = 0
            b.playDefaultSound = i == 1
            b.customSound = "pop"
            b.animType = UIButtonAnimType.None
            b:SetClickCallback(function() trace[#trace + 1] = "click" .. i end)  -- the global below
            bar.btnList:Add(b)
        end
        bar:Init(function(index) trace[#trace + 1] = "tab" .. index end)
    )");
    EXPECT_EQ(errors, "");
    // Start runs with the frame; then the second tab's click selects it.
    player->Frame();
    // Indices start at 0, so GetButtonByIndex(1) is B2, whose playDefaultSound is false and which
    // therefore reports "pop". Its click callback runs first, then the sound, then the bar's
    // report. SetSelectIndex(7) adds no entry, and button 7 is nil.
    EXPECT_EQ(Run(R"(
        trace = {}
        UIPlomButton.SetPlayButtonSoundCallBack(function(name) trace[#trace + 1] = "sound:" .. name end)
        local bar = Engine.GameObject.Find("Bar"):GetComponent(UITabBar)
        bar:GetButtonByIndex(1):OnClickButton()
        trace[#trace + 1] = "selected" .. bar:GetSelectIndex()
        bar:SetSelectIndex(7)
        trace[#trace + 1] = tostring(bar:GetButtonByIndex(7))
        return table.concat(trace, " ")
    )"),
              "click2 sound:pop tab1 selected1 nil");
}

TEST_F(UIScriptTest, BuilderChainsAndStatesByNumber) {
    EXPECT_EQ(Run(R"(
        local a = Engine.GameObject("Item"):AddComponent(UICommonAnimation)
        a:SeqStart()
        local same = a:LocalMoveX(10, 0.1):LocalMoveY(5, 0.1, 6):Scale({x = 2, y = 3}, 0.1)
        a:SeqEnd(0.05)
        return tostring(rawequal(same, a))
    )"),
              "true");
    // At 60 frames a second this is 0.5 s, longer than three 0.1 s steps and the 0.05 s even laid
    // end to end (0.35 s).
    for (int i = 0; i < 30; ++i) {
        player->Frame();
    }
    Transform* item = GameObject::Find("Item")->transform();
    EXPECT_EQ(item->localPosition(), (Vector3{10, 5, 0}));
    // The script's scale table has no z, and z ends at 0, not at its former value.
    EXPECT_EQ(item->localScale(), (Vector3{2, 3, 0}));

    GameObject* owner = GameObject::Create("Owner");
    auto* states = owner->AddComponent<GameCore::UIState>();
    states->states.push_back({"1"});
    // The number 1 finds the state named "1", while the string "0" matches no name.
    EXPECT_EQ(Run(R"(
        local s = Engine.GameObject.Find("Owner"):GetComponent(UIState)
        return tostring(s:HasState(1)) .. " " .. tostring(s:HasState("0")) .. " " .. s.currentStateName
    )"),
              "true false 1");
    LogCapture log;
    Run(R"(Engine.GameObject.Find("Owner"):GetComponent(UIState):SetStateAtIndex(-1))");
    // A bad index is reported in the engine log and is not raised as a Lua error, so errors stays
    // empty below.
    EXPECT_TRUE(log.Contains(LogType::Error, "UIState : 当前没有第 -1 个状态"));
    EXPECT_EQ(errors, "");
}

}  // namespace
