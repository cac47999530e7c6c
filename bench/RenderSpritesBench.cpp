// 2,000 alpha-blended 64x64 bilinear-filtered sprites into a 1080x1920 target, through the camera
// and renderers, against pixman compositing the same sprites (OVER, bilinear, the same affine
// transform) into a buffer of the same size. Four placements: on whole pixels at 1:1, at a 0.3 px
// offset, scaled 1.05x and rotated 30 degrees. Both sides clear the target first each frame.
// Skeleton-like meshes (each sprite a 4x4 grid of 32 triangles with vertex colours) rotated the
// same way measure the general triangle path against the rotated pixman sprites.
// A last pair measures a full frame of a scene like the demo's: an opaque background filling the
// screen under tweened (offset, scaled, rotated) sprites.
#include <pixman.h>

#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/base/Random.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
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
// 2000 * 64 * 64 = 8,192,000 sprite pixels a frame. This is the nominal count for all placements:
// the 1.05 scale covers about a tenth more target pixels, but the reported rate does not include
// them.
constexpr double pixelsPerFrame = double(spriteCount) * spriteSize * spriteSize;

// The offset is in target pixels and goes on both axes; scale and rotation act about the sprite's
// bottom left corner, with positive degrees turning counterclockwise in y-up space. Both sides
// take the same value, so a change here changes both pictures together.
struct Placement {
    float offset;
    float scale;
    float degrees;
};

constexpr Placement aligned{0.0f, 1.0f, 0.0f};
constexpr Placement offset{0.3f, 1.0f, 0.0f};
constexpr Placement scaled{0.0f, 1.05f, 0.0f};
constexpr Placement rotated{0.0f, 1.0f, 30.0f};

// A disc: opaque inside, a soft rim, clear corners, so all three blend cases occur.
std::vector<Color32> SpritePixels() {
    std::vector<Color32> pixels(spriteSize * spriteSize);
    for (int y = 0; y < spriteSize; ++y) {
        for (int x = 0; x < spriteSize; ++x) {
            // 31.5 is the middle of the indices 0 to 63, which keeps the disc symmetric.
            const float dx = static_cast<float>(x) - 31.5f, dy = static_cast<float>(y) - 31.5f;
            const float distance = std::sqrt(dx * dx + dy * dy);
            // Alpha is 1 up to a distance of 26 and falls to 0 at 32. A distance of 29 gives (32 -
            // 29) / 6 = 0.5, stored as 128, and a corner at about 44.5 goes negative and is
            // clamped to 0.
            const float alpha = std::clamp((32.0f - distance) / 6.0f, 0.0f, 1.0f);
            // The colour ramps stay within a byte, since 63 * 4 = 252. The colours are not
            // premultiplied here; PixmanPixels does that for the other side.
            pixels[static_cast<std::size_t>(y * spriteSize + x)] =
                Color32{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 180,
                        static_cast<std::uint8_t>(alpha * 255.0f + 0.5f)};
        }
    }
    return pixels;
}

// Sprite corners (pivot, bottom left) in whole target pixels, y up; room for the rotated size.
std::vector<std::array<int, 2>> Positions() {
    // The fixed seed makes every call return the same list, so the camera runs, the mesh run and
    // the pixman runs place their sprites identically without sharing data.
    Random random(42);
    std::vector<std::array<int, 2>> out;
    for (int i = 0; i < spriteCount; ++i) {
        // The braces evaluate left to right, so x is drawn before y. Swapping the draws would give
        // a different set of positions.
        out.push_back({random.Range(0, targetWidth - 2 * spriteSize),
                       random.Range(spriteSize, targetHeight - spriteSize)});
    }
    return out;
}

