#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/Exception.h"
#include "engine/devices/WebCamTexture.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Transform.h"
#include "host/render/QRCodeCreater.h"
#include "host/render/QRCodeScanner.h"
#include "support/process/ResetProcess.h"

using namespace Engine;

namespace {

class QRCodeTest : public PlomTest::ProcessTest {
protected:
    QRCodeTest() {
        scanner = GameObject::Create("scanner")->AddComponent<QRCodeScanner>();
        scanner->Init(0.5f, 640, 480, 30, nullptr, [this](const std::string& r) { starts.push_back(r); },
                      [this](const std::string& r) { scans.push_back(r); });
    }
    // The next frame, as the product runs it: 0.25 s apart, so a scan runs every other frame.
    void Frame() { player.Frame(); }

    // Draws the code with a camera over a white background, scaled and turned as asked.
    std::shared_ptr<RenderTexture> Rendered(const std::shared_ptr<Texture2D>& code, float scale, float degrees) {
        auto target = MakeObject<RenderTexture>(400, 400);
        GameObject* cameraObject = GameObject::Create("camera");
        cameraObject->transform()->SetPosition({0, 0, -10});
        auto* camera = cameraObject->AddComponent<Camera>();
        camera->orthographicSize = 200;  // one unit a pixel
        camera->backgroundColor = Color::white();
        camera->targetTexture = target;
        GameObject* sprite = GameObject::Create("code");
        sprite->AddComponent<SpriteRenderer>()->sprite =
            Sprite::Create(code, {0, 0, static_cast<float>(code->width()), static_cast<float>(code->height())},
                           {0.5f, 0.5f}, 1.0f);
        sprite->transform()->SetLocalScale({scale, scale, 1});
        sprite->transform()->SetEulerAngles({0, 0, degrees});
        camera->Render();
        return target;
    }

    Player player{PlayerSettings{PlayerMode::Headless, 4, 0}};
    QRCodeScanner* scanner = nullptr;
    std::vector<std::string> starts;
    std::vector<std::string> scans;
};

TEST_F(QRCodeTest, CodeFillsTheAskedSizeAndRefusesWhatCannotFit) {
    auto code = QRCodeCreater::GetQRCode("https://example.org/plom", 256, 128);
    ASSERT_EQ(code->width(), 256);
    ASSERT_EQ(code->height(), 128);
    int dark = 0;
    for (const Color32& c : code->GetPixels32()) {
        EXPECT_TRUE(c == Color32(0, 0, 0, 255) || c == Color32(255, 255, 255, 255));
        dark += c.r == 0 ? 1 : 0;
    }
    EXPECT_GT(dark, 256 * 128 / 5);
    EXPECT_THROW(QRCodeCreater::GetQRCode(std::string(5000, 'x'), 256, 256), Exception);
    EXPECT_THROW(QRCodeCreater::GetQRCode("plom", 0, 256), Exception);
}

struct RoundTripCase {
    const char* name;
    const char* text;
    float scale;
    float degrees;
};

class QRRoundTripTest : public QRCodeTest, public ::testing::WithParamInterface<RoundTripCase> {};

// Encode, draw through a camera into a render texture, scan that texture back.
TEST_P(QRRoundTripTest, ScansWhatItMade) {
    const RoundTripCase& c = GetParam();
    WebCamTexture::SetProvider(std::make_shared<ImageFileCameraProvider>(std::vector<Image>{}));
    auto picture = Rendered(QRCodeCreater::GetQRCode(c.text, 200, 200), c.scale, c.degrees);
    if (const char* folder = std::getenv("PLOM_QR_PICTURES")) {
        std::vector<std::uint8_t> png;
        auto copy = MakeObject<Texture2D>(400, 400);
        copy->SetPixels32(std::vector<Color32>(picture->data(), picture->data() + 400 * 400));
        png = copy->EncodeToPNG();
        std::FILE* file = std::fopen((std::filesystem::path(folder) / (std::string(c.name) + ".png")).c_str(), "wb");
        std::fwrite(png.data(), 1, png.size(), file);
        std::fclose(file);
    }
    scanner->StartScan();
    Frame();
    ASSERT_EQ(starts, std::vector<std::string>{"Success"});
    scanner->ScanTex(picture.get());
    EXPECT_EQ(scans, std::vector<std::string>{c.text});
    EXPECT_FALSE(scanner->scanning);
    EXPECT_EQ(scanner->GetWebCamTexture(), nullptr);
    // One result per start.
    scanner->ScanTex(picture.get());
    EXPECT_EQ(scans.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Placements, QRRoundTripTest,
                         ::testing::Values(RoundTripCase{"Upright", "plom plom", 1.0f, 0.0f},
                                           RoundTripCase{"Utf8", "点点消 ✓", 1.0f, 0.0f},
                                           RoundTripCase{"Rotated", "rotated 30", 1.0f, 30.0f},
                                           RoundTripCase{"QuarterTurn", "rotated 90", 1.0f, 90.0f},
                                           RoundTripCase{"Scaled", "scaled down", 0.6f, 0.0f},
                                           RoundTripCase{"ScaledUp", "scaled up", 1.7f, 0.0f}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(QRCodeTest, WithoutCamerasTheStartReportsNoDevice) {
    scanner->StartScan();
    EXPECT_TRUE(starts.empty());  // the start happens in the next frame
    Frame();
    EXPECT_EQ(starts, std::vector<std::string>{"NoDevice"});
    EXPECT_FALSE(scanner->scanning);
    EXPECT_FALSE(scanner->starting);
    // ScanTex while not scanning does nothing.
    scanner->ScanTex(QRCodeCreater::GetQRCode("x", 100, 100).get());
    EXPECT_TRUE(scans.empty());
}

// The image-file camera plays blank pictures, then the code: each scan (every 0.5 s) takes the
// next picture, and the first code read ends the scan and stops the camera.
TEST_F(QRCodeTest, CameraScansOncePerIntervalUntilACodeIsRead) {
    auto code = QRCodeCreater::GetQRCode("from the camera", 300, 300);
    Image blank{300, 300, std::vector<Color32>(300 * 300, Color32{255, 255, 255, 255})};
    Image codeImage{300, 300, code->GetPixels32()};
    // A white border around the code, as a camera sees it on paper.
    Image framed{340, 340, std::vector<Color32>(340 * 340, Color32{255, 255, 255, 255})};
    for (int y = 0; y < 300; ++y) {
        std::copy_n(codeImage.pixels.begin() + y * 300, 300, framed.pixels.begin() + (y + 20) * 340 + 20);
    }
    WebCamTexture::SetProvider(std::make_shared<ImageFileCameraProvider>(std::vector<Image>{blank, blank, framed}));
    scanner->StartScan();
    Frame();
    ASSERT_EQ(starts, std::vector<std::string>{"Success"});
    ASSERT_NE(scanner->GetWebCamTexture(), nullptr);
    EXPECT_EQ(scanner->GetWebCamTexture()->width(), 300);  // the blank picture, shown at start
    Frame();
    Frame();
    EXPECT_TRUE(scans.empty());  // the first scan saw a blank picture
    EXPECT_TRUE(scanner->scanning);
    Frame();
    EXPECT_TRUE(scans.empty());  // 0.25 s: not yet time
    Frame();
    EXPECT_EQ(scans, std::vector<std::string>{"from the camera"});
    EXPECT_FALSE(scanner->scanning);
    EXPECT_EQ(scanner->GetWebCamTexture(), nullptr);
    Frame();
    Frame();
    EXPECT_EQ(scans.size(), 1u);
}

}  // namespace
