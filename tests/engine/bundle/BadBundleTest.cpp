/*
 * Feeds broken bundles to AssetBundle and checks that the failure stays contained and is explained
 * in the log. Faults in the archive or its manifest make the whole open fail; a table of writer
 * functions produces such files, and one parameterized test opens each of them, then replaces it
 * with a good bundle at the same path. Faults inside single assets let the bundle open and show up
 * only when that asset is loaded. A second test packs many of these beside one good asset and
 * loads them in turn.
 */
#include <gtest/gtest.h>

#include <functional>

#include "BundleFixture.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetBundleCreateRequest.h"
#include "engine/bundle/AsyncOperation.h"

using namespace Engine;
using namespace BundleTest;

namespace {

// A broken bundle file and the reason its error line gives.
struct BadFileCase {
    const char* name;
    // Must leave the broken file at path. Some writers use the path directly, others write
    // "bad.bundle" through the temp directory, so that name has to match the one the test builds.
    std::function<void(const PlomTest::TempDir&, const std::string& path)> write;
    // Text that follows the path in the error line. When empty, the test builds the reason from
    // BundleManifest::entryName.
    std::string reason;
};

// Packs a hand-written manifest next to a real entry, "data.txt", so that a manifest can name an
// existing file and fail for another reason. A failed ASSERT returns from this helper only, not
// from the test that called it.
void WriteWithManifest(const std::string& path, const std::string& manifest) {
    BundleWriter writer("broken");
    writer.AddEntry("data.txt", "x");
    writer.SetManifestText(manifest);
    ASSERT_TRUE(writer.Write(path));
}

const BadFileCase badFiles[] = {
    {"NotAZip", [](const auto& temp, const auto&) { temp.Write("bad.bundle", "this is not an archive"); },
     "not a bundle archive"},
    {"TruncatedZip",
     [](const auto& temp, const auto& path) {
         BundleWriter writer("broken");
         writer.AddTextAsset("notes", "notes.txt", std::string(2000, 'n'));
         ASSERT_TRUE(writer.Write(path));
         // A ZIP archive keeps its central directory at the end, so the first half alone cannot be
         // opened as an archive. That is why the reason equals the one for plain text.
         std::string bytes = PlomTest::TempDir::Read(path);
         temp.Write("bad.bundle", bytes.substr(0, bytes.size() / 2));
     },
     "not a bundle archive"},
    {"NoManifest",
     [](const auto&, const auto& path) {
         BundleWriter writer("broken");
         writer.AddEntry("other.json", "{}");
         writer.SetManifestText("");
         ASSERT_TRUE(writer.Write(path));
     },
     ""},
    {"ManifestNotJson", [](const auto&, const auto& path) { WriteWithManifest(path, "{\"format\": 1,"); },
     "manifest: not a JSON object"},
    {"WrongFormat",
     [](const auto&, const auto& path) {
         WriteWithManifest(path, R"({"format": 7, "name": "b", "assets": []})");
     },
     "manifest: unsupported format 7"},
    {"NoName",
     [](const auto&, const auto& path) { WriteWithManifest(path, R"({"format": 1, "assets": []})"); },
     "manifest: missing \"name\""},
    {"UnknownType",
     [](const auto&, const auto& path) {
         WriteWithManifest(path, R"({"format": 1, "name": "b", "assets": [{"name": "m", "type": "Mesh"}]})");
     },
     "manifest: assets[0]: unknown type \"Mesh\""},
    {"DuplicateAsset",
     [](const auto&, const auto& path) {
         // "t" and "T" clash because asset names ignore case within a type. The index in the
         // reason counts from 0, so assets[1] is the second entry.
         WriteWithManifest(path, R"({"format": 1, "name": "b", "assets": [
             {"name": "t", "type": "TextAsset", "file": "data.txt"},
             {"name": "T", "type": "TextAsset", "file": "data.txt"}]})");
     },
     "manifest: assets[1]: a second TextAsset named \"T\""},
    {"BadSpriteRect",
     [](const auto&, const auto& path) {
         WriteWithManifest(path, R"({"format": 1, "name": "b", "assets": [
             {"name": "s", "type": "Sprite", "texture": "t", "rect": [0, 0, "wide", 1]}]})");
     },
     "manifest: assets[0]: \"rect\" is not [x, y, width, height]"},
    {"AbsentEntry",
     [](const auto&, const auto& path) {
         // The first asset resolves to "data.txt", so only "gone.txt" can cause the failure.
         WriteWithManifest(path, R"({"format": 1, "name": "b", "assets": [
             {"name": "t", "type": "TextAsset", "file": "data.txt"},
             {"name": "u", "type": "TextAsset", "file": "gone.txt"}]})");
     },
     "manifest names the absent entry \"gone.txt\""},
    {"FontFaceNotANumber",
     [](const auto&, const auto& path) {
         // The file exists, which leaves the text in place of a number as the only fault.
         WriteWithManifest(path, R"({"format": 1, "name": "b", "assets": [
             {"name": "f", "type": "Font", "file": "data.txt", "face": "first"}]})");
     },
     "manifest: assets[0]: \"face\" is not a face number"},
};

