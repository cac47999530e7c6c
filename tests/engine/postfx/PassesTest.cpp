// The stack's passes against references written the plain way: stretched layers against the
// texture's own bilinear sample, the glow's alpha against its formula, a frame on the frame pool
// against the same frame on one thread, and pictures shared between the effects of a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/base/FramePool.h"
#include "engine/postfx/Effects.h"
#include "engine/postfx/PostFxShaders.h"
#include "engine/postfx/PostProcessingBehaviour.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "support/process/ResetProcess.h"

using namespace Engine;
using namespace Engine::PostFx;

namespace {

// Noise whose alpha runs through cleared, opaque and partial areas, as a camera picture's does.
std::shared_ptr<RenderTexture> NoisyPicture(int width, int height, unsigned seed) {
    // Clamp matters to the stretch tests: samples near the border then blend with the edge texel
    // and not with the opposite side.
    auto texture = MakeObject<RenderTexture>(width, height);
    texture->Create();
    texture->wrapMode = TextureWrapMode::Clamp;
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto v = random();
            Color32 c{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                      static_cast<std::uint8_t>(v >> 24)};
            // Five steps across and three down, summed modulo 3, lay the alpha out in diagonal
            // patches: 0 is cleared, 1 opaque, 2 keeps its random alpha. At 40 by 30, x = 8, y = 0
            // gives 1 + 0, an opaque patch. Colour stays random even where alpha is 0, so a pass
            // that lets the colour of cleared texels leak through is caught.
            const int band = (x * 5 / width + y * 3 / height) % 3;
            c.a = band == 0 ? 0 : band == 1 ? 255 : c.a;
            texture->data()[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = c;
        }
    }
    return texture;
}

// Returns a copy, so the bytes stay comparable after the texture is drawn to again or handed back.
std::vector<Color32> TexelsOf(const Texture& texture) {
    return {texture.data(), texture.data() + static_cast<std::size_t>(texture.width()) * static_cast<std::size_t>(texture.height())};
}

// The half texel moves the point from the pixel's corner to its centre: pixel 0 of 80 samples at
// 0.00625. Without it each stretched reference would be shifted.
Vector2 CentreOf(int x, int y, int width, int height) {
    return {(static_cast<float>(x) + 0.5f) / static_cast<float>(width), (static_cast<float>(y) + 0.5f) / static_cast<float>(height)};
}

// Shaders are registered in the constructor, which runs for each test before its body, because
// MaterialOf looks them up by name.
class PassesTest : public PlomTest::ProcessTest {
protected:
    PassesTest() { RegisterShaders(); }
    static std::shared_ptr<Material> MaterialOf(const char* shader) { return MakeObject<Material>(Shader::Find(shader)); }
};

// Sizes of the small layer and of the frame it is stretched over. The two axes need not scale
// alike.
struct StretchCase {
    const char* name;
    int fromWidth, fromHeight;
    int toWidth, toHeight;
};

class StretchTest : public PassesTest, public ::testing::WithParamInterface<StretchCase> {};

// The blurred picture the uber pass stretches over the frame is, texel for texel, what the
// texture's bilinear sample gives at each pixel centre.
TEST_P(StretchTest, UberLayerMatchesTheBilinearSample) {
    const StretchCase& c = GetParam();
    const auto layer = NoisyPicture(c.fromWidth, c.fromHeight, 3);
    // The source holds noise from another seed and does not enter the expected value: the layer
    // must replace the frame entirely, so any trace of the source fails the comparison.
    const auto source = NoisyPicture(c.toWidth, c.toHeight, 4);
    auto destination = MakeObject<RenderTexture>(c.toWidth, c.toHeight);
    auto uber = MaterialOf(ShaderNames::uber);
    uber->EnableKeyword(Keywords::gaussianBlur);
    uber->SetTexture("_Gaussian_Tex", layer);
    Graphics::Blit(source.get(), destination.get(), uber.get(), 0);
    for (int y = 0; y < c.toHeight; ++y) {
        for (int x = 0; x < c.toWidth; ++x) {
            const Color32 expected = layer->SampleBilinear(CentreOf(x, y, c.toWidth, c.toHeight));
            ASSERT_EQ(destination->data()[y * c.toWidth + x], expected) << "at " << x << "," << y;
        }
    }
}

