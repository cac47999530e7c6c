/*
 * Checks what Lua code can see of the host: class names, members, value conversions and callbacks.
 * Each test runs short chunks through the fixture's Run, in a Lua manager initialised for that
 * test, and compares the text that comes back. Errors a chunk is expected to raise are caught
 * inside it with pcall and returned as values. Where a script changes host state, some tests also
 * read the C++ object, to show that the write arrived there. The scene and the zip helper are
 * shared by the whole process, so the fixture resets them between tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/lua/LuaState.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "host/core/EngineEventDispatcher.h"
#include "host/core/Log.h"
#include "host/files/ZipFileHelper.h"
#include "host/script/LuaManager.h"

namespace {

// A state with the whole scripting API registered, as the manager makes it.
class ScriptSurface : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Scene::Reset();
        manager.Init(nullptr);
    }
    void TearDown() override {
        // TearDown runs before the fixture's members are destroyed, so whatever the scene lets go
        // of here is released while the Lua state still exists.
        Engine::Scene::Reset();
        // The zip tests write flags and counters into the single shared instance; dropping it
        // keeps them out of the next test.
        GameCore::ZipFileHelper::ResetInstance();
    }
    // "<nil>" is the fallback passed to As, distinct from the text "nil" that chunks return
    // through tostring.
    std::string Run(const std::string& chunk) { return manager.DoString(chunk).As<std::string>("<nil>"); }

    GameCore::LuaManager manager;
};

}  // namespace

// Classes keep their full names, except those registered under a shorter one.
TEST_F(ScriptSurface, ScriptNames) {
    // The expression is placed after `return`, so it has to be a single Lua expression that yields
    // text.
    struct Case {
        const char* name;
        const char* expression;
        const char* expected;
    };
    // GameCore::ZipFileHelper in C++ is plain ZipFileHelper in Lua, and the long form must not
    // exist beside it. "tabletable" is two type names joined, one for each list class.
    const Case cases[] = {
        {"namespace kept", "type(GameCore.VirtualFileManager)", "table"},
        {"namespace dropped", "type(ZipFileHelper)", "table"},
        {"no long form of a dropped namespace", "type(GameCore.ZipFileHelper)", "nil"},
        {"dispatcher short name", "type(EngineEventDispatcher)", "table"},
        {"log", "type(GameCore.Log.LogInfo)", "function"},
        {"platform sdk", "type(PlatformSDK.PrintLog)", "function"},
        {"containers", "type(ListFileEntry) .. type(ListFileGroup)", "tabletable"},
        {"engine classes", "type(Engine.GameObject.Find)", "function"},
        {"static constant", "GameCore.EventObject.COMPLETE", "complete"},
        {"config file name", "GameCore.GameConfig.DLLName", "corvel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(std::string("return ") + c.expression), c.expected);
    }
}

// Scripts see exactly the listed members: host members left out of the list are absent.
TEST_F(ScriptSurface, UnlistedMembersAreAbsent) {
    const char* absent[] = {
        "ZipFileHelper.Instance.Wait",
        "ZipFileHelper.Instance.GetErrorMsg",
        "ZipFileHelper.Instance.ErrorMsg",
        "GameCore.VirtualFileTableConfig().ToJson",
        "GameCore.VirtualFileTableConfig().WriteToFile",
        "GameCore.VirtualFileManager('w', 't').Files",
        "GameCore.VirtualFileManager('w', 't').SetVariants",
        "GameCore.Crypto.GetCorvelKey",
        "GameCore.FileUtility.SetPersistentDataPathProvider",
        "PlatformSDK.Login",
    };
    for (const char* member : absent) {
        SCOPED_TRACE(member);
        // A member counts as absent when reading it raises an error or gives nil. A member holding
        // false would count as present, because the test is against nil and not for truth.
        EXPECT_EQ(Run(std::string("local ok, v = pcall(function() return ") + member +
                      " end) return (not ok or v == nil) and 'absent' or 'present'"),
                  "absent");
    }
    // The counterpart to the list above: it shows that ZipFileHelper.Instance itself resolves,
    // since a failing prefix would also read as 'absent'.
    EXPECT_EQ(Run("return type(ZipFileHelper.Instance.ExtractZip)"), "function");
}

// Values cross as scripts expect: byte arrays as strings, extra path parts as further arguments,
// listed files as records.
TEST_F(ScriptSurface, FileServiceConversions) {
    EXPECT_EQ(Run("return GameCore.Crypto.md5('abc')"), "900150983cd24fb0d6963f7d28e17f72");
    // The sample holds a zero byte and a byte above 127, so the round trip works only if the bytes
    // cross as a counted string and not as zero-terminated text.
    EXPECT_EQ(Run("return GameCore.Crypto.ByteArrayToHexString(GameCore.Crypto.HexStringToByte('00ff10'))"),
              "00ff10");
    EXPECT_EQ(Run("return GameCore.FileUtility.PathCombine('a', 'b', '', 'c')"), "a/b/c");
    // Host lists such as layout and file are indexed from 0 and have a Count.
    EXPECT_EQ(Run("local t = GameCore.VirtualFileTableConfig.CreateFromContent("
                  "'{\"layout\":[{\"path\":\"p\",\"category\":\"c\",\"file\":[{\"filename\":\"f.txt\","
                  "\"size\":3}]}]}')"
                  " local g = t.layout[0] return g.category .. ':' .. g.file[0].filename .. ':' .. "
                  "t:getFiles().Count"),
              "c:f.txt:1");
    // Here the result is an ordinary Lua table, read with # and starting at 1. The virtual name
    // joins category and file name, 'ui' and 'a.png', while the real path puts the hash before the
    // extension: 'p/a.h1.png'.
    EXPECT_EQ(Run("local m = GameCore.VirtualFileManager('w', 't')"
                  " m:AddVirtualFile('p', 'ui', '', '', 'a.png', 1, 'h1', '')"
                  " local f = m:FindFilesByCategory('ui') return #f .. ':' .. f[1].VirtualName .. ':' .. "
                  "m:GetVirtualFileByVirtualName('ui/a.png').RealPath"),
              "1:ui/a.png:p/a.h1.png");
}

// One logging call with the level and text it must produce.
struct LogCase {
    const char* name;
    const char* call;
    Engine::LogType type;
    const char* line;  // after the time stamp; a trailing '*' matches any rest
};

// Every level takes any value as its text (nil and nothing give none), with or without a scene
// object after it; none of them raises.
TEST_F(ScriptSurface, LogTakesAnyValue) {
    using Engine::LogType;
    const LogCase cases[] = {
        {"text", "GameCore.Log.LogInfo('boot done')", LogType::Info, "boot done"},
        {"integer", "GameCore.Log.LogInfo(42)", LogType::Info, "42"},
        {"fraction", "GameCore.Log.LogWarning(1.5)", LogType::Warning, "1.5"},
        {"nil", "GameCore.Log.LogError(nil)", LogType::Error, ""},
        {"nothing", "GameCore.Log.LogInfo()", LogType::Info, ""},
        {"boolean", "GameCore.Log.LogInfo(false)", LogType::Info, "false"},
        {"table", "GameCore.Log.LogInfo({})", LogType::Info, "table: *"},
        {"own text form", "GameCore.Log.LogInfo(setmetatable({}, {__tostring = function() return 'mine' end}))",
         LogType::Info, "mine"},
        {"failing text form", "GameCore.Log.LogInfo(setmetatable({}, {__tostring = function() error('no') end}))",
         LogType::Info, "table: *"},
        {"host object", "GameCore.Log.LogInfo(GameCore.EventObject())", LogType::Info, "GameCore.EventObject: *"},
        {"with a scene object", "GameCore.Log.LogInfo(7, GameCore.EventObject())", LogType::Info, "7"},
        {"temp", "GameCore.Log.LogTemp(7, nil)", LogType::Info, "Temp: 7"},
        {"exception", "GameCore.Log.LogException(42)", LogType::Exception, "std::runtime_error: 42"},
    };
    // A fixed clock makes the stamp predictable. Its format is uneven: the hour 9 stays a single
    // digit, while 5 minutes become 05 and 42 milliseconds become 042.
    GameCore::Log::SetTimeSource([] { return GameCore::Log::LocalTime{2021, 3, 9, 9, 5, 7, 42}; });
    for (const LogCase& c : cases) {
        // A new capture for each case, so the last line can't come from an earlier call.
        Engine::LogCapture log;
        // When the call succeeds pcall returns no second value, so e is nil and prints as "nil"; a
        // raised error would show its text instead.
        EXPECT_EQ(Run(std::string("local ok, e = pcall(function() ") + c.call + " end) return tostring(e)"), "nil")
            << c.name;
        std::vector<Engine::LogCapture::Line> lines = log.Lines();
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(lines.back().type, c.type) << c.name;
        std::string expected = c.line;
        std::string text = lines.back().text;
        // Exception lines are compared without a time stamp.
        if (c.type != LogType::Exception) {
            expected = "2021-03-09 9:05:07.042 " + expected;
        }
        // Texts such as "table: *" end in an address that changes from run to run, so the star is
        // removed and the actual text is cut to the same length, here the seven characters of
        // "table: ".
        if (!expected.empty() && expected.back() == '*') {
            expected.pop_back();
            text = text.substr(0, expected.size());
        }
        EXPECT_EQ(text, expected) << c.name;
    }
    // The time source is static and would outlast this test, so the fixed clock is taken out
    // again.
    GameCore::Log::SetTimeSource(nullptr);
}

// The zip helper's flags and counters read and write; a value of the wrong type is refused.
TEST_F(ScriptSurface, ZipFlagsReadAndWrite) {
    // The string '3' is accepted for a counter and stored as a number.
    EXPECT_EQ(Run("local z = ZipFileHelper.Instance "
                  "z.IsCompleteFlag = true z.IsExtractErrorFlag = true z.extractedCount = 2 z.totalCount = '3' "
                  "return tostring(z.IsCompleteFlag) .. tostring(z.IsExtractErrorFlag) .. z.extractedCount .. "
                  "'/' .. z.totalCount"),
              "truetrue2/3");
    // The same instance seen from C++; the script's writes must be in its atomic fields and not
    // only in a Lua copy.
    GameCore::ZipFileHelper& zip = GameCore::ZipFileHelper::Instance();
    EXPECT_TRUE(zip.IsCompleteFlag.load());
    EXPECT_EQ(zip.totalCount.load(), 3);
    EXPECT_EQ(Run("local z = ZipFileHelper.Instance z.IsCompleteFlag = false z.extractedCount = 0 "
                  "return tostring(z.IsCompleteFlag) .. z.extractedCount"),
              "false0");
    // Booleans are strict where counters are not: 1 is refused, and the message names class,
    // property and both types.
    EXPECT_NE(Run("local ok, e = pcall(function() ZipFileHelper.Instance.IsCompleteFlag = 1 end) return e")
                  .find("ZipFileHelper.IsCompleteFlag: bad value (boolean expected, got number)"),
              std::string::npos);
}

// A Lua listener is one listener however often it is added; the same function removes it.
TEST_F(ScriptSurface, EventListenersFromLuaFunctions) {
    auto* dispatcher = Engine::GameObject::Create("events")->AddComponent<GameCore::EngineEventDispatcher>();
    Engine::LuaState& lua = *manager.MainLuaState();
    lua.SetGlobal("dispatcher", dispatcher);
    // Two adds and one dispatch give one entry, which is the event name passed to the listener.
    // Removal must be given the same function value f; the second dispatch then adds nothing, so
    // the count stays 1.
    EXPECT_EQ(Run("heard = {}"
                  " local function f(t) heard[#heard + 1] = t end"
                  " dispatcher:AddEventListener('complete', f)"
                  " dispatcher:AddEventListener('complete', f)"
                  " dispatcher:DispatchEvent('complete')"
                  " local before = tostring(dispatcher:HasEventListener('complete'))"
                  " dispatcher:RemoveEventListener('complete', f)"
                  " dispatcher:DispatchEvent('complete')"
                  " return #heard .. ' ' .. heard[1] .. ' ' .. before .. ' ' .. "
                  "tostring(dispatcher:HasEventListener('complete'))"),
              "1 complete true false");
}

// The render utilities as a script uses them: a QR code texture, GIF signatures, Base64 errors
// surfacing as Lua errors, and a scanner started from script with a Lua listener.
TEST_F(ScriptSurface, RenderUtilitiesFromScripts) {
    // Unequal sides, so swapped width and height would show.
    EXPECT_EQ(Run("local t = QRCodeCreater.GetQRCode('plom', 64, 32) return t.width .. 'x' .. t.height"), "64x32");
    // The doubled backslash reaches Lua as \137, a decimal escape for the first byte of a PNG
    // signature.
    EXPECT_EQ(Run("return tostring(GifExtension.IsGif('GIF89a')) .. tostring(GifExtension.IsGif('\\137PNG'))"),
              "truefalse");
    EXPECT_EQ(Run("local ok, e = pcall(WebViewUtil.Base64ToTexture2d, 'abc', 2, 2) return tostring(ok)"), "false");
    // A text as short as 'G' raises an error, whereas the four-byte PNG start above simply answers
    // false.
    EXPECT_EQ(Run("local ok = pcall(GifExtension.IsGif, 'G') return tostring(ok)"), "false");
    // StartResult calls the listener before it returns, so the global `result` is already set when
    // the chunk reads it.
    EXPECT_EQ(Run("local go = Engine.GameObject('scanner') "
                  "local s = go:AddComponent(QRCodeScanner) "
                  "result = nil "
                  "s:Init(0.5, 64, 64, 30, nil, function(r) result = r end, nil) "
                  "s:StartResult('NoDevice') "
                  "return result"),
              "NoDevice");
}

// The stack's behaviour from a script: effects found by class name, the gray effect's percent
// written through to the profile.
TEST_F(ScriptSurface, PostProcessingFromScripts) {
    // The profile is assigned before the effect is looked up. Setting percent does not switch the
    // effect on, so active still reads false, and an unknown class name gives nil.
    EXPECT_EQ(Run("local go = Engine.GameObject('camera') "
                  "go:AddComponent(Engine.Camera) "
                  "local b = go:AddComponent(Engine.PostFx.PostProcessingBehaviour) "
                  "local profile = Engine.PostFx.PostProcessingProfile() "
                  "b.profile = profile "
                  "local gray = b:GetComponentByType('GrayEffectComponent') "
                  "gray.percent = 0.5 "
                  "return tostring(gray.percent) .. tostring(gray.active) .. tostring(b:GetComponentByType('Nope'))"),
              "0.5falsenil");
}
