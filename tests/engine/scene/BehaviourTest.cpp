#include "engine/scene/Behaviour.h"

#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"

using namespace Engine;
using SceneTest::Recorder;

namespace {

class BehaviourTest : public SceneTest::SceneFixture {
protected:
    std::vector<std::string> Take() { return std::exchange(journal, {}); }
    Player player;
};

// Adds a recorder to another object during its first Update.
class Spawner : public Cloneable<Spawner, Behaviour> {
public:
    std::vector<std::string>* journal = nullptr;
    GameObject* target = nullptr;

protected:
    void Update() override {
        if (journal != nullptr) {
            target->AddComponent<Recorder>(journal, "late");
            journal = nullptr;
        }
    }
};

}  // namespace

// Awake and OnEnable run on adding to an active object; Start waits for the first frame.
TEST_F(BehaviourTest, CallbacksOnAddAndFirstFrame) {
    GameObject* object = GameObject::Create("A");
    auto* recorder = object->AddComponent<Recorder>(&journal, "a");
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
    EXPECT_TRUE(recorder->isActiveAndEnabled());
    player.Frame();
    auto frame = Take();
    ASSERT_GE(frame.size(), 2u);
    EXPECT_EQ(frame[0], "a.Start");
    player.Frame();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "a.Start"), 0);
}

// On an inactive object nothing runs until it becomes active; Awake comes once.
TEST_F(BehaviourTest, InactiveObjectDefersAwake) {
    GameObject* object = GameObject::Create("A");
    object->SetActive(false);
    auto* recorder = object->AddComponent<Recorder>(&journal, "a");
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(recorder->isActiveAndEnabled());
    object->SetActive(true);
    object->SetActive(false);
    object->SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.OnDisable", "a.OnEnable"}));
}

// A disabled behaviour wakes with its object but is not enabled, updated or started.
TEST_F(BehaviourTest, DisabledBehaviourWakesButDoesNotRun) {
    GameObject* object = GameObject::Create("A");
    object->SetActive(false);
    auto* recorder = object->AddComponent<Recorder>(&journal, "a");
    recorder->SetEnabled(false);
    object->SetActive(true);
    player.Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.Awake"}));
    recorder->SetEnabled(true);
    player.Frame();
    auto frame = Take();
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame[0], "a.OnEnable");
    EXPECT_EQ(frame[1], "a.Start");
}

// Deactivating a parent disables the whole subtree; children that are inactive themselves stay
// quiet when it comes back.
TEST_F(BehaviourTest, ActivationPropagatesThroughHierarchy) {
    GameObject* parent = GameObject::Create("P");
    GameObject* child = GameObject::Create("C");
    GameObject* sleeping = GameObject::Create("S");
    ASSERT_TRUE(child->transform()->SetParent(parent->transform()));
    ASSERT_TRUE(sleeping->transform()->SetParent(child->transform()));
    sleeping->SetActive(false);
    parent->AddComponent<Recorder>(&journal, "p");
    child->AddComponent<Recorder>(&journal, "c");
    sleeping->AddComponent<Recorder>(&journal, "s");
    Take();
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    parent->SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"p.OnDisable", "c.OnDisable", "p.OnEnable", "c.OnEnable"}));
    EXPECT_FALSE(sleeping->activeInHierarchy());
}

// Update order is the order behaviours were enabled; re-enabling moves one to the end.
TEST_F(BehaviourTest, UpdateOrderFollowsEnabling) {
    auto* a = GameObject::Create("A")->AddComponent<Recorder>(&journal, "a");
    GameObject::Create("B")->AddComponent<Recorder>(&journal, "b");
    GameObject::Create("C")->AddComponent<Recorder>(&journal, "c");
    player.Frame();
    a->SetEnabled(false);
    a->SetEnabled(true);
    Take();
    player.Frame();
    std::vector<std::string> updates;
    for (const auto& line : journal) {
        if (line.ends_with(".Update")) {
            updates.push_back(line);
        }
    }
    EXPECT_EQ(updates, (std::vector<std::string>{"b.Update", "c.Update", "a.Update"}));
}

