/*
 * Builds a small UI scene for rendering tests and checks the result against stored PNG files. A
 * test calls Make, renders, and then reads single pixels with ScreenPixel or compares the whole
 * screen with ExpectScreenGolden, which hands it to ExpectGolden. Both screen helpers read the
 * render pipeline's shared screen, so they see whatever was rendered last.
 */
#include "support/render/TestScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/SourceDir.h"
#include "engine/render/Camera.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIRoot.h"

using namespace Engine;

namespace PlomTest {

TestScreen TestScreen::Make(int designWidth, int designHeight) {
    // The struct holds plain pointers and frees nothing, so it must not be used once the scene
    // objects are gone.
    TestScreen screen;
    screen.rootObject = GameObject::Create("UI Root");
    screen.root = screen.rootObject->AddComponent<UIRoot>();
    screen.root->manualWidth = designWidth;
    screen.root->manualHeight = designHeight;
    GameObject* cameraObject = GameObject::Create("Camera");
    cameraObject->transform()->SetParent(screen.rootObject->transform(), false);
    cameraObject->transform()->SetLocalPosition({0, 0, -500});
    screen.camera = cameraObject->AddComponent<Camera>();
    screen.camera->orthographicSize = 1.0f;
    screen.camera->backgroundColor = Color::black();
    screen.uiCamera = cameraObject->AddComponent<UICamera>();
    GameObject* panelObject = GameObject::Create("Panel");
    panelObject->transform()->SetParent(screen.rootObject->transform(), false);
    screen.panel = panelObject->AddComponent<UIPanel>();
    return screen;
}

Color32 ScreenPixel(int x, int y) {
    const RenderTexture& screen = RenderPipeline::screen();
    // Pixels are stored row by row from the bottom: on a screen 100 wide, (3, 2) is index 203. The
    // coordinates are not checked and must lie inside the screen.
    return screen.data()[y * screen.width() + x];
}

std::shared_ptr<Texture2D> SolidTexture(int width, int height, Color32 color) {
    auto texture = MakeObject<Texture2D>(width, height, "solid");
    texture->filterMode = FilterMode::Point;
    // SetPixels32 gets one colour for each texel, so a 4 by 2 texture needs eight entries.
    std::vector<Color32> pixels(static_cast<std::size_t>(width * height), color);
    (void)texture->SetPixels32(pixels);
    return texture;
}

void ExpectGolden(const RenderTexture& picture, const std::string& goldenDir, const std::string& shownAs,
                  const std::string& name, int tolerance) {
    // The picture is saved before anything is compared, so it can be looked at even when the
    // golden file is missing or differs. A failed ASSERT leaves only this function; the calling
    // test goes on.
    ASSERT_TRUE(RenderPipeline::WritePng(picture, shownAs));
    const std::filesystem::path path = PlomTest::SourceDir() / goldenDir / (name + ".png");
    // Only the exact value "1" switches to updating. That path returns without comparing, so an
    // update run accepts whatever was drawn.
    if (const char* update = std::getenv("PLOM_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(RenderPipeline::WritePng(picture, path.string()));
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no golden image " << path;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Image golden;
    std::string error;
    ASSERT_TRUE(ImageCodec::DecodePng(bytes, golden, error)) << path << ": " << error;
    // The sizes must match before the loop, because an index computed from the picture's width is
    // also used on the golden pixels.
    ASSERT_EQ(golden.width, picture.width());
    ASSERT_EQ(golden.height, picture.height());
    int bad = 0, worst = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width()) + x;
            const Color32 a = picture.data()[i], b = golden.pixels[i];
            // The difference of a pixel is that of its worst channel: (10, 20, 30, 255) against
            // (12, 20, 25, 255) gives 5, which is over the default tolerance of 2.
            const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
            worst = std::max(worst, d);
            // Every pixel over the tolerance is counted, but only the first five are printed, so a
            // wholly different picture does not flood the log.
            if (d > tolerance && ++bad <= 5) {
                ADD_FAILURE() << name << ": pixel (" << x << ", " << y << ") is " << int(a.r) << "," << int(a.g) << ","
                              << int(a.b) << "," << int(a.a) << ", golden " << int(b.r) << "," << int(b.g) << ","
                              << int(b.b) << "," << int(b.a);
            }
        }
    }
    // The worst value also takes in pixels within the tolerance.
    EXPECT_EQ(bad, 0) << name << ": pixels differing by more than " << tolerance << " (worst " << worst << ")";
}

void ExpectScreenGolden(const std::string& goldenDir, const std::string& prefix, const std::string& name,
                        int tolerance) {
    // The prefix goes only into the name of the picture to look at, so several prefixes can share
    // one golden file: "a" and "menu" write a-menu.png but compare with menu.png.
    ExpectGolden(RenderPipeline::screen(), goldenDir, prefix + "-" + name + ".png", name, tolerance);
}

}  // namespace PlomTest
