/*
 * Hashes bytes and text with MD5, runs AES-CBC through OpenSSL, and converts bytes to and from
 * hex. Both AES methods check their arguments, let the key length pick the cipher, and drive one
 * OpenSSL context from setup to final block; it is freed on return or throw. The Corvel pair
 * builds on them: encryption appends the IV to the ciphertext, and decryption takes it back off
 * the end.
 */
#include "host/files/Crypto.h"

#include "engine/base/Exception.h"
#include "engine/base/Hex.h"
#include "engine/base/Log.h"
#include "engine/base/Utf8.h"
#include "host/files/CorvelInterface.h"
#include "host/files/Md5.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace GameCore {

namespace {

constexpr std::size_t BlockSize = 16;
constexpr std::size_t Md5Size = 16;
constexpr std::size_t DecryptChunk = 1024;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

void Md5Digest(const void* data, std::size_t size, std::uint8_t (&digest)[Md5Size]) {
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr) != 1 || length != Md5Size) {
        throw Engine::Exception("Crypto::md5: digest failed");
    }
}

// The EVP init calls take the key as a bare pointer and read as many bytes as the cipher needs.
// Picking the cipher from the key's own length keeps that read inside the buffer: 24 bytes select
// AES-192, and 20 bytes throw.
const EVP_CIPHER* CbcCipher(const char* place, std::size_t keySize) {
    switch (keySize) {
        case 16:
            return EVP_aes_128_cbc();
        case 24:
            return EVP_aes_192_cbc();
        case 32:
            return EVP_aes_256_cbc();
        default:
            throw Engine::Exception(std::string(place) + ": key of " + std::to_string(keySize) +
                                    " bytes, expected 16, 24 or 32");
    }
}

void CheckArguments(const char* place, const Bytes& data, const Bytes& key, const Bytes& iv) {
    if (data.empty()) {
        throw Engine::Exception(std::string(place) + ": argument \"data\" is null or empty");
    }
    if (key.empty()) {
        throw Engine::Exception(std::string(place) + ": argument \"key\" is null or empty");
    }
    if (iv.empty()) {
        throw Engine::Exception(std::string(place) + ": argument \"iv\" is null or empty");
    }
    // The AES block is 16 bytes for all three key lengths, so OpenSSL reads 16 IV bytes whichever
    // cipher is picked.
    if (iv.size() != BlockSize) {
        throw Engine::Exception(std::string(place) + ": iv of " + std::to_string(iv.size()) +
                                " bytes, expected 16");
    }
}

// The OpenSSL error queue is drained so a later call does not report a stale failure.
[[noreturn]] void CipherFailure(const char* place, const char* what) {
    ERR_clear_error();
    throw Engine::Exception(std::string(place) + ": " + what);
}

}  // namespace

std::string Crypto::md5(std::string_view text) {
    // One '?' per UTF-16 unit, so a character outside the basic plane gives two.
    std::string ascii;
    ascii.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        char32_t codePoint = Engine::Utf8::Next(text, offset);
        if (codePoint < 0x80) {
            ascii.push_back(static_cast<char>(codePoint));
        } else {
            ascii.append(codePoint > 0xFFFF ? 2 : 1, '?');
        }
    }
    return md5bytes(ascii.data(), ascii.size());
}

std::string Crypto::md5bytes(const Bytes& bytes) {
    return md5bytes(bytes.data(), bytes.size());
}

std::string Crypto::md5bytes(const void* data, std::size_t size) {
    return Md5::Hex(data, size);
}

Bytes Crypto::md5bytesHash(const Bytes& bytes) {
    std::uint8_t digest[Md5Size];
    Md5Digest(bytes.data(), bytes.size(), digest);
    return Bytes(digest, digest + Md5Size);
}

Bytes Crypto::encryptAES(const Bytes& data, const Bytes& key, const Bytes& iv) {
    constexpr const char* place = "Crypto::encryptAES";
    CheckArguments(place, data, key, iv);
    // OpenSSL takes and returns lengths as int. Staying a block below INT32_MAX, at most
    // 2147483631 bytes, lets both the input length and the padded total, written + last, fit.
    if (data.size() > static_cast<std::size_t>(INT32_MAX) - BlockSize) {
        throw Engine::Exception(std::string(place) + ": data of " + std::to_string(data.size()) +
                                " bytes exceeds 2 GiB");
    }
    const EVP_CIPHER* cipher = CbcCipher(place, key.size());
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context || EVP_EncryptInit_ex(context.get(), cipher, nullptr, key.data(), iv.data()) != 1) {
        CipherFailure(place, "cannot set up the cipher");
    }
    // Padding adds 1 to 16 bytes, so one extra block is enough. For 20 bytes the buffer holds 36:
    // the update writes 16, the final call writes 16, and the resize leaves 32. For 16 bytes the
    // output fills all 32.
    Bytes out(data.size() + BlockSize);
    int written = 0;
    int last = 0;
    if (EVP_EncryptUpdate(context.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) !=
            1 ||
        EVP_EncryptFinal_ex(context.get(), out.data() + written, &last) != 1) {
        CipherFailure(place, "encryption failed");
    }
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

