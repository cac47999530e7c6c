#pragma once

#include "engine/native/NativeEntryPoints.h"
#include "engine/native/NativeLibrary.h"
#include "engine/native/detail/Package.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace Engine::detail {

#define PLOM_STRINGIFY2(x) #x
#define PLOM_STRINGIFY(x) PLOM_STRINGIFY2(x)
inline constexpr const char* BuildVersionText = "plom-native " PLOM_STRINGIFY(PLOM_NATIVE_VERSION);
#undef PLOM_STRINGIFY
#undef PLOM_STRINGIFY2

// Everything the library keeps between calls. The package is shared so a reader keeps it alive
// while SetPackage swaps it.
struct NativeState {
    std::mutex mutex;
    std::shared_ptr<Package> package;
    NativeLibrary::AesKey key{};
    bool hasKey = false;
    std::deque<NativeTouchEvent> touches;
    std::string writablePath;
    std::string ciUrl;
    std::atomic<cvNativeLogFunc> logCallback{nullptr};

    std::shared_ptr<Package> CurrentPackage() {
        std::lock_guard lock(mutex);
        return package;
    }
};

NativeState& State();

}  // namespace Engine::detail
