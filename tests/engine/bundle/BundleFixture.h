#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Behaviour.h"
#include "support/TempDir.h"

namespace BundleTest {

// A behaviour with one exported field of every kind; Awake records what it saw.
class Spinner : public Engine::Cloneable<Spinner, Engine::Behaviour> {
public:
    bool clockwise = false;
    int turns = 0;
    float speed = 0.0f;
    std::string label;
    Engine::Vector2 offset;
    Engine::Vector3 axis;
    Engine::Vector4 box;
    Engine::Color tint = Engine::Color::white();
    std::shared_ptr<Engine::Sprite> sprite;
    std::shared_ptr<Engine::Texture2D> texture;

    float speedAtAwake = -1.0f;
    int childrenAtAwake = -1;

protected:
    void Awake() override;
};

// DejaVu Sans as Debian installs it (scripts/setup.sh).
std::string LatinFontBytes();

// A 4x2 PNG, red in the bottom left texel.
std::string PngBytes(int width = 4, int height = 2);
// A green JPEG.
std::string JpegBytes(int width, int height);
// RIFF/WAVE with the given format tag, bits and raw sample bytes.
std::string WavBytes(std::uint16_t format, int channels, int rate, int bits, const std::string& samples);
std::string Pcm16(const std::vector<std::int16_t>& samples);

// Registries set up with Spinner and SpriteRenderer, everything process-wide reset afterwards.
class BundleFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A bundle "main" with one asset of every type, written to `file` below the temporary folder.
    std::string WriteMainBundle(const std::string& file = "main.bundle");
    std::string Write(const Engine::BundleWriter& writer, const std::string& file);

    PlomTest::TempDir temp;
    Engine::LogCapture log;
};

}  // namespace BundleTest
