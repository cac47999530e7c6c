/*
 * Runs a post-processing behaviour on a small picture and checks the pixels that come out. The
 * fixture puts a camera and the behaviour on one object and gives it a profile that the tests keep
 * editing. A render passes the source picture through the enabled effects into the destination, so
 * a changed setting counts from the next render. Fade tests drive a manual clock and read the
 * percent back from the uber material instead of looking at pixels. The last test goes through the
 * render pipeline, which shows that the camera itself calls the behaviour.
 */
#include "engine/postfx/PostProcessingBehaviour.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/base/Clock.h"
#include "engine/postfx/Effects.h"
#include "engine/postfx/GrayEffectComponent.h"
#include "engine/postfx/PostFxShaders.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Time.h"
#include "engine/scene/Transform.h"
#include "support/process/ResetProcess.h"
#include "support/render/Colors.h"

using namespace Engine;
using namespace Engine::PostFx;

namespace {

// Side length and row stride at once: texel (x, y) sits at y * size + x, so (5, 7) is element 117.
constexpr int size = 16;
using PlomTest::Colors::red;
const Color32 clear{0, 0, 0, 0};

// A 16x16 picture: a red 6x6 square (texels 5..10) on a cleared background, the shape a glow
// or a blur shows best on.
std::shared_ptr<RenderTexture> Square() {
    auto source = MakeObject<RenderTexture>(size, size);
    source->Create();
    source->Clear(clear);
    // Both bounds are inclusive. Column 5 is the first red one and column 4 the last cleared one,
    // and the blur and glow tests sample around that step.
    for (int y = 5; y <= 10; ++y) {
        for (int x = 5; x <= 10; ++x) {
            source->data()[y * size + x] = red;
        }
    }
    return source;
}

// GoogleTest builds a new fixture object for each test, so profile edits and clock advances do not
// carry over through these members.
class PostProcessingTest : public PlomTest::ProcessTest {
protected:
    PostProcessingTest() {
        // The clock's member initializer has run before this body, so the pointer is set. Time
        // shares the object, which is why Advance in a test moves the time the effects read.
        Time::SetClock(clock);
        GameObject* object = GameObject::Create("Camera");
        camera = object->AddComponent<Camera>();
        camera->backgroundColor = {0, 0, 0, 0};
        behaviour = object->AddComponent<PostProcessingBehaviour>();
        // The behaviour gets the same profile object the tests hold, so later edits need no new
        // assignment.
        behaviour->profile = profile;
        source = Square();
        destination = MakeObject<RenderTexture>(size, size);
    }

    Color32 At(int x, int y) const { return destination->data()[y * size + x]; }
    // Calls the image hook directly, without drawing the camera's scene. Here the camera matters
    // for its background colour, which the colour enhance test uses.
    void Render() { behaviour->OnRenderImage(*source, *destination); }
    // The last value the gray effect gave the uber material.
    float Percent() {
        // Reads the value from the material, so a Render with the gray effect on has to come
        // first.
        return behaviour->context().materialFactory.Get(ShaderNames::uber)->GetFloat("_percent");
    }
    // Does nothing unless PLOM_POSTFX_PICTURES is set. The folder must exist already, because
    // fopen creates no directories. No expectation reads these pictures.
    void Save(const char* name) {
        // Eight times larger over mid gray, so a person sees the alpha too.
        if (const char* folder = std::getenv("PLOM_POSTFX_PICTURES")) {
            auto view = MakeObject<Texture2D>(size * 8, size * 8);
            for (int y = 0; y < size * 8; ++y) {
                for (int x = 0; x < size * 8; ++x) {
                    const Color32 c = At(x / 8, y / 8);
                    // Blends straight alpha over gray 128 in integers. The sum is at most 255 *
                    // 255, so the result fits a byte. A cleared texel gives 128; a red of 86 with
                    // alpha 86 gives (7396 + 21632) / 255 = 113.
                    auto over = [&](int v) { return static_cast<std::uint8_t>((v * c.a + 128 * (255 - c.a)) / 255); };
                    view->SetPixel(x, y, {over(c.r), over(c.g), over(c.b), 255});
                }
            }
            const std::vector<std::uint8_t> png = view->EncodeToPNG();
            // Binary mode keeps platforms that translate line ends from changing the PNG bytes.
            std::FILE* file = std::fopen((std::filesystem::path(folder) / name).c_str(), "wb");
            std::fwrite(png.data(), 1, png.size(), file);
            std::fclose(file);
        }
    }