GameObject* MakeCamera(const std::shared_ptr<RenderTexture>& target, Color background) {
    GameObject* cameraObject = GameObject::Create("Camera");
    auto* camera = cameraObject->AddComponent<Camera>();
    // One world unit per pixel; world (0, 0) at the target's bottom left corner.
    camera->orthographicSize = targetHeight / 2.0f;
    // Centring the camera at (540, 960) with a half height of 960 makes the view run from 0 to
    // 1920 vertically, and from 0 to 1080 across at the target's aspect. The z of -10 keeps it
    // away from the sprites at z 0.
    camera->transform()->SetPosition({targetWidth / 2.0f, targetHeight / 2.0f, -10});
    camera->targetTexture = target;
    camera->backgroundColor = background;
    return cameraObject;
}

// Adds one object whose x and y give the sprite's bottom left corner, because MakeSprite puts the
// pivot at (0, 0). PixmanPlace repeats the same arithmetic for the other side, so the offset, the
// rotation or the pivot must change in both places.
void AddSprite(const std::shared_ptr<Sprite>& sprite, float x, float y, const Placement& placement,
               int order) {
    GameObject* object = GameObject::Create("Sprite");
    object->transform()->SetPosition({x + placement.offset, y + placement.offset, 0});
    object->transform()->SetEulerAngles({0, 0, placement.degrees});
    object->transform()->SetLocalScale({placement.scale, placement.scale, 1});
    auto* renderer = object->AddComponent<SpriteRenderer>();
    renderer->sprite = sprite;
    renderer->sortingOrder = order;
}

// The pivot (0, 0) and 1 pixel per unit, together with the camera's one unit per pixel, make a
// 64-pixel picture cover exactly 64 target pixels at scale 1.
std::shared_ptr<Sprite> MakeSprite(std::vector<Color32> pixels, int width, int height) {
    auto texture = MakeObject<Texture2D>(width, height);
    (void)texture->SetPixels32(pixels);
    texture->filterMode = FilterMode::Bilinear;
    return Sprite::Create(texture, Rect(0, 0, static_cast<float>(width), static_cast<float>(height)), {0, 0},
                          1.0f);
}

