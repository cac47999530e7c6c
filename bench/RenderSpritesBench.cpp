// 2,000 alpha-blended 64x64 bilinear-filtered sprites into a 1080x1920 target, through the camera
// and renderers, against pixman compositing the same sprites (OVER, bilinear) into a buffer of
// the same size. Both clear the target first each frame.
#include <pixman.h>

#include <cmath>
#include <vector>

#include "BenchRatio.h"
#include "engine/base/Random.h"
#include "engine/render/Camera.h"
#include "engine/render/Rasterizer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"

using namespace Engine;

namespace {

constexpr int targetWidth = 1080;
constexpr int targetHeight = 1920;
constexpr int spriteSize = 64;
constexpr int spriteCount = 2000;
constexpr double pixelsPerFrame = double(spriteCount) * spriteSize * spriteSize;

// A disc: opaque inside, a soft rim, clear corners, so all three blend cases occur.
std::vector<Color32> SpritePixels() {
    std::vector<Color32> pixels(spriteSize * spriteSize);
    for (int y = 0; y < spriteSize; ++y) {
        for (int x = 0; x < spriteSize; ++x) {
            const float dx = static_cast<float>(x) - 31.5f, dy = static_cast<float>(y) - 31.5f;
            const float distance = std::sqrt(dx * dx + dy * dy);
            const float alpha = std::clamp((32.0f - distance) / 6.0f, 0.0f, 1.0f);
            pixels[static_cast<std::size_t>(y * spriteSize + x)] =
                Color32{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 180,
                        static_cast<std::uint8_t>(alpha * 255.0f + 0.5f)};
        }
    }
    return pixels;
}

struct Placement {
    int x;
    int y;
};

std::vector<Placement> Placements() {
    Random random(42);
    std::vector<Placement> out;
    for (int i = 0; i < spriteCount; ++i) {
        out.push_back({random.Range(0, targetWidth - spriteSize), random.Range(0, targetHeight - spriteSize)});
    }
    return out;
}

void RunCameraSprites(benchmark::State& state, float degrees) {
    Scene::Reset();
    auto target = MakeObject<RenderTexture>(targetWidth, targetHeight);
    GameObject* cameraObject = GameObject::Create("Camera");
    cameraObject->transform()->SetPosition({0, 0, -10});
    auto* camera = cameraObject->AddComponent<Camera>();
    // One world unit per pixel; world (0, 0) at the target's bottom left corner.
    camera->orthographicSize = targetHeight / 2.0f;
    camera->transform()->SetPosition({targetWidth / 2.0f, targetHeight / 2.0f, -10});
    camera->targetTexture = target;
    camera->backgroundColor = Color::clear();
    auto texture = MakeObject<Texture2D>(spriteSize, spriteSize);
    (void)texture->SetPixels32(SpritePixels());
    texture->filterMode = FilterMode::Bilinear;
    auto sprite = Sprite::Create(texture, Rect(0, 0, spriteSize, spriteSize), {0, 0}, 1.0f);
    for (const Placement& p : Placements()) {
        GameObject* object = GameObject::Create("Sprite");
        object->transform()->SetPosition({static_cast<float>(p.x), static_cast<float>(p.y), 0});
        object->transform()->SetEulerAngles({0, 0, degrees});
        object->AddComponent<SpriteRenderer>()->sprite = sprite;
    }
    for (auto _ : state) {
        camera->Render();
        benchmark::DoNotOptimize(target->data());
    }
    state.counters["Mpixels/s"] =
        benchmark::Counter(pixelsPerFrame / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    Scene::Reset();
}

void BM_CameraSprites(benchmark::State& state) { RunCameraSprites(state, 0.0f); }
// Rotated sprites take the general triangle path; reported for its pixel rate.
void BM_CameraRotatedSprites(benchmark::State& state) { RunCameraSprites(state, 30.0f); }

void BM_PixmanSprites(benchmark::State& state) {
    std::vector<std::uint32_t> destination(static_cast<std::size_t>(targetWidth) * targetHeight);
    std::vector<std::uint32_t> source(spriteSize * spriteSize);
    const std::vector<Color32> pixels = SpritePixels();
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // pixman works on premultiplied ARGB.
        const Color32 c = pixels[i];
        auto pre = [&](std::uint8_t v) { return static_cast<std::uint32_t>((v * c.a + 127) / 255); };
        source[i] = (std::uint32_t{c.a} << 24) | (pre(c.r) << 16) | (pre(c.g) << 8) | pre(c.b);
    }
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, targetWidth, targetHeight,
                                                      destination.data(), targetWidth * 4);
    pixman_image_t* image =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, spriteSize, spriteSize, source.data(), spriteSize * 4);
    pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    const std::vector<Placement> placements = Placements();
    const pixman_color_t clear{0, 0, 0, 0};
    const pixman_rectangle16_t whole{0, 0, targetWidth, targetHeight};
    for (auto _ : state) {
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, target, &clear, 1, &whole);
        for (const Placement& p : placements) {
            // pixman's y runs down; the flip does not change the work.
            pixman_image_composite32(PIXMAN_OP_OVER, image, nullptr, target, 0, 0, 0, 0, p.x,
                                     targetHeight - spriteSize - p.y, spriteSize, spriteSize);
        }
        benchmark::DoNotOptimize(destination.data());
    }
    state.counters["Mpixels/s"] =
        benchmark::Counter(pixelsPerFrame / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    pixman_image_unref(image);
    pixman_image_unref(target);
}

}  // namespace

BENCHMARK(BM_CameraSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraRotatedSprites)->Unit(benchmark::kMillisecond);
PLOM_RATIO(sprites_vs_pixman, "BM_CameraSprites", "BM_PixmanSprites");

PLOM_BENCH_MAIN()
