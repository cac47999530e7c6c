#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/tween/TweenManager.h"
#include "support/process/ResetProcess.h"

namespace TweenTest {

// Every test starts from a fresh manager and leaves one behind; Step drives it as the player would.
class TweenFixture : public ::testing::Test {
protected:
    void SetUp() override { PlomTest::ResetProcess(); }
    void TearDown() override { PlomTest::ResetProcess(); }

    static Engine::TweenManager& Tweens() { return Engine::TweenManager::Instance(); }
    static void Step(float deltaTime, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            Engine::TweenManager::Instance().Update(deltaTime, deltaTime);
        }
    }
    // A linear float tween of `value` towards `end`.
    Engine::Tweener Linear(float end, float duration) {
        return Tweens()
            .To([this] { return value; }, [this](float v) { value = v; }, end, duration)
            .SetEase(Engine::Ease::Linear);
    }
    Engine::TweenCallback Note(std::string what) {
        return [this, what] { journal.push_back(what); };
    }

    float value = 0.0f;
    std::vector<std::string> journal;
    Engine::LogCapture log;
};

}  // namespace TweenTest
