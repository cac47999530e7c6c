#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Delegate.h"
#include "engine/base/Log.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Player.h"
#include "host/assets/AssetManager.h"
#include "host/core/TaskPool.h"
#include "host/files/VirtualFileManager.h"
#include "support/TempDir.h"

namespace AssetsTest {

class Entry : public Engine::Cloneable<Entry, Engine::Behaviour> {};

// A PNG of the given size.
std::string PngBytes(int width = 2, int height = 2);

// A bundle described by the test: its file name in the table, manifest name, dependencies (file
// names) and textures, each with a sprite "s_<texture>" over it.
struct TestBundle {
    std::string file;
    std::string name;
    std::vector<std::string> depend;
    std::vector<std::string> textures;
};

// A manager over a virtual file manager whose cache folder holds the bundles and the asset table,
// an entry behaviour for routines and a headless player whose Update step runs the main pool.
class AssetFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the bundle into the cache under its file name.
    void WriteBundle(const TestBundle& bundle);
    void WriteBundle(const std::string& file, const Engine::BundleWriter& writer);
    // The table's text from the bundles: asset paths are "texture/<t>" and "sprite/s_<t>".
    static std::string TableOf(const std::vector<TestBundle>& bundles);
    void WriteTable(const std::string& json);
    // Writes every bundle and the table, then Init.
    void Build(const std::vector<TestBundle>& bundles);
    bool InitManager();

    void Frames(int count);
    // Frames until `done` or the limit; the frames run.
    int FramesUntil(const std::function<bool()>& done, int limit = 200);
    GameCore::AssetManager::AssetBundleSurrogate* Record(const std::string& file);
    std::string CachePath(const std::string& relative) const;

    PlomTest::TempDir temp;
    Engine::LogCapture log;
    std::unique_ptr<GameCore::VirtualFileManager> files;
    std::unique_ptr<GameCore::TaskPool> pool;
    std::unique_ptr<GameCore::AssetManager> manager;
    std::unique_ptr<Engine::Player> player;
    Engine::ScopedConnection frame;
    Engine::ScopedConnection poolHook;
    Entry* entry = nullptr;
    int engineCollections = 0;
};

}  // namespace AssetsTest
