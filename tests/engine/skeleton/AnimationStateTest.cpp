#include "engine/skeleton/AnimationState.h"

#include <gtest/gtest.h>

#include <functional>

#include "SkeletonFixtures.h"
#include "engine/base/Log.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonJson.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "support/process/ResetProcess.h"

using namespace Engine;

namespace {

// A state over the fixture skeleton that records every listener call as "kind animation".
struct Recorder {
    Recorder() : asset(SkeletonFixtures::DataAsset()) {
        data = asset->GetAnimationStateData();
        skeleton = std::make_unique<Skeleton>(data->skeletonData);
        mixes = std::make_shared<AnimationStateData>(*data);
        state = std::make_unique<AnimationState>(mixes);
        auto record = [this](const char* kind) {
            return [this, kind](TrackEntry& entry) { log.push_back(std::string(kind) + " " + entry.animation->name); };
        };
        (void)state->Start.Add(record("start"));
        (void)state->Interrupt.Add(record("interrupt"));
        (void)state->End.Add(record("end"));
        (void)state->Dispose.Add(record("dispose"));
        (void)state->Complete.Add(record("complete"));
        (void)state->Event.Add([this](TrackEntry& entry, const Event& event) {
            log.push_back("event " + entry.animation->name + " " + event.data->name + " " + std::to_string(event.intValue));
        });
    }
    void Step(float seconds) {
        state->Update(seconds);
        state->Apply(*skeleton);
        skeleton->UpdateWorldTransform();
    }
    void Mark(const std::string& text) { log.push_back("| " + text); }

    std::shared_ptr<SkeletonDataAsset> asset;
    std::shared_ptr<AnimationStateData> data;
    std::shared_ptr<AnimationStateData> mixes;
    std::unique_ptr<Skeleton> skeleton;
    std::unique_ptr<AnimationState> state;
    std::vector<std::string> log;
};

struct OrderCase {
    const char* name;
    std::function<void(Recorder&)> run;
    std::vector<std::string> expected;
};

class AnimationStateOrder : public PlomTest::ProcessTest, public ::testing::WithParamInterface<OrderCase> {};

// Listener calls come in the runtime's order: interrupt, end, dispose, then start; complete on
// every loop; user events as keys pass; queued entries start after their delay.
TEST_P(AnimationStateOrder, CallsListenersInOrder) {
    Recorder recorder;
    GetParam().run(recorder);
    EXPECT_EQ(recorder.log, GetParam().expected);
}

const OrderCase orderCases[] = {
    {"ReplaceWithoutMix",
     [](Recorder& r) {
         r.state->SetAnimation(0, "idle", true);
         r.Step(0.1f);
         r.Mark("set");
         r.state->SetAnimation(0, "walk", false);
     },
     {"start idle", "| set", "interrupt idle", "end idle", "dispose idle", "start walk"}},
    {"ReplaceNeverApplied",
     [](Recorder& r) {
         r.state->SetAnimation(0, "idle", true);
         r.state->SetAnimation(0, "walk", false);
     },
     {"start idle", "interrupt idle", "end idle", "dispose idle", "start walk"}},
    {"ReplaceWithMixEndsWhenTheMixDoes",
     [](Recorder& r) {
         r.mixes->SetMix("idle", "walk", 0.25f);
         r.state->SetAnimation(0, "idle", true);
         r.Step(0.1f);
         r.state->SetAnimation(0, "walk", false);
         r.Step(0.1f);
         r.Mark("0.1 into the mix");
         r.Step(0.1f);
         r.Step(0.1f);
         r.Mark("0.3 into the mix");
         r.Step(0.1f);
     },
     {"start idle", "interrupt idle", "start walk", "| 0.1 into the mix", "| 0.3 into the mix", "end idle", "dispose idle"}},
    {"CompleteOnEachLoop",
     [](Recorder& r) {
         r.state->SetAnimation(0, "idle", true);
         for (int i = 0; i < 6; ++i) {
             r.Step(0.4f);
         }
     },
     {"start idle", "complete idle", "complete idle"}},
    {"EventThenCompleteOnce",
     [](Recorder& r) {
         r.state->SetAnimation(0, "walk", false);
         for (int i = 0; i < 8; ++i) {
             r.Step(0.3f);
         }
     },
     {"start walk", "event walk step 3", "complete walk"}},
    {"QueuedAfterDelay",
     [](Recorder& r) {
         r.state->SetAnimation(0, "walk", false);
         r.state->AddAnimation(0, "idle", true, 0.5f);
         r.Step(0);
         r.Step(0.3f);
         r.Mark("0.3");
         r.Step(0.3f);
         r.Mark("0.6");
         r.Step(0.1f);
     },
     {"start walk", "| 0.3", "event walk step 3", "| 0.6", "interrupt walk", "end walk", "dispose walk", "start idle"}},
    {"QueuedAtTheEnd",
     [](Recorder& r) {
         r.state->SetAnimation(0, "walk", false);
         r.state->AddAnimation(0, "idle", true, 0);
         for (int i = 0; i < 5; ++i) {
             r.Step(0.25f);
         }
         r.Mark("1.25");
     },
     {"start walk", "event walk step 3", "complete walk", "interrupt walk", "end walk", "dispose walk", "start idle",
      "| 1.25"}},
    {"ReplacingDisposesTheQueue",
     [](Recorder& r) {
         r.state->SetAnimation(0, "walk", false);
         r.Step(0.1f);
         r.state->AddAnimation(0, "idle", true, 0);
         r.state->SetAnimation(0, "blink", false);
     },
     {"start walk", "dispose idle", "interrupt walk", "end walk", "dispose walk", "start blink"}},
    {"ClearTrackEnds",
     [](Recorder& r) {
         r.state->SetAnimation(0, "idle", true);
         r.Step(0.1f);
         r.state->ClearTrack(0);
     },
     {"start idle", "end idle", "dispose idle"}},
};
INSTANTIATE_TEST_SUITE_P(Listeners, AnimationStateOrder, ::testing::ValuesIn(orderCases),
                         [](const auto& row) { return std::string(row.param.name); });

class AnimationStateTest : public PlomTest::ProcessTest {};

// During a mix the pose is between both animations; what only the old one keyed returns to the
// setup pose when it ends.
TEST_F(AnimationStateTest, MixesPosesAndReturnsOldKeysToSetup) {
    Recorder r;
    r.mixes->SetMix("walk", "idle", 0.5f);
    r.state->SetAnimation(0, "walk", false);
    r.Step(0.5f);
    ASSERT_NEAR(r.skeleton->FindBone("body")->x, 50.0f, 1e-3);
    r.state->SetAnimation(0, "idle", true);
    r.Step(0.25f);  // walk at 0.75 (x = 75), mixed out by half toward setup
    EXPECT_NEAR(r.skeleton->FindBone("body")->x, 75.0f * 0.5f, 1e-2);
    r.Step(0.5f);
    r.Step(0.01f);
    EXPECT_NEAR(r.skeleton->FindBone("body")->x, 0.0f, 1e-3);
    r.state->SetAnimation(0, "walk", false);
    r.Step(0.5f);
    r.mixes->SetMix("walk", "blink", 0);
    r.state->SetAnimation(0, "blink", false);
    r.Step(0.01f);
    EXPECT_NEAR(r.skeleton->FindBone("body")->x, 0.0f, 1e-3);
}

// Mixing in on the first track, each timeline of the new animation blends by whether the old one
// keys its property: crossfading from the old pose where it does, from the setup where it does
// not. Here the new animation's first timeline (b) is one the old lacks, its second (a) one it has.
TEST_F(AnimationStateTest, MixingInBlendsEachTimelineByWhatTheOldOneKeys) {
    auto data = SkeletonJson().Read(R"({"skeleton": {"spine": "3.8.99"},
        "bones": [{"name": "root"}, {"name": "a", "parent": "root"}, {"name": "b", "parent": "root", "rotation": 10}],
        "animations": {
            "old": {"bones": {"a": {"rotate": [{"time": 0, "angle": 90}]}}},
            "new": {"bones": {"b": {"rotate": [{"time": 0, "angle": 40}]}, "a": {"rotate": [{"time": 0}]}}}}})",
                                    "mix");
    ASSERT_NE(data, nullptr);
    auto mixes = std::make_shared<AnimationStateData>(data);
    mixes->defaultMix = 1;
    Skeleton skeleton(data);
    AnimationState state(mixes);
    state.SetAnimation(0, "old", true);
    state.Update(0.1f);
    state.Apply(skeleton);
    ASSERT_FLOAT_EQ(skeleton.bones[1]->rotation, 90);
    state.SetAnimation(0, "new", true);
    state.Update(0.5f);
    state.Apply(skeleton);
    // a: halfway from the old pose (90) to its key (0); b: halfway from its setup (10) to 50.
    EXPECT_NEAR(skeleton.bones[1]->rotation, 45, 1e-3);
    EXPECT_NEAR(skeleton.bones[2]->rotation, 30, 1e-3);
}

