/*
 * Drives UILabel from Lua and checks both the values scripts read back and the pixels that reach
 * the screen. The fixture joins the engine and custom bindings in one Lua state, builds a small UI
 * scene by script and leaves its label in a global for the tests. Script errors collect in one
 * string through the error hook, and rendering is judged by counting bright pixels after a
 * requested frame.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/lua/LuaState.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/Player.h"
#include "engine/scene/Screen.h"
#include "engine/text/Font.h"
#include "host/app/HostAssembly.h"
#include "host/script/BindCustom.h"
#include "host/script/BindEngine.h"
#include "support/process/ResetProcess.h"

namespace {

using namespace Engine;

// Reads the whole file in binary mode. A file that cannot be opened is not reported here; the font
// is then made from an empty string.
std::shared_ptr<Font> LoadFont(const std::string& name, const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return Font::FromMemory(name, bytes.str());
}

// Scripts make labels as a game's menus do, through the product's frame: a label in a panel under
// a UI root and camera, built by the script, with the demo's fonts handed in.
class LabelScriptTest : public PlomTest::ProcessTest {
protected:
    void SetUp() override {
        Screen::SetResolution(120, 60);
        player = std::make_unique<Player>();
        frame = GameCore::AttachHostFrame(*player);
        cjk = LoadFont("wqy", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
        latin = LoadFont("dejavu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        std::vector<LuaState::Registration> registrations = GameCore::BindEngine::GetBindList();
        for (const LuaState::Registration& r : GameCore::BindCustom::GetBindList()) {
            registrations.push_back(r);
        }
        lua = std::make_unique<LuaState>(registrations);
        // Errors are appended and stay until cleared, so a test that provokes one must clear the
        // string before it calls Run again.
        lua->SetErrorHook([this](const std::string& text) { errors += text; });
        lua->SetGlobal("latin", latin);
        lua->SetGlobal("cjk", cjk);
        // Only label lacks the local keyword, which makes it a global that later chunks can reach.
        // The root's manual size repeats the 120 by 60 screen set above.
        Run(R"(
            local root = Engine.GameObject("UI Root")
            local r = root:AddComponent(UIRoot)
            r.manualWidth = 120
            r.manualHeight = 60
            local eye = Engine.GameObject("Camera")
            eye.transform:SetParent(root.transform, false)
            eye.transform.localPosition = {x = 0, y = 0, z = -100}
            eye:AddComponent(Engine.Camera).orthographicSize = 1
            eye:AddComponent(UICamera)
            local p = Engine.GameObject("Panel")
            p.transform:SetParent(root.transform, false)
            p:AddComponent(UIPanel)
            local o = Engine.GameObject("label_error")
            o.transform:SetParent(p.transform, false)
            label = o:AddComponent(UILabel)
        )");
    }
    void TearDown() override {
        // The script state goes while the player still exists, then the frame connection, then the
        // player it was attached to.
        lua.reset();
        frame = {};
        player.reset();
    }
    void Run(const std::string& code) {
        lua->DoBuffer(code, "test.lua");
        EXPECT_EQ(errors, "");
    }
    // Counts pixels whose red exceeds 200. White text counts, while the blue outline used below
    // has no red and adds nothing.
    int BrightPixels() {
        player->RequestRender();
        player->Frame();
        int count = 0;
        const RenderTexture& screen = RenderPipeline::screen();
        for (int i = 0; i < screen.width() * screen.height(); ++i) {
            count += screen.data()[i].r > 200 ? 1 : 0;
        }
        return count;
    }

    std::unique_ptr<Player> player;
    ScopedConnection frame;
    std::unique_ptr<LuaState> lua;
    std::shared_ptr<Font> latin, cjk;
    std::string errors;
};

// A label sized by its text reports its new width at once, as a name label that shortens itself
// needs; the text shows on screen in its colour, with CJK from the fallback font.
TEST_F(LabelScriptTest, ScriptsSetTextAndReadTheSize) {
    // The results are globals so the checks can read them. The last assignment passes a number,
    // which the label has to hold as the text "42".
    Run(R"(
        latin.fallback = cjk
        label.font = latin
        label.fontSize = 20
        label.overflowMethod = UILabel.Overflow.ResizeFreely
        label.color = {r = 1, g = 1, b = 1, a = 1}
        label.text = "Score"
        short = label.width
        label.text = "Score 分数"
        long = label.width
        size = label.printedSize
        label.effectStyle = UILabel.Effect.Outline
        label.effectColor = {r = 0, g = 0, b = 1, a = 1}
        label.text = 42
        numberText = label.text
    )");
    EXPECT_GT(lua->GetGlobal("short").As<int>(), 40);
    // At font size 20 the two full-width characters should add about 20 each, hence at least 40
    // beyond "Score".
    EXPECT_GE(lua->GetGlobal("long").As<int>(), lua->GetGlobal("short").As<int>() + 40);
    EXPECT_EQ(lua->GetGlobal("numberText").As<std::string>(), "42");
    EXPECT_GT(BrightPixels(), 20);
    // Zero here also shows that the bright pixels counted before came from the text and not from
    // the rest of the scene.
    Run(R"(label.text = "")");
    EXPECT_EQ(BrightPixels(), 0);
}

// Wrong values are Lua errors naming the member; a label without a font draws nothing.
TEST_F(LabelScriptTest, WrongValuesAreLuaErrors) {
    // Calls the state directly because Run would fail the test on the error wanted here.
    lua->DoBuffer("label.fontSize = 'big'", "test.lua");
    EXPECT_NE(errors.find("UILabel.fontSize: bad value"), std::string::npos) << errors;
    errors.clear();
    Run(R"(label.text = "no font here" label.color = {r = 1, g = 1, b = 1, a = 1})");
    EXPECT_EQ(BrightPixels(), 0);
}

}  // namespace