void RunCameraSprites(benchmark::State& state, const Placement& placement) {
    // Starts from an empty scene, so objects from an earlier benchmark are not drawn and timed
    // here.
    Scene::Reset();
    auto target = MakeObject<RenderTexture>(targetWidth, targetHeight);
    auto* camera = MakeCamera(target, Color::clear())->GetComponent<Camera>();
    const auto sprite = MakeSprite(SpritePixels(), spriteSize, spriteSize);
    // Every object shares one sprite, and all the setup stays outside the timed loop, which
    // measures Render alone.
    for (const auto& p : Positions()) {
        AddSprite(sprite, static_cast<float>(p[0]), static_cast<float>(p[1]), placement, 0);
    }
    for (auto _ : state) {
        camera->Render();
        benchmark::DoNotOptimize(target->data());
    }
    // This counter kind multiplies the value by the iteration count and divides by the elapsed
    // time. With 8.192 million pixels a frame, a frame of 4 ms is reported as 2048.
    state.counters["Mpixels/s"] =
        benchmark::Counter(pixelsPerFrame / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    Scene::Reset();
}

// Builds one 4x4-cell mesh and one material and shares them among 2000 objects. Each mesh spans
// the same 64x64 area at the same corners as the rotated sprites, which is what makes the
// comparison with the rotated pixman run meaningful.
void BM_CameraRotatedMeshes(benchmark::State& state) {
    Scene::Reset();
    auto target = MakeObject<RenderTexture>(targetWidth, targetHeight);
    auto* camera = MakeCamera(target, Color::clear())->GetComponent<Camera>();
    auto texture = MakeObject<Texture2D>(spriteSize, spriteSize);
    (void)texture->SetPixels32(SpritePixels());
    auto material = MakeObject<Material>(Shader::Find("Sprites/Default"));
    material->SetTexture("_MainTex", texture);
    constexpr int cells = 4;
    auto mesh = MakeObject<Mesh>();
    for (int y = 0; y <= cells; ++y) {
        for (int x = 0; x <= cells; ++x) {
            // s and t run from 0 to 1 in steps of 0.25. They serve as texture coordinates and,
            // multiplied by 64, as vertex positions, so the texture maps one texel to one pixel.
            const float s = static_cast<float>(x) / cells, t = static_cast<float>(y) / cells;
            mesh->vertices.push_back({s * spriteSize, t * spriteSize, 0});
            mesh->uv.push_back({s, t});
            // The colours differ from vertex to vertex, so they have to be interpolated across
            // each triangle. The corner s = t = 0 gets (1, 0.9, 1, 1) and the opposite corner
            // (0.8, 1, 1, 0.9).
            mesh->colors.push_back(Color(1.0f - 0.2f * s, 0.9f + 0.1f * t, 1.0f, 1.0f - 0.1f * s * t));
        }
    }
    std::vector<std::uint32_t> triangles;
    for (std::uint32_t y = 0; y < cells; ++y) {
        for (std::uint32_t x = 0; x < cells; ++x) {
            // A row holds five vertices, one more than its cells. For x = 1, y = 2 the corners are
            // a = 11 (bottom left), b = 12, c = 17 (top right) and d = 16, and the two triangles
            // share the diagonal from a to c.
            const std::uint32_t a = y * (cells + 1) + x, b = a + 1, c = a + cells + 2, d = a + cells + 1;
            triangles.insert(triangles.end(), {a, b, c, a, c, d});
        }
    }
    (void)mesh->SetTriangles(std::span<const std::uint32_t>(triangles));
    // Comes after the vertices are filled in, since the bounds are computed from them.
    mesh->RecalculateBounds();
    for (const auto& p : Positions()) {
        GameObject* object = GameObject::Create("Mesh");
        object->transform()->SetPosition({static_cast<float>(p[0]), static_cast<float>(p[1]), 0});
        // Takes only the angle from the rotated placement; its offset is 0 and its scale 1, so
        // leaving them out changes nothing.
        object->transform()->SetEulerAngles({0, 0, rotated.degrees});
        object->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
        object->AddComponent<MeshRenderer>()->SetSharedMaterial(material);
    }
    for (auto _ : state) {
        camera->Render();
        benchmark::DoNotOptimize(target->data());
    }
    state.counters["Mpixels/s"] =
        benchmark::Counter(pixelsPerFrame / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    Scene::Reset();
}

// pixman works on premultiplied ARGB with rows from the top: the same picture as the texture.
std::vector<std::uint32_t> PixmanPixels(const std::vector<Color32>& pixels, int width, int height) {
    std::vector<std::uint32_t> out(pixels.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Output row 0 reads the last input row, turning the bottom-up picture upside down for
            // pixman.
            const Color32 c = pixels[static_cast<std::size_t>((height - 1 - y) * width + x)];
            // Multiplies by alpha and rounds to the nearest value: 180 at alpha 128 gives (23040 +
            // 127) / 255 = 90. Alpha 255 leaves the value as it is and alpha 0 gives 0, so no
            // channel can exceed its alpha, as premultiplied pixels require.
            auto pre = [&](std::uint8_t v) { return static_cast<std::uint32_t>((v * c.a + 127) / 255); };
            out[static_cast<std::size_t>(y * width + x)] =
                (std::uint32_t{c.a} << 24) | (pre(c.r) << 16) | (pre(c.g) << 8) | pre(c.b);
        }
    }
    return out;
}

// The sprite's placement as pixman wants it: a destination-to-source transform in pixman's
// y-down space, and the destination box it covers.
struct PixmanPlacement {
    // Takes whole-target coordinates, not coordinates within the box, so Composite has to pass the
    // box corner as the source origin too.
    pixman_transform_t transform;
    int x;
    int y;
    int width;
    int height;
};

// Builds the forward matrix that AddSprite's transform implies, inverts it, folds in the vertical
// flips of target and source, and then finds the covered box. For a 64-pixel sprite with its
// corner at (100, 200), aligned, m02 is -100 and m12 is 64 - (1920 - 200) = -1656, so target pixel
// (100, 1656) reads source (0, 0), the top left of the picture.
PixmanPlacement PixmanPlace(float cornerX, float cornerY, const Placement& placement, int width, int height) {
    const double radians = placement.degrees * std::numbers::pi / 180.0;
    const double s = placement.scale;
    // Source (sx, sy up) to target (x, y up): t + R S q.
    const double a = std::cos(radians) * s, b = -std::sin(radians) * s;
    const double c = std::sin(radians) * s, d = std::cos(radians) * s;
    const double tx = cornerX + placement.offset, ty = cornerY + placement.offset;
    // Equals the scale squared, since a rotation has determinant 1. The scale must therefore not
    // be 0, or the divisions below have no finite result.
    const double det = a * d - b * c;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // Destination (X, Y down) -> (x = X, y = H - Y) -> q = inv(RS) (p - t) -> (sx, height - sy).
    const double m00 = ia, m01 = -ib, m02 = -ia * tx + ib * (targetHeight - ty);
    const double m10 = -ic, m11 = id, m12 = height - (-ic * tx + id * (targetHeight - ty));
    PixmanPlacement out{};
    // pixman stores these as 16.16 fixed point: each entry keeps 16 fractional bits and must stay
    // below 32768 in size. The translations here are of the order of the target size, well within
    // that.
    out.transform = {{{pixman_double_to_fixed(m00), pixman_double_to_fixed(m01), pixman_double_to_fixed(m02)},
                      {pixman_double_to_fixed(m10), pixman_double_to_fixed(m11), pixman_double_to_fixed(m12)},
                      {0, 0, pixman_fixed_1}}};
    // The extremes start far outside any target coordinate, so the first corner replaces all four.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    // Maps all four corners forward, because rotation changes which of them is outermost. At 30
    // degrees a 64-pixel sprite reaches 32 pixels left of its pivot and about 55.4 right of it,
    // and rises about 87.4, which gives an 88x88 box.
    for (const auto [qx, qy] : {std::array<double, 2>{0, 0},
                                {double(width), 0},
                                {0, double(height)},
                                {double(width), double(height)}}) {
        const double x = tx + a * qx + b * qy, y = targetHeight - (ty + c * qx + d * qy);
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
        maxY = std::max(maxY, y);
    }
    // Rounds outwards so that partly covered edge pixels are kept: 100.3 to 164.3 becomes 100 to
    // 165, a width of 65. Box pixels that fall outside the source read as transparent, pixman's
    // default without repeat, so OVER leaves them unchanged.
    out.x = static_cast<int>(std::floor(minX));
    out.y = static_cast<int>(std::floor(minY));
    out.width = static_cast<int>(std::ceil(maxX)) - out.x;
    out.height = static_cast<int>(std::ceil(maxY)) - out.y;
    return out;
}

// Borrows the image, which many entries share; whoever created the image releases it. The
// transform lives in the entry because the shared image can hold just one at a time.
struct PixmanSprite {
    pixman_image_t* image;
    PixmanPlacement place;
};

void Composite(pixman_image_t* target, const std::vector<PixmanSprite>& sprites) {
    for (const PixmanSprite& sprite : sprites) {
        // Must come before each composite, as the previous entry may have left its own transform
        // on the same image. Entries are blended in list order, so the list also decides what ends
        // up on top.
        pixman_image_set_transform(sprite.image, &sprite.place.transform);
        // With a transform the source point of a destination pixel is the transform of that pixel.
        pixman_image_composite32(PIXMAN_OP_OVER, sprite.image, nullptr, target, sprite.place.x,
                                 sprite.place.y, 0, 0, sprite.place.x, sprite.place.y, sprite.place.width,
                                 sprite.place.height);
    }
}

// The image points into the vector's storage and makes no copy, so the vector must outlive the
// image and must not be resized meanwhile. The last argument of the create call is the row stride
// in bytes, four per pixel. The bilinear filter matches the one MakeSprite sets.
pixman_image_t* PixmanImage(std::vector<std::uint32_t>& pixels, int width, int height) {
    pixman_image_t* image =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, pixels.data(), width * 4);
    pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    return image;
}