// Whole factors of two, three and four sit beside 81 by 61, where the sample positions do not
// repeat in a short pattern. The shrinking case skips source texels, the equal size must copy, and
// the 1 by 1 layer has a single texel to blend with itself.
INSTANTIATE_TEST_SUITE_P(Sizes, StretchTest,
                         ::testing::Values(StretchCase{"Doubled", 40, 30, 80, 60}, StretchCase{"DoubledPlusOne", 40, 30, 81, 61},
                                           StretchCase{"FourTimes", 20, 15, 80, 60}, StretchCase{"ThreeTimes", 17, 9, 51, 27},
                                           StretchCase{"Shrunk", 50, 40, 33, 21}, StretchCase{"SameSize", 24, 16, 24, 16},
                                           StretchCase{"OneTexelDoubled", 1, 1, 2, 2}, StretchCase{"NarrowerThanAVector", 2, 5, 3, 10}),
                         [](const auto& row) { return std::string(row.param.name); });

// An outer glow lies under the picture: "over" in straight alpha, each channel rounded to a byte.
TEST_F(PassesTest, OuterGlowLiesUnderThePicture) {
    const int w = 45, h = 30;
    const auto picture = NoisyPicture(w, h, 9);
    const auto glowLayer = NoisyPicture(w, h, 10);
    auto destination = MakeObject<RenderTexture>(w, h);
    auto uber = MaterialOf(ShaderNames::uber);
    uber->EnableKeyword(Keywords::firstOuterGlow);
    uber->SetTexture("_FirstGlowTex", glowLayer);
    Graphics::Blit(picture.get(), destination.get(), uber.get(), 0);
    // Clamps before scaling, then adds a half so that the cast, which truncates, rounds to
    // nearest.
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    for (int i = 0; i < w * h; ++i) {
        const Color32 top = picture->data()[i], under = glowLayer->data()[i];
        Color32 expected = top;
        // An opaque picture texel hides the glow and a cleared glow texel adds nothing, so in both
        // cases the picture's bytes must survive exactly. The test also keeps the division below
        // valid: with a glow alpha above 0 and the picture not opaque, out is above 0.
        if (top.a != 255 && under.a != 0) {
            auto unit = [](std::uint8_t v) { return static_cast<float>(v) * (1.0f / 255.0f); };
            // With both alphas near 0.5, out is about 0.75, and the picture weighs 0.5 / 0.75, two
            // thirds, against one third for the glow. Dividing by out returns the colour to
            // straight alpha. Where the picture is cleared, a is 0 and the result is the glow's
            // own colour.
            const float a = unit(top.a), b = unit(under.a), out = a + b * (1.0f - a);
            auto mix = [&](std::uint8_t t, std::uint8_t u) { return byte((unit(t) * a + unit(u) * b * (1.0f - a)) / out); };
            expected = {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), byte(out)};
        }
        ASSERT_EQ(destination->data()[i], expected) << "texel " << i;
    }
}

// One setting of the inner or outer glow. The flag picks the shader, the colour property and the
// form of the formula together, so these three must stay in step.
struct GlowCase {
    const char* name;
    bool inner;
    float enhance;
    float colorAlpha;
    int fromWidth, toWidth;  // heights are 3/4 of the widths
};

class GlowAlphaTest : public PassesTest, public ::testing::WithParamInterface<GlowCase> {};

// Divides by 255 to the nearest integer for values of 0 and up: 127 gives 0, 128 gives 1, and 255
// * 255 gives 255, so full strength is not lost.
int Round255(int v) {
    return (v + 127) / 255;
}

