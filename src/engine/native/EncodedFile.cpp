/*
 * Packs bytes into a compressed, optionally encrypted container and unpacks them again. The header
 * holds the magic at bytes 0 to 3, the version at 4, the flags at 5, two zero bytes, and the plain
 * size at 8 to 11, low byte first. Encode compresses before it encrypts, and Decode undoes the
 * steps in reverse after checking the header. With a key, the 16-byte IV sits between the header
 * and the ciphertext. Encode reports failure by throwing, Decode by logging and returning nullopt.
 */
#include "engine/native/EncodedFile.h"

#include "engine/base/Exception.h"
#include "engine/base/Log.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include <climits>
#include <memory>

namespace Engine {

namespace {

constexpr std::size_t IvSize = 16;
constexpr std::size_t BlockSize = 16;
// Decode divides the declared size by this and allows one more than the payload length for
// rounding: a 100-byte payload admits sizes up to 105263 and refuses 105264.
constexpr std::uint32_t MaxDeflateRatio = 1032;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Writes the low byte first whatever the host's byte order: 300 becomes 2C 01 00 00.
void PutUint32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// Inverse of PutUint32, starting from the highest byte. The caller must ensure that offset + 4
// lies within bytes; Decode does so with its HeaderSize check.
std::uint32_t GetUint32(std::string_view bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
    }
    return value;
}

// Runs AES-128-CBC in either direction; iv must point to at least 16 readable bytes. Any OpenSSL
// failure gives nullopt, including bad padding found by the final step when decrypting.
std::optional<std::string> Cipher(bool encrypt, std::string_view input, const NativeLibrary::AesKey& key,
                                  const unsigned char* iv) {
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0) != 1) {
        return std::nullopt;
    }
    // OpenSSL pads by default, adding 1 to 16 bytes: 20 bytes encrypt to 32, and 32 bytes to 48.
    // One spare block therefore covers the worst case.
    std::string out(input.size() + BlockSize, '\0');
    int written = 0;
    int last = 0;
    auto* target = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(context.get(), target, &written,
                         reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), target + written, &last) != 1) {
        return std::nullopt;
    }
    // Cuts the spare room off; written counts the bytes from the update and last those from the
    // final block.
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

}  // namespace

bool EncodedFile::HasHeader(std::string_view bytes) {
    return bytes.starts_with(Magic);
}

std::string EncodedFile::Encode(std::string_view plain, const std::optional<NativeLibrary::AesKey>& key) {
    // The same limit that Decode puts on the declared size, so Encode does not produce a file that
    // Decode would refuse for its length.
    if (plain.size() > static_cast<std::size_t>(INT32_MAX)) {
        throw Exception("EncodedFile::Encode: input of " + std::to_string(plain.size()) +
                        " bytes exceeds 2 GiB");
    }
    // compressBound gives the worst case, which can exceed the input; compress2 then overwrites
    // compressedSize with the real length, and the string is cut to it.
    uLongf compressedSize = compressBound(static_cast<uLong>(plain.size()));
    std::string compressed(compressedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize,
                  reinterpret_cast<const Bytef*>(plain.data()), static_cast<uLong>(plain.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        throw Exception("EncodedFile::Encode: compression failed");
    }
    compressed.resize(compressedSize);

    std::string out(Magic);
    out.push_back(static_cast<char>(Version));
    out.push_back(static_cast<char>(key ? EncryptedFlag : 0));
    out.append(2, '\0');
    PutUint32(out, static_cast<std::uint32_t>(plain.size()));
    if (!key) {
        return out + compressed;
    }
    // A keyed digest of the plain bytes as IV keeps builds reproducible without revealing more than
    // whether two files are equal.
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macSize = 0;
    if (HMAC(EVP_sha256(), key->data(), static_cast<int>(key->size()),
             reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), mac, &macSize) == nullptr) {
        throw Exception("EncodedFile::Encode: cannot derive the IV");
    }
    // SHA-256 yields 32 bytes, of which the cipher reads the first 16 as its IV. Those same 16 are
    // stored ahead of the ciphertext, because Decode cannot recompute them before it has the plain
    // bytes.
    std::optional<std::string> cipher = Cipher(true, compressed, *key, mac);
    if (!cipher) {
        throw Exception("EncodedFile::Encode: encryption failed");
    }
    out.append(reinterpret_cast<const char*>(mac), IvSize);
    return out + *cipher;
}

