#pragma once

#include "host/files/Bytes.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Engine {
struct NativeTouchEvent;
}

namespace GameCore {

// The host's bridge to the native support library. Every call resolves its entry point by name on
// first use and fails with an Engine::Exception naming the entry point when the library lacks it.
// Texts go in as NUL-terminated UTF-8 copies; booleans come back as non-zero 32-bit integers.
// Main thread (the resolved entry points are kept in atomics, so a worker may call too).
class CorvelInterface {
public:
    // Name of the native library.
    static constexpr const char* LUADLL = "corvel";

    // Opaque native string handle (cvNewCppString / cvDelCppString).
    using NativeString = void*;
    // Finds an entry point by name; nullptr when missing.
    using Resolver = std::function<void*(const char* entryPoint)>;

    // Replaces where entry points come from (tests); an empty resolver restores the built-in
    // library. Forgets every entry point resolved so far.
    static void SetResolver(Resolver resolver);

    static std::int32_t cvReadFileContent(NativeString ret, const std::string& filename);
    static std::int32_t cvGetFileSize(const std::string& filename);
    static bool cvIsAbsolutePath(const std::string& strPath);
    static bool cvIsFileExist(const std::string& filename);
    static bool cvIsDirectoryExist(const std::string& path);
    // record: 32 bytes laid out as Engine::NativeTouchEvent.
    static std::uint32_t QvAndroidPopTouchEvent(void* record);
    static std::uint32_t QvAndroidPopTouchEvent(Engine::NativeTouchEvent& touchEvent);
    static std::uint32_t QvAndroidTouchStructureMemSize();
    // Library-owned; null when no key is configured.
    static const void* cvGetAESKey();
    static std::int32_t cvInflate(const void* data, std::int32_t len, void** outData);
    static std::int32_t cvDecodeData(const void* data, std::int32_t len, void** outData);
    static void cvFreeCharPtr(void* s);
    static NativeString cvNewCppString();
    static void cvDelCppString(NativeString s);
    static const char* cvCStrCppString(NativeString s);
    static std::int32_t cvLenCppString(NativeString s);
    static std::int32_t cvSetCppString(NativeString s, const std::string& v);
    [[noreturn]] static void cvExit(std::int32_t value);
    static bool cvIs64bit();
    static std::int32_t cvGetBuildVersion(const char** data);

    static Bytes CppStringToBytes(NativeString s);
    // Copies length bytes and decodes them as UTF-8 (invalid sequences become U+FFFD).
    static std::string PtrToString(const void* ptr, std::int32_t length);
    static std::string GetBuildVersion();

    // The native decode: copies the bytes into a native buffer, runs cvDecodeData and copies the
    // result out; both native buffers are released on every path. A failed decode throws
    // Engine::Exception.
    static Bytes DecodeData(const Bytes& data);
};

}  // namespace GameCore