// The glow's alpha at each pixel is strength(blurred alpha) * coverage(sharp alpha) * the
// colour's alpha, each /255 rounded; its colour is the glow colour.
TEST_P(GlowAlphaTest, AlphaFollowsItsFormula) {
    const GlowCase& c = GetParam();
    const int fromHeight = c.fromWidth * 3 / 4, toHeight = c.toWidth * 3 / 4;
    // The blurred picture may be smaller than the frame and is sampled bilinearly, while the sharp
    // one has the frame's size and is read texel by texel.
    const auto blurred = NoisyPicture(c.fromWidth, fromHeight, 5);
    const auto sharp = NoisyPicture(c.toWidth, toHeight, 6);
    auto destination = MakeObject<RenderTexture>(c.toWidth, toHeight);
    auto glow = MaterialOf(c.inner ? ShaderNames::innerGlow : ShaderNames::outerGlow);
    const Color color{1.0f, 0.5f, 0.25f, c.colorAlpha};
    glow->SetColor(c.inner ? "_InnerColor" : "_OuterColor", color);
    glow->SetVector("_GlowParameters", {1.0f, c.enhance, 0, 0});
    glow->SetTexture("_Origin", sharp);
    Graphics::Blit(blurred.get(), destination.get(), glow.get(), 3);

    // NaN is caught first because clamp would hand it on, and converting NaN to an integer is
    // undefined. Negative values become 0.
    const float enhance = std::isnan(c.enhance) ? 0.0f : std::clamp(c.enhance, 0.0f, 4096.0f);
    // Fixed point with 256 for one: 2.5 becomes 640, and 1.7 becomes 435 after rounding.
    const std::int64_t enhance256 = static_cast<std::int64_t>(enhance * 256.0f + 0.5f);
    const Color32 tint(Color{color.r, color.g, color.b, 1.0f});
    // Alpha is passed through the red channel so that it gets Color32's own conversion to a byte.
    // It is kept out of the tint, which is built with alpha 1, because the formula multiplies it
    // in last.
    const int alphaOfColor = Color32(Color{color.a, 0, 0, 0}).r;
    for (int y = 0; y < toHeight; ++y) {
        for (int x = 0; x < c.toWidth; ++x) {
            const int spread = blurred->SampleBilinear(CentreOf(x, y, c.toWidth, toHeight)).a;
            const int shape = sharp->data()[y * c.toWidth + x].a;
            // An inner glow grows where the blurred alpha falls, so it uses the complement. With a
            // spread of 100 and an enhance of 2.5 that is (155 * 640 + 128) >> 8 = 388, held to
            // 255. The limit has to come before the cast to a byte, which would wrap.
            const int strength = static_cast<int>(std::min<std::int64_t>(255, ((c.inner ? 255 - spread : spread) * enhance256 + 128) >> 8));
            // The inner glow is kept to where the picture has alpha and the outer one to where it
            // lacks it.
            const int coverage = c.inner ? shape : 255 - shape;
            // Rounding happens after each product, and the order counts for exact bytes. Strength
            // 100 with coverage 255 stays 100; a colour alpha of 204 then gives (20400 + 127) /
            // 255 = 80.
            const Color32 expected{tint.r, tint.g, tint.b, static_cast<std::uint8_t>(Round255(Round255(strength * coverage) * alphaOfColor))};
            ASSERT_EQ(destination->data()[y * c.toWidth + x], expected) << "at " << x << "," << y;
        }
    }
}

// Zero, negative and NaN enhance all give strength 0, so alpha is 0 while the tint must still be
// written. The huge one is held to 4096, where a spread of 1 already reaches 255 and a spread of 0
// stays at 0. Width 83 gives a height of 62, so neither axis is an exact double.
INSTANTIATE_TEST_SUITE_P(
    Settings, GlowAlphaTest,
    ::testing::Values(GlowCase{"OuterDoubled", false, 1.0f, 1.0f, 40, 80}, GlowCase{"InnerDoubled", true, 2.5f, 0.8f, 40, 80},
                      GlowCase{"OuterOddSize", false, 1.7f, 0.6f, 40, 83}, GlowCase{"InnerSameSize", true, 1.0f, 1.0f, 36, 36},
                      GlowCase{"NoEnhance", false, 0.0f, 1.0f, 20, 40}, GlowCase{"HugeEnhance", false, 1e9f, 1.0f, 20, 40},
                      GlowCase{"NegativeEnhance", true, -3.0f, 1.0f, 20, 40},
                      GlowCase{"NaNEnhance", false, std::numeric_limits<float>::quiet_NaN(), 1.0f, 20, 43}),
    [](const auto& row) { return std::string(row.param.name); });

