/*
 * Checks that bundle descriptions in a source tree become archives the engine can load, and that a
 * bad description stops the build. The fixture writes a small valid tree into a temporary folder,
 * Build runs the packer on it, and Table reads the finished package back as a map from virtual to
 * stored names. Tests then change the tree, rebuild, and compare that map, the stored bytes, or
 * what the engine loads. Loaded bundles, the current package and the component registry belong to
 * the whole process, so tests must not leave them behind for one another.
 */
#include "BundleBuilder.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <stdexcept>

#include "PackBuilder.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AudioClip.h"
#include "engine/bundle/Prefab.h"
#include "engine/bundle/TextAsset.h"
#include "engine/native/NativeLibrary.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/ComponentRegistry.h"
#include "host/files/FingerPrint.h"
#include "host/files/VirtualFileManager.h"
#include "host/files/VirtualFileTableConfig.h"
#include "support/TempDir.h"

namespace PlomPack {
namespace {

namespace fs = std::filesystem;
using PlomTest::TempDir;

const char* const commonBundle = R"({"format": 1, "name": "common",
    "assets": [{"name": "Readme", "type": "TextAsset", "file": "readme.txt"}]})";
// The bundle's name, ui/main, differs from its folder, bundles/ui, so the tests show that stored
// paths follow the name. File paths are relative to the description's folder, and dependencies
// give bundle names, not paths.
const char* const uiBundle = R"({"format": 1, "name": "ui/main", "dependencies": ["common"],
    "assets": [{"name": "notes", "type": "TextAsset", "file": "text/notes.txt"},
               {"name": "panel", "type": "Prefab", "file": "panel.json"}]})";

// A tree with two bundles, the second depending on the first, beside an ordinary file.
class BundleBuilderTest : public testing::Test {
protected:
    void SetUp() override {
        dir.Write("src/file_layout.json", "{}");
        dir.Write("src/README", "readme");
        dir.Write("src/bundles/common/bundle.json", commonBundle);
        dir.Write("src/bundles/common/readme.txt", "common text");
        dir.Write("src/bundles/ui/bundle.json", uiBundle);
        dir.Write("src/bundles/ui/text/notes.txt", "ui notes");
        dir.Write("src/bundles/ui/panel.json", R"({"format": 1, "root": {}})");
    }
    // Both calls clear static state that outlasts the fixture. Without them a later test in the
    // same process could meet a bundle or package from a folder that is already gone.
    void TearDown() override {
        Engine::AssetBundle::ResetAll();
        Engine::NativeLibrary::Reset();
    }

    BuildResult Build(const std::string& out, const std::string& zip = "") {
        BuildOptions options;
        options.source = dir / "src";
        options.out = dir / out;
        options.zip = zip.empty() ? "" : dir / zip;
        return BuildPackage(options);
    }

    // Virtual name -> real path of the built package's table.
    std::map<std::string, std::string> Table(const std::string& out) {
        // Follows the chain a reader of the package needs: fingerprint.json has a fixed name and
        // gives the name of the table file, which changes with its content. An entry holds only
        // its own part, so the group's path, category, resolution and language are joined to it to
        // form both names.
        fs::path assets = dir.Path() / out / "assets";
        auto fingerPrint =
            GameCore::FingerPrint::CreateFromContent(TempDir::Read(assets / "fingerprint.json"));
        auto table = GameCore::VirtualFileTableConfig::CreateFromContent(
            TempDir::Read(assets / fingerPrint.TableFileName()));
        std::map<std::string, std::string> names;
        for (const auto& group : table.layout) {
            for (const auto& entry : group.file) {
                GameCore::VirtualFile file(group.path, group.category, group.resolution, group.language,
                                           entry.filename, entry.size, entry.hash, entry.md5);
                names[file.VirtualName()] = file.RealPath();
            }
        }
        return names;
    }

    TempDir dir;
};

