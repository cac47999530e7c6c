/*
 * Checks the container format by encoding sample data, damaging some of it and decoding it again.
 * A file starts with a 12-byte header: the magic PLEF, a version at offset 4, flags at 5 and the
 * plain size in little-endian order at 8. The compressed payload follows, and when a key is given
 * it is encrypted behind a 16-byte initial block. Decode returns an optional: the content on
 * success, or nothing together with one logged error. It takes its key as an argument or, without
 * one, from NativeLibrary, whose settings are shared by the process.
 */
#include "engine/native/EncodedFile.h"

#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Engine::EncodedFile;
using Engine::LogCapture;
using Engine::LogType;
using Engine::NativeLibrary;

namespace {

const NativeLibrary::AesKey key = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                   0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
const NativeLibrary::AesKey otherKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Gives repeatable binary content: i * 7 alone would repeat every 256 bytes, and i / 13 shifts the
// pattern as it goes. Byte 12 is 84 and byte 13 is 92 instead of 91.
std::string Sample(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text.push_back(static_cast<char>((i * 7 + i / 13) & 0xFF));
    }
    return text;
}

}  // namespace

// Encode then decode gives the bytes back, with and without the key, for sizes around the
// cipher's block size.
TEST(EncodedFile, RoundTrips) {
    for (std::size_t size : {0, 1, 15, 16, 17, 1000, 70000}) {
        std::string plain = Sample(size);
        std::string compressed = EncodedFile::Encode(plain);
        std::string encrypted = EncodedFile::Encode(plain, key);
        EXPECT_TRUE(EncodedFile::HasHeader(compressed));
        EXPECT_EQ(static_cast<std::uint8_t>(compressed[5]), 0) << size;
        EXPECT_EQ(static_cast<std::uint8_t>(encrypted[5]), EncodedFile::EncryptedFlag) << size;
        EXPECT_EQ(EncodedFile::Decode(compressed, std::nullopt), plain) << size;
        EXPECT_EQ(EncodedFile::Decode(encrypted, key), plain) << size;
        // The plain bytes must not show through the encrypted form.
        if (size >= 16) {
            // Shorter inputs are left out, since a few bytes can turn up in the cipher text by
            // chance and an empty one is found in every string.
            EXPECT_EQ(encrypted.find(plain.substr(0, 16)), std::string::npos) << size;
        }
    }
}

// Highly compressible files sit near deflate's best ratio and must still pass the size check.
TEST(EncodedFile, RoundTripsCompressibleFiles) {
    // Zeros shrink about a thousandfold, so the declared size is huge next to the payload; a check
    // with too tight a ratio would reject these files.
    for (std::size_t size : {std::size_t{1} << 20, std::size_t{20} << 20}) {
        std::string zeros(size, '\0');
        EXPECT_EQ(EncodedFile::Decode(EncodedFile::Encode(zeros), std::nullopt), zeros) << size;
        EXPECT_EQ(EncodedFile::Decode(EncodedFile::Encode(zeros, key), key), zeros) << size;
    }
}

// Reproducible output: the same input and key give the same file; another key another file.
TEST(EncodedFile, EncodingIsDeterministic) {
    std::string plain = "local x = 1\nreturn x\n";
    // Any initial block has to follow from the inputs, as a random one would make two runs differ.
    EXPECT_EQ(EncodedFile::Encode(plain, key), EncodedFile::Encode(plain, key));
    EXPECT_NE(EncodedFile::Encode(plain, key), EncodedFile::Encode(plain, otherKey));
    EXPECT_EQ(EncodedFile::Encode(plain), EncodedFile::Encode(plain));
}

// Bytes without the magic are plain files and pass through as they are.
TEST(EncodedFile, PassesPlainBytesThrough) {
    // "PLE" is one byte short of the magic and the last string has the magic at offset 1, so
    // neither counts as encoded. Its length is passed because it starts with a NUL.
    for (std::string plain :
         {std::string(), std::string("print('x')"), std::string("PLE"), std::string("\0PLEF", 5)}) {
        LogCapture log;
        EXPECT_EQ(EncodedFile::Decode(plain, std::nullopt), plain);
        EXPECT_TRUE(log.Lines().empty());
    }
}

TEST(EncodedFile, UsesTheLibraryKey) {
    // The key is process-wide, so an earlier test's key must not leak into the no-key half of this
    // one.
    NativeLibrary::Reset();
    std::string encrypted = EncodedFile::Encode("secret script", key);
    {
        LogCapture log;
        EXPECT_EQ(EncodedFile::Decode(encrypted), std::nullopt);
        EXPECT_EQ(log.Texts(LogType::Error),
                  std::vector<std::string>{"EncodedFile::Decode: the file is encrypted and no AES key is "
                                           "configured (set PLOM_AES_KEY)"});
    }
    NativeLibrary::SetAesKey(key);
    EXPECT_EQ(EncodedFile::Decode(encrypted), "secret script");
    NativeLibrary::Reset();
}

