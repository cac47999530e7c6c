// Text atlases come with downloaded content: any input is refused or maps every region inside
// its page.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/skeleton/Atlas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int quiet = Engine::Log::AddSink([](Engine::LogType, std::string_view) {});
    (void)quiet;
    auto atlas = Engine::Atlas::Parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    if (atlas == nullptr) {
        return 0;
    }
    for (const auto& region : atlas->regions()) {
        for (float corner : {0.0f, 1.0f}) {
            float u = 0, v = 0;
            region->MapUv(corner, corner, u, v);
            if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1)) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
