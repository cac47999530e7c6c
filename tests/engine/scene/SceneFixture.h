#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Object.h"
#include "engine/scene/Application.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/HostMessageQueue.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Screen.h"
#include "engine/scene/SystemInfo.h"
#include "engine/scene/Time.h"
#include "support/process/ResetProcess.h"

namespace SceneTest {

inline void ResetAll() {
    PlomTest::ResetProcess();
}

// Every test starts from an empty scene and default time, and leaves one behind.
class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override { ResetAll(); }

    Engine::LogCapture log;
    // Outlives TearDown, so callbacks run by the reset can still write to it.
    std::vector<std::string> journal;
};

// Writes "<label>.<Callback>" to a shared journal for every life cycle callback.
class Recorder : public Engine::Cloneable<Recorder, Engine::Behaviour> {
public:
    Recorder() = default;
    Recorder(std::vector<std::string>* journal, std::string label) : journal(journal), label(std::move(label)) {}

    std::vector<std::string>* journal = nullptr;
    std::string label;
    // Thrown from the named callback, to check that the frame goes on.
    std::string throwIn;

    void Note(const std::string& what) {
        if (journal != nullptr) {
            journal->push_back(label + "." + what);
        }
        if (what == throwIn) {
            throw std::runtime_error(label + " failed in " + what);
        }
    }

protected:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume"); }
    void OnApplicationFocus(bool focused) override { Note(focused ? "Focus" : "Blur"); }
    void OnApplicationQuit() override { Note("Quit"); }
};

}  // namespace SceneTest
