/*
 * Forwards typed calls to native entry points that are looked up by name. Each wrapper goes
 * through Get, which casts the address that Resolve finds and caches in the shared Bridge.
 * SetResolver swaps the lookup and empties that cache. The helpers at the end build on the
 * wrappers to turn native pointers and lengths into owned C++ values, and DecodeData also manages
 * the native output buffer.
 */
#include "host/files/CorvelInterface.h"

#include "engine/base/Exception.h"
#include "engine/base/Utf8.h"
#include "engine/native/NativeLibrary.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

namespace GameCore {

namespace {

// The enumerators index both entryNames and Bridge::resolved, so their order must match the name
// table. Count stays last because it sizes the array.
enum class Entry {
    cvReadFileContent,
    cvGetFileSize,
    cvIsAbsolutePath,
    cvIsFileExist,
    cvIsDirectoryExist,
    QvAndroidPopTouchEvent,
    QvAndroidTouchStructureMemSize,
    cvGetAESKey,
    cvInflate,
    cvDecodeData,
    cvFreeCharPtr,
    cvNewCppString,
    cvDelCppString,
    cvCStrCppString,
    cvLenCppString,
    cvSetCppString,
    cvExit,
    cvIs64bit,
    cvGetBuildVersion,
    Count
};

constexpr const char* entryNames[] = {
    "cvReadFileContent",
    "cvGetFileSize",
    "cvIsAbsolutePath",
    "cvIsFileExist",
    "cvIsDirectoryExist",
    "QvAndroidPopTouchEvent",
    "QvAndroidTouchStructureMemSize",
    "cvGetAESKey",
    "cvInflate",
    "cvDecodeData",
    "cvFreeCharPtr",
    "cvNewCppString",
    "cvDelCppString",
    "cvCStrCppString",
    "cvLenCppString",
    "cvSetCppString",
    "cvExit",
    "cvIs64bit",
    "cvGetBuildVersion",
};
// This compares only the number of entries; two names in swapped order would still compile and
// bind calls to the wrong functions.
static_assert(std::size(entryNames) == static_cast<std::size_t>(Entry::Count));

struct Bridge {
    // Guards the resolver and the writes to the cache; reads of the cache go without it.
    std::mutex mutex;
    CorvelInterface::Resolver resolver;
    std::atomic<void*> resolved[static_cast<std::size_t>(Entry::Count)] = {};
};

Bridge& TheBridge() {
    static Bridge bridge;
    return bridge;
}

void* Resolve(Entry entry) {
    Bridge& bridge = TheBridge();
    auto index = static_cast<std::size_t>(entry);
    // Once an address is cached, calls take no lock. The acquire pairs with the release store
    // below.
    void* address = bridge.resolved[index].load(std::memory_order_acquire);
    if (address != nullptr) {
        return address;
    }
    std::lock_guard lock(bridge.mutex);
    const char* name = entryNames[index];
    // The resolver runs with the mutex held, so it must not call SetResolver or a wrapper whose
    // entry point is not cached yet; either would lock the same mutex again.
    address = bridge.resolver ? bridge.resolver(name) : Engine::NativeLibrary::FindEntryPoint(name);
    if (address == nullptr) {
        // A failed lookup is not cached, so the next call searches again.
        throw Engine::Exception(std::string("CorvelInterface: unable to find entry point \"") + name +
                                "\" in library \"" + CorvelInterface::LUADLL + "\"");
    }
    bridge.resolved[index].store(address, std::memory_order_release);
    return address;
}

// The cast checks nothing: the function type given by each wrapper must match the native signature
// exactly, including the 32-bit integer widths.
template <typename Function>
Function Get(Entry entry) {
    return reinterpret_cast<Function>(Resolve(entry));
}

}  // namespace

void CorvelInterface::SetResolver(Resolver resolver) {
    Bridge& bridge = TheBridge();
    // Replacing the resolver and clearing the cache happen under one lock, so a lookup in progress
    // cannot store an address from the old resolver after the clearing.
    std::lock_guard lock(bridge.mutex);
    bridge.resolver = std::move(resolver);
    for (std::atomic<void*>& address : bridge.resolved) {
        address.store(nullptr);
    }
}

// The handle remains the caller's; nothing here creates or deletes it. The file name pointer is
// valid only while the call runs.
std::int32_t CorvelInterface::cvReadFileContent(NativeString ret, const std::string& filename) {
    return Get<std::int32_t (*)(void*, const char*)>(Entry::cvReadFileContent)(ret, filename.c_str());
}

std::int32_t CorvelInterface::cvGetFileSize(const std::string& filename) {
    return Get<std::int32_t (*)(const char*)>(Entry::cvGetFileSize)(filename.c_str());
}

bool CorvelInterface::cvIsAbsolutePath(const std::string& strPath) {
    // Comparing the whole 32-bit result keeps a value such as 256 true, although its low byte is
    // zero.
    return Get<std::int32_t (*)(const char*)>(Entry::cvIsAbsolutePath)(strPath.c_str()) != 0;
}

bool CorvelInterface::cvIsFileExist(const std::string& filename) {
    return Get<std::int32_t (*)(const char*)>(Entry::cvIsFileExist)(filename.c_str()) != 0;
}

bool CorvelInterface::cvIsDirectoryExist(const std::string& path) {
    return Get<std::int32_t (*)(const char*)>(Entry::cvIsDirectoryExist)(path.c_str()) != 0;
}

std::uint32_t CorvelInterface::QvAndroidPopTouchEvent(void* record) {
    return Get<std::uint32_t (*)(void*)>(Entry::QvAndroidPopTouchEvent)(record);
}

std::uint32_t CorvelInterface::QvAndroidPopTouchEvent(Engine::NativeTouchEvent& touchEvent) {
    return QvAndroidPopTouchEvent(static_cast<void*>(&touchEvent));
}

std::uint32_t CorvelInterface::QvAndroidTouchStructureMemSize() {
    return Get<std::uint32_t (*)()>(Entry::QvAndroidTouchStructureMemSize)();
}

const void* CorvelInterface::cvGetAESKey() {
    return Get<const void* (*)()>(Entry::cvGetAESKey)();
}

std::int32_t CorvelInterface::cvInflate(const void* data, std::int32_t len, void** outData) {
    return Get<std::int32_t (*)(const void*, std::int32_t, void**)>(Entry::cvInflate)(data, len, outData);
}

std::int32_t CorvelInterface::cvDecodeData(const void* data, std::int32_t len, void** outData) {
    return Get<std::int32_t (*)(const void*, std::int32_t, void**)>(Entry::cvDecodeData)(data, len, outData);
}

void CorvelInterface::cvFreeCharPtr(void* s) {
    Get<void (*)(void*)>(Entry::cvFreeCharPtr)(s);
}

CorvelInterface::NativeString CorvelInterface::cvNewCppString() {
    return Get<void* (*)()>(Entry::cvNewCppString)();
}

void CorvelInterface::cvDelCppString(NativeString s) {
    Get<void (*)(void*)>(Entry::cvDelCppString)(s);
}

const char* CorvelInterface::cvCStrCppString(NativeString s) {
    return Get<const char* (*)(void*)>(Entry::cvCStrCppString)(s);
}

std::int32_t CorvelInterface::cvLenCppString(NativeString s) {
    return Get<std::int32_t (*)(void*)>(Entry::cvLenCppString)(s);
}

// Only a pointer is passed, without a length, so a NUL inside the text looks like its end to a
// reader of C strings.
std::int32_t CorvelInterface::cvSetCppString(NativeString s, const std::string& v) {
    return Get<std::int32_t (*)(void*, const char*)>(Entry::cvSetCppString)(s, v.c_str());
}

void CorvelInterface::cvExit(std::int32_t value) {
    // If the entry point cannot be found, this throws and the process does not exit. The _Exit
    // that follows runs no static destructors or atexit handlers.
    Get<void (*)(std::int32_t)>(Entry::cvExit)(value);
    // A library whose cvExit returns must still not return here.
    std::_Exit(value);
}

bool CorvelInterface::cvIs64bit() {
    return Get<std::int32_t (*)()>(Entry::cvIs64bit)() != 0;
}

std::int32_t CorvelInterface::cvGetBuildVersion(const char** data) {
    return Get<std::int32_t (*)(const char**)>(Entry::cvGetBuildVersion)(data);
}

// Copies by length instead of stopping at a NUL, so zero bytes inside the content survive. The
// result is independent of the handle, which the caller must still delete.
Bytes CorvelInterface::CppStringToBytes(NativeString s) {
    std::int32_t length = cvLenCppString(s);
    const char* address = cvCStrCppString(s);
    if (length <= 0 || address == nullptr) {
        return {};
    }
    const auto* begin = reinterpret_cast<const std::uint8_t*>(address);
    return Bytes(begin, begin + length);
}

std::string CorvelInterface::PtrToString(const void* ptr, std::int32_t length) {
    // The length is tested while still signed; cast to size_t, -1 would become a huge size.
    if (ptr == nullptr || length <= 0) {
        return {};
    }
    return Engine::Utf8::Sanitize(
        std::string_view(static_cast<const char*>(ptr), static_cast<std::size_t>(length)));
}

std::string CorvelInterface::GetBuildVersion() {
    // Starting from null means that a call which leaves the pointer unset gives an empty string.
    const char* data = nullptr;
    std::int32_t length = cvGetBuildVersion(&data);
    return PtrToString(data, length);
}

Bytes CorvelInterface::DecodeData(const Bytes& data) {
    // The native call takes a signed 32-bit length, so 2,147,483,647 bytes is the largest input
    // that fits.
    if (data.size() > static_cast<std::size_t>(INT32_MAX)) {
        throw Engine::Exception("CorvelInterface::DecodeData: input of " + std::to_string(data.size()) +
                                " bytes exceeds 2 GiB");
    }
    // The input buffer is released on every path by its owner.
    std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[data.empty() ? 1 : data.size()]);
    // An empty vector may have a null data pointer, which must not be given to memcpy even for
    // zero bytes.
    if (!data.empty()) {
        std::memcpy(input.get(), data.data(), data.size());
    }
    // Declared before the decode call so that its destructor frees the output on a normal return
    // and on the throw below. A null address skips the native free.
    struct NativeBuffer {
        void* address = nullptr;
        ~NativeBuffer() {
            if (address != nullptr) {
                CorvelInterface::cvFreeCharPtr(address);
            }
        }
    } output;
    std::int32_t length = cvDecodeData(input.get(), static_cast<std::int32_t>(data.size()), &output.address);
    // A length of zero with a non-null address counts as success and gives an empty result; a null
    // address fails whatever the length.
    if (length < 0 || output.address == nullptr) {
        throw Engine::Exception("CorvelInterface::DecodeData: cvDecodeData failed on " +
                                std::to_string(data.size()) + " bytes");
    }
    const auto* begin = static_cast<const std::uint8_t*>(output.address);
    // The bytes are copied while the native buffer is still alive; it is released when the
    // function exits.
    Bytes result(begin, begin + length);
    return result;
}

}  // namespace GameCore