// A behaviour added during Update gets Start before its first Update, on the next frame.
TEST_F(BehaviourTest, AddedDuringUpdateStartsNextFrame) {
    GameObject* target = GameObject::Create("T");
    auto* spawner = GameObject::Create("S")->AddComponent<Spawner>();
    spawner->journal = &journal;
    spawner->target = target;
    player.Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"late.Awake", "late.OnEnable"}));
    player.Frame();
    auto frame = Take();
    ASSERT_GE(frame.size(), 3u);
    EXPECT_EQ(frame[0], "late.Start");
    EXPECT_EQ(frame[1], "late.FixedUpdate");
}

// Destroy waits for the end of the frame; OnDisable comes before OnDestroy; handles read empty
// afterwards and throw a clear error on use.
TEST_F(BehaviourTest, DestroyIsDeferredAndHandlesEmpty) {
    GameObject* object = GameObject::Create("A");
    auto* recorder = object->AddComponent<Recorder>(&journal, "a");
    Handle<GameObject> objectHandle(object);
    Handle<Recorder> recorderHandle(recorder);
    Take();
    Object::Destroy(object);
    EXPECT_TRUE(objectHandle);
    EXPECT_TRUE(journal.empty());
    player.Frame();
    auto frame = Take();
    ASSERT_GE(frame.size(), 2u);
    EXPECT_EQ(frame[frame.size() - 2], "a.OnDisable");
    EXPECT_EQ(frame.back(), "a.OnDestroy");
    EXPECT_FALSE(objectHandle);
    EXPECT_FALSE(recorderHandle);
    EXPECT_EQ(Scene::Active().rootCount(), 0u);
    EXPECT_THROW(objectHandle->SetActive(true), DestroyedObjectException);
    EXPECT_THROW((void)recorderHandle->enabled(), DestroyedObjectException);
}

// DestroyImmediate tears down children before the parent's own components, and every OnDisable
// before any OnDestroy.
TEST_F(BehaviourTest, DestroyImmediateOrder) {
    GameObject* parent = GameObject::Create("P");
    GameObject* child = GameObject::Create("C");
    ASSERT_TRUE(child->transform()->SetParent(parent->transform()));
    parent->AddComponent<Recorder>(&journal, "p");
    child->AddComponent<Recorder>(&journal, "c");
    Handle<GameObject> childHandle(child);
    Take();
    Object::DestroyImmediate(parent);
    EXPECT_EQ(Take(), (std::vector<std::string>{"p.OnDisable", "c.OnDisable", "c.OnDestroy", "p.OnDestroy"}));
    EXPECT_FALSE(childHandle);
}

