/*
 * Packs small coloured textures into one page and reads them back through the areas stored under
 * their names. Textures are appended first, Pack then builds the page, and lookups by name follow.
 * Unknown or repeated names and a texture that does not fit are checked too.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "RenderUtilFixture.h"
#include "engine/base/Log.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "host/render/PackingTexture.h"
#include "support/render/Colors.h"

using namespace Engine;

namespace RenderUtilTest {
namespace {

using PlomTest::Colors::red;
using PlomTest::Colors::green;

class PackingTextureTest : public PlomTest::ProcessTest {};

Color32 At(const Texture2D& page, Rect uv, int dx, int dy) {
    // Areas are fractions of the page, so they are scaled to pixels first: on a page 16 wide, 0.25
    // is column 4. dx and dy count from there.
    return page.GetPixel(static_cast<int>(uv.x * static_cast<float>(page.width())) + dx,
                         static_cast<int>(uv.y * static_cast<float>(page.height())) + dy);
}

TEST_F(PackingTextureTest, PacksByNameAndHandsOutTheirAreas) {
    auto packing = MakeObject<PackingTexture>(64, 64);
    packing->AppendTexture("red", RenderUtilFixture::Solid(4, 4, red));
    // Any texture, copied through a material that tints it.
    auto tint = MakeObject<Material>(Shader::Find("Unlit/Transparent Colored"));
    // White multiplied by this colour gives pure green, so a green area proves that the material
    // was applied.
    tint->SetColor(Color{0, 1, 0, 1});
    packing->AppendTexture("green", *RenderUtilFixture::Solid(8, 2, Color32{255, 255, 255, 255}), tint.get());
    EXPECT_THROW(packing->AppendTexture("red", RenderUtilFixture::Solid(1, 1, red)), std::invalid_argument);
    ASSERT_TRUE(packing->Pack());
    // Success empties the list of waiting textures; a failed Pack keeps it, as the last test
    // shows.
    EXPECT_TRUE(packing->texList.empty());
    EXPECT_LE(packing->packedTexture->width(), 16) << "the page shrinks to fit";

    const Rect second = packing->GetRectByName("green");
    // Areas are kept in the order of appending, so "green" is at index 1.
    EXPECT_EQ(second.x, packing->rectList[1].x);
    EXPECT_FLOAT_EQ(second.width * static_cast<float>(packing->packedTexture->width()), 8.0f);
    EXPECT_EQ(At(*packing->packedTexture, second, 0, 0), green);
    // The far corner of the 8 x 2 texture, to catch an area that is cut short or turned.
    EXPECT_EQ(At(*packing->packedTexture, second, 7, 1), green);
    const Rect first = packing->GetRectByName("red");
    EXPECT_EQ(At(*packing->packedTexture, first, 3, 3), red);

    std::shared_ptr<Sprite> sprite = packing->GetSpriteByName("green");
    ASSERT_NE(sprite, nullptr);
    EXPECT_FLOAT_EQ(sprite->rect().width, 8.0f);
    EXPECT_EQ(packing->GetSpriteByName("blue"), nullptr);
    EXPECT_EQ(packing->GetFullRectSpriteByName("blue"), nullptr);
    // An unknown name throws here, whereas the sprite lookups above return null.
    EXPECT_THROW(packing->GetRectByName("blue"), std::out_of_range);
}

TEST_F(PackingTextureTest, TexturesLargerThanThePageStayListed) {
    // Has to exist before Pack runs, or the error line would be missed.
    LogCapture log;
    auto packing = MakeObject<PackingTexture>(16, 16);
    packing->AppendTexture("wide", RenderUtilFixture::Solid(3000, 1, red));
    EXPECT_FALSE(packing->Pack());
    EXPECT_EQ(packing->texList.size(), 1u);
    EXPECT_TRUE(packing->rectList.empty());
    EXPECT_TRUE(log.Contains(LogType::Error, "PackingTexture.Pack"));
}

}  // namespace
}  // namespace RenderUtilTest