// Time scales of the state and the entry multiply; an entry can be frozen and resumed; an
// unknown name or track is refused with a line.
TEST_F(AnimationStateTest, TimeScalesAndRefusals) {
    Recorder r;
    auto entry = r.state->SetAnimation(0, "walk", false);
    r.state->timeScale = 2;
    entry->timeScale = 0.5f;
    r.Step(0.25f);
    r.Step(0);
    EXPECT_NEAR(entry->trackTime, 0.25f, 1e-5);
    entry->timeScale = 0;
    r.Step(1);
    EXPECT_NEAR(entry->trackTime, 0.25f, 1e-5);
    LogCapture log;
    EXPECT_EQ(r.state->SetAnimation(0, "fly", true), nullptr);
    EXPECT_EQ(r.state->SetAnimation(-1, "walk", true), nullptr);
    EXPECT_EQ(r.state->AddAnimation(1000, "walk", true, 0), nullptr);
    EXPECT_EQ(log.Texts(LogType::Error),
              (std::vector<std::string>{"AnimationState::SetAnimation: no animation named \"fly\"",
                                        "AnimationState::SetAnimation: track -1 is outside 0..63",
                                        "AnimationState::AddAnimation: track 1000 is outside 0..63"}));
    EXPECT_EQ(r.state->GetCurrent(0), entry);
}

// A listener may replace the animation from inside a callback; its calls follow in order.
TEST_F(AnimationStateTest, ListenersMayChangeTheStateWhileCalled) {
    Recorder r;
    auto entry = r.state->SetAnimation(0, "walk", false);
    (void)entry->Complete.Add([&](TrackEntry&) { r.state->SetAnimation(0, "idle", true); });
    for (int i = 0; i < 5; ++i) {
        r.Step(0.25f);
    }
    EXPECT_EQ(r.log, (std::vector<std::string>{"start walk", "event walk step 3", "complete walk", "interrupt walk",
                                               "end walk", "dispose walk", "start idle"}));
    EXPECT_EQ(r.state->GetCurrent(0)->animation->name, "idle");
}

}  // namespace
