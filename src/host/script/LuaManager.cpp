/*
 * Creates the game's Lua state, feeds it scripts and handles its crashes. Init must come first: it
 * joins the bind lists, builds the state, then sets LoadFile as its loader and WriteLuaCrash as
 * its error hook. Script files reach the state through the loader or DoFile, both by way of
 * DirectLoadFile, which finds and decodes them; DoString passes text straight in. The file
 * manager, development flag and entry behaviour come from callbacks in the installed
 * EngineServices, each tested before use. WaitForLuaGarbageCollect steps the collector through a
 * weak reference to the same runtime.
 */
#include "host/script/LuaManager.h"

#include <lua.hpp>

#include <cstdlib>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/devices/Clipboard.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/Application.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/tween/TweenManager.h"
#include "engine/widgets/UIButton.h"
#include "engine/widgets/UILabel.h"
#include "host/core/EngineServices.h"
#include "host/core/IFileManager.h"
#include "host/files/CorvelInterface.h"
#include "host/files/FileUtility.h"
#include "host/platform/PlatformSDK.h"
#include "host/script/BindCustom.h"
#include "host/script/BindEngine.h"
#include "host/script/BindManual.h"

namespace GameCore {
namespace {

const EngineServices& Access() {
    return EngineServices::Installed();
}

// Ends the process without unwinding: static destructors would close the very state that is
// running this call.
int ExitNow(lua_State* L) {
    // true gives EXIT_SUCCESS and false EXIT_FAILURE; a missing or nil argument also counts as
    // success, and os.exit(3) gives 3. An argument that cannot be converted to an integer raises a
    // Lua error before the exit.
    int code = lua_isboolean(L, 1) ? (lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE)
                                   : static_cast<int>(luaL_optinteger(L, 1, EXIT_SUCCESS));
    CorvelInterface::cvExit(code);
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // An empty needle matches at every position, so the loop below would never end.
    if (from.empty()) {
        return;
    }
    // The search resumes behind the inserted text, so a replacement is never searched again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

LuaManager::LuaManager() = default;

LuaManager::~LuaManager() = default;

bool LuaManager::Init(GameEngine* gameEngine) {
    BaseManager::Init(gameEngine);
    std::vector<::Engine::LuaState::Registration> registrations;
    for (auto* list : {&BindEngine::GetBindList, &BindCustom::GetBindList, &BindManual::GetBindList}) {
        for (auto& entry : list()) {
            registrations.push_back(std::move(entry));
        }
    }
    luaServer = std::make_unique<::Engine::LuaState>(registrations);
    mainLuaState = luaServer.get();
    // Both callbacks hold this manager by pointer, which works because the manager owns the state
    // they are set on.
    mainLuaState->SetLoader([this](const std::string& name) { return LoadFile(name); });
    mainLuaState->SetErrorHook([this](const std::string& text) { WriteLuaCrash(text); });
    lua_State* L = mainLuaState->Native();
    lua_getglobal(L, "os");
    lua_pushcfunction(L, &ExitNow);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);
    return true;
}

lua_State* LuaManager::MainLuaStateHandle() const {
    return mainLuaState != nullptr ? mainLuaState->Native() : nullptr;
}

std::optional<std::string> LuaManager::LoadFile(const std::string& name) {
    std::string fileName = name;
    for (char& c : fileName) {
        if (c == '.') {
            c = '/';
        }
    }
    if (!fileName.ends_with(".lua")) {
        fileName += ".lua";
    }
    return DirectLoadFile(fileName);
}

std::optional<std::string> LuaManager::DirectLoadFile(const std::string& name) {
    IFileManager* files = Access().fileManager ? Access().fileManager(engine) : nullptr;
    if (files == nullptr) {
        ::Engine::Log::Error("LuaManager::DirectLoadFile: no file manager for \"" + name + "\"");
        return std::nullopt;
    }
    std::string virtualName = (CorvelInterface::cvIs64bit() ? "x64/" : "x86/") + name;
    std::string realPath = files->SearchFile(virtualName);
    if (realPath.empty()) {
        return std::nullopt;
    }
    Bytes decoded = CorvelInterface::DecodeData(FileUtility::ReadBytesFromFile(realPath));
    return std::string(decoded.begin(), decoded.end());
}

::Engine::LuaRef LuaManager::DoFile(const std::string& name) {
    if (mainLuaState == nullptr) {
        return {};
    }
    // The name is used as it stands, without the dot and suffix handling of LoadFile, so callers
    // pass "a/b.lua", not "a.b".
    std::optional<std::string> bytes = DirectLoadFile(name);
    if (!bytes) {
        return {};
    }
    return mainLuaState->DoBuffer(*bytes, name);
}

::Engine::LuaRef LuaManager::DoString(const std::string& text) {
    if (mainLuaState == nullptr) {
        return {};
    }
    return mainLuaState->DoBuffer(text, "temp buffer");
}

void LuaManager::WriteLuaCrash(const std::string& text) {
    if (Access().development && Access().development(engine)) {
        DisplayCrashToConsole(text);
        ::Engine::Behaviour* entry = Access().entryBehaviour ? Access().entryBehaviour(engine) : nullptr;
        // The console has come up by now even if there is no entry behaviour; in that case control
        // falls through to the report and exit below.
        if (entry != nullptr) {
            entry->SetEnabled(false);
            PlatformSDK::PrintLog(PlatformSDK::LogSeverity::LogError, text);
            return;
        }
    }
    PlatformSDK::ReportException("LuaException", "Lua Crash", text);
    CorvelInterface::cvExit(-1);
}

void LuaManager::DisplayCrashToConsole(const std::string& text) {
    // The console waits inactive below an active root, where a lookup by path does not reach.
    std::string_view path = ConsolePath;
    // "UI Root/ConsolePart/c2_error" splits into the root "UI Root" and the rest,
    // "ConsolePart/c2_error", which is looked up from that root.
    std::size_t slash = path.find('/');
    ::Engine::GameObject* root = ::Engine::GameObject::Find(path.substr(0, slash));
    ::Engine::Transform* found = root != nullptr ? root->transform()->Find(path.substr(slash + 1)) : nullptr;
    ::Engine::GameObject* console = found != nullptr ? found->gameObject() : nullptr;
    // A console that is already active is left alone, so a second crash neither replaces the first
    // text nor adds another quit handler.
    if (console == nullptr || console->activeSelf()) {
        return;
    }
    console->SetActive(true);
    std::string shown = "build version: " + CorvelInterface::GetBuildVersion() + "\n" + text;
    // The build's binary folder (often inside the source folder) first, then the source folder.
    for (const char* prefix : {PLOM_BINARY_PREFIX, PLOM_SOURCE_PREFIX}) {
        // With /p/out inside /p, replacing /p first would turn /p/out/x into .../out/x, and the
        // longer prefix would no longer match.
        ReplaceAll(shown, prefix, "...");
    }
    ::Engine::Transform* labelObject = console->transform()->Find("label_error");
    ::Engine::UILabel* label =
        labelObject != nullptr ? labelObject->gameObject()->GetComponent<::Engine::UILabel>() : nullptr;
    if (label != nullptr) {
        label->SetText(shown);
    } else {
        ::Engine::Log::Error(shown);
    }
    ::Engine::Clipboard::SetText(shown);
    if (auto* button = console->GetComponentInChildren<::Engine::UIButton>(true)) {
        button->onClick.emplace_back([] { ::Engine::Application::Quit(); });
    }
}

void LuaManager::CollectGarbage() {
    if (lua_State* L = MainLuaStateHandle()) {
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
}

void LuaManager::Retire() {
    if (mainLuaState == nullptr) {
        return;
    }
    // The state object outlives this call, so the address of its runtime can still serve as the
    // key for the tweens to kill.
    mainLuaState->Retire();
    ::Engine::TweenManager::Instance().KillOwnedBy(&mainLuaState->Runtime());
}

WaitForLuaGarbageCollect::WaitForLuaGarbageCollect(const LuaManager* manager) {
    // A null manager, or one before Init, leaves the reference empty, and the first Poll then ends
    // the wait.
    if (manager != nullptr && manager->MainLuaState() != nullptr) {
        runtime = manager->MainLuaState()->Runtime().self;
    }
}

bool WaitForLuaGarbageCollect::Poll() {
    if (done) {
        return true;
    }
    std::shared_ptr<::Engine::LuaRuntime> live = runtime.lock();
    // A freed runtime, a closed state or a call off the main thread ends the wait instead of
    // touching Lua.
    if (live == nullptr || live->L == nullptr || !live->OnMainThread()) {
        done = true;
        return true;
    }
    // lua_gc returns nonzero here when the step finished a cycle.
    if (lua_gc(live->L, LUA_GCSTEP, 512) != 0) {
        done = true;
    }
    return done;
}

void WaitForLuaGarbageCollect::await_suspend(std::coroutine_handle<::Engine::Routine::promise_type> routine) {
    ::Engine::WaitUntil wait([this] { return Poll(); });
    // The lambda refers to this wait, not to the local one; the awaited object lives on while the
    // routine is suspended, so later polls can still use it.
    wait.await_suspend(routine);
}

}  // namespace GameCore
