/*
 * Keeps one process-wide set of application settings and a quit request behind static accessors.
 * The set is built on first access, when its default paths are worked out from the environment,
 * the temp directory and the working directory. Setters overwrite single values without checking
 * them, and a reset builds the whole set anew.
 */
#include "engine/scene/Application.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Engine {
namespace {

// An empty variable counts as unset, so the search falls through to the next choice. With
// XDG_DATA_HOME unset and HOME=/home/u the result is /home/u/.local/share/plomhost. The directory
// is only named here, not created.
std::string DefaultDataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        return (std::filesystem::path(xdg) / "plomhost").string();
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return (std::filesystem::path(home) / ".local" / "share" / "plomhost").string();
    }
    std::error_code error;
    return (std::filesystem::temp_directory_path(error) / "plomhost" / "data").string();
}

std::string DefaultCache() {
    std::error_code error;
    std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    // On failure the returned path is empty, which would make the result relative to the working
    // directory.
    if (error) {
        temp = "/tmp";
    }
    return (temp / "plomhost" / "cache").string();
}

std::string CurrentDirectory() {
    std::error_code error;
    return std::filesystem::current_path(error).string();
}

// The initialisers run for each new object, so the paths reflect the environment at that moment.
struct ApplicationState {
    std::string persistentDataPath = DefaultDataHome();
    std::string temporaryCachePath = DefaultCache();
    std::string dataPath = CurrentDirectory();
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    std::string version = "0.1.0";
    std::string identifier = "plomhost";
    bool playing = false;
    bool focused = true;
    int targetFrameRate = -1;
    bool quitRequested = false;
    int exitCode = 0;
};

// A function-local static is built on the first call, so static initialisers in other source files
// can use it too.
ApplicationState& State() {
    static ApplicationState state;
    return state;
}

}  // namespace

// The string getters return references into the shared state, so a later setter or Reset changes
// what a held reference reads; copy the string to keep the old value.
const std::string& Application::persistentDataPath() { return State().persistentDataPath; }
void Application::SetPersistentDataPath(std::string path) { State().persistentDataPath = std::move(path); }
const std::string& Application::temporaryCachePath() { return State().temporaryCachePath; }
void Application::SetTemporaryCachePath(std::string path) { State().temporaryCachePath = std::move(path); }
const std::string& Application::dataPath() { return State().dataPath; }
void Application::SetDataPath(std::string path) { State().dataPath = std::move(path); }
RuntimePlatform Application::platform() { return State().platform; }
void Application::SetPlatform(RuntimePlatform platform) { State().platform = platform; }
const std::string& Application::version() { return State().version; }
void Application::SetVersion(std::string version) { State().version = std::move(version); }
const std::string& Application::identifier() { return State().identifier; }
void Application::SetIdentifier(std::string identifier) { State().identifier = std::move(identifier); }

bool Application::isMobilePlatform() {
    return State().platform == RuntimePlatform::Android || State().platform == RuntimePlatform::IPhonePlayer;
}

bool Application::isPlaying() { return State().playing; }
void Application::SetPlaying(bool playing) { State().playing = playing; }
bool Application::isFocused() { return State().focused; }
void Application::SetFocused(bool focused) { State().focused = focused; }
int Application::targetFrameRate() { return State().targetFrameRate; }
void Application::SetTargetFrameRate(int rate) { State().targetFrameRate = rate; }

// Only records the request and returns to the caller. A second call replaces the exit code of the
// first.
void Application::Quit(int exitCode) {
    State().quitRequested = true;
    State().exitCode = exitCode;
}

bool Application::quitRequested() { return State().quitRequested; }
int Application::exitCode() { return State().exitCode; }

void Application::ClearQuit() {
    State().quitRequested = false;
    State().exitCode = 0;
}

// Also drops a pending quit and reads the environment and working directory again.
void Application::Reset() { State() = ApplicationState{}; }

}  // namespace Engine
