/*
 * Checks how a BaseManager starts routines: it keeps the engine pointer given to Init, passes it
 * to the installed entryBehaviour service and runs the routine on the behaviour that comes back.
 * If the service, the behaviour or the routine is absent, the result is an empty coroutine.
 * Services and scene are shared state, so the fixture clears both after each test.
 */
#include "host/core/BaseManager.h"

#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Time.h"
#include "host/core/EngineServices.h"

namespace GameCore {
namespace {

class Entry : public Engine::Cloneable<Entry, Engine::Behaviour> {};

// The using declaration gives the tests public access to StartCoroutine.
class ProbeManager : public BaseManager {
public:
    using BaseManager::StartCoroutine;
};

// Runs without end, so the count tells how often it was resumed. The int must outlive the routine.
Engine::Routine CountFrames(int* frames) {
    while (true) {
        ++*frames;
        co_await Engine::WaitForNextFrame();
    }
}

// Routines start on the behaviour the engine's services name; without one nothing starts.
class BaseManagerTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::Scene::Reset(); }
    void TearDown() override {
        // An installed lambda may capture a test's locals by reference, so it must not outlast the
        // test.
        EngineServices::Install({});
        Engine::Scene::Reset();
        Engine::Object::FlushDestroyed();
        Engine::Time::Reset();
    }

    ProbeManager manager;
};

TEST_F(BaseManagerTest, InitStoresTheEngine) {
    auto* engine = reinterpret_cast<GameEngine*>(&manager);  // never dereferenced: an identity only
    EXPECT_EQ(manager.Engine(), nullptr);
    EXPECT_TRUE(manager.Init(engine));
    EXPECT_EQ(manager.Engine(), engine);
}

TEST_F(BaseManagerTest, StartCoroutineRunsOnTheEngineBehaviour) {
    Entry* entry = Engine::GameObject::Create("GameMain")->AddComponent<Entry>();
    GameEngine* asked = reinterpret_cast<GameEngine*>(&manager);
    GameEngine* seen = nullptr;
    EngineServices::Install({.entryBehaviour = [&](GameEngine* engine) -> Engine::Behaviour* {
        seen = engine;
        return entry;
    }});
    manager.Init(asked);

    int frames = 0;
    Engine::Coroutine routine = manager.StartCoroutine(CountFrames(&frames));
    EXPECT_TRUE(routine);
    EXPECT_EQ(seen, asked);
    EXPECT_EQ(frames, 1);
    Engine::Player player;
    player.Frame();
    player.Frame();
    // One run at the start, before any frame, and one for each of the two frames: 1 + 2 = 3.
    EXPECT_EQ(frames, 3);
}

TEST_F(BaseManagerTest, NothingStartsWithoutRoutineOrBehaviour) {
    int frames = 0;
    EXPECT_FALSE(manager.StartCoroutine(CountFrames(&frames)));

    EngineServices::Install({.entryBehaviour = [](GameEngine*) -> Engine::Behaviour* { return nullptr; }});
    EXPECT_FALSE(manager.StartCoroutine(CountFrames(&frames)));

    Entry* entry = Engine::GameObject::Create("GameMain")->AddComponent<Entry>();
    EngineServices::Install({.entryBehaviour = [entry](GameEngine*) -> Engine::Behaviour* { return entry; }});
    Engine::LogCapture log;
    EXPECT_FALSE(manager.StartCoroutine(Engine::Routine()));
    EXPECT_TRUE(log.Lines().empty());
    // CountFrames was called twice, yet its body has not run: making a routine does not start it.
    EXPECT_EQ(frames, 0);
}

}  // namespace
}  // namespace GameCore
