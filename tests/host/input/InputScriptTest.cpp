#include <gtest/gtest.h>

#include <string>

#include "engine/base/Log.h"
#include "engine/gesture/GestureRecognizer.h"
#include "engine/native/NativeLibrary.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Input.h"
#include "engine/scene/Player.h"
#include "engine/scene/Screen.h"
#include "host/app/GameEngine.h"
#include "host/script/LuaManager.h"
#include "support/lua/ScriptHostFixture.h"

namespace {

using Kind = Engine::InputEvent::Kind;

class InputScriptTest : public PlomTest::ScriptHostFixture {
protected:
    static std::string Eval(const std::string& chunk) {
        return GameCore::GameEngine::Instance().LuaManager()->DoString(chunk).As<std::string>("<nil>");
    }
    static void Queue(Kind kind, float x, float y, int finger = 0) {
        Engine::Input::Queue(Engine::InputEvent{kind, finger, {x, y}});
    }
    // What a desktop window or the phone does with one touch: the engine's event, and the native
    // record in start-up pixels with the origin at the top (the screen has not changed size).
    static void Touch(Kind kind, float x, float y) {
        Queue(kind, x, y);
        Engine::NativeTouchEvent record;
        record.ActionType = static_cast<int>(kind) + 1;
        record.X = static_cast<int>(x);
        record.Y = Engine::Screen::height() - static_cast<int>(y);
        Engine::NativeLibrary::PushTouchEvent(record);
    }
};

// Each update writes what the engine's input and the native touches (drained by the script, as
// the phone's scripts do) show of the first touch: "<engine> | <native>".
constexpr const char* TouchLog = R"(
seen = {}
local function describe(count, touch)
  if count == 0 then return '-' end
  return touch.phase .. '@' .. touch.position.x .. ',' .. touch.position.y
end
function update()
  QVEngine.Android.Input.Update()
  local native = GameCore.HelpUtil.GetTouches()
  local engine = Engine.Input.touchCount
  seen[#seen + 1] = describe(engine, engine > 0 and Engine.Input.GetTouch(0)) .. ' | ' ..
                    describe(#native, native[1])
end
)";

}  // namespace

// A touch queued before a frame reaches that frame's script update, through the engine's input
// and through the native queue alike; a tap queued in one go shows its release one frame later.
TEST_F(InputScriptTest, TouchReachesTheNextUpdateBothWays) {
    UsePackage({{"lua/main.lua", TouchLog}});
    Boot();
    Frames(1);
    Touch(Kind::TouchDown, 100, 200);
    Frames(1);
    Touch(Kind::TouchMove, 110, 200);
    Touch(Kind::TouchUp, 110, 200);
    Frames(1);
    Touch(Kind::TouchDown, 5, 5);
    Touch(Kind::TouchUp, 5, 5);
    Frames(2);
    // Native phases: 0 began, 1 moved, 3 ended; the native queue keeps every event.
    EXPECT_EQ(Eval("return table.concat(seen, '; ')"),
              "- | -; 0@100,200 | 0@100,200; 3@110,200 | 1@110,200; 0@5,5 | 0@5,5; 3@5,5 | -");
    EXPECT_EQ(Eval("return tostring(QVEngine.Android.Input.touchCount)"), "0");
}

// Scripts set listener callbacks; a tap on the object picked under the finger calls onSimpleTap
// after the double-tap time, two quick taps onDoubleTap; a tap elsewhere calls nothing.
TEST_F(InputScriptTest, ListenerCallbacksFromScript) {
    UsePackage({{"lua/main.lua", R"(
taps, doubles, where = 0, 0, ''
local button = Engine.GameObject('button')
local listener = TouchGestureListener.Get(button)
listener.onSimpleTap = function(g) taps = taps + 1 where = g.position.x .. ',' .. g.fingerIndex end
listener.onDoubleTap = function(g) doubles = doubles + 1 end
same = TouchGestureListener.Get(button) == listener
function update() end
)"}});
    Boot();
    Engine::ScopedConnection picker = Engine::GestureRecognizer::AddPicker(
        [](Engine::Vector2 p) { return p.x < 300 ? Engine::GameObject::Find("button") : nullptr; });
    auto tap = [this](float x) {
        Queue(Kind::TouchDown, x, 10);
        Frames(1);
        Queue(Kind::TouchUp, x, 10);
        Frames(1);
    };
    tap(100);
    Frames(30);
    EXPECT_EQ(Eval("return taps .. ' ' .. doubles .. ' ' .. where"), "1 0 100,0");
    tap(100);
    Frames(2);
    tap(120);
    Frames(30);
    tap(500);
    Frames(30);
    EXPECT_EQ(Eval("return taps .. ' ' .. doubles .. ' ' .. tostring(same)"), "1 1 true");
}

// A tap's gesture reaches the script in the frame its release was queued for, before that frame's
// update: one frame from the event at most.
TEST_F(InputScriptTest, TapReachesTheScriptInTheFrameOfItsRelease) {
    UsePackage({{"lua/main.lua", R"(
tapped, log = nil, {}
local listener = TouchGestureListener.Get(Engine.GameObject('button'))
listener.onSimpleTap = function(g) tapped = Engine.Time.frameCount end
function update() log[#log + 1] = Engine.Time.frameCount .. ':' .. tostring(tapped) end
)"}});
    Boot();
    Engine::ScopedConnection picker =
        Engine::GestureRecognizer::AddPicker([](Engine::Vector2) { return Engine::GameObject::Find("button"); });
    Frames(1);
    Queue(Kind::TouchDown, 50, 50);
    Frames(1);
    Queue(Kind::TouchUp, 50, 50);
    Frames(1);
    const std::string frame = Eval("return tostring(Engine.Time.frameCount)");
    EXPECT_EQ(Eval("return tostring(tapped)"), frame);
    EXPECT_EQ(Eval("return log[#log]"), frame + ":" + frame);
}

// The recognizer's settings and the touch records are script-visible; scripts can make records.
TEST_F(InputScriptTest, SurfaceFromScript) {
    UsePackage({{"lua/main.lua", "function update() end"}});
    Boot();
    EXPECT_EQ(Eval("GestureRecognizer.doubleTapTime = 0.5 return tostring(GestureRecognizer.doubleTapTime)"), "0.5");
    EXPECT_EQ(Engine::GestureRecognizer::doubleTapTime, 0.5f);
    EXPECT_EQ(Eval("local e = QVEngine.Android.AndroidTouchEvent() e.ActionType = 7 e.X = 3 "
                   "local t = QVEngine.Android.Touch(e) return t.phase .. ' ' .. t.position.x .. ' ' .. t.delay"),
              "4 3 0");
    EXPECT_EQ(Eval("return tostring(QVEngine.Android.Input.enabled) .. ' ' .. Engine.TouchPhase.Ended .. ' ' .. "
                   "SwipeDirection.Up"),
              "false 3 3");
    EXPECT_EQ(Eval("local ok, e = pcall(QVEngine.Android.Input.GetTouch, 0) return tostring(ok)"), "false");
    EXPECT_EQ(Eval("local ok, e = pcall(TouchGestureListener.Get, nil) return tostring(ok)"), "false");
}

// Scripts name the listener as a component type, like the engine's own.
TEST_F(InputScriptTest, ListenerIsAComponentType) {
    UsePackage({{"lua/main.lua", R"(
local object = Engine.GameObject('a')
local added = object:AddComponent(TouchGestureListener)
found = object:GetComponent('TouchGestureListener') == added and TouchGestureListener.Get(object) == added
function update() end
)"}});
    Boot();
    EXPECT_EQ(Eval("return tostring(found)"), "true");
    EXPECT_NE(Engine::ComponentRegistry::Create("TouchGestureListener"), nullptr);
}
