#include <gtest/gtest.h>

#include <memory>

#include "engine/bundle/AsyncOperation.h"
#include "engine/scene/Player.h"
#include "engine/tween/TweenManager.h"
#include "host/app/HostAssembly.h"
#include "support/process/ResetProcess.h"

namespace {

// Counts the frames that advanced it.
class CountingOperation : public Engine::AsyncOperation {
public:
    int steps = 0;

protected:
    void Step() override { ++steps; }
};

class HostAssembly : public PlomTest::ProcessTest {};

// The product's frame carries work of every module that joins it; once its connection goes,
// frames carry none.
TEST_F(HostAssembly, FrameRunsItsModulesUntilDetached) {
    Engine::Player player({Engine::PlayerMode::Headless, 10, 0});
    Engine::ScopedConnection frame = GameCore::AttachHostFrame(player);
    float value = 0.0f;
    Engine::TweenManager::Instance().To([&value] { return value; }, [&value](float v) { value = v; }, 1.0f, 1.0f);
    auto operation = std::make_shared<CountingOperation>();
    Engine::AsyncOperation::Enqueue(operation);

    player.Frame();
    player.Frame();
    EXPECT_GT(value, 0.0f);
    EXPECT_EQ(operation->steps, 2);

    frame = {};
    const float detached = value;
    player.Frame();
    EXPECT_EQ(value, detached);
    EXPECT_EQ(operation->steps, 2);
}

}  // namespace