// BundleFixture already brings in the GoogleTest base class, so the parameter comes from
// WithParamInterface; TestWithParam would add that base a second time.
class BadBundleFile : public BundleFixture, public ::testing::WithParamInterface<BadFileCase> {};

}  // namespace

// A broken file gives a null bundle and one clear line, leaves nothing registered and does not
// keep the path: the mended file opens at once, synchronously and asynchronously.
TEST_P(BadBundleFile, FailsCleanlyAndFreesThePath) {
    const BadFileCase& test = GetParam();
    const std::string path = temp / "bad.bundle";
    test.write(temp, path);
    std::string reason = test.reason.empty() ? std::string("no ") + BundleManifest::entryName : test.reason;

    EXPECT_EQ(AssetBundle::LoadFromFile(path), nullptr);
    // Exactly one line is expected. This is an ASSERT because the next check indexes the first
    // element.
    ASSERT_EQ(log.Texts(LogType::Error).size(), 1u) << testing::PrintToString(log.Texts(LogType::Error));
    // rfind with position 0 matches only at the start, so this is a prefix test: the line may
    // carry more detail after the reason.
    EXPECT_EQ(log.Texts(LogType::Error)[0].rfind("AssetBundle::LoadFromFile: \"" + path + "\": " + reason, 0),
              0u)
        << log.Texts(LogType::Error)[0];
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());

    // A path that is still taken would give a null request here, so a non-null one shows that the
    // failed synchronous open released it.
    auto request = AssetBundle::LoadFromFileAsync(path);
    ASSERT_NE(request, nullptr);
    // Asking for the bundle finishes the pending open at once, so no frames need to run.
    EXPECT_EQ(request->assetBundle(), nullptr);
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());

    // Overwrites the broken file under the same name. The open that follows works only if both
    // failed attempts let go of the path.
    WriteMainBundle("bad.bundle");
    EXPECT_NE(AssetBundle::LoadFromFile(path), nullptr);
}

// GoogleTest requires these names to be unique and made of letters, digits or underscores, which
// limits what a row's name may contain.
INSTANTIATE_TEST_SUITE_P(AssetBundle, BadBundleFile, ::testing::ValuesIn(badFiles),
                         [](const auto& row) { return std::string(row.param.name); });

namespace {

class BadAssetTest : public BundleFixture {};

// An asset that cannot be made and the reason its error line ends with.
struct BadAssetCase {
    const char* name;
    AssetType type;
    std::string reason;
};

}  // namespace