    // Starts at 100 s instead of 0, so a fade counted from time zero would show up as already
    // finished in the first frame.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(100.0);
    std::shared_ptr<PostProcessingProfile> profile = MakeObject<PostProcessingProfile>();
    Camera* camera = nullptr;
    PostProcessingBehaviour* behaviour = nullptr;
    std::shared_ptr<RenderTexture> source;
    std::shared_ptr<RenderTexture> destination;
};

// Checks the channels one by one, so a failure names the one that is off. EXPECT_NEAR compares
// doubles, so byte differences cannot wrap; tolerance 0 asks for equality.
void ExpectNear(Color32 actual, Color32 expected, int tolerance) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

TEST_F(PostProcessingTest, InertEntriesAndNoProfileCopyThePicture) {
    // Both entries are switched on, yet the picture must come through unchanged in all 256 texels.
    profile->vignette.enabled = true;
    profile->colorGrading.enabled = true;
    Render();
    EXPECT_EQ(std::vector<Color32>(destination->data(), destination->data() + size * size),
              std::vector<Color32>(source->data(), source->data() + size * size));
    behaviour->profile = nullptr;
    // Overwrites the result of the first render. Without it, a second render that wrote nothing
    // would still pass.
    destination->Clear({1, 2, 3, 4});
    Render();
    EXPECT_EQ(At(0, 0), clear);
    EXPECT_EQ(At(5, 5), red);
}

TEST_F(PostProcessingTest, EffectsAreFoundByTheirClassName) {
    EXPECT_NE(dynamic_cast<GrayEffectComponent*>(behaviour->GetComponentByType("GrayEffectComponent")), nullptr);
    EXPECT_NE(behaviour->GetComponentByType("GaussianBlurComponent"), nullptr);
    // The lookup wants the bare class name: a namespace prefix or an empty name gives null.
    EXPECT_EQ(behaviour->GetComponentByType("PostFx.GrayEffectComponent"), nullptr);
    EXPECT_EQ(behaviour->GetComponentByType(""), nullptr);
    // Found before any frame, the effect already writes to the profile.
    static_cast<GrayEffectComponent*>(behaviour->GetComponentByType("GrayEffectComponent"))->SetPercent(0.4f);
    EXPECT_FLOAT_EQ(profile->grayEffect.settings.percent, 0.4f);
}

// Golden pixels per effect on the square; tolerance 2 per channel (float stages round either way).
TEST_F(PostProcessingTest, GrayBlendsTowardsLuminance) {
    profile->grayEffect.enabled = true;
    profile->grayEffect.settings.percent = 0.5f;
    Render();
    Save("gray.png");
    // Half way between red and its full gray of 77: (255 + 77) / 2 = 166 for red, and 77 / 2 =
    // 38.5, seen as 39, for the others. Alpha stays as it was.
    ExpectNear(At(7, 7), {166, 39, 39, 255}, 0);
    ExpectNear(At(0, 0), clear, 0);
    profile->grayEffect.settings.percent = 7.0f;  // held to full gray
    Render();
    ExpectNear(At(7, 7), {77, 77, 77, 255}, 0);
}

TEST_F(PostProcessingTest, GaussianBlurSpreadsTheEdgesBothKernels) {
    profile->gaussianBlur.enabled = true;
    auto& settings = profile->gaussianBlur.settings;
    settings.downsample = 0;
    settings.blurSize = 1.0f;
    for (BlurType type : {BlurType::StandardGauss, BlurType::SgxGauss}) {
        settings.blurType = type;
        Render();
        Save(type == BlurType::StandardGauss ? "blur-standard.png" : "blur-sgx.png");
        // The centre keeps its colour, the edge softens, and the blur reaches past it.
        const bool standard = type == BlurType::StandardGauss;
        // Red and alpha fall together because the square is opaque red on all-zero texels, so the
        // value tells how much of the kernel landed on red: 247 of 255 is about 97% at the centre,
        // 86 about 34% just outside the edge.
        ExpectNear(At(7, 7), standard ? Color32{247, 0, 0, 247} : Color32{224, 0, 0, 224}, 2);
        ExpectNear(At(4, 7), standard ? Color32{86, 0, 0, 86} : Color32{75, 0, 0, 75}, 2);
        // Three texels outside the square the blur still leaves a trace; the corner, five away on
        // both axes, is out of reach.
        EXPECT_GT(At(2, 7).a, 0);
        EXPECT_EQ(At(0, 0), clear);
    }
    // The blur has to hand back the temporary textures it takes, or they would pile up frame after
    // frame.
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0u);
}