struct FrameCase {
    const char* name;
    int width, height;
    void (*set)(PostProcessingProfile&);
};

class PoolFrameTest : public PassesTest, public ::testing::WithParamInterface<FrameCase> {};

// Rows shared out over the frame threads give the bytes the calling thread alone gives.
TEST_P(PoolFrameTest, SameBytesOnOneThreadAndOnThePool) {
    const FrameCase& c = GetParam();
    FramePool& pool = FramePool::Shared();
    // Without helpers both runs would use the calling thread, and the comparison would prove
    // nothing.
    if (pool.helperCount() == 0) {
        GTEST_SKIP() << "a single core: the pool has no helpers";
    }
    GameObject* object = GameObject::Create("Camera");
    object->AddComponent<Camera>()->backgroundColor = {0.1f, 0.2f, 0.3f, 0.0f};
    auto* behaviour = object->AddComponent<PostProcessingBehaviour>();
    behaviour->profile = MakeObject<PostProcessingProfile>();
    c.set(*behaviour->profile);
    const auto source = NoisyPicture(c.width, c.height, 7);
    auto destination = MakeObject<RenderTexture>(c.width, c.height);
    pool.SetHelperLimit(0);
    behaviour->OnRenderImage(*source, *destination);
    // Copied out now because the second run draws into the same destination.
    const std::vector<Color32> alone = TexelsOf(*destination);
    // Gives the helpers back before the second run. Left at 0, the test would compare one thread
    // with itself and the shared pool would stay held back.
    pool.SetHelperLimit(pool.helperCount());
    // Wipes the first result, so a second run that skips some rows cannot pass on old bytes.
    destination->Clear({});
    behaviour->OnRenderImage(*source, *destination);
    // Compared as a single truth value, so that a failure does not print vectors of over 100000
    // texels.
    EXPECT_TRUE(TexelsOf(*destination) == alone);
    // Both frames must have returned the temporaries they took, or repeated frames would keep
    // adding to the count.
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0u);
}

void UsualSet(PostProcessingProfile& p) {
    p.gaussianBlur.enabled = true;
    p.firstOuterGlow.enabled = true;
    p.firstOuterGlow.settings.glowColor = {1, 0.5f, 0.2f, 0.8f};
    p.grayEffect.enabled = true;
    p.grayEffect.settings.percent = 0.5f;
}

// Turns on seven effects at once, with settings that differ between the glows so that they do not
// all ask for the same blur. The braced values are positional: reordering the fields of a settings
// type would change this case without a compile error where the types still fit.
void EveryEffect(PostProcessingProfile& p) {
    p.bloom.enabled = true;
    p.bloom.settings.threshold = 0.5f;
    p.gaussianBlur.enabled = true;
    p.gaussianBlur.settings = {2, 2.5f, 2, BlurType::SgxGauss};
    p.colorEnhance.enabled = true;
    p.colorEnhance.settings.activePureColor = true;
    p.firstOuterGlow.enabled = true;
    p.secondOuterGlow.enabled = true;
    p.secondOuterGlow.settings = {{0.2f, 1, 0.3f, 1}, 0, 4.0f, 2, 2.5f};
    p.innerGlow.enabled = true;
    p.innerGlow.settings = {{1, 1, 1, 0.6f}, 3, 1.5f, 1, 0.7f};
    p.grayEffect.enabled = true;
    p.grayEffect.settings.percent = 0.3f;
}

// At 251 by 419 neither axis halves evenly, unlike 250 by 420.
INSTANTIATE_TEST_SUITE_P(Frames, PoolFrameTest,
                         ::testing::Values(FrameCase{"UsualSetEvenSize", 250, 420, UsualSet},
                                           FrameCase{"UsualSetOddSize", 251, 419, UsualSet},
                                           FrameCase{"EveryEffectOddSize", 333, 517, EveryEffect}),
                         [](const auto& row) { return std::string(row.param.name); });

