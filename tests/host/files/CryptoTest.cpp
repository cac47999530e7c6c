/*
 * Checks the digests, hex conversion and AES-CBC encryption of Crypto against known answers, round
 * trips and exact error texts, then the envelope built on top of them. An envelope is sealed with
 * the key held by NativeLibrary and carries its IV behind the ciphertext. That key is shared
 * state, so the envelope fixture resets the library before and after each test. Failures take two
 * forms: bad arguments and a missing key throw, while a damaged envelope gives nullopt and a
 * logged line.
 */
#include "host/files/Crypto.h"

#include "engine/base/Exception.h"
#include "engine/base/Log.h"
#include "engine/native/NativeLibrary.h"
#include "support/TestBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using Engine::LogCapture;
using Engine::LogType;
using Engine::NativeLibrary;
using GameCore::Bytes;
using GameCore::Crypto;

namespace {

using PlomTest::BytesOf;

// Shorthand for test data. It relies on HexStringToByte, which has tests of its own below.
Bytes Hex(std::string_view hex) {
    return Crypto::HexStringToByte(hex);
}

// Runs f and returns the Engine::Exception's text, or "" when nothing was thrown.
template <typename F>
std::string ErrorOf(F&& f) {
    // Any other exception type passes through and fails the test by itself.
    try {
        f();
    } catch (const Engine::Exception& error) {
        return error.what();
    }
    return "";
}

// Initialized before main starts, so HexStringToByte must not depend on anything a test sets up.
const Bytes key128 = Hex("2b7e151628aed2a6abf7158809cf4f3c");
const Bytes iv = Hex("009e604a6e419cd6a010ed980eea3d8a");

}  // namespace

// md5 digests the text as ASCII: one '?' per UTF-16 unit above 127.
TEST(Crypto, Md5OfText) {
    struct Case {
        const char* name;
        std::string text;
        std::string digest;
    };
    // An accented letter is one UTF-16 unit and gives one '?', while the character outside the
    // basic plane needs a surrogate pair and gives two. An invalid byte counts as one. The first
    // two rows tie md5 to fixed digests, so the others can use md5 of plain ASCII as their
    // expectation.
    const Case cases[] = {
        {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"accent", "caf\xc3\xa9", Crypto::md5("caf?")},
        {"twoByteAndThreeByte", "\xc3\xa9\xe2\x82\xac", Crypto::md5("??")},
        {"outsideBasicPlane", "a\xf0\x9f\x98\x80", Crypto::md5("a??")},
        {"invalidByte", "a\xff", Crypto::md5("a?")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Crypto::md5(c.text), c.digest) << c.name;
    }
}