// Bundles are stored under versioned names like every file, and the asset table names them.
TEST_F(BundleBuilderTest, BuildsBundlesAndTheAssetTable) {
    Build("out");
    std::map<std::string, std::string> table = Table("out");
    EXPECT_EQ(table.count("README"), 1u);
    for (const auto& [name, real] : table) {
        EXPECT_FALSE(name.starts_with("bundles/")) << name;
    }
    // Indexing the map yields an empty string for a name the table lacks, so a missing bundle
    // fails at the prefix checks below. With position 0, rfind tests only the start of the string:
    // 0 means the prefix matched.
    std::string common = table["assetBundles/common.bundle"];
    std::string ui = table["assetBundles/ui/main.bundle"];
    ASSERT_EQ(common.rfind("assetBundles/common.", 0), 0u) << common;
    ASSERT_EQ(ui.rfind("assetBundles/ui/main.", 0), 0u) << ui;
    ASSERT_EQ(table["assetBundles/asset.json"].rfind("assetBundles/asset.", 0), 0u);

    fs::path assets = dir.Path() / "out/assets";
    auto document = nlohmann::json::parse(TempDir::Read(assets / table["assetBundles/asset.json"]));
    // Comparing parsed documents ignores key order and white space but not array order. Asset
    // paths are in small letters, so Readme is listed as text/common/readme. A dependency is given
    // by the stored file name with its hash, not by the bundle name.
    EXPECT_EQ(document, nlohmann::json::parse(R"({"bundle": [
        {"filename": ")" + common + R"(", "asset": ["text/common/readme"], "depend": []},
        {"filename": ")" + ui + R"(", "asset": ["text/ui/main/notes", "prefab/ui/main/panel"],
         "depend": [")" + common + R"("]}]})"));

    // Each stored bundle loads, and its assets are the described files.
    auto bundle = Engine::AssetBundle::LoadFromFile((assets / ui).string());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->name, "ui/main");
    auto notes = bundle->LoadAsset<Engine::TextAsset>("notes");
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->text(), "ui notes");
}

// The host finds the asset table by its virtual name and each bundle by the name the table gives;
// bundles are stored uncompressed in the zip, so the host reads their entries in place.
TEST_F(BundleBuilderTest, ManagerFindsTheAssetTableAndBundles) {
    Build("out", "out.zip");
    ASSERT_TRUE(Engine::NativeLibrary::SetPackage(dir / "out.zip"));
    GameCore::VirtualFileManager manager(dir / "writable", dir / "temp");
    ASSERT_TRUE(manager.Init(nullptr));
    std::string found = manager.SearchFile("assetBundles/asset.json");
    ASSERT_EQ(found.rfind("assets/assetBundles/asset.", 0), 0u) << found;
    // Dropping the 7 characters of "assets/" leaves the path inside the assets folder, which the
    // same build wrote beside the zip.
    auto document = nlohmann::json::parse(TempDir::Read(dir.Path() / "out/assets" / found.substr(7)));
    for (const auto& entry : document["bundle"]) {
        EXPECT_EQ(manager.SearchFile(entry["filename"]), "assets/" + entry["filename"].get<std::string>());
        EXPECT_NE(Engine::NativeLibrary::OpenPackagedFile("assets/" + entry["filename"].get<std::string>()), nullptr);
    }
    // The manager did find this entry, so a null here means that it cannot be opened in place,
    // unlike the bundles. It shows that the check in the loop tells the two kinds of storage
    // apart.
    EXPECT_EQ(Engine::NativeLibrary::OpenPackagedFile(found), nullptr);
}

// Bundle entries carry a fixed time, so a rebuild gives the same hash and clients fetch nothing.
TEST_F(BundleBuilderTest, SameTreeGivesSameBundles) {
    Build("one", "one.zip");
    Build("two", "two.zip");
    EXPECT_EQ(TempDir::Read(dir.Path() / "one.zip"), TempDir::Read(dir.Path() / "two.zip"));
    std::string bundle = (dir.Path() / "one/assets" / Table("one")["assetBundles/common.bundle"]).string();
    zip_t* archive = zip_open(bundle.c_str(), ZIP_RDONLY, nullptr);
    ASSERT_NE(archive, nullptr);
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        ASSERT_EQ(zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat), 0);
        // The value is in Unix seconds: 3652 days of 86400 seconds after the start of 1970, which
        // is 1 January 1980 in UTC, the first date that the zip format's DOS time can hold.
        EXPECT_EQ(stat.mtime, 315532800) << stat.name;
    }
    zip_discard(archive);
}

// A tree without descriptions still gets an asset table, unless it brings its own.
TEST_F(BundleBuilderTest, TreeWithoutBundles) {
    fs::remove_all(dir.Path() / "src/bundles");
    Build("empty");
    std::map<std::string, std::string> table = Table("empty");
    EXPECT_EQ(TempDir::Read(dir.Path() / "empty/assets" / table["assetBundles/asset.json"]),
              "{\n    \"bundle\": []\n}\n");
    // With no description in the tree, a supplied asset table is taken byte for byte: its one-line
    // form is kept, and the bundle it names need not exist in the tree. Beside descriptions such a
    // file is an error, as the OwnAssetTable case below shows.
    dir.Write("src/assetBundles/asset.json", R"({"bundle": [{"filename": "assetBundles/x.1.ab"}]})");
    Build("own");
    table = Table("own");
    EXPECT_EQ(TempDir::Read(dir.Path() / "own/assets" / table["assetBundles/asset.json"]),
              R"({"bundle": [{"filename": "assetBundles/x.1.ab"}]})");
}

