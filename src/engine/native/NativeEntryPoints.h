#pragma once

#include <cstdint>

// The native support library's C interface. Every name here is an entry point the host resolves by
// name (NativeLibrary::FindEntryPoint), so they keep C linkage and plain C types.
// Texts are NUL-terminated UTF-8 that the caller owns for the duration of the call; booleans are
// 32-bit integers, non-zero meaning true; a native string is an opaque handle.
extern "C" {

typedef void (*cvNativeLogFunc)(std::int32_t level, const char* tag, const char* message);

// Native string objects (a byte string owned by the library).
void* cvNewCppString();
void cvDelCppString(void* s);
const char* cvCStrCppString(void* s);
std::int32_t cvLenCppString(void* s);
std::int32_t cvSetCppString(void* s, const char* v);

// Files. A relative name under "assets/" reaches the configured package; other names are
// file-system paths.
std::int32_t cvReadFileContent(void* ret, const char* filename);
std::int32_t cvGetFileSize(const char* filename);
std::int32_t cvIsAbsolutePath(const char* strPath);
std::int32_t cvIsFileExist(const char* filename);
std::int32_t cvIsDirectoryExist(const char* path);

// Buffers returned through outData are released with cvFreeCharPtr. On failure the result is -1
// and *outData is null.
std::int32_t cvInflate(const void* data, std::int32_t len, void** outData);
std::int32_t cvDecodeData(const void* data, std::int32_t len, void** outData);
void cvFreeCharPtr(void* s);

// Null while no key is configured.
const void* cvGetAESKey();

// record points to a 32-byte Engine::NativeTouchEvent.
std::uint32_t QvAndroidPopTouchEvent(void* record);
std::uint32_t QvAndroidTouchStructureMemSize();

[[noreturn]] void cvExit(std::int32_t value);
std::int32_t cvIs64bit();
std::int32_t cvGetBuildVersion(const char** data);

void startEngine(void* luaState, const char* writablePath, const char* url);
void setBuglyLogFuncPtr(cvNativeLogFunc callback);

}  // extern "C"
