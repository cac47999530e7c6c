/*
 * Builds small WAV files in memory, passes them to AudioClip::FromWav and checks either the
 * decoded clip or the refusal. One table gives the same kind of mono clip in several sample
 * formats and compares the floats read back. A stereo clip then tests the bounds of GetData, and a
 * second table pairs malformed bytes with the reason expected in the log.
 */
#include "engine/bundle/AudioClip.h"

#include <gtest/gtest.h>

#include <cstring>

#include "BundleFixture.h"

using namespace Engine;
using namespace BundleTest;

namespace {

// The span only points into the string, which must outlive it. A temporary passed here lasts until
// the end of the calling statement, long enough for FromWav to parse it.
std::span<const std::uint8_t> Span(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

std::string FloatBytes(std::initializer_list<float> values) {
    std::string out;
    for (float value : values) {
        char raw[4];
        // Copies the bit pattern unconverted. The explicit length in append keeps zero bytes, such
        // as those of 0.0f.
        std::memcpy(raw, &value, 4);
        out.append(raw, 4);
    }
    return out;
}

// A data chunk and the samples it decodes to.
struct DecodeCase {
    const char* name;
    std::uint16_t format;
    int bits;
    std::string data;
    std::vector<float> expected;
};

const DecodeCase decodeCases[] = {
    {"Pcm8", 1, 8, std::string("\x80\xC0\x40\x00", 4), {0.0f, 0.5f, -0.5f, -1.0f}},
    {"Pcm16", 1, 16, Pcm16({0, 16384, -16384, -32768}), {0.0f, 0.5f, -0.5f, -1.0f}},
    {"Pcm24",
     1,
     24,
     std::string("\x00\x00\x00\x00\x00\x40\x00\x00\xC0\x00\x00\x80", 12),
     {0.0f, 0.5f, -0.5f, -1.0f}},
    {"Pcm32",
     1,
     32,
     std::string("\x00\x00\x00\x00\x00\x00\x00\x40\x00\x00\x00\xC0\x00\x00\x00\x80", 16),
     {0.0f, 0.5f, -0.5f, -1.0f}},
    {"Float32", 3, 32, FloatBytes({0.0f, 0.25f, -0.75f, 1.0f}), {0.0f, 0.25f, -0.75f, 1.0f}},
};

class AudioClipDecode : public ::testing::TestWithParam<DecodeCase> {};

}  // namespace

// Every supported sample format decodes to the same -1..1 floats.
TEST_P(AudioClipDecode, SamplesMatch) {
    const DecodeCase& test = GetParam();
    auto clip = AudioClip::FromWav(Span(WavBytes(test.format, 1, 22050, test.bits, test.data)), "clip");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->frequency(), 22050);
    ASSERT_EQ(clip->samples(), 4);
    std::vector<float> samples(4);
    ASSERT_TRUE(clip->GetData(samples, 0));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_NEAR(samples[i], test.expected[i], 1e-6f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(AudioClip, AudioClipDecode, ::testing::ValuesIn(decodeCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Reads past the clip are refused and leave the buffer alone.
TEST(AudioClip, GetDataStaysInside) {
    // Six values over two channels make 3 samples per channel, and 3 / 100 Hz gives the length of
    // 0.03 s.
    auto clip = AudioClip::FromWav(Span(WavBytes(1, 2, 100, 16, Pcm16({1, 2, 3, 4, 5, 6}))), "stereo");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->samples(), 3);
    EXPECT_FLOAT_EQ(clip->length(), 0.03f);
    std::vector<float> two(2, 9.0f);
    // The offset counts samples per channel: 2 skips four values, so the buffer receives 5 and 6.
    EXPECT_TRUE(clip->GetData(two, 2));
    EXPECT_FLOAT_EQ(two[0], 5 / 32768.0f);
    std::vector<float> four(4, 9.0f);
    // Four floats need two samples per channel, but only one is left from offset 2. Nothing is
    // copied, not even the part that would fit.
    EXPECT_FALSE(clip->GetData(four, 2));
    EXPECT_FALSE(clip->GetData(two, -1));
    EXPECT_FALSE(clip->GetData(two, 4));
    EXPECT_FLOAT_EQ(four[0], 9.0f);
}

// Malformed files are refused with a line naming the clip and the reason.
TEST(AudioClip, RefusesMalformedFiles) {
    std::string truncated = WavBytes(1, 1, 8000, 16, Pcm16({1, 2, 3, 4}));
    // The data chunk still declares 8 bytes, but only 5 remain.
    truncated.resize(truncated.size() - 3);
    std::string noData = WavBytes(1, 1, 8000, 16, "");
    // The new id has the same length, so the chunk sizes stay valid and only the data chunk is
    // missing.
    noData.replace(noData.find("data"), 4, "junk");
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"Empty", "", "not a RIFF/WAVE file"},
        {"Truncated", truncated, "chunk runs past the end of the file"},
        {"NoData", noData, "no data chunk"},
        {"Bits12", WavBytes(1, 1, 8000, 12, "ab"), "unsupported sample format 1 with 12 bits"},
        {"Float64", WavBytes(3, 1, 8000, 64, std::string(8, '\0')),
         "unsupported sample format 3 with 64 bits"},
        {"NoChannels", WavBytes(1, 0, 8000, 16, ""), "no channels or no sample rate"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        LogCapture log;
        EXPECT_EQ(AudioClip::FromWav(Span(test.bytes), "bad"), nullptr);
        EXPECT_TRUE(log.Contains(LogType::Error, "AudioClip::FromWav: \"bad\": " + test.reason))
            << testing::PrintToString(log.Texts(LogType::Error));
    }
}
