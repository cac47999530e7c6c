// Envelopes and hex texts reach Crypto from scripts and downloads: no input may crash it.
#include "engine/base/Exception.h"
#include "engine/base/Log.h"
#include "engine/native/NativeLibrary.h"
#include "host/files/Crypto.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Gives the same bytes to envelope decryption, hex parsing and the hex key setter. An
// Engine::Exception from the first two counts as a refusal; any other exception escapes and ends
// the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Engine::NativeLibrary::AesKey key = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    static const bool ready = [] {
        Engine::Log::AddSink([](Engine::LogType, std::string_view) {});
        Engine::NativeLibrary::SetAesKey(key);
        return true;
    }();
    (void)ready;
    GameCore::Bytes bytes(data, data + size);
    try {
        GameCore::Crypto::DecryptAESByCorvelKey(bytes);
    } catch (const Engine::Exception&) {
    }
    try {
        GameCore::Crypto::HexStringToByte(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const Engine::Exception&) {
    }
    // An accepted input has replaced the shared key, so the fixed one goes back and the next input
    // does not depend on this one.
    if (Engine::NativeLibrary::SetAesKeyHex(std::string_view(reinterpret_cast<const char*>(data), size))) {
        Engine::NativeLibrary::SetAesKey(key);
    }
    return 0;
}
