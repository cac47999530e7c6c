/*
 * Keeps the library's configuration and touch queue behind static calls that share one
 * NativeState. Package calls copy the shared pointer through CurrentPackage and work on that copy
 * without the state lock, so a swap in SetPackage cannot close a package under a reader. The key,
 * the touches and the recorded texts are read and written under NativeState::mutex, while the log
 * callback is an atomic read without it. FindEntryPoint stands apart: it searches a fixed table
 * and needs no state.
 */
#include "engine/native/NativeLibrary.h"

#include "engine/base/Hex.h"
#include "engine/base/Log.h"
#include "engine/native/NativeEntryPoints.h"
#include "engine/native/detail/NativeState.h"

#include <cstdlib>
#include <utility>

namespace Engine {

namespace {

struct EntryPoint {
    std::string_view name;
    void* address;
};

// Takes the text and the address from the same token, so a name in the table cannot drift from its
// function. A new entry point needs a declaration in NativeEntryPoints.h and a line in this table.
#define PLOM_ENTRY(name)                        \
    EntryPoint {                                \
#name, reinterpret_cast < void*>(&name) \
    }
const EntryPoint entryPoints[] = {
    PLOM_ENTRY(cvReadFileContent),
    PLOM_ENTRY(cvGetFileSize),
    PLOM_ENTRY(cvIsAbsolutePath),
    PLOM_ENTRY(cvIsFileExist),
    PLOM_ENTRY(cvIsDirectoryExist),
    PLOM_ENTRY(QvAndroidPopTouchEvent),
    PLOM_ENTRY(QvAndroidTouchStructureMemSize),
    PLOM_ENTRY(cvGetAESKey),
    PLOM_ENTRY(cvInflate),
    PLOM_ENTRY(cvDecodeData),
    PLOM_ENTRY(cvFreeCharPtr),
    PLOM_ENTRY(cvNewCppString),
    PLOM_ENTRY(cvDelCppString),
    PLOM_ENTRY(cvCStrCppString),
    PLOM_ENTRY(cvLenCppString),
    PLOM_ENTRY(cvSetCppString),
    PLOM_ENTRY(cvExit),
    PLOM_ENTRY(cvIs64bit),
    PLOM_ENTRY(cvGetBuildVersion),
    PLOM_ENTRY(startEngine),
    PLOM_ENTRY(setBuglyLogFuncPtr),
};
#undef PLOM_ENTRY

}  // namespace

namespace detail {

// The function-local static is built on the first call, and C++ makes that construction
// thread-safe, so callers do not depend on the initialisation order of globals.
NativeState& State() {
    static NativeState state;
    return state;
}

}  // namespace detail

// Matches the exact, case-sensitive name. The address comes back untyped, so the caller must cast
// it to the signature declared in NativeEntryPoints.h.
void* NativeLibrary::FindEntryPoint(std::string_view name) {
    for (const EntryPoint& entry : entryPoints) {
        if (entry.name == name) {
            return entry.address;
        }
    }
    return nullptr;
}

bool NativeLibrary::SetPackage(const std::string& path) {
    detail::NativeState& state = detail::State();
    if (path.empty()) {
        std::lock_guard lock(state.mutex);
        state.package.reset();
        return true;
    }
    // Opened before the lock is taken, since scanning an archive can take long and would stall key
    // and touch calls. On failure the previous package stays in place.
    std::shared_ptr<detail::Package> package = detail::Package::Open(path);
    if (!package) {
        return false;
    }
    std::lock_guard lock(state.mutex);
    state.package = std::move(package);
    return true;
}

std::string NativeLibrary::PackagePath() {
    std::shared_ptr<detail::Package> package = detail::State().CurrentPackage();
    return package ? package->Path() : std::string();
}

bool NativeLibrary::IsPackagedName(const std::string& name) {
    return detail::State().CurrentPackage() != nullptr && detail::PackagedName(name.c_str()).has_value();
}

std::string NativeLibrary::PackagedFilePath(const std::string& name) {
    std::shared_ptr<detail::Package> package = detail::State().CurrentPackage();
    std::optional<std::string> packaged = detail::PackagedName(name.c_str());
    return package && packaged ? package->FilePath(*packaged) : std::string();
}

std::unique_ptr<PackagedFile> NativeLibrary::OpenPackagedFile(const std::string& name) {
    std::shared_ptr<detail::Package> package = detail::State().CurrentPackage();
    std::optional<std::string> packaged = detail::PackagedName(name.c_str());
    return package && packaged ? package->OpenRandomAccess(*packaged) : nullptr;
}

bool NativeLibrary::SetAesKeyHex(std::string_view hex) {
    // The key never appears in the log; only its shape is described.
    if (hex.size() != 32) {
        Log::Error("NativeLibrary::SetAesKeyHex: the key must be 32 hexadecimal digits, got " +
                   std::to_string(hex.size()) + " characters");
        return false;
    }
    // Decoded into a local first, so a bad digit halfway through leaves the stored key untouched.
    AesKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        int high = HexDigit(hex[2 * i]);
        int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            Log::Error(
                "NativeLibrary::SetAesKeyHex: the key holds a character that is not a hexadecimal digit");
            return false;
        }
        // Two digits make one byte, high digit first: "1f" gives 1 * 16 + 15 = 31.
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    SetAesKey(key);
    return true;
}