void RunPixmanSprites(benchmark::State& state, const Placement& placement) {
    std::vector<std::uint32_t> destination(static_cast<std::size_t>(targetWidth) * targetHeight);
    // Kept in a named vector because the image below reads straight from it in every frame.
    std::vector<std::uint32_t> source = PixmanPixels(SpritePixels(), spriteSize, spriteSize);
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, targetWidth, targetHeight,
                                                      destination.data(), targetWidth * 4);
    pixman_image_t* image = PixmanImage(source, spriteSize, spriteSize);
    std::vector<PixmanSprite> sprites;
    for (const auto& p : Positions()) {
        // The transforms are worked out before timing starts; the loop only sets them and
        // composites.
        sprites.push_back({image, PixmanPlace(static_cast<float>(p[0]), static_cast<float>(p[1]), placement,
                                              spriteSize, spriteSize)});
    }
    const pixman_color_t clear{0, 0, 0, 0};
    const pixman_rectangle16_t whole{0, 0, targetWidth, targetHeight};
    for (auto _ : state) {
        // SRC overwrites the target. OVER with this fully transparent colour would leave the
        // previous frame in place, and the blending would pile up from frame to frame.
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, target, &clear, 1, &whole);
        Composite(target, sprites);
        benchmark::DoNotOptimize(destination.data());
    }
    state.counters["Mpixels/s"] =
        benchmark::Counter(pixelsPerFrame / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    // The list still holds raw pointers to this image, so the release has to wait until the last
    // Composite is done.
    pixman_image_unref(image);
    pixman_image_unref(target);
}