Bytes Crypto::decryptAES(const Bytes& data, std::int64_t index, std::int64_t count, const Bytes& key,
                         const Bytes& iv) {
    constexpr const char* place = "Crypto::decryptAES";
    CheckArguments(place, data, key, iv);
    // index is compared first, so the subtraction cannot wrap below zero. With 32 bytes of data,
    // index 16 and count 17, the rest is 16 and the call throws.
    if (index < 0 || count < 0 || static_cast<std::uint64_t>(index) > data.size() ||
        static_cast<std::uint64_t>(count) > data.size() - static_cast<std::size_t>(index)) {
        throw Engine::Exception(std::string(place) + ": index " + std::to_string(index) + " and count " +
                                std::to_string(count) + " do not fit data of " + std::to_string(data.size()) +
                                " bytes");
    }
    const EVP_CIPHER* cipher = CbcCipher(place, key.size());
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context || EVP_DecryptInit_ex(context.get(), cipher, nullptr, key.data(), iv.data()) != 1) {
        CipherFailure(place, "cannot set up the cipher");
    }
    Bytes out;
    out.reserve(static_cast<std::size_t>(count) + BlockSize);
    const std::uint8_t* input = data.data() + index;
    std::size_t remaining = static_cast<std::size_t>(count);
    // An update can also give out a block held back from the call before, so the buffer has one
    // block more than the largest input piece.
    std::uint8_t chunk[DecryptChunk + BlockSize];
    while (remaining > 0) {
        std::size_t take = remaining < DecryptChunk ? remaining : DecryptChunk;
        int written = 0;
        if (EVP_DecryptUpdate(context.get(), chunk, &written, input, static_cast<int>(take)) != 1) {
            CipherFailure(place, "decryption failed");
        }
        out.insert(out.end(), chunk, chunk + written);
        input += take;
        remaining -= take;
    }
    int last = 0;
    // OpenSSL holds the last block back until here to strip its padding, so this step cannot be
    // skipped. It also fails when the input was not a whole number of blocks or when count was 0.
    if (EVP_DecryptFinal_ex(context.get(), chunk, &last) != 1) {
        CipherFailure(place, "bad padding (wrong key or corrupted data)");
    }
    out.insert(out.end(), chunk, chunk + last);
    return out;
}

Bytes Crypto::HexStringToByte(std::string_view hex) {
    Bytes out(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        int high = Engine::HexDigit(hex[2 * i]);
        int low = Engine::HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            // Position only: the text may be a key.
            std::size_t at = high < 0 ? 2 * i : 2 * i + 1;
            throw Engine::Exception("Crypto::HexStringToByte: character at " + std::to_string(at) +
                                    " is not a hexadecimal digit");
        }
        out[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return out;
}

std::string Crypto::ByteArrayToHexString(const Bytes& bytes) {
    return Engine::ToHex(bytes.data(), bytes.size());
}

Bytes Crypto::GetCorvelKey() {
    const void* key = CorvelInterface::cvGetAESKey();
    if (key == nullptr) {
        throw Engine::Exception(
            "Crypto::GetCorvelKey: no AES key is configured (set PLOM_AES_KEY or pass --key)");
    }
    const auto* begin = static_cast<const std::uint8_t*>(key);
    return Bytes(begin, begin + 16);
}

Bytes Crypto::EncryptAESByCorvelKey(const Bytes& bytes) {
    Bytes key = GetCorvelKey();
    // An MD5 digest is 16 bytes, just what encryptAES demands of an IV. For 20 bytes of input the
    // envelope is 32 bytes of ciphertext plus 16 of IV, 48 in all. Empty input throws in
    // encryptAES.
    Bytes iv = md5bytesHash(bytes);
    Bytes out = encryptAES(bytes, key, iv);
    out.insert(out.end(), iv.begin(), iv.end());
    return out;
}

std::optional<Bytes> Crypto::DecryptAESByCorvelKey(const Bytes& envelope) {
    if (envelope.size() < BlockSize) {
        throw Engine::Exception("Crypto::DecryptAESByCorvelKey: envelope of " +
                                std::to_string(envelope.size()) + " bytes is shorter than its 16-byte IV");
    }
    // The key is fetched outside the try block, so a missing key reaches the caller as an
    // exception and is not reported as a bad envelope.
    Bytes key = GetCorvelKey();
    Bytes iv(envelope.end() - BlockSize, envelope.end());
    try {
        // The count keeps the IV out of the decrypted range: a 48-byte envelope passes 32. An
        // envelope of just 16 bytes passes 0, fails in the final step and gives nullopt.
        return decryptAES(envelope, 0, static_cast<std::int64_t>(envelope.size() - BlockSize), key, iv);
    } catch (const std::exception& error) {
        Engine::Log::Error(std::string("Crypto::DecryptAESByCorvelKey: ") + error.what());
        return std::nullopt;
    }
}

}  // namespace GameCore