bool NativeLibrary::LoadAesKeyFromEnvironment() {
    const char* value = std::getenv(AesKeySetting);
    if (value == nullptr || *value == '\0') {
        Log::Error(std::string("NativeLibrary::LoadAesKeyFromEnvironment: ") + AesKeySetting + " is not set");
        return false;
    }
    return SetAesKeyHex(value);
}

void NativeLibrary::SetAesKey(const AesKey& key) {
    detail::NativeState& state = detail::State();
    std::lock_guard lock(state.mutex);
    // Key and flag change under one lock, so GetAesKey cannot pair the flag with half-written
    // bytes.
    state.key = key;
    state.hasKey = true;
}

void NativeLibrary::ClearAesKey() {
    detail::NativeState& state = detail::State();
    std::lock_guard lock(state.mutex);
    state.key.fill(0);
    state.hasKey = false;
}

std::optional<NativeLibrary::AesKey> NativeLibrary::GetAesKey() {
    detail::NativeState& state = detail::State();
    std::lock_guard lock(state.mutex);
    if (!state.hasKey) {
        return std::nullopt;
    }
    return state.key;
}

void NativeLibrary::PushTouchEvent(const NativeTouchEvent& touchEvent) {
    detail::NativeState& state = detail::State();
    std::lock_guard lock(state.mutex);
    state.touches.push_back(touchEvent);
}

std::optional<NativeTouchEvent> NativeLibrary::PopTouchEvent() {
    detail::NativeState& state = detail::State();
    std::lock_guard lock(state.mutex);
    // Test and removal share one lock, so two threads popping at once cannot take the same event.
    if (state.touches.empty()) {
        return std::nullopt;
    }
    NativeTouchEvent touchEvent = state.touches.front();
    state.touches.pop_front();
    return touchEvent;
}

void NativeLibrary::ClearTouchEvents() {
    detail::NativeState& state = detail::State();
    std::lock_guard lock(state.mutex);
    state.touches.clear();
}

std::size_t NativeLibrary::touchEventCount() {
    detail::NativeState& state = detail::State();
    std::lock_guard lock(state.mutex);
    return state.touches.size();
}

std::string NativeLibrary::BuildVersion() {
    return detail::BuildVersionText;
}

std::string NativeLibrary::WritablePath() {
    detail::NativeState& state = detail::State();
    std::lock_guard lock(state.mutex);
    return state.writablePath;
}

std::string NativeLibrary::CiUrl() {
    detail::NativeState& state = detail::State();
    std::lock_guard lock(state.mutex);
    return state.ciUrl;
}

void NativeLibrary::NativeLog(std::int32_t level, const std::string& tag, const std::string& message) {
    // Loaded once, so the test and the call use the same pointer even if another thread changes it
    // in between. The state mutex is not held during the call, so the callback may itself use
    // NativeLibrary without deadlocking.
    cvNativeLogFunc callback = detail::State().logCallback.load();
    if (callback != nullptr) {
        callback(level, tag.c_str(), message.c_str());
    }
}

// Clears the fields directly rather than through ClearAesKey or ClearTouchEvents: those lock the
// same non-recursive mutex and would deadlock here.
void NativeLibrary::Reset() {
    detail::NativeState& state = detail::State();
    std::lock_guard lock(state.mutex);
    state.package.reset();
    state.key.fill(0);
    state.hasKey = false;
    state.touches.clear();
    state.writablePath.clear();
    state.ciUrl.clear();
    state.logCallback = nullptr;
}

}  // namespace Engine
