#pragma once

#include "host/files/Bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace GameCore {

// MD5, AES-128/192/256-CBC with PKCS#7 padding, hex conversion and the envelope under the native
// library's key. Argument and cipher failures throw Engine::Exception with the place first.
// Stateless; any thread.
class Crypto {
public:
    // MD5 of the text as ASCII: every UTF-16 unit above 127 becomes '?'.
    static std::string md5(std::string_view text);
    static std::string md5bytes(const Bytes& bytes);
    static std::string md5bytes(const void* data, std::size_t size);
    static Bytes md5bytesHash(const Bytes& bytes);

    // key: 16, 24 or 32 bytes; iv: 16 bytes. Empty data, key or iv is refused, checked in that order.
    static Bytes encryptAES(const Bytes& data, const Bytes& key, const Bytes& iv);
    // Decrypts count bytes of data from index and strips the padding.
    static Bytes decryptAES(const Bytes& data, std::int64_t index, std::int64_t count, const Bytes& key,
                            const Bytes& iv);

    // Length / 2 bytes; an odd last digit is ignored. A non-hex digit throws.
    static Bytes HexStringToByte(std::string_view hex);
    static std::string ByteArrayToHexString(const Bytes& bytes);

    // The 16 key bytes of the native library; throws when it has no key configured.
    static Bytes GetCorvelKey();
    // AES-128-CBC ciphertext of bytes under the native key, then the 16-byte IV (the MD5 of bytes).
    static Bytes EncryptAESByCorvelKey(const Bytes& bytes);
    // nullopt (and an error line) when the envelope does not decrypt; fewer than 16 bytes throws.
    static std::optional<Bytes> DecryptAESByCorvelKey(const Bytes& envelope);
};

}  // namespace GameCore
