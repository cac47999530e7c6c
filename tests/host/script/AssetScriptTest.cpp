// The asset manager as scripts reach it: a package built by plompack from a small source tree with
// one bundle (a prefab with a child and authored component fields, and a text), booted through the
// engine's start-up, its "main.lua" loading the prefab synchronously and asynchronously.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "HostSession.h"
#include "engine/base/Log.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetMemory.h"
#include "engine/bundle/AsyncOperation.h"
#include "engine/bundle/LoadingBudget.h"
#include "engine/crash/CrashReporter.h"
#include "engine/java/DesktopJavaHost.h"
#include "engine/java/JavaBridge.h"
#include "engine/native/NativeLibrary.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Application.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/ComponentFields.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Time.h"
#include "engine/scene/Transform.h"
#include "host/app/GameEngine.h"
#include "host/app/GameMain.h"
#include "host/app/HostAssembly.h"
#include "host/net/DownloadManager.h"
#include "host/script/LuaManager.h"
#include "support/TempDir.h"
#include "support/package/PackageBuilder.h"
#include "support/process/ResetProcess.h"

namespace {

namespace fs = std::filesystem;

const fs::path GameSource = fs::path(PLOM_SOURCE_DIR) / "tests/host/script/fixtures/assets/game";

// The component the fixture's prefab authors.
class PieceMarker : public Engine::Cloneable<PieceMarker, Engine::Behaviour> {
public:
    int colourIndex = 0;
    float speed = 0.0f;
    std::string kind;
    Engine::Color tint;
};

using ScriptTest::HostSession;

// What the fixture's package needs of the host: its component type, and frames that wait for the
// workers so a load takes the frames it would take on a device, however busy this machine is.
void PrepareSession() {
    Engine::AsyncOperation::WaitForWorkersEachFrame(true);
    Engine::ComponentRegistry::Register<PieceMarker>("PieceMarker");
    Engine::ComponentFields::Add("PieceMarker", "colourIndex", &PieceMarker::colourIndex);
    Engine::ComponentFields::Add("PieceMarker", "speed", &PieceMarker::speed);
    Engine::ComponentFields::Add("PieceMarker", "kind", &PieceMarker::kind);
    Engine::ComponentFields::Add("PieceMarker", "tint", &PieceMarker::tint);
}

// The fixture tree as a package, after `edit` changed a copy of it.
std::string BuildPackage(PlomTest::PackageBuilder& builder, void (*edit)(PlomTest::PackageBuilder&) = nullptr) {
    builder.AddTree(GameSource);
    if (edit != nullptr) {
        edit(builder);
    }
    // The packer checks prefabs against the component types the host registers.
    Engine::ComponentRegistry::Register<PieceMarker>("PieceMarker");
    return builder.BuildFolder();
}

class AssetScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = std::make_unique<HostSession>(writable.Path().string(), BuildPackage(work), PrepareSession);
        if (!session->RunUntil("loaded")) {
            std::string lines;
            for (const auto& line : capture.Lines()) {
                lines += line.text + "\n";
            }
            FAIL() << session->Run("return table.concat(events or {}, ', ')") << "\n" << lines;
        }
    }
    void TearDown() override { session.reset(); }

    std::vector<std::string> Events() const {
        std::string joined = session->Run("return table.concat(events, '|')");
        std::vector<std::string> events;
        std::size_t start = 0;
        for (std::size_t bar = joined.find('|'); bar != std::string::npos; bar = joined.find('|', start)) {
            events.push_back(joined.substr(start, bar - start));
            start = bar + 1;
        }
        events.push_back(joined.substr(start));
        return events;
    }

    PlomTest::PackageBuilder work;
    PlomTest::TempDir writable;
    Engine::LogCapture capture;
    std::unique_ptr<HostSession> session;
};