std::optional<std::string> EncodedFile::Decode(std::string_view bytes,
                                               const std::optional<NativeLibrary::AesKey>& key) {
    if (!HasHeader(bytes)) {
        return std::string(bytes);
    }
    // Reached by input of 4 to 11 bytes that begins with the magic; anything without the magic has
    // already been returned unchanged.
    if (bytes.size() < HeaderSize) {
        Log::Error("EncodedFile::Decode: truncated header (" + std::to_string(bytes.size()) + " bytes)");
        return std::nullopt;
    }
    auto version = static_cast<std::uint8_t>(bytes[4]);
    auto flags = static_cast<std::uint8_t>(bytes[5]);
    if (version != Version) {
        Log::Error("EncodedFile::Decode: unsupported version " + std::to_string(version));
        return std::nullopt;
    }
    // Unknown bits are refused rather than ignored: flags of 0x03 leave 0x02 after the mask.
    if ((flags & ~EncryptedFlag) != 0) {
        Log::Error("EncodedFile::Decode: unsupported flags " + std::to_string(flags));
        return std::nullopt;
    }
    std::uint32_t plainSize = GetUint32(bytes, 8);
    if (plainSize > static_cast<std::uint32_t>(INT32_MAX)) {
        Log::Error("EncodedFile::Decode: declared size " + std::to_string(plainSize) + " exceeds 2 GiB");
        return std::nullopt;
    }
    std::string_view payload = bytes.substr(HeaderSize);
    std::string decrypted;
    if ((flags & EncryptedFlag) != 0) {
        if (!key) {
            Log::Error("EncodedFile::Decode: the file is encrypted and no AES key is configured (set " +
                       std::string(NativeLibrary::AesKeySetting) + ")");
            return std::nullopt;
        }
        // The least is an IV plus one padded block, 32 bytes. Testing that first keeps the
        // subtraction from wrapping; 48 bytes pass, while 40 fail because 24 is not a multiple of
        // 16.
        if (payload.size() < IvSize + BlockSize || (payload.size() - IvSize) % BlockSize != 0) {
            Log::Error("EncodedFile::Decode: encrypted payload of " + std::to_string(payload.size()) +
                       " bytes is truncated");
            return std::nullopt;
        }
        std::optional<std::string> plainCompressed = Cipher(
            false, payload.substr(IvSize), *key, reinterpret_cast<const unsigned char*>(payload.data()));
        if (!plainCompressed) {
            // A wrong key can by chance still give valid padding; such output goes on to zlib,
            // whose format and checksum tests have to reject it.
            Log::Error("EncodedFile::Decode: decryption failed (wrong key or corrupted data)");
            return std::nullopt;
        }
        decrypted = std::move(*plainCompressed);
        // The view now points into decrypted, which is declared outside this block so that it
        // lives until decompression is done.
        payload = decrypted;
    }
    // Deflate expands at most about 1032 to 1, so a larger declared size is a lie; checking it
    // keeps a hostile header from making us allocate up to 2 GiB.
    if (plainSize / MaxDeflateRatio > payload.size() + 1) {
        Log::Error("EncodedFile::Decode: declared size " + std::to_string(plainSize) +
                   " does not fit a payload of " + std::to_string(payload.size()) + " bytes");
        return std::nullopt;
    }
    // The output is sized by the header and never grows, so the stream cannot make it larger.
    std::string plain(plainSize == 0 ? 1 : plainSize, '\0');
    // An empty file still gets one byte of room; zlib then reports a length of 0, which matches
    // plainSize, and the resize below drops the byte.
    uLongf plainLength = plainSize == 0 ? 1 : plainSize;
    uLong sourceLength = static_cast<uLong>(payload.size());
    int status = uncompress2(reinterpret_cast<Bytef*>(plain.data()), &plainLength,
                             reinterpret_cast<const Bytef*>(payload.data()), &sourceLength);
    // uncompress2 updates both lengths, so this also refuses a stream that yields fewer bytes than
    // declared, or one followed by extra bytes.
    if (status != Z_OK || plainLength != plainSize || sourceLength != payload.size()) {
        Log::Error("EncodedFile::Decode: corrupted payload (" + std::to_string(payload.size()) + " bytes)");
        return std::nullopt;
    }
    plain.resize(plainSize);
    return plain;
}

std::optional<std::string> EncodedFile::Decode(std::string_view bytes) {
    return Decode(bytes, NativeLibrary::GetAesKey());
}

}  // namespace Engine