TEST_F(PostProcessingTest, BlurDownsamplesByTheShiftAndClampsANegativeOne) {
    EXPECT_EQ(ReducedSize(1080, 2), 270);
    EXPECT_EQ(ReducedSize(1920, 2), 480);
    // A negative shift counts as 0. A shift of 40 is wider than an int, which a plain C++ shift
    // leaves undefined, and the size must still stay at 1 or more.
    EXPECT_EQ(ReducedSize(1080, -3), 1080);
    EXPECT_EQ(ReducedSize(3, 40), 1);
    profile->gaussianBlur.enabled = true;
    Render();
    const std::vector<Color32> halved(destination->data(), destination->data() + size * size);
    profile->gaussianBlur.settings.downsample = 0;
    Render();
    const std::vector<Color32> full(destination->data(), destination->data() + size * size);
    // Guards the last comparison: if the default downsample gave the same picture as 0, matching
    // the full one would say nothing about clamping -3.
    EXPECT_NE(halved, full);
    profile->gaussianBlur.settings.downsample = -3;
    Render();
    EXPECT_EQ(std::vector<Color32>(destination->data(), destination->data() + size * size), full);
}

TEST_F(PostProcessingTest, ColorEnhanceFillsShapesAndTints) {
    profile->colorEnhance.enabled = true;
    auto& settings = profile->colorEnhance.settings;
    settings.activePureColor = true;
    settings.pureColor = {0, 0, 1, 1};
    settings.brightnessColor = {0.2f, 0, 0, 0.5f};  // its alpha is not used
    settings.brightnessMultiply = 1.0f;
    camera->backgroundColor = {0, 1, 0, 1};
    Render();
    Save("color-enhance.png");
    // The shape is filled with pure blue, then the brightness colour adds 0.2 * 255 = 51 to red.
    // Outside, the camera's green shows through with the same 51 added, while alpha keeps the
    // source's 0.
    ExpectNear(At(7, 7), {51, 0, 255, 255}, 1);
    ExpectNear(At(0, 0), {51, 255, 0, 0}, 1);
}

TEST_F(PostProcessingTest, OuterGlowsRingTheShapeAndInnerGlowLinesIt) {
    profile->firstOuterGlow.enabled = true;
    profile->firstOuterGlow.settings.glowColor = {1, 1, 0, 1};
    profile->firstOuterGlow.settings.downsample = 0;
    profile->firstOuterGlow.settings.blurSize = 1.0f;
    profile->firstOuterGlow.settings.enhance = 2.0f;
    Render();
    Save("outer-glow.png");
    EXPECT_EQ(At(7, 7), red);
    // The glow keeps its full colour and carries its strength in alpha: 172 is the enhance of 2
    // times the 86 that the standard blur gives at this texel.
    ExpectNear(At(4, 7), {255, 255, 0, 172}, 2);
    EXPECT_EQ(At(0, 0).a, 0);

    profile->firstOuterGlow.enabled = false;
    profile->innerGlow.enabled = true;
    profile->innerGlow.settings.glowColor = {0, 0, 1, 1};
    profile->innerGlow.settings.downsample = 0;
    profile->innerGlow.settings.blurSize = 1.0f;
    Render();
    Save("inner-glow.png");
    // Red and blue add up to 255, a mix by what the blurred alpha lacks: 90 parts of blue at the
    // edge and 255 - 247 = 8 at the centre.
    ExpectNear(At(5, 7), {165, 0, 90, 255}, 2);
    ExpectNear(At(7, 7), {247, 0, 8, 255}, 2);
    EXPECT_EQ(At(0, 0), clear);
}

TEST_F(PostProcessingTest, BloomBrightensAroundBrightPixels) {
    profile->bloom.enabled = true;
    profile->bloom.settings.threshold = 0.5f;
    Render();
    Save("bloom.png");
    // Red is already at 255, so added light cannot show here; the texels outside the square reveal
    // the bloom.
    EXPECT_EQ(At(7, 7), red);
    ExpectNear(At(3, 7), {11, 0, 0, 11}, 2);
    profile->bloom.settings.threshold = 1.5f;  // nothing is that bright
    Render();
    EXPECT_EQ(At(3, 7).r, 0);
}

struct GrayTimingCase {
    const char* name;
    bool toGray;
    float gradientTime;
    float startValue;
    // Percent at 0, 1, 2 and 3 seconds after the restart.
    float expected[4];
};

class GrayTimingTest : public PostProcessingTest, public ::testing::WithParamInterface<GrayTimingCase> {};

TEST_P(GrayTimingTest, AutomaticFadeFollowsRealTime) {
    const GrayTimingCase& c = GetParam();
    profile->grayEffect.enabled = true;
    auto& settings = profile->grayEffect.settings;
    settings.autoPlay = true;
    settings.toGray = c.toGray;
    settings.gradientTime = c.gradientTime;
    settings.startValue = c.startValue;
    for (int second = 0; second < 4; ++second) {
        // The first render starts the fade, so the clock moves after the check and second 0 is the
        // restart itself.
        Render();
        EXPECT_FLOAT_EQ(Percent(), c.expected[second]) << second << " s";
        clock->Advance(1.0);
    }
}