// One way to spoil the good tree: file, a path below src, is created or overwritten with text, and
// the build's error must contain message.
struct BadBundle {
    const char* name;
    const char* file;
    const char* text;
    const char* message;
};

// A component type the host registers.
class PackMarker : public Engine::Cloneable<PackMarker, Engine::Behaviour> {};

// Builds a complete WAV in memory: RIFF header, fmt chunk, data chunk. The RIFF size leaves out
// the first 8 bytes, so it counts 4 for WAVE, 24 for the fmt chunk, 8 for the data header, and the
// samples. Three samples make data 6, the RIFF size 42 and the whole file 50 bytes.
std::string MonoWav16(std::initializer_list<std::int16_t> samples) {
    // WAV numbers are little-endian, so the low byte goes first whatever the machine's own order:
    // 8000, or 0x1F40, is written as 40 1F 00 00.
    auto u32 = [](std::string& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out += static_cast<char>(v >> (8 * i) & 0xff);
        }
    };
    auto u16 = [](std::string& out, std::uint16_t v) {
        out += static_cast<char>(v & 0xff);
        out += static_cast<char>(v >> 8);
    };
    auto data = static_cast<std::uint32_t>(samples.size() * 2);
    std::string wav = "RIFF";
    u32(wav, 36 + data);
    wav += "WAVEfmt ";
    u32(wav, 16);
    u16(wav, 1);  // integer PCM
    u16(wav, 1);
    u32(wav, 8000);
    u32(wav, 16000);
    u16(wav, 2);
    u16(wav, 16);
    wav += "data";
    u32(wav, data);
    for (std::int16_t sample : samples) {
        // The cast keeps the two's complement bits, so -16384 becomes 0xC000 and is stored as 00
        // C0.
        u16(wav, static_cast<std::uint16_t>(sample));
    }
    return wav;
}

// Images, sounds and prefabs the host reads pass the packer's checks and load from the bundle.
TEST_F(BundleBuilderTest, AssetsTheHostReadsBuild) {
    // The packer checks prefab components against the registry of this process, so the type must
    // be registered before Build.
    Engine::ComponentRegistry::Register<PackMarker>("PackMarker");
    Engine::Image image{2, 2, std::vector<Engine::Color32>(4, Engine::Color32(10, 20, 30, 255))};
    std::string error;
    std::vector<std::uint8_t> png = Engine::ImageCodec::EncodePng(image, error);
    ASSERT_FALSE(png.empty()) << error;
    dir.Write("src/bundles/media/bundle.json", R"({"format": 1, "name": "media", "assets": [
        {"name": "pic", "type": "Texture2D", "file": "pic.png"},
        {"name": "beep", "type": "AudioClip", "file": "beep.wav"},
        {"name": "lamp", "type": "Prefab", "file": "lamp.json"}]})");
    dir.Write("src/bundles/media/pic.png", std::string(png.begin(), png.end()));
    dir.Write("src/bundles/media/beep.wav", MonoWav16({0, 16384, -16384}));
    dir.Write("src/bundles/media/lamp.json",
              R"({"format": 1, "root": {"name": "Lamp", "components": [{"type": "PackMarker"}]}})");
    Build("out");
    auto bundle = Engine::AssetBundle::LoadFromFile(
        (dir.Path() / "out/assets" / Table("out")["assetBundles/media.bundle"]).string());
    ASSERT_NE(bundle, nullptr);
    EXPECT_NE(bundle->LoadAsset<Engine::Texture2D>("pic"), nullptr);
    EXPECT_NE(bundle->LoadAsset<Engine::AudioClip>("beep"), nullptr);
    EXPECT_NE(bundle->LoadAsset<Engine::Prefab>("lamp"), nullptr);
    Engine::ComponentRegistry::Unregister("PackMarker");
}

