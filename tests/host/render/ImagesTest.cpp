/*
 * Checks GIF decoding, Base64 picture transfer, confined file reading and mesh opacity. The GIF
 * input is encoded in memory with giflib, so the expected colours and delays are the very values
 * handed to the encoder. Tests that touch files use a fixture which points the persistent data
 * path at a data folder inside a temporary directory; they create that folder themselves, and
 * whatever lies beside it counts as outside. Refused input is expected to surface as an Exception.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/Exception.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Application.h"
#include "host/render/GifExtension.h"
#include "host/render/ImageExtensions.h"
#include "host/render/WebViewUtil.h"
#include "support/TempDir.h"
#include "support/process/ResetProcess.h"

#include <gif_lib.h>

using namespace Engine;

namespace {

// giflib passes back, as UserData, the pointer that was given to EGifOpen. The returned count must
// equal length, since giflib takes a shorter one for a failed write.
int Write(GifFileType* file, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(file->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Two 2x2 frames, red then blue, 0.3 s and 0.7 s.
std::vector<std::uint8_t> TwoFrameGif() {
    std::vector<std::uint8_t> bytes;
    int error = 0;
    GifFileType* file = EGifOpen(&bytes, Write, &error);
    GifColorType colors[2] = {{255, 0, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colors);
    // Has to come before the screen descriptor, which writes the signature; graphics control
    // blocks, and with them the delays, belong to GIF89.
    EGifSetGifVersion(file, true);
    EGifPutScreenDesc(file, 2, 2, 1, 0, map);
    for (int frame = 0; frame < 2; ++frame) {
        // The delay is in hundredths of a second, so 30 gives 0.3 s and 70 gives 0.7 s. The block
        // applies to the image after it, so it is written before the image descriptor.
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, frame == 0 ? 30 : 70, NO_TRANSPARENT_COLOR};
        GifByteType block[4];
        EGifGCBToExtension(&control, block);
        EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, block);
        EGifPutImageDesc(file, 0, 0, 2, 2, false, nullptr);
        // Without a local colour map the indices refer to the screen's map: frame 0 writes index
        // 0, red, and frame 1 writes index 1, blue.
        GifPixelType row[2] = {static_cast<GifPixelType>(frame), static_cast<GifPixelType>(frame)};
        EGifPutLine(file, row, 2);
        EGifPutLine(file, row, 2);
    }
    // EGifPutScreenDesc made its own copy of the map, so this one is still ours to free.
    GifFreeMapObject(map);
    // Closing writes the trailer, so bytes is a complete GIF only after this call.
    EGifCloseFile(file, &error);
    return bytes;
}

class ImagesTest : public PlomTest::ProcessTest {
protected:
    // The data folder is named here but not created; a test that needs it creates it first.
    ImagesTest() { Application::SetPersistentDataPath((dir.Path() / "data").string()); }
    PlomTest::TempDir dir;
};

struct IsGifCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool expected;
};

class IsGifTest : public ::testing::TestWithParam<IsGifCase> {};

// The first bytes are compared as joined decimal text: 71, 73 and 7, 173 both read "7173", so the
// second pair counts as a GIF too.
TEST_P(IsGifTest, ReadsTheJoinedDecimalSignature) {
    EXPECT_EQ(GifExtension::IsGif(GetParam().bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Signatures, IsGifTest,
                         ::testing::Values(IsGifCase{"Gif", {71, 73, 70, 56}, true}, IsGifCase{"Png", {137, 80, 78}, false},
                                           IsGifCase{"SevenAndOneSeventyThree", {7, 173}, true},
                                           IsGifCase{"Jpeg", {255, 216}, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(GifExtensionTest, FramesKeepTheirDelaysAndBadBytesThrow) {
    const std::vector<std::uint8_t> gif = TwoFrameGif();
    const std::vector<GifExtension::Frame> frames = GifExtension::GetFramesFromGif(gif);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].texture->GetPixel(0, 0), Color32(255, 0, 0, 255));
    EXPECT_EQ(frames[1].texture->GetPixel(1, 1), Color32(0, 0, 255, 255));
    EXPECT_FLOAT_EQ(frames[0].delay, 0.3f);
    EXPECT_FLOAT_EQ(frames[1].delay, 0.7f);
    auto first = GifExtension::GetTextureFromGif(gif);
    EXPECT_EQ(first->filterMode, FilterMode::Point);
    EXPECT_EQ(first->wrapMode, TextureWrapMode::Clamp);
    EXPECT_EQ(first->GetPixel(0, 0), Color32(255, 0, 0, 255));

    const std::vector<std::uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10};
    EXPECT_THROW(GifExtension::GetTextureFromGif(png), Exception);
    EXPECT_THROW(GifExtension::GetFramesFromGif(png), Exception);
    // One byte is too short to hold the signature, which is an error rather than a plain false.
    EXPECT_THROW(GifExtension::IsGif(std::vector<std::uint8_t>{71}), Exception);
}

TEST_F(ImagesTest, Base64PictureRoundTripsThroughTheDataDirectory) {
    auto picture = MakeObject<Texture2D>(3, 2);
    picture->SetPixel(0, 0, Color32(10, 20, 30, 255));
    picture->SetPixel(2, 1, Color32(200, 100, 0, 128));
    const std::vector<std::uint8_t> png = picture->EncodeToPNG();
    std::filesystem::create_directories(dir.Path() / "data");
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read back.
    std::ofstream(dir.Path() / "data" / "in.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));

    const std::string base64 = WebViewUtil::Texture2dToBase64("in.png");
    auto decoded = WebViewUtil::Base64ToTexture2d(base64, 8, 8);
    EXPECT_EQ(decoded->width(), 3);  // the image's own size
    EXPECT_EQ(decoded->GetPixels32(), picture->GetPixels32());

    const std::string path = WebViewUtil::Base64ToTexture2dPath(base64, 1, 1);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), dir.Path() / "data");
    // Equal Base64 text means the newly stored file holds the same bytes as in.png.
    EXPECT_EQ(WebViewUtil::Texture2dToBase64(std::filesystem::path(path).filename().string()), base64);
    // The test creates no sub folder, so the dots have to be resolved in the path itself for
    // in.png to be found.
    EXPECT_EQ(WebViewUtil::Texture2dToBase64("sub/../in.png"), base64);
}

TEST(WebViewUtilTest, FileNamesAreLocalTimeWithoutPadding) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so month 2 is March and is printed as 3.
    t.tm_year = 2021 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 30;
    EXPECT_EQ(WebViewUtil::FileName(t), "2021-3-7-9-5-30.png");
}

struct BadBase64Case {
    const char* name;
    const char* text;
};

class BadBase64Test : public ::testing::TestWithParam<BadBase64Case> {};

TEST_P(BadBase64Test, Throws) {
    EXPECT_THROW(WebViewUtil::Base64ToTexture2d(GetParam().text, 2, 2), Exception);
}

// "abcde" fails by its length. The other texts have 4 or 8 characters, spaces included, so they
// pass a length check and must be refused for their content.
INSTANTIATE_TEST_SUITE_P(Texts, BadBase64Test,
                         ::testing::Values(BadBase64Case{"NotAQuad", "abcde"}, BadBase64Case{"BadCharacter", "ab*d"},
                                           BadBase64Case{"PaddingInside", "ab==abcd"},
                                           BadBase64Case{"Whitespace", "ab cd ef"}),
                         [](const auto& row) { return std::string(row.param.name); });

struct ConfinementCase {
    const char* name;
    const char* path;
};

// WithParamInterface adds just the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one ImagesTest already has.
class ConfinementTest : public ImagesTest, public ::testing::WithParamInterface<ConfinementCase> {};

// Only files inside the writable directory are read; a file just outside it exists and must stay
// unread.
TEST_P(ConfinementTest, PathsOutsideTheDataDirectoryThrow) {
    std::filesystem::create_directories(dir.Path() / "data" / "sub");
    std::ofstream(dir.Path() / "secret.txt") << "secret";
    std::filesystem::create_symlink(dir.Path() / "secret.txt", dir.Path() / "data" / "link.txt");
    std::filesystem::create_directory_symlink(dir.Path(), dir.Path() / "data" / "up");
    std::string path = GetParam().path;
    // The temporary directory is known only at run time, so the table holds a marker for the
    // absolute path.
    if (path == "ABSOLUTE") {
        path = (dir.Path() / "secret.txt").string();
    }
    EXPECT_THROW(WebViewUtil::Texture2dToBase64(path), Exception);
}

// The link "up" points at the parent of data, so up/secret.txt leaves the directory without any
// dots. The last three cases name a directory, a file that does not exist and nothing at all,
// which must throw as well.
INSTANTIATE_TEST_SUITE_P(Paths, ConfinementTest,
                         ::testing::Values(ConfinementCase{"Parent", "../secret.txt"},
                                           ConfinementCase{"ParentThroughSub", "sub/../../secret.txt"},
                                           ConfinementCase{"Absolute", "ABSOLUTE"},
                                           ConfinementCase{"FileLinkOut", "link.txt"},
                                           ConfinementCase{"DirectoryLinkOut", "up/secret.txt"},
                                           ConfinementCase{"TheDirectoryItself", "."},
                                           ConfinementCase{"Missing", "nothing.png"}, ConfinementCase{"Empty", ""}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MeshExtensionTest, OpacityChangesOnlyAlpha) {
    auto mesh = MakeObject<Mesh>();
    mesh->colors = {{0.2f, 0.4f, 0.6f, 1.0f}, {1, 0, 0, 0}};
    // SetOpacity works in steps of 255, so 128 becomes about 0.502, while SetAlpha takes the
    // fraction itself. Both reach every vertex colour.
    MeshExtension::SetOpacity(mesh.get(), 128);
    EXPECT_FLOAT_EQ(mesh->colors[0].r, 0.2f);
    EXPECT_FLOAT_EQ(mesh->colors[1].r, 1.0f);
    EXPECT_FLOAT_EQ(mesh->colors[0].a, 128.0f / 255.0f);
    MeshExtension::SetAlpha(mesh.get(), 0.25f);
    EXPECT_FLOAT_EQ(mesh->colors[1].a, 0.25f);
    EXPECT_FLOAT_EQ(mesh->colors[1].g, 0.0f);
    EXPECT_THROW(MeshExtension::SetAlpha(nullptr, 1), Exception);
}

}  // namespace
