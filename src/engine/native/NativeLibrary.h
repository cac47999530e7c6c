#pragma once

#include "engine/native/NativeTouchEvent.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Engine {

// Random access to one packaged file, for readers that need parts of a large file (a bundle's
// entries) without reading it whole. Keeps its package alive. Any thread.
class PackagedFile {
public:
    virtual ~PackagedFile() = default;
    virtual std::uint64_t Size() const = 0;
    // Exactly `length` bytes from `offset`; false when they are not all there or cannot be read.
    virtual bool ReadAt(std::uint64_t offset, void* out, std::uint64_t length) = 0;
};

// The native support library's configuration and its C++ side: the package that "assets/" names
// reach, the AES key, the touch queue and the values startEngine records. Configured once at
// start-up on the main thread; package reads and the touch queue may be used from any thread.
class NativeLibrary {
public:
    using AesKey = std::array<std::uint8_t, 16>;

    // Name of the setting (an environment variable) that holds the AES key as 32 hex digits.
    static constexpr const char* AesKeySetting = "PLOM_AES_KEY";

    // Address of the entry point with that name, or nullptr when the library has none.
    static void* FindEntryPoint(std::string_view name);

    // A folder or a zip archive holding "assets/" (also as its single top folder). An empty path
    // clears the package. False (and an error line) when it is neither.
    [[nodiscard]] static bool SetPackage(const std::string& path);
    static std::string PackagePath();
    // Whether the name reaches the configured package (a relative name under "assets/" while a
    // package is set) rather than the file system.
    static bool IsPackagedName(const std::string& name);
    // The file a packaged name can be read from in place, for readers that want random access
    // (a folder package); "" for a name inside a zip package or not in the package.
    static std::string PackagedFilePath(const std::string& name);
    // Random access to a packaged file where the package offers it (a file stored uncompressed in
    // a zip package); null otherwise, for instance for a deflated entry.
    static std::unique_ptr<PackagedFile> OpenPackagedFile(const std::string& name);

    // 32 hexadecimal digits, either case. False with an error line (that never shows the key)
    // for anything else; the previous key is then kept.
    [[nodiscard]] static bool SetAesKeyHex(std::string_view hex);
    // Reads AesKeySetting; false when it is unset or malformed.
    [[nodiscard]] static bool LoadAesKeyFromEnvironment();
    static void SetAesKey(const AesKey& key);
    static void ClearAesKey();
    static std::optional<AesKey> GetAesKey();

    static void PushTouchEvent(const NativeTouchEvent& touchEvent);
    // Oldest queued event, removed from the queue; nullopt when the queue is empty.
    static std::optional<NativeTouchEvent> PopTouchEvent();
    static void ClearTouchEvents();
    static std::size_t touchEventCount();

    static std::string BuildVersion();
    // What the last startEngine call recorded.
    static std::string WritablePath();
    static std::string CiUrl();
    // Sends a line to the callback set by setBuglyLogFuncPtr, if any.
    static void NativeLog(std::int32_t level, const std::string& tag, const std::string& message);

    // Clears package, key, touch queue and recorded values (tests).
    static void Reset();
};

}  // namespace Engine