// A description that cannot become a working bundle stops the build with the description and the
// reason, and leaves the package built before.
TEST_F(BundleBuilderTest, BadDescriptionsFailWithAMessage) {
    // With PackMarker known, the last case gets past the root's component and fails at Rocket in
    // the child, which also covers how the message spells the path.
    Engine::ComponentRegistry::Register<PackMarker>("PackMarker");
    Build("out");
    std::map<std::string, std::string> before = Table("out");
    // TakenName reports the bad description as the owner because bundles/bad is met before
    // bundles/common. CaseTwin gets past the name check, since Common and common differ, but both
    // lead to text/common/readme. Circle replaces common with a bundle that needs ui/main, which
    // already needs common.
    const BadBundle cases[] = {
        {"NotAManifest", "bundles/bad/bundle.json", "{}", "bundles/bad/bundle.json\": missing \"format\""},
        {"EscapingName", "bundles/bad/bundle.json", R"({"format": 1, "name": "../up", "assets": []})",
         "the name \"../up\" is not a plain relative path"},
        {"TakenName", "bundles/bad/bundle.json", R"({"format": 1, "name": "common", "assets": []})",
         "the name \"common\" is taken by \"bundles/bad/bundle.json\""},
        {"CaseTwin", "bundles/bad/bundle.json",
         R"({"format": 1, "name": "Common", "assets": [{"name": "readme", "type": "TextAsset", "file": "x"}]})",
         "the asset path \"text/common/readme\" is already taken"},
        {"UnknownDependency", "bundles/bad/bundle.json",
         R"({"format": 1, "name": "bad", "dependencies": ["nowhere"], "assets": []})",
         "depends on \"nowhere\", which no description in the tree names"},
        {"Circle", "bundles/common/bundle.json",
         R"({"format": 1, "name": "common", "dependencies": ["ui/main"], "assets": []})",
         "in a circle: common -> ui/main -> common"},
        {"SlashInAssetName", "bundles/bad/bundle.json",
         R"({"format": 1, "name": "bad", "assets": [{"name": "a/b", "type": "TextAsset", "file": "x"}]})",
         "the asset name \"a/b\" holds a \"/\""},
        {"MissingFile", "bundles/bad/bundle.json",
         R"({"format": 1, "name": "bad", "assets": [{"name": "gone", "type": "TextAsset", "file": "gone.txt"}]})",
         "cannot read \"gone.txt\" of \"gone\""},
        {"OwnAssetTable", "assetBundles/asset.json", R"({"bundle": []})",
         "holds its own assetBundles/asset.json"},
        // Files the host could not read when the asset loads.
        {"ImageDoesNotDecode", "bundles/bad/bundle.json",
         R"({"format": 1, "name": "bad", "assets": [{"name": "pic", "type": "Texture2D", "file": "x"}]})",
         "bundles/bad/bundle.json\": the image \"x\" of \"pic\" does not decode"},
        {"NotAWav", "bundles/bad/bundle.json",
         R"({"format": 1, "name": "bad", "assets": [{"name": "beep", "type": "AudioClip", "file": "x"}]})",
         "the sound \"x\" of \"beep\" is not a WAV the host reads: AudioClip::FromWav"},
        {"NotAFont", "bundles/bad/bundle.json",
         R"({"format": 1, "name": "bad", "assets": [{"name": "sans", "type": "Font", "file": "x"}]})",
         "the font \"x\" of \"sans\" is not a font the host reads: Font::FromMemory"},
        {"PrefabNotJson", "bundles/bad/bundle.json",
         R"({"format": 1, "name": "bad", "assets": [{"name": "door", "type": "Prefab", "file": "x"}]})",
         "the prefab \"x\" of \"door\" is not JSON"},
        {"PrefabNamesUnknownComponent", "bundles/ui/panel.json",
         R"({"format": 1, "root": {"name": "Panel", "components": [{"type": "PackMarker"}],
             "children": [{"name": "Lamp", "components": [{"type": "Rocket"}]}]}})",
         "bundles/ui/bundle.json\": the prefab \"panel.json\" of \"panel\": root \"Panel\"/children[0] "
         "\"Lamp\": "
         "unknown component \"Rocket\""},
    };
    for (const BadBundle& c : cases) {
        fs::path file = dir.Path() / "src" / c.file;
        // An empty string stands for a file that was not there, which decides below between
        // removing the file and writing the old text back.
        std::string original = fs::exists(file) ? TempDir::Read(file) : "";
        // One letter is no image, sound, font or JSON, so the same file serves the cases that need
        // unreadable content.
        dir.Write(std::string("src/bundles/bad/x"), "x");
        dir.Write(std::string("src/") + c.file, c.text);
        try {
            Build("out");
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.name << ": " << error.what();
        }
        // Each case must start from the good tree: a broken common or panel left behind would make
        // the next case fail for the wrong reason.
        if (original.empty()) {
            fs::remove(file);
        } else {
            dir.Write(std::string("src/") + c.file, original);
        }
        // Stored names hold content hashes, so an equal table means that the earlier package's
        // names and versions still stand.
        EXPECT_EQ(Table("out"), before) << c.name;
        EXPECT_FALSE(fs::exists(dir.Path() / "out/assets.part")) << c.name;
    }
    Engine::ComponentRegistry::Unregister("PackMarker");
}

}  // namespace
}  // namespace PlomPack