// Both clones carry the authored tree: placement, the child, and every field of both components.
TEST_F(AssetScriptTest, PrefabBuildsWithAuthoredFields) {
    for (const char* name : {"SyncPiece", "AsyncPiece"}) {
        SCOPED_TRACE(name);
        Engine::GameObject* root = Engine::GameObject::Find(name);
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(root->activeInHierarchy());
        EXPECT_EQ(root->transform()->localPosition(), Engine::Vector3(1, 2, 0));
        auto* marker = root->GetComponent<PieceMarker>();
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->colourIndex, 3);
        EXPECT_FLOAT_EQ(marker->speed, 1.5f);
        EXPECT_EQ(marker->kind, "bomb");
        EXPECT_EQ(marker->tint, Engine::Color(1, 0.5f, 0, 1));

        ASSERT_EQ(root->transform()->childCount(), 1u);
        Engine::Transform* glow = root->transform()->GetChild(0);
        EXPECT_EQ(glow->gameObject()->name, "Glow");
        EXPECT_EQ(glow->localScale(), Engine::Vector3(2, 2, 1));
        auto* childMarker = glow->gameObject()->GetComponent<PieceMarker>();
        ASSERT_NE(childMarker, nullptr);
        EXPECT_EQ(childMarker->colourIndex, 7);
        EXPECT_EQ(childMarker->kind, "glow");
        EXPECT_FLOAT_EQ(childMarker->speed, 0.0f);
    }
}

// The multi-asset load reported through the Lua callbacks: progress from zero, each path as the
// script gave it, completion last, and no error.
TEST_F(AssetScriptTest, AsyncLoadReportsThroughLuaCallbacks) {
    std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events.front(), "progress 2 0");
    EXPECT_EQ(events.back(), "complete");
    std::vector<std::string> loads;
    std::vector<std::string> progress;
    for (const std::string& event : events) {
        (event.starts_with("load ") ? loads : progress).push_back(event);
    }
    std::sort(loads.begin(), loads.end());
    EXPECT_EQ(loads, (std::vector<std::string>{"load prefab/board/piece", "load text/board/notes"}));
    EXPECT_EQ(progress,
              (std::vector<std::string>{"progress 2 0", "progress 2 1", "progress 2 2", "complete"}));
    EXPECT_TRUE(capture.Texts(Engine::LogType::Error).empty());
}