// A zero or negative time jumps to the end value in the first frame, whatever startValue is. The
// names become part of the test names, so they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Fades, GrayTimingTest,
    ::testing::Values(GrayTimingCase{"ToGray", true, 2000.0f, 0.5f, {0.5f, 0.75f, 1.0f, 1.0f}},
                      GrayTimingCase{"FromGray", false, 2000.0f, 0.5f, {0.5f, 0.25f, 0.0f, 0.0f}},
                      GrayTimingCase{"DefaultsTakeOneSecond", true, 1000.0f, 0.0f, {0.0f, 1.0f, 1.0f, 1.0f}},
                      GrayTimingCase{"NoTimeFinishesAtOnce", true, 0.0f, 0.2f, {1.0f, 1.0f, 1.0f, 1.0f}},
                      GrayTimingCase{"NegativeTimeFinishesAtOnce", false, -5.0f, 0.2f, {0.0f, 0.0f, 0.0f, 0.0f}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PostProcessingTest, ManualPercentNeedsNoRestartButATimingChangeRestarts) {
    profile->grayEffect.enabled = true;
    auto* gray = behaviour->GetEffect<GrayEffectComponent>();
    auto& settings = profile->grayEffect.settings;
    settings.percent = 0.25f;
    Render();
    EXPECT_FLOAT_EQ(Percent(), 0.25f);
    const double started = gray->startTime;
    clock->Advance(1.0);
    gray->SetPercent(0.75f);
    Render();
    EXPECT_FLOAT_EQ(Percent(), 0.75f);
    // Manual changes leave the start time alone although a second has passed, hence the exact
    // comparison.
    EXPECT_EQ(gray->startTime, started);

    settings.autoPlay = true;
    settings.gradientTime = 1000.0f;
    Render();  // auto changed: restarts now
    EXPECT_FLOAT_EQ(Percent(), 0.0f);
    clock->Advance(0.5);
    Render();
    EXPECT_FLOAT_EQ(Percent(), 0.5f);
    // Changed in mid-fade. Carrying on from the old start would give 500 / 4000 = 0.125, so the 0
    // below proves a restart.
    settings.gradientTime = 4000.0f;
    Render();
    EXPECT_FLOAT_EQ(Percent(), 0.0f);
    EXPECT_DOUBLE_EQ(gray->startTime, Time::realtimeSinceStartupAsDouble());
}

TEST_F(PostProcessingTest, TurningActiveRestartsAndInterruptionStopsEffects) {
    profile->grayEffect.enabled = true;
    profile->grayEffect.settings.autoPlay = true;
    Render();
    clock->Advance(2.0);
    Render();
    EXPECT_FLOAT_EQ(Percent(), 1.0f);
    // The frame rendered while the effect is off is what makes the next one count as turning
    // active. The clock stands still meanwhile, so an old fade carried on would read 1, not 0.
    profile->grayEffect.enabled = false;
    Render();
    EXPECT_EQ(At(7, 7), red);
    profile->grayEffect.enabled = true;
    Render();  // active again: a new fade from the start
    EXPECT_FLOAT_EQ(Percent(), 0.0f);
    // The effect stays enabled and its fade has had a second to run, yet the picture must come
    // through plain red.
    behaviour->context().interrupted = true;
    clock->Advance(1.0);
    Render();
    EXPECT_EQ(At(7, 7), red);
}

// The camera's own render runs the stack: a sprite drawn by the render pipeline reaches the
// screen gray.
TEST_F(PostProcessingTest, TheCameraRenderRunsTheStack) {
    Screen::SetResolution(8, 8);
    // Half the view height is 4 units on 8 pixels, so the 8x8 sprite at one pixel per unit fills
    // the screen.
    camera->orthographicSize = 4;
    camera->gameObject()->transform()->SetPosition({0, 0, -10});
    auto texture = MakeObject<Texture2D>(8, 8);
    std::vector<Color32> pixels(64, red);
    texture->SetPixels32(pixels);
    GameObject* sprite = GameObject::Create("Sprite");
    sprite->AddComponent<SpriteRenderer>()->sprite = Sprite::Create(texture, {0, 0, 8, 8}, {0.5f, 0.5f}, 1.0f);
    profile->grayEffect.enabled = true;
    profile->grayEffect.settings.percent = 1.0f;
    RenderPipeline::RenderFrame();
    const Color32 centre = RenderPipeline::screen().data()[4 * 8 + 4];
    ExpectNear(centre, {77, 77, 77, 255}, 0);
    // Disabling the behaviour must also take its hook off the camera, so the next frame shows the
    // sprite's own red.
    behaviour->SetEnabled(false);
    EXPECT_FALSE(camera->HasImageEffect());
    RenderPipeline::RenderFrame();
    EXPECT_EQ(RenderPipeline::screen().data()[4 * 8 + 4], red);
}

}  // namespace