// A scene like the demo's board: a full-screen opaque background, then 300 pieces (96x96) at
// tweened positions, a tenth of them scaled or turning, and 40 UI sprites on whole pixels.
constexpr int pieceSize = 96;
constexpr int pieceCount = 300;
constexpr int uiCount = 40;

// A quarter-size picture, 270x480, that both sides enlarge four times to fill 1080x1920, so the
// background goes through bilinear scaling and is not a plain copy.
std::vector<Color32> BackgroundPixels() {
    std::vector<Color32> pixels(static_cast<std::size_t>(targetWidth / 4) * (targetHeight / 4));
    for (int y = 0; y < targetHeight / 4; ++y) {
        for (int x = 0; x < targetWidth / 4; ++x) {
            // The gradients stay within a byte: red ends at 40 + 269 / 4 = 107 and green at 60 +
            // 479 / 8 = 119. Alpha is 255 throughout.
            pixels[static_cast<std::size_t>(y * (targetWidth / 4) + x)] = Color32{
                static_cast<std::uint8_t>(40 + x / 4), static_cast<std::uint8_t>(60 + y / 8), 120, 255};
        }
    }
    return pixels;
}

std::vector<Color32> PiecePixels() {
    std::vector<Color32> pixels(pieceSize * pieceSize);
    for (int y = 0; y < pieceSize; ++y) {
        for (int x = 0; x < pieceSize; ++x) {
            const float dx = static_cast<float>(x) - 47.5f, dy = static_cast<float>(y) - 47.5f;
            // The same disc as in SpritePixels with a narrower rim: opaque up to a distance of 45
            // and clear from 48, so 46.5 gives 0.5.
            const float alpha = std::clamp((48.0f - std::sqrt(dx * dx + dy * dy)) / 3.0f, 0.0f, 1.0f);
            pixels[static_cast<std::size_t>(y * pieceSize + x)] =
                Color32{220, static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 2),
                        static_cast<std::uint8_t>(alpha * 255.0f + 0.5f)};
        }
    }
    return pixels;
}