// What scripts see of the manager: the listed members, answering as the manager does, and nothing else.
TEST_F(AssetScriptTest, ScriptSurface) {
    struct Case {
        const char* name;
        const char* chunk;
        const char* expected;
    };
    const Case cases[] = {
        {"one manager",
         "local e = GameCore.GameEngine.Instance return tostring(e.AssetManager == e.AssetManager)", "true"},
        {"lookup ignores case",
         "return tostring(GameCore.GameEngine.Instance.AssetManager:HasAsset('Text/Board/Notes'))", "true"},
        {"unknown path",
         "return tostring(GameCore.GameEngine.Instance.AssetManager:HasAsset('text/board/none'))", "false"},
        {"bundle on disk",
         "return tostring(GameCore.GameEngine.Instance.AssetManager:IsAssetExist('text/board/notes'))",
         "true"},
        {"nothing missing",
         "local m = GameCore.GameEngine.Instance.AssetManager "
         "return #m:GetNotExistDependBundleFileNames('prefab/board/piece') .. ' ' .. "
         "#m:GetNotExistDependBundleVirtualFiles('prefab/board/piece')",
         "0 0"},
        {"typed getter refuses another type",
         "return tostring(GameCore.GameEngine.Instance.AssetManager:GetTexture2D('prefab/board/piece'))",
         "nil"},
        {"any type", "return GameCore.GameEngine.Instance.AssetManager:GetAsset('text/board/notes').name",
         "notes"},
        {"typed getters hand out their objects",
         "local m = GameCore.GameEngine.Instance.AssetManager "
         "local t, s = m:GetTexture2D('texture/board/dot'), m:GetSprite('sprite/board/dot') "
         "local a, sh = m:GetAudioClip('audio/board/click'), m:GetShader('shader/board/sprites') "
         "return t.width .. 'x' .. t.height .. ' ' .. s.rect.width .. ' ' .. tostring(s.texture == t) .. ' ' .. "
         "a.samples .. '@' .. a.frequency .. ' ' .. tostring(sh == Engine.Shader.Find('Sprites/Default'))",
         "8x4 4 true 100@1000 true"},
        {"unlisted members",
         "local m = GameCore.GameEngine.Instance.AssetManager "
         "return tostring(m.LoadAssetAsync) .. tostring(m.LoadAssetBundle) .. tostring(m.name2bundle)",
         "nilnilnil"},
        {"own manager before Init", "return tostring(GameCore.AssetManager():HasAsset('text/board/notes'))",
         "false"},
        {"own manager after Init",
         "local m = GameCore.AssetManager() "
         "return tostring(m:Init(GameCore.GameEngine.Instance) and m:HasAsset('text/board/notes'))",
         "true"},
        {"number for a callback",
         "local ok, err = pcall(function() GameCore.GameEngine.Instance.AssetManager:LoadAssetsAsync({}, 5) "
         "end) "
         "return tostring(ok) .. ' ' .. tostring(err:find('expect valid Delegate', 1, true) ~= nil)",
         "false true"},
        {"path list entry not a string",
         "local ok = pcall(function() GameCore.GameEngine.Instance.AssetManager:LoadAssetsAsync({1, {}}) "
         "end) "
         "return tostring(ok)",
         "false"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(session->Run(c.chunk), c.expected) << c.name;
    }
}

// A path the table lacks fails the load once through the error callback, never completes, and
// names the path in the log.
TEST_F(AssetScriptTest, AsyncLoadFailureReachesErrorCallback) {
    session->Run(R"(
        failures, completions = {}, 0
        GameCore.GameEngine.Instance.AssetManager:LoadAssetsAsync({"text/board/notes", "prefab/board/missing"},
            nil, nil, function() completions = completions + 1 end,
            function(path) failures[#failures + 1] = path end)
    )");
    ASSERT_TRUE(session->RunUntil("#failures > 0"));
    for (int i = 0; i < 10; ++i) {
        session->RunUntil("false", 1);
    }
    EXPECT_EQ(session->Run("return table.concat(failures, ',') .. ' ' .. completions"),
              "prefab/board/missing 0");
    EXPECT_TRUE(
        capture.Contains(Engine::LogType::Error, "cannot find assetBundleName for prefab/board/missing"));
}

// Collection frees the prefab once nothing holds it (the clones do not) and unloads its bundle: at
// once through the engine's GarbageCollect, over frames through the manager's, which calls back once.
TEST_F(AssetScriptTest, GarbageCollectUnloadsUnusedBundles) {
    const std::string loaded =
        "return tostring(GameCore.GameEngine.Instance.AssetManager:IsAssetLoaded('prefab/board/piece'))";
    EXPECT_EQ(session->Run(loaded), "true");
    session->Run("GameCore.GameEngine.Instance:GarbageCollect()");
    EXPECT_EQ(session->Run(loaded), "false");
    EXPECT_TRUE(capture.Contains(Engine::LogType::Info, "unloaded"));
    EXPECT_NE(Engine::GameObject::Find("SyncPiece"), nullptr);

    session->Run(R"(
        collected = 0
        local m = GameCore.GameEngine.Instance.AssetManager
        m:GetPrefab('prefab/board/piece')
        m:GarbageCollect(function() collected = collected + 1 end)
    )");
    ASSERT_TRUE(session->RunUntil("collected > 0"));
    session->RunUntil("false", 5);
    EXPECT_EQ(session->Run("return collected"), "1");
    EXPECT_EQ(session->Run(loaded), "false");
}

// A second start-up (scripts may make one) builds a new manager; it loads the bundle its
// predecessor had open, and the clones made before keep their assets.
TEST_F(AssetScriptTest, SecondInitLoadsBundlesAgain) {
    session->Run("local e = GameCore.GameEngine.Instance e:Init(e.Behaviour, nil)");
    EXPECT_EQ(
        session->Run("local p = GameCore.GameEngine.Instance.AssetManager:GetPrefab('prefab/board/piece') "
                     "local o = p:Instantiate() o.name = 'LaterPiece' return o.transform.childCount"),
        "1");
    EXPECT_TRUE(capture.Texts(Engine::LogType::Error).empty());
    Engine::GameObject* before = Engine::GameObject::Find("SyncPiece");
    ASSERT_NE(before, nullptr);
    ASSERT_NE(before->GetComponent<PieceMarker>(), nullptr);
    EXPECT_EQ(before->GetComponent<PieceMarker>()->kind, "bomb");
}

// Through the product's frame (the engine's task pool, bundle loads on the player): 100 sprites
// asked for by a script load in a handful of frames, each reported once.
TEST(AssetScriptLoading, ManySpritesLoadInAFewFrames) {
    PlomTest::PackageBuilder work;
    PlomTest::TempDir writable;
    Engine::LogCapture capture;
    std::string package = BuildPackage(work, [](PlomTest::PackageBuilder& tree) {
        std::string assets;
        const std::vector<std::uint8_t> bytes = Engine::Texture2D(4, 4).EncodeToPNG();
        const std::string png(bytes.begin(), bytes.end());
        for (int i = 0; i < 100; ++i) {
            const std::string name = "p" + std::to_string(i);
            tree.Add("bundles/pieces/" + name + ".png", png);
            assets += std::string(i > 0 ? "," : "") + R"({"name": ")" + name + R"(", "type": "Texture2D", "file": ")" +
                      name + R"(.png"}, {"name": "s_)" + name + R"(", "type": "Sprite", "texture": ")" + name + R"("})";
        }
        tree.Add("bundles/pieces/bundle.json", R"({"format": 1, "name": "pieces", "assets": [)" + assets + "]}");
    });
    HostSession session(writable.Path().string(), package, PrepareSession);
    // Frame counts hold on a busy machine too.
    Engine::LoadingBudget::SetMilliseconds(1000);
    ASSERT_TRUE(session.RunUntil("loaded"));
    session.Run(R"(
        order, done = {}, false
        local paths = {}
        for i = 0, 99 do paths[#paths + 1] = "sprite/pieces/s_p" .. i end
        GameCore.GameEngine.Instance.AssetManager:LoadAssetsAsync(paths,
            function(path) order[#order + 1] = path end, nil, function() done = true end,
            function(path) order[#order + 1] = "error " .. path end)
    )");
    EXPECT_TRUE(session.RunUntil("done", 8));
    EXPECT_EQ(session.Run("table.sort(order) local sorted = {} for i = 0, 99 do sorted[#sorted + 1] = "
                          "'sprite/pieces/s_p' .. i end table.sort(sorted) "
                          "return tostring(table.concat(order, ',') == table.concat(sorted, ','))"),
              "true");
    EXPECT_TRUE(capture.Texts(Engine::LogType::Error).empty());
}

// An asset table that is not a document stops start-up before the scripts run.
TEST(AssetScriptStartup, BrokenTableStopsStartup) {
    PlomTest::PackageBuilder work;
    PlomTest::TempDir writable;
    Engine::LogCapture capture;
    std::string package = BuildPackage(work, [](PlomTest::PackageBuilder& tree) {
        tree.Remove("bundles").Add("assetBundles/asset.json", "[not a table");
    });

    HostSession session(writable.Path().string(), package, PrepareSession);
    EXPECT_TRUE(capture.Contains(
        Engine::LogType::Error, "GameEngine::Init: the asset manager cannot read its table; start-up stops"));
    EXPECT_EQ(session.Run("return tostring(events)"), "nil");
}

}  // namespace
