/*
 * Turns WAV bytes into interleaved float samples and copies ranges of them out. DecodeWav walks
 * the chunks, noting the format and where the sample data lies, and checks both only after the
 * walk, so the two chunks may come in either order. It then converts each sample to float. FromWav
 * wraps that result in a clip object, or logs the reason and returns null; GetData reads from the
 * finished clip.
 */
#include "engine/bundle/AudioClip.h"

#include <cstring>

#include "engine/base/Log.h"

namespace Engine {
namespace {

constexpr std::uint16_t formatPcm = 1;
constexpr std::uint16_t formatFloat = 3;
constexpr std::uint16_t formatExtensible = 0xFFFE;
// Way above any game sound; keeps a lying header from asking for gigabytes.
constexpr std::uint64_t maxSamples = std::uint64_t{1} << 28;

// Assembles the bytes low one first, whatever the byte order of the machine. Each is widened to
// unsigned before shifting, since a top byte of 0x80 or more would not fit a signed int after a
// shift by 24.
std::uint32_t Read32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
std::uint16_t Read16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Integer samples are scaled to -1 up to just below 1; float samples pass through unclamped. The
// caller must have checked the format, because any width other than 8, 16 or 24 is read as four
// bytes.
float Sample(const std::uint8_t* p, int bits, bool isFloat) {
    if (isFloat) {
        std::uint32_t raw = Read32(p);
        float value;
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }
    switch (bits) {
        case 8:
            // Samples of 8 bits are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255
            // gives about 0.992.
            return (static_cast<int>(p[0]) - 128) / 128.0f;
        case 16:
            return static_cast<std::int16_t>(Read16(p)) / 32768.0f;
        case 24: {
            // The three bytes go into the top of the word so that the shift back down by 8 extends
            // the sign: FF FF FF becomes 0xFFFFFF00, then -1.
            std::int32_t value =
                static_cast<std::int32_t>(std::uint32_t{p[0]} << 8 | std::uint32_t{p[1]} << 16 |
                                          std::uint32_t{p[2]} << 24) >>
                8;
            return value / 8388608.0f;
        }
        default:
            return static_cast<float>(static_cast<std::int32_t>(Read32(p)) / 2147483648.0);
    }
}

}  // namespace

AudioClip::AudioClip(std::string name, int channels, int frequency, std::vector<float> interleaved)
    : Object(std::move(name)), channelCount(channels), sampleRate(frequency), data(std::move(interleaved)) {}

std::shared_ptr<AudioClip> AudioClip::FromWav(std::span<const std::uint8_t> bytes, std::string name) {
    WavData wav;
    std::string error;
    if (!DecodeWav(bytes, wav, error)) {
        Log::Error("AudioClip::FromWav: \"" + name + "\": " + error);
        return nullptr;
    }
    return MakeObject<AudioClip>(std::move(name), wav.channels, wav.frequency, std::move(wav.samples));
}

// On failure only the error text is set and the output is left as it was; on success the error is
// not touched.
bool AudioClip::DecodeWav(std::span<const std::uint8_t> bytes, WavData& out, std::string& error) {
    auto fail = [&error](const std::string& reason) {
        error = reason;
        return false;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return fail("not a RIFF/WAVE file");
    }
    std::uint16_t format = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    bool haveFormat = false;
    const std::uint8_t* samples = nullptr;
    std::size_t sampleBytes = 0;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + at;
        const std::uint64_t size = Read32(chunk + 4);
        const std::size_t body = at + 8;
        // The loop condition keeps body within the file, so this subtraction cannot wrap.
        // Comparing against the remaining bytes also avoids adding an untrusted size to an offset.
        if (size > bytes.size() - body) {
            return fail("chunk runs past the end of the file");
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) {
                return fail("short format chunk");
            }
            const std::uint8_t* f = bytes.data() + body;
            format = Read16(f);
            channels = Read16(f + 2);
            // Dropping the top bit keeps the rate from turning negative as an int; 0x80000000
            // becomes 0 and is rejected below.
            rate = static_cast<int>(Read32(f + 4) & 0x7FFFFFFF);
            bits = Read16(f + 14);
            if (format == formatExtensible) {
                if (size < 26) {
                    return fail("short extensible format chunk");
                }
                // The extensible format keeps the real format code in the first two bytes of its
                // subformat field, at offset 24, hence the minimum of 26 bytes.
                format = Read16(f + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            samples = bytes.data() + body;
            sampleBytes = static_cast<std::size_t>(size);
        }
        // Chunks are padded to even sizes.
        at = body + static_cast<std::size_t>(size) + (size & 1);
    }
    if (!haveFormat) {
        return fail("no format chunk");
    }
    if (samples == nullptr) {
        return fail("no data chunk");
    }
    const bool isFloat = format == formatFloat;
    const bool supported = (format == formatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
                           (isFloat && bits == 32);
    if (!supported) {
        return fail("unsupported sample format " + std::to_string(format) + " with " + std::to_string(bits) +
                    " bits");
    }
    if (channels < 1 || rate < 1) {
        return fail("no channels or no sample rate");
    }
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * static_cast<std::size_t>(bits / 8);
    // The checks above make the divisor nonzero. A trailing partial frame is dropped: 10 bytes of
    // 16-bit stereo, at 4 bytes a frame, give 2 frames. An empty data chunk gives a valid clip
    // without samples.
    const std::size_t frames = sampleBytes / frameBytes;
    if (static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(channels) > maxSamples) {
        return fail("too many samples");
    }
    std::vector<float> interleaved(frames * static_cast<std::size_t>(channels));
    const std::size_t step = static_cast<std::size_t>(bits / 8);
    for (std::size_t i = 0; i < interleaved.size(); ++i) {
        interleaved[i] = Sample(samples + i * step, bits, isFloat);
    }
    out = {channels, rate, std::move(interleaved)};
    return true;
}

// The offset counts frames, while the size of the output counts single floats across channels. In
// a stereo clip of 200 floats, offset 90 starts at float 180 and leaves room for at most 20. A
// longer request fails without copying anything.
bool AudioClip::GetData(std::span<float> out, int offsetSamples) const {
    if (offsetSamples < 0 || offsetSamples > samples()) {
        return false;
    }
    const std::size_t start =
        static_cast<std::size_t>(offsetSamples) * static_cast<std::size_t>(channelCount);
    if (out.size() > data.size() - start) {
        return false;
    }
    // An empty span may carry a null pointer, which memcpy does not accept even for zero bytes.
    if (!out.empty()) {
        std::memcpy(out.data(), data.data() + start, out.size() * sizeof(float));
    }
    return true;
}

}  // namespace Engine