struct SceneItem {
    float x;
    float y;
    Placement placement;
    // Selects both the picture and its size: 96 pixels for a piece, 64 for a UI sprite.
    bool piece;
};

// Returns the same list on every call because of the fixed seed, so both demo benchmarks draw one
// scene. The conditional draws share one random sequence: adding or removing a draw shifts every
// later position.
std::vector<SceneItem> SceneItems() {
    Random random(7);
    std::vector<SceneItem> items;
    for (int i = 0; i < pieceCount; ++i) {
        Placement placement{random.Range(0.0f, 1.0f), 1.0f, 0.0f};
        // Indices ending in 0 are scaled and those ending in 5 are turned, 30 pieces each; the
        // other 240 only get a fractional offset.
        if (i % 10 == 0) {
            placement.scale = random.Range(0.8f, 1.2f);
        }
        if (i % 10 == 5) {
            placement.degrees = random.Range(0.0f, 360.0f);
        }
        items.push_back({static_cast<float>(random.Range(pieceSize, targetWidth - 2 * pieceSize)),
                         static_cast<float>(random.Range(pieceSize, targetHeight - 2 * pieceSize)), placement,
                         true});
    }
    // Added after the pieces, so the UI sprites land on top of them on both sides.
    for (int i = 0; i < uiCount; ++i) {
        items.push_back({static_cast<float>(random.Range(0, targetWidth - spriteSize)),
                         static_cast<float>(random.Range(0, targetHeight - spriteSize)), aligned, false});
    }
    return items;
}

void BM_CameraDemoFrame(benchmark::State& state) {
    Scene::Reset();
    auto target = MakeObject<RenderTexture>(targetWidth, targetHeight);
    auto* camera = MakeCamera(target, Color::black())->GetComponent<Camera>();
    const auto background = MakeSprite(BackgroundPixels(), targetWidth / 4, targetHeight / 4);
    GameObject* backgroundObject = GameObject::Create("Background");
    // Enlarges 270x480 to the full target. With the pivot at (0, 0) and the position left alone,
    // it spans the screen from the bottom left corner.
    backgroundObject->transform()->SetLocalScale({4, 4, 1});
    backgroundObject->AddComponent<SpriteRenderer>()->sprite = background;
    const auto piece = MakeSprite(PiecePixels(), pieceSize, pieceSize);
    const auto ui = MakeSprite(SpritePixels(), spriteSize, spriteSize);
    // Each item gets its own rising order, which reproduces the list order that Composite follows.
    // Overlapping translucent rims would blend differently in another order.
    int order = 1;
    for (const SceneItem& item : SceneItems()) {
        AddSprite(item.piece ? piece : ui, item.x, item.y, item.placement, order++);
    }
    // Tracks the slowest single frame, which an average would hide. The clock is read inside the
    // timed loop, adding two reads to each iteration.
    double longest = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        camera->Render();
        benchmark::DoNotOptimize(target->data());
        longest = std::max(
            longest,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // A plain counter, shown as it is in milliseconds and not divided by time.
    state.counters["longest_ms"] = longest;
    Scene::Reset();
}

void BM_PixmanDemoFrame(benchmark::State& state) {
    std::vector<std::uint32_t> destination(static_cast<std::size_t>(targetWidth) * targetHeight);
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, targetWidth, targetHeight,
                                                      destination.data(), targetWidth * 4);
    std::vector<std::uint32_t> backgroundPixels =
        PixmanPixels(BackgroundPixels(), targetWidth / 4, targetHeight / 4);
    std::vector<std::uint32_t> piecePixels = PixmanPixels(PiecePixels(), pieceSize, pieceSize);
    std::vector<std::uint32_t> uiPixels = PixmanPixels(SpritePixels(), spriteSize, spriteSize);
    pixman_image_t* backgroundImage = PixmanImage(backgroundPixels, targetWidth / 4, targetHeight / 4);
    pixman_image_t* pieceImage = PixmanImage(piecePixels, pieceSize, pieceSize);
    pixman_image_t* uiImage = PixmanImage(uiPixels, spriteSize, spriteSize);
    std::vector<PixmanSprite> sprites;
    // Goes first because the list is composited in order and an opaque full-screen picture would
    // cover anything before it. Scale 4 at corner (0, 0) gives the box 0, 0, 1080, 1920.
    sprites.push_back({backgroundImage, PixmanPlace(0, 0, {0, 4, 0}, targetWidth / 4, targetHeight / 4)});
    for (const SceneItem& item : SceneItems()) {
        const int size = item.piece ? pieceSize : spriteSize;
        sprites.push_back(
            {item.piece ? pieceImage : uiImage, PixmanPlace(item.x, item.y, item.placement, size, size)});
    }
    // pixman colours have 16 bits per channel, so 0xffff is full opacity.
    const pixman_color_t black{0, 0, 0, 0xffff};
    const pixman_rectangle16_t whole{0, 0, targetWidth, targetHeight};
    for (auto _ : state) {
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, target, &black, 1, &whole);
        Composite(target, sprites);
        benchmark::DoNotOptimize(destination.data());
    }
    pixman_image_unref(backgroundImage);
    pixman_image_unref(pieceImage);
    pixman_image_unref(uiImage);
    pixman_image_unref(target);
}

