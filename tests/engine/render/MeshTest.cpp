/*
 * Exercises mesh triangle lists, sprite creation and texture blits through their results and error
 * logs. Refused input must leave earlier state alone and log a message, so the tests open a
 * LogCapture before the failing calls and compare what it gathered. The blit test registers its
 * own two-pass shader and removes it at the end.
 */
#include "engine/render/Mesh.h"

#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderInputs.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"

using namespace Engine;

// Triangle lists that would index past the vertices are refused, so drawing never reads beyond
// them; sub-meshes grow on demand.
TEST(Mesh, SetTrianglesValidatesAndGrowsSubMeshes) {
    auto mesh = MakeObject<Mesh>();
    mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}};
    const std::uint32_t good[] = {0, 1, 2};
    // Filling sub-mesh 2 first raises the count to 3 and leaves sub-meshes 0 and 1 empty.
    ASSERT_TRUE(mesh->SetTriangles(good, 2));
    EXPECT_EQ(mesh->subMeshCount(), 3);
    EXPECT_TRUE(mesh->GetTriangles(0).empty());
    EXPECT_EQ(mesh->triangles(), std::vector<std::uint32_t>({0, 1, 2}));
    // The bounds follow from the vertices with no explicit recalculation: the largest x is 1 and
    // the largest y is 2.
    EXPECT_EQ(mesh->bounds().max(), Vector3(1, 2, 0));
    // Reading a sub-mesh that does not exist yields an empty list.
    EXPECT_TRUE(mesh->GetTriangles(7).empty());

    LogCapture log;
    const std::uint32_t pastEnd[] = {0, 1, 3};
    const std::uint32_t partial[] = {0, 1};
    const int negative[] = {0, -1, 2};
    EXPECT_FALSE(mesh->SetTriangles(pastEnd, 0));
    EXPECT_FALSE(mesh->SetTriangles(partial, 0));
    EXPECT_FALSE(mesh->SetTriangles(negative, 0));
    EXPECT_EQ(log.Texts(LogType::Error),
              std::vector<std::string>({"Mesh::SetTriangles: index 3 is past the 3 vertices",
                                        "Mesh::SetTriangles: 2 indices are not whole triangles",
                                        "Mesh::SetTriangles: index -1 is negative"}));
    // The three refused calls changed nothing, so sub-mesh 2 still has its indices.
    EXPECT_EQ(mesh->GetTriangles(2).size(), 3u);
    mesh->Clear();
    EXPECT_EQ(mesh->subMeshCount(), 1);
    EXPECT_EQ(mesh->vertexCount(), 0);
}

TEST(Sprite, CreateChecksRectAndScale) {
    auto texture = MakeObject<Texture2D>(8, 4, "atlas");
    // Pivot (0.25, 0.5) of a 4x4 rect is pixel (1, 2). At 2 pixels per unit the bounds start at
    // (-0.5, -1) and measure 2x2. On the 8-pixel-wide texture, u runs from 2/8 = 0.25 to 6/8 =
    // 0.75.
    auto sprite = Sprite::Create(texture, Rect(2, 0, 4, 4), {0.25f, 0.5f}, 2.0f, Vector4(1, 1, 1, 1));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->pivot(), Vector2(1, 2));
    EXPECT_EQ(sprite->bounds(), Rect(-0.5f, -1, 2, 2));
    EXPECT_EQ(sprite->uv()[0], Vector2(0.25f, 0));
    EXPECT_EQ(sprite->uv()[2], Vector2(0.75f, 1));
    LogCapture log;
    // The rect would end at x = 10 on a texture 8 wide.
    EXPECT_EQ(Sprite::Create(texture, Rect(6, 0, 4, 4)), nullptr);
    EXPECT_EQ(Sprite::Create(texture, Rect(0, 0, 4, 4), {0.5f, 0.5f}, 0.0f), nullptr);
    EXPECT_EQ(Sprite::Create(nullptr, Rect(0, 0, 1, 1)), nullptr);
    EXPECT_EQ(log.Texts(LogType::Error).size(), 3u);
    EXPECT_TRUE(log.Contains(LogType::Error, "Sprite::Create: the texture is null"));
}

// A plain blit scales with the source's filter; a material blit runs the chosen pass, even when
// source and destination are the same texture.
TEST(Graphics, BlitCopiesScalesAndRunsPasses) {
    auto source = MakeObject<Texture2D>(2, 1);
    ASSERT_TRUE(source->SetPixels32(std::vector<Color32>{Color32{255, 0, 0, 255}, Color32{0, 0, 255, 255}}));
    source->filterMode = FilterMode::Point;
    RenderTexture destination(4, 2);
    Graphics::Blit(source.get(), &destination);
    // Each source texel covers two columns. Index 1 is column 1 of row 0, from the red texel;
    // index 6 is column 2 of row 1, from the blue one.
    EXPECT_EQ(destination.data()[1], (Color32{255, 0, 0, 255}));
    EXPECT_EQ(destination.data()[6], (Color32{0, 0, 255, 255}));

    ShaderDefinition definition{"Test/TwoPasses", Shader::queueTransparent, {}, {}};
    definition.passes.push_back(ShaderPass{"Halve", BlendState::Opaque(), [](const FragmentInput& in, const ShaderInputs& s) {
                                               // Alpha is halved too: 255 * 0.5 = 127.5, stored as
                                               // 128.
                                               return s.Sample(Shader::PropertyToID("_MainTex"), in.uv) * 0.5f;
                                           }});
    definition.passes.push_back(ShaderPass{"Green", BlendState::Opaque(), [](const FragmentInput&, const ShaderInputs&) {
                                               return Color::green();
                                           }});
    auto material = MakeObject<Material>(Shader::Register(definition));
    // The pass reads the texture it writes, so the result must come from the pixels as they were
    // before the blit.
    Graphics::Blit(&destination, &destination, material.get(), 0);
    EXPECT_EQ(destination.data()[1], (Color32{128, 0, 0, 128}));
    EXPECT_EQ(destination.data()[6], (Color32{0, 0, 128, 128}));
    // With no pass named, the outcome is pass 1's green, not pass 0's halved red.
    Graphics::Blit(source.get(), &destination, material.get());
    EXPECT_EQ(destination.data()[0], (Color32{0, 255, 0, 255}));

    LogCapture log;
    // Only passes 0 and 1 exist, so 2 is refused.
    Graphics::Blit(source.get(), &destination, material.get(), 2);
    Graphics::Blit(nullptr, &destination);
    EXPECT_EQ(log.Texts(LogType::Error),
              std::vector<std::string>({"Graphics::Blit: shader \"Test/TwoPasses\" has no pass 2",
                                        "Graphics::Blit: the source texture is null or released"}));
    // Whatever temporary targets the blits took, the in-place one included, must have been
    // returned.
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0u);
    Shader::Unregister("Test/TwoPasses");
}
