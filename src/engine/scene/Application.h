#pragma once

#include <string>

namespace Engine {

enum class RuntimePlatform { LinuxPlayer, Android, IPhonePlayer, WindowsPlayer, OSXPlayer, LinuxEditor };

// Facts about the running application, settable for tests and for the desktop host, and the quit
// request the player honours at the end of a frame. Main thread only.
class Application {
public:
    static const std::string& persistentDataPath();
    static void SetPersistentDataPath(std::string path);
    static const std::string& temporaryCachePath();
    static void SetTemporaryCachePath(std::string path);
    static const std::string& dataPath();
    static void SetDataPath(std::string path);
    static RuntimePlatform platform();
    static void SetPlatform(RuntimePlatform platform);
    static const std::string& version();
    static void SetVersion(std::string version);
    static const std::string& identifier();
    static void SetIdentifier(std::string identifier);
    static bool isMobilePlatform();
    static bool isPlaying();
    static void SetPlaying(bool playing);
    static bool isFocused();
    static void SetFocused(bool focused);
    // Frames per second the player aims for in real time; <= 0 leaves the player's own rate.
    static int targetFrameRate();
    static void SetTargetFrameRate(int rate);

    // Asks the player to stop after the current frame with this exit code.
    static void Quit(int exitCode = 0);
    static bool quitRequested();
    static int exitCode();
    static void ClearQuit();

    static void Reset();
};

}  // namespace Engine