// A benchmark function receives only the state, so each placement gets a thin wrapper with a name
// of its own. The camera and pixman wrappers of a pair must pass the same placement.
void BM_CameraAligned(benchmark::State& state) {
    RunCameraSprites(state, aligned);
}
void BM_PixmanAligned(benchmark::State& state) {
    RunPixmanSprites(state, aligned);
}
void BM_CameraOffset(benchmark::State& state) {
    RunCameraSprites(state, offset);
}
void BM_PixmanOffset(benchmark::State& state) {
    RunPixmanSprites(state, offset);
}
void BM_CameraScaled(benchmark::State& state) {
    RunCameraSprites(state, scaled);
}
void BM_PixmanScaled(benchmark::State& state) {
    RunPixmanSprites(state, scaled);
}
void BM_CameraRotated(benchmark::State& state) {
    RunCameraSprites(state, rotated);
}
void BM_PixmanRotated(benchmark::State& state) {
    RunPixmanSprites(state, rotated);
}

}  // namespace

// The machine is shared: each side runs five times, interleaved at random with the others, and
// the ratio takes each side's fastest run.
BENCHMARK(BM_CameraAligned)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PixmanAligned)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_CameraOffset)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PixmanOffset)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_CameraScaled)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PixmanScaled)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_CameraRotated)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PixmanRotated)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_CameraRotatedMeshes)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_CameraDemoFrame)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PixmanDemoFrame)->Unit(benchmark::kMillisecond)->Repetitions(5);
// The strings repeat the names of the functions registered above, so renaming a benchmark means
// changing its string here too.
PLOM_RATIO(aligned_vs_pixman, "BM_CameraAligned", "BM_PixmanAligned");
PLOM_RATIO(offset_vs_pixman, "BM_CameraOffset", "BM_PixmanOffset");
PLOM_RATIO(scaled_vs_pixman, "BM_CameraScaled", "BM_PixmanScaled");
PLOM_RATIO(rotated_vs_pixman, "BM_CameraRotated", "BM_PixmanRotated");
PLOM_RATIO(rotated_meshes_vs_pixman, "BM_CameraRotatedMeshes", "BM_PixmanRotated");
PLOM_RATIO(demo_frame_vs_pixman, "BM_CameraDemoFrame", "BM_PixmanDemoFrame");

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // Goes right after the program name and ahead of the caller's own options. The string must
    // stay alive through Main, since args holds a pointer into it.
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    return PlomBench::Main(count, args.data());
}