// Broken assets fail one by one with a line naming bundle, asset and reason; the bundle stays
// usable for its good assets.
TEST_F(BadAssetTest, BrokenAssetsFailAlone) {
    BundleWriter writer("mixed");
    writer.AddTextAsset("good", "good.txt", "fine");
    writer.AddTexture("blurred", "blurred.png", "\x89PNG not really");
    writer.AddAudioClip("hiss", "hiss.wav", "RIFF....WAVEjunk");
    writer.AddShader("ghost", "No/Such Program");
    MaterialDescription material;
    material.shaderName = "Sprites/Default";
    // Type Any lets the lookup find the text asset "good", so the failure comes from the later
    // check of what was found. Asking for Texture2D would report an absent asset instead.
    material.textures = {{"_MainTex", AssetReference{"", "good", AssetType::Any}}};
    writer.AddMaterial("wrongTexture", material);
    MaterialDescription loop;
    // Making this material first needs the material itself. The load has to notice the cycle and
    // end with an error instead of recursing.
    loop.shaderAsset = AssetReference{"", "loop", AssetType::Material};
    writer.AddMaterial("loop", loop);
    MaterialDescription textShader;
    textShader.shaderAsset = AssetReference{"", "good", AssetType::Any};
    writer.AddMaterial("textShader", textShader);
    writer.AddSprite("textSprite", {AssetReference{"", "good", AssetType::Any}});
    writer.AddPrefab("unknownType", "p1.json",
                     R"({"format": 1, "root": {"components": [{"type": "Rocket"}]}})");
    // "Spinner" is a known component type, so the parser gets as far as the field name "mass" and
    // refuses that.
    writer.AddPrefab(
        "unknownField", "p2.json",
        R"({"format": 1, "root": {"components": [{"type": "Spinner", "fields": {"mass": 1}}]}})");
    writer.AddPrefab(
        "wrongValue", "p3.json",
        R"({"format": 1, "root": {"components": [{"type": "Spinner", "fields": {"turns": 1.5}}]}})");
    // "good" exists but is a text asset, whereas the next prefab names "moon", which this bundle
    // does not hold at all. Both are refused while the field is being filled.
    writer.AddPrefab(
        "wrongClass", "p4.json",
        R"({"format": 1, "root": {"components": [{"type": "Spinner", "fields": {"sprite": "good"}}]}})");
    writer.AddPrefab(
        "absentAsset", "p5.json",
        R"({"format": 1, "root": {"components": [{"type": "Spinner", "fields": {"sprite": "moon"}}]}})");
    writer.AddPrefab("notJson", "p6.json", "{ nope");
    writer.AddFont("scribble", "scribble.ttf", "\0\1\0\0 not glyphs");
    // The font bytes are valid; the face number 3 is what cannot be satisfied.
    writer.AddFont("noSuchFace", "face.ttf", LatinFontBytes(), 3);
    auto bundle = AssetBundle::LoadFromFile(Write(writer, "mixed.bundle"));
    // The open succeeds because the manifest is sound; the broken contents are noticed only when
    // an asset is loaded.
    ASSERT_NE(bundle, nullptr);

    const BadAssetCase cases[] = {
        {"blurred", AssetType::Texture2D, "the image in \"blurred.png\" cannot be decoded"},
        {"hiss", AssetType::AudioClip, "the clip in \"hiss.wav\" cannot be decoded"},
        {"ghost", AssetType::Shader, "no registered shader \"No/Such Program\""},
        {"wrongTexture", AssetType::Material, "texture \"_MainTex\" is not a texture"},
        {"loop", AssetType::Material, "refers to itself through its references"},
        {"textShader", AssetType::Material, "its shader \"good\" is not a Shader"},
        {"textSprite", AssetType::Sprite, "its texture \"good\" is not a Texture2D"},
        {"unknownType", AssetType::Prefab, "the prefab document \"p1.json\" was refused"},
        {"unknownField", AssetType::Prefab, "the prefab document \"p2.json\" was refused"},
        {"wrongValue", AssetType::Prefab, "the prefab document \"p3.json\" was refused"},
        {"wrongClass", AssetType::Prefab, "the prefab document \"p4.json\" was refused"},
        {"absentAsset", AssetType::Prefab, "the prefab document \"p5.json\" was refused"},
        {"notJson", AssetType::Prefab, "the prefab document \"p6.json\" was refused"},
        {"scribble", AssetType::Font, "the font in \"scribble.ttf\" cannot be read"},
        {"noSuchFace", AssetType::Font, "the font in \"face.ttf\" cannot be read"},
    };
    for (const BadAssetCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Drops the lines of the previous case, so a match must come from this load.
        log.Clear();
        EXPECT_EQ(bundle->LoadAsset(test.name, test.type), nullptr);
        // For the first row this gives: AssetBundle::LoadAsset: "mixed": Texture2D "blurred": the
        // image in "blurred.png" cannot be decoded.
        const std::string expected =
            "AssetBundle::LoadAsset: \"mixed\": " + std::string(AssetTypeName(test.type)) + " \"" +
            test.name + "\": " + test.reason;
        EXPECT_TRUE(log.Contains(LogType::Error, expected))
            << testing::PrintToString(log.Texts(LogType::Error));
    }
    // The prefab lines are preceded by the parser's own reason.
    log.Clear();
    // This asset already failed in the loop. Loading it again parses the document again and logs
    // the reason anew. The document gives its root no name, so the line shows the prefab's name
    // for it.
    EXPECT_EQ(bundle->LoadAsset("unknownType"), nullptr);
    EXPECT_TRUE(log.Contains(
        LogType::Error,
        "Prefab::FromJson: \"unknownType\": root \"unknownType\": unknown component type \"Rocket\""));
    EXPECT_EQ(bundle->LoadAsset("unknownField"), nullptr);
    EXPECT_TRUE(log.Contains(
        LogType::Error,
        "Prefab::FromJson: \"unknownField\": root \"unknownField\": unknown field \"mass\" of \"Spinner\""));
    // Loaded last, after the failures and after several broken assets referred to it, to show that
    // none of them spoiled it.
    EXPECT_NE(bundle->LoadAsset("good"), nullptr);
}