// Destroying one component leaves its object; destroying the transform takes the object along.
TEST_F(BehaviourTest, DestroyComponentOnly) {
    GameObject* object = GameObject::Create("A");
    auto* recorder = object->AddComponent<Recorder>(&journal, "a");
    Handle<GameObject> handle(object);
    Object::DestroyImmediate(recorder);
    EXPECT_TRUE(handle);
    EXPECT_EQ(object->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(object->componentCount(), 1u);
    Object::DestroyImmediate(object->transform());
    EXPECT_FALSE(handle);
    EXPECT_TRUE(log.Contains(LogType::Error, "Transform::Destroy: a transform goes only with its object; destroying \"A\""));
}

// A throwing Awake or OnEnable is logged; the behaviour still counts as enabled.
TEST_F(BehaviourTest, ThrowingAwakeIsLogged) {
    GameObject* object = GameObject::Create("A");
    object->SetActive(false);
    auto* recorder = object->AddComponent<Recorder>(&journal, "a");
    recorder->throwIn = "Awake";
    object->SetActive(true);
    EXPECT_TRUE(log.Contains(LogType::Exception, "a failed in Awake"));
    EXPECT_TRUE(recorder->isActiveAndEnabled());
}

// Message handlers: SendMessage reaches every component that takes the method.
TEST_F(BehaviourTest, SendMessageByMethodName) {
    GameObject* object = GameObject::Create("A");
    auto* first = object->AddComponent<Recorder>();
    auto* second = object->AddComponent<Recorder>();
    std::vector<std::string> got;
    first->AddMessageHandler("OnLogin", [&got](const std::string& text) { got.push_back("1:" + text); });
    second->AddMessageHandler("OnLogin", [&got](const std::string& text) { got.push_back("2:" + text); });
    EXPECT_TRUE(object->SendMessage("OnLogin", "{\"id\":1}"));
    EXPECT_EQ(got, (std::vector<std::string>{"1:{\"id\":1}", "2:{\"id\":1}"}));
    EXPECT_FALSE(object->SendMessage("OnLogout"));
    EXPECT_TRUE(log.Contains(LogType::Error, "GameObject::SendMessage: no receiver for \"OnLogout\" on \"A\""));
}

namespace {

// Destroys its own object at once from inside Update, then keeps using its own fields.
class SelfDestroyer : public Cloneable<SelfDestroyer, Behaviour> {
public:
    int updates = 0;
    int* after = nullptr;

protected:
    void Update() override {
        ++updates;
        Object::DestroyImmediate(gameObject());
        *after = updates;  // still valid memory: freed only at the end of the frame
    }
};

}  // namespace

// An object destroyed at once from its own callback stays allocated until the frame ends.
TEST_F(BehaviourTest, DestroyImmediateFromOwnUpdateIsSafe) {
    int after = 0;
    auto* destroyer = GameObject::Create("A")->AddComponent<SelfDestroyer>();
    destroyer->after = &after;
    Handle<SelfDestroyer> handle(destroyer);
    GameObject::Create("B")->AddComponent<Recorder>(&journal, "b");
    player.Frame();
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(handle);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "b.LateUpdate"), journal.end());
    EXPECT_EQ(Scene::Active().destroyedAwaitingRelease(), 0u);
}

// A frame started from inside a frame is a programming error.
TEST_F(BehaviourTest, NestedFrameThrows) {
    bool threw = false;
    ScopedConnection hook = player.AddHook(FramePhase::Update, [this, &threw] {
        try {
            player.Frame();
        } catch (const Exception&) {
            threw = true;
        }
    });
    player.Frame();
    EXPECT_TRUE(threw);
    player.Frame();  // the player is still usable
    EXPECT_EQ(Time::frameCount(), 2);
}

namespace {

// Resets the whole scene from inside its own Update, as a game restart does.
class Restarter : public Cloneable<Restarter, Behaviour> {
public:
    int* updates = nullptr;

protected:
    void Update() override {
        ++*updates;
        Scene::Reset();
        ++*updates;  // our memory lives until the frame ends
    }
};

Routine ResetsScene(int* steps) {
    co_await WaitForNextFrame();
    ++*steps;
    Scene::Reset();
    ++*steps;
    co_await WaitForNextFrame();
    ++*steps;
}

}  // namespace

// Resetting the scene from an Update or a routine ends the pass safely; the next frame is empty.
TEST_F(BehaviourTest, ResetFromInsideAFrame) {
    int updates = 0;
    GameObject::Create("A")->AddComponent<Restarter>()->updates = &updates;
    GameObject::Create("B")->AddComponent<Restarter>()->updates = &updates;
    int steps = 0;
    GameObject::Create("C")->AddComponent<Recorder>()->StartCoroutine(ResetsScene(&steps));
    player.Frame();
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(Scene::Active().rootCount(), 0u);
    EXPECT_EQ(steps, 0);

    GameObject::Create("D")->AddComponent<Recorder>()->StartCoroutine(ResetsScene(&steps));
    player.Frame();
    player.Frame();
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(Scene::Active().routines().Count(), 0u);
    EXPECT_EQ(Scene::Active().liveBehaviourCount(), 0u);
}