// Damaged files give nullopt and one error line, never a crash or a partial result.
TEST(EncodedFile, RejectsDamagedFiles) {
    // 300 is 0x12C, so the size field holds 2C 01 00 00. Writing 10 at offset 8 declares 266, and
    // 1 at offset 10 declares 65836.
    std::string plain = Sample(300);
    std::string compressed = EncodedFile::Encode(plain);
    std::string encrypted = EncodedFile::Encode(plain, key);
    auto with = [](std::string bytes, std::size_t at, char value) {
        bytes[at] = value;
        return bytes;
    };
    auto flip = [](std::string bytes, std::size_t at) {
        bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<NativeLibrary::AesKey> key;
        std::string error;
    };
    // The sizes in the payload messages leave out the 12-byte header: cutting 5 bytes gives size -
    // 17, adding 2 gives size - 10. The 0x40000000 row stays under 2 GiB but is far beyond what
    // deflate can expand a few hundred bytes to, about 1032 to 1. Keeping just the 16-byte initial
    // block leaves no cipher data to decrypt.
    const Case cases[] = {
        {"headerOnlyMagic", "PLEF", std::nullopt, "EncodedFile::Decode: truncated header (4 bytes)"},
        {"shortHeader", compressed.substr(0, 11), std::nullopt,
         "EncodedFile::Decode: truncated header (11 bytes)"},
        {"version", with(compressed, 4, 2), std::nullopt, "EncodedFile::Decode: unsupported version 2"},
        {"flags", with(compressed, 5, 4), std::nullopt, "EncodedFile::Decode: unsupported flags 4"},
        {"hugeSize", with(compressed, 11, '\x80'), std::nullopt,
         "EncodedFile::Decode: declared size " + std::to_string(0x80000000u + 300) + " exceeds 2 GiB"},
        {"sizeBeyondDeflateRatio", with(compressed, 11, 0x40), std::nullopt,
         "EncodedFile::Decode: declared size " + std::to_string(0x40000000u + 300) +
             " does not fit a payload of " + std::to_string(compressed.size() - 12) + " bytes"},
        {"sizeTooSmall", with(compressed, 8, 10), std::nullopt,
         "EncodedFile::Decode: corrupted payload (" + std::to_string(compressed.size() - 12) + " bytes)"},
        {"sizeTooLarge", with(compressed, 10, 1), std::nullopt,
         "EncodedFile::Decode: corrupted payload (" + std::to_string(compressed.size() - 12) + " bytes)"},
        {"truncatedStream", compressed.substr(0, compressed.size() - 5), std::nullopt,
         "EncodedFile::Decode: corrupted payload (" + std::to_string(compressed.size() - 17) + " bytes)"},
        {"trailingBytes", compressed + "xx", std::nullopt,
         "EncodedFile::Decode: corrupted payload (" + std::to_string(compressed.size() - 10) + " bytes)"},
        {"flippedStream", flip(compressed, 20), std::nullopt,
         "EncodedFile::Decode: corrupted payload (" + std::to_string(compressed.size() - 12) + " bytes)"},
        {"encryptedNoKey", encrypted, std::nullopt,
         "EncodedFile::Decode: the file is encrypted and no AES key is configured (set PLOM_AES_KEY)"},
        {"wrongKey", encrypted, otherKey,
         "EncodedFile::Decode: decryption failed (wrong key or corrupted data)"},
        {"cutCipher", encrypted.substr(0, encrypted.size() - 1), key,
         "EncodedFile::Decode: encrypted payload of " + std::to_string(encrypted.size() - 13) +
             " bytes is truncated"},
        {"ivOnly", encrypted.substr(0, 12 + 16), key,
         "EncodedFile::Decode: encrypted payload of 16 bytes is truncated"},
        {"lastBlock", flip(encrypted, encrypted.size() - 1), key,
         "EncodedFile::Decode: decryption failed (wrong key or corrupted data)"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each row, so the comparison with a one-element list also proves that
        // the row logged exactly one error.
        LogCapture log;
        EXPECT_EQ(EncodedFile::Decode(c.bytes, c.key), std::nullopt) << c.name;
        EXPECT_EQ(log.Texts(LogType::Error), std::vector<std::string>{c.error}) << c.name;
    }
}
