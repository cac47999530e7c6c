// Encoded files come from packages and downloads: any bytes must decode or fail cleanly, with
// and without a key.
#include "engine/base/Log.h"
#include "engine/native/EncodedFile.h"
#include "engine/native/NativeEntryPoints.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int sink = Engine::Log::AddSink([](Engine::LogType, std::string_view) {});
    (void)sink;
    static const Engine::NativeLibrary::AesKey key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Engine::EncodedFile::Decode(bytes, std::nullopt);
    Engine::EncodedFile::Decode(bytes, key);
    void* out = nullptr;
    if (size <= 1u << 20) {
        if (cvInflate(data, static_cast<std::int32_t>(size), &out) >= 0) {
            cvFreeCharPtr(out);
        }
    }
    return 0;
}