TEST(Crypto, Md5OfBytes) {
    EXPECT_EQ(Crypto::md5bytes(BytesOf("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Crypto::md5bytes(Bytes{}), "d41d8cd98f00b204e9800998ecf8427e");
    // The explicit length keeps the zero byte and what follows; from the literal alone the string
    // would end after "a".
    EXPECT_EQ(Crypto::md5bytes(BytesOf(std::string("a\0b", 3))), Crypto::md5bytes("a\0b", 3));
    EXPECT_NE(Crypto::md5bytes(BytesOf(std::string("a\0b", 3))), Crypto::md5bytes(BytesOf("a")));
    // The hash form returns the 16 raw bytes, not their hex text.
    EXPECT_EQ(Crypto::md5bytesHash(BytesOf("abc")), Hex("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(Crypto, HexConversion) {
    EXPECT_EQ(Crypto::ByteArrayToHexString(Bytes{0x0A, 0xFF}), "0aff");
    EXPECT_EQ(Crypto::ByteArrayToHexString(Bytes{}), "");
    // Digits pair up from the left in either case: 0A and fF give two bytes and the odd fifth
    // digit is dropped.
    EXPECT_EQ(Crypto::HexStringToByte("0AfF1"), (Bytes{0x0A, 0xFF}));
    EXPECT_EQ(Crypto::HexStringToByte("7"), Bytes{});
    EXPECT_EQ(Crypto::HexStringToByte(""), Bytes{});
    Bytes all(256);
    for (int i = 0; i < 256; ++i) {
        all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    // Covers all 256 byte values, so a sign or padding slip in either direction shows.
    EXPECT_EQ(Crypto::HexStringToByte(Crypto::ByteArrayToHexString(all)), all);
}

// Malformed hex throws naming the position only (the text may be a key).
TEST(Crypto, MalformedHex) {
    struct Case {
        const char* name;
        const char* hex;
        const char* error;
    };
    // Positions count from 0. A "0x" prefix gets no special treatment: the 0 passes as a digit and
    // the x at 1 is refused.
    const Case cases[] = {
        {"letterG", "0g", "Crypto::HexStringToByte: character at 1 is not a hexadecimal digit"},
        {"firstDigit", "x0", "Crypto::HexStringToByte: character at 0 is not a hexadecimal digit"},
        {"space", "00 1", "Crypto::HexStringToByte: character at 2 is not a hexadecimal digit"},
        {"prefix", "0x10", "Crypto::HexStringToByte: character at 1 is not a hexadecimal digit"},
        {"sign", "-1", "Crypto::HexStringToByte: character at 0 is not a hexadecimal digit"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { Crypto::HexStringToByte(c.hex); }), c.error) << c.name;
    }
}

// AES-128-CBC known answer (first block of the standard CBC test vector), then the full padding block.
TEST(Crypto, EncryptAesKnownAnswer) {
    // Sixteen bytes fill a block exactly, so padding adds a whole second one and the result has
    // 32.
    Bytes cipher = Crypto::encryptAES(Hex("6bc1bee22e409f96e93d7e117393172a"), key128, iv);
    ASSERT_EQ(cipher.size(), 32u);
    EXPECT_EQ(Bytes(cipher.begin(), cipher.begin() + 16), Hex("7649abac8119b246cee98e9b12e9197d"));
}

// Round trips for every key size and sizes around the block size; the ciphertext always has
// 16 x (n / 16 + 1) bytes.
TEST(Crypto, AesRoundTrips) {
    // The three key lengths of AES: 128, 192 and 256 bits.
    for (std::size_t keySize : {16, 24, 32}) {
        Bytes key(keySize, 0x5A);
        // 15 bytes still fit one block with their padding and give 16, whereas 16 and 17 both give
        // 32.
        for (std::size_t size : {1, 15, 16, 17, 1023, 1024, 1025, 5000}) {
            Bytes plain(size);
            for (std::size_t i = 0; i < size; ++i) {
                // The values wrap at 256. As 31 is odd they repeat only after 256 bytes, so
                // neighbouring blocks differ and a misplaced one would show.
                plain[i] = static_cast<std::uint8_t>(i * 31);
            }
            Bytes cipher = Crypto::encryptAES(plain, key, iv);
            EXPECT_EQ(cipher.size(), 16 * (size / 16 + 1)) << keySize << "/" << size;
            EXPECT_EQ(Crypto::decryptAES(cipher, 0, static_cast<std::int64_t>(cipher.size()), key, iv), plain)
                << keySize << "/" << size;
        }
    }
}

TEST(Crypto, DecryptsASliceOfTheData) {
    // Twelve bytes are padded to a single block of 16, so the frame below has 20.
    Bytes cipher = Crypto::encryptAES(BytesOf("hello, slice"), key128, iv);
    // Three bytes before the ciphertext and one after it.
    Bytes framed(cipher.size() + 4, '#');
    std::copy(cipher.begin(), cipher.end(), framed.begin() + 3);
    // Index and count must both be honoured: starting at 0 or running to the end would take in
    // filler bytes.
    EXPECT_EQ(Crypto::decryptAES(framed, 3, static_cast<std::int64_t>(cipher.size()), key128, iv),
              BytesOf("hello, slice"));
}

// Arguments are checked in order data, key, iv; cipher failures reach the caller.
TEST(Crypto, AesRefusesBadArguments) {
    Bytes data = BytesOf("data");
    // Four bytes give one block, hence the "data of 16 bytes" in the range errors below.
    Bytes cipher = Crypto::encryptAES(data, key128, iv);
    Bytes otherKey(16, 0x11);
    Bytes corrupt = cipher;
    // Changing any bit of a cipher block scrambles the whole decrypted block, padding included.
    // Key, iv and text are fixed, so the outcome is the same on every run.
    corrupt.back() ^= 0x01;
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string error;
    };
    // The order of checks shows where several arguments are empty: encryptNoData passes three and
    // hears about data, encryptNoKey passes two and hears about key. In decryptPastEnd, 8 + 16 =
    // 24 exceeds the 16 bytes there are. Counts of 15 and 0 do fit the data, so they get past the
    // range check and come back as bad padding.
    const Case cases[] = {
        {"encryptNoData", [&] { Crypto::encryptAES({}, {}, {}); },
         "Crypto::encryptAES: argument \"data\" is null or empty"},
        {"encryptNoKey", [&] { Crypto::encryptAES(data, {}, {}); },
         "Crypto::encryptAES: argument \"key\" is null or empty"},
        {"encryptNoIv", [&] { Crypto::encryptAES(data, key128, {}); },
         "Crypto::encryptAES: argument \"iv\" is null or empty"},
        {"encryptShortIv", [&] { Crypto::encryptAES(data, key128, Bytes(8, 1)); },
         "Crypto::encryptAES: iv of 8 bytes, expected 16"},
        {"encryptKeyLength", [&] { Crypto::encryptAES(data, Bytes(5, 1), iv); },
         "Crypto::encryptAES: key of 5 bytes, expected 16, 24 or 32"},
        {"decryptNoData", [&] { Crypto::decryptAES({}, 0, 0, {}, {}); },
         "Crypto::decryptAES: argument \"data\" is null or empty"},
        {"decryptNoKey", [&] { Crypto::decryptAES(cipher, 0, 16, {}, iv); },
         "Crypto::decryptAES: argument \"key\" is null or empty"},
        {"decryptNoIv", [&] { Crypto::decryptAES(cipher, 0, 16, key128, {}); },
         "Crypto::decryptAES: argument \"iv\" is null or empty"},
        {"decryptKeyLength", [&] { Crypto::decryptAES(cipher, 0, 16, Bytes(17, 1), iv); },
         "Crypto::decryptAES: key of 17 bytes, expected 16, 24 or 32"},
        {"decryptPastEnd", [&] { Crypto::decryptAES(cipher, 8, 16, key128, iv); },
         "Crypto::decryptAES: index 8 and count 16 do not fit data of 16 bytes"},
        {"decryptNegative", [&] { Crypto::decryptAES(cipher, -1, 16, key128, iv); },
         "Crypto::decryptAES: index -1 and count 16 do not fit data of 16 bytes"},
        {"decryptPartialBlock", [&] { Crypto::decryptAES(cipher, 0, 15, key128, iv); },
         "Crypto::decryptAES: bad padding (wrong key or corrupted data)"},
        {"decryptNothing", [&] { Crypto::decryptAES(cipher, 0, 0, key128, iv); },
         "Crypto::decryptAES: bad padding (wrong key or corrupted data)"},
        {"decryptCorrupt", [&] { Crypto::decryptAES(corrupt, 0, 16, key128, iv); },
         "Crypto::decryptAES: bad padding (wrong key or corrupted data)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf(c.call), c.error) << c.name;
    }
}

class CryptoEnvelopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        NativeLibrary::Reset();
        // Ends the test if the key is refused, since the envelope functions throw without one.
        ASSERT_TRUE(NativeLibrary::SetAesKeyHex("009e604a6e419cd6a010ed980eea3d8a"));
    }
    void TearDown() override { NativeLibrary::Reset(); }
};

TEST_F(CryptoEnvelopeTest, KeyComesFromTheNativeLibrary) {
    EXPECT_EQ(Crypto::GetCorvelKey(), Hex("009e604a6e419cd6a010ed980eea3d8a"));
    // Removes the key from SetUp. Both envelope functions then fail with the text of GetCorvelKey.
    NativeLibrary::ClearAesKey();
    std::string noKey = "Crypto::GetCorvelKey: no AES key is configured (set PLOM_AES_KEY or pass --key)";
    EXPECT_EQ(ErrorOf([] { Crypto::GetCorvelKey(); }), noKey);
    EXPECT_EQ(ErrorOf([] { Crypto::EncryptAESByCorvelKey(BytesOf("x")); }), noKey);
    // 32 bytes have room for an IV and one block, so the length is not what fails. A missing key
    // throws here instead of giving nullopt.
    EXPECT_EQ(ErrorOf([] { Crypto::DecryptAESByCorvelKey(Bytes(32, 1)); }), noKey);
}

// Envelope: ciphertext then the MD5 of the plain bytes as IV; 5 bytes give 32.
TEST_F(CryptoEnvelopeTest, EnvelopeRoundTrip) {
    Bytes plain = BytesOf("hello");
    Bytes envelope = Crypto::EncryptAESByCorvelKey(plain);
    ASSERT_EQ(envelope.size(), 32u);
    // The IV has to travel with the envelope, because a reader cannot compute the MD5 of a text it
    // has not decrypted yet.
    EXPECT_EQ(Bytes(envelope.end() - 16, envelope.end()), Crypto::md5bytesHash(plain));
    EXPECT_EQ(Crypto::DecryptAESByCorvelKey(envelope), plain);
    for (std::size_t size : {1, 16, 1500}) {
        Bytes bytes(size, 0xC3);
        Bytes sealed = Crypto::EncryptAESByCorvelKey(bytes);
        // For 1500 bytes: 1500 / 16 = 93, so 16 x 94 = 1504 of ciphertext plus 16 of IV make 1520.
        EXPECT_EQ(sealed.size(), 16 * (size / 16 + 1) + 16);
        EXPECT_EQ(Crypto::DecryptAESByCorvelKey(sealed), bytes) << size;
    }
}

// Damaged envelopes give null and one error line; fewer than 16 bytes is an argument error.
TEST_F(CryptoEnvelopeTest, DamagedEnvelopes) {
    Bytes envelope = Crypto::EncryptAESByCorvelKey(BytesOf("hello"));
    Bytes lastBlock = envelope;
    // Bytes 0 to 15 are the single cipher block and 16 to 31 the IV, so this hits the end of the
    // ciphertext.
    lastBlock[15] ^= 0x5A;
    Bytes ivPadding = envelope;
    // CBC XORs the decrypted first block with the IV, so a change in IV byte 15 changes plain byte
    // 15 alone. "hello" leaves 16 - 5 = 11 bytes of padding, each 0x0b.
    ivPadding[31] ^= 0x0B;  // the padding byte 0x0b becomes 0x00, never valid
    struct Case {
        const char* name;
        Bytes envelope;
    };
    // ivOnly has the 16 bytes an envelope needs but no ciphertext. cutByOne keeps the IV whole and
    // leaves 15 cipher bytes, which is not a full block.
    const Case cases[] = {
        {"lastCipherBlock", lastBlock},
        {"ivBreaksPadding", ivPadding},
        {"ivOnly", Bytes(envelope.end() - 16, envelope.end())},
        {"cutByOne", Bytes(envelope.begin() + 1, envelope.end())},
    };
    for (const Case& c : cases) {
        // A new capture per case, so that the count of one line is not disturbed by earlier cases.
        LogCapture log;
        EXPECT_EQ(Crypto::DecryptAESByCorvelKey(c.envelope), std::nullopt) << c.name;
        ASSERT_EQ(log.Texts(LogType::Error).size(), 1u) << c.name;
        // The text of the decryptAES error is passed on behind the envelope function's own name;
        // its detail is left open here.
        EXPECT_EQ(
            log.Texts(LogType::Error)[0].rfind("Crypto::DecryptAESByCorvelKey: Crypto::decryptAES: ", 0), 0u)
            << c.name;
    }
    EXPECT_EQ(ErrorOf([] { Crypto::DecryptAESByCorvelKey(Bytes(15, 0)); }),
              "Crypto::DecryptAESByCorvelKey: envelope of 15 bytes is shorter than its 16-byte IV");
    // The refusal comes from encryptAES and carries its name, so an empty text cannot be sealed.
    EXPECT_EQ(ErrorOf([] { Crypto::EncryptAESByCorvelKey({}); }),
              "Crypto::encryptAES: argument \"data\" is null or empty");
}
