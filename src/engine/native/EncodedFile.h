#pragma once

#include "engine/native/NativeLibrary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Engine {

// The encoded form of script and data files (docs/encoded-file-format.md): a 12-byte header, then
// the zlib-compressed bytes, optionally encrypted with AES-128-CBC under the package key.
// Stateless; any thread.
class EncodedFile {
public:
    static constexpr std::string_view Magic = "PLEF";
    static constexpr std::uint8_t Version = 1;
    static constexpr std::uint8_t EncryptedFlag = 0x01;
    static constexpr std::size_t HeaderSize = 12;

    // Whether the bytes start with the magic; anything else is passed through by Decode.
    static bool HasHeader(std::string_view bytes);

    // Compressed only, or compressed and encrypted when a key is given. The output is a function
    // of the bytes and the key, so repeated builds give identical files. Input past 2 GiB throws.
    static std::string Encode(std::string_view plain,
                              const std::optional<NativeLibrary::AesKey>& key = std::nullopt);

    // The plain bytes; without the header the input unchanged. nullopt and one error line naming
    // what is wrong for a short, corrupted or unsupported file or a missing or wrong key.
    static std::optional<std::string> Decode(std::string_view bytes,
                                             const std::optional<NativeLibrary::AesKey>& key);
    // Decode with NativeLibrary's key.
    static std::optional<std::string> Decode(std::string_view bytes);
};

}  // namespace Engine