// Two effects asking for the same blur of the same picture get one texture with the bytes a
// context of its own would make; one handing it back leaves it to the other.
TEST_F(PassesTest, EffectsAskingAlikeShareOnePicture) {
    const auto source = NoisyPicture(64, 48, 8);
    auto blur = MaterialOf(ShaderNames::fastBlur);
    auto glow = MaterialOf(ShaderNames::outerGlow);
    const int spreadId = Shader::PropertyToID("_Parameter");
    const int glowSpreadId = Shader::PropertyToID("_GlowParameters");
    auto spread = [](int) { return 1.5f; };
    // The expected bytes come from a separate context, so nothing remembered there can be handed
    // to the one under test.
    PostProcessingContext alone;
    alone.width = 64;
    alone.height = 48;
    const std::vector<Color32> expected = TexelsOf(*BlurDown(alone, *source, *blur, 1, 1, 0, spreadId, spread));
    alone.renderTextureFactory.ReleaseAll();

    PostProcessingContext context;
    context.width = 64;
    context.height = 48;
    RenderTextureFactory& factory = context.renderTextureFactory;
    const auto first = BlurDown(context, *source, *blur, 1, 1, 0, spreadId, spread);
    // Material and property differ from the first call while the source, the numbers and the
    // spread are the same. Sharing must therefore depend on what is computed and not on who asks.
    const auto second = BlurDown(context, *source, *glow, 1, 1, 0, glowSpreadId, spread);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(TexelsOf(*first) == expected);
    const std::size_t taken = factory.inUse();
    // Both callers hold the same texture, so giving it back once must leave the count of textures
    // in use unchanged.
    factory.Release(second);
    EXPECT_EQ(factory.inUse(), taken);
    // Asks for the size of the shared picture, the source halved to 32 by 24. Had the release
    // above returned that texture to the pool, it could come out here and the clear would
    // overwrite the bytes that first still needs.
    const auto other = factory.Get(32, 24);
    other->Clear({1, 2, 3, 4});
    EXPECT_TRUE(TexelsOf(*first) == expected);
    // Another spread, another kernel or another size is not the same picture.
    EXPECT_NE(BlurDown(context, *source, *blur, 1, 1, 0, spreadId, [](int) { return 2.0f; }), first);
    EXPECT_NE(BlurDown(context, *source, *blur, 1, 1, 2, spreadId, spread), first);
    EXPECT_NE(BlurDown(context, *source, *blur, 2, 1, 0, spreadId, spread), first);
    factory.ReleaseAll();
    EXPECT_EQ(factory.inUse(), 0u);
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0u);
}

// A frame temporary handed back may come out of the pool again with other pixels: nothing made
// from it before is taken for a picture of the new ones.
TEST_F(PassesTest, APictureMadeFromAHandedBackTextureIsForgotten) {
    PostProcessingContext context;
    context.width = 32;
    context.height = 24;
    RenderTextureFactory& factory = context.renderTextureFactory;
    auto blur = MaterialOf(ShaderNames::fastBlur);
    const int spreadId = Shader::PropertyToID("_Parameter");
    auto spread = [](int) { return 1.0f; };
    const auto bright = factory.Get(32, 24);
    bright->Clear({255, 255, 255, 255});
    const auto fromBright = BlurDown(context, *bright, *blur, 1, 1, 0, spreadId, spread);
    // The weights sum to one, so a flat white picture stays white after the blur.
    ASSERT_EQ(fromBright->data()[0], (Color32{255, 255, 255, 255}));
    factory.Release(bright);
    const auto again = factory.Get(32, 24);
    // The case depends on getting the same object back with new content. With a different texture
    // the checks below would pass without testing anything.
    ASSERT_EQ(again, bright) << "the pool hands the same texture out again";
    again->Clear({0, 0, 0, 0});
    const auto fromAgain = BlurDown(context, *again, *blur, 1, 1, 0, spreadId, spread);
    // The first blur has not been released, so its texture is still taken and a fresh blur has to
    // land in another one. Equal pointers would mean the old picture was found by the source's
    // identity alone.
    EXPECT_NE(fromAgain, fromBright);
    // The pixels are checked as well: a new texture filled from the old white picture would pass
    // the pointer check but not this one.
    EXPECT_EQ(fromAgain->data()[0], (Color32{0, 0, 0, 0}));
    factory.ReleaseAll();
}

}  // namespace
