/*
 * Checks the listener lists of EngineEventDispatcher: which delegates count as the same listener,
 * the order of calls, and what happens when listeners, their objects or the dispatcher itself
 * change or go away. Listeners note their calls in the fixture's vector or in a Watcher, and the
 * tests compare those notes after a dispatch. Identity matters most, since a delegate built anew
 * has to match the one added earlier for removal to work.
 */
#include "host/core/EngineEventDispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Object.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "host/core/EventObject.h"

namespace GameCore {
namespace {

// Plain functions cannot capture the fixture, so they reach its calls vector through this pointer.
// SetUp sets it before any dispatch, and TearDown clears it because the vector goes away with the
// fixture.
std::vector<std::string>* freeCalls = nullptr;
void FreeListener(const std::string& type) {
    freeCalls->push_back("free:" + type);
}
void OtherFreeListener(const std::string& type) {
    freeCalls->push_back("other:" + type);
}

struct Watcher {
    std::vector<std::string> seen;
    void OnEvent(const std::string& type) { seen.push_back(type); }
};

// A dispatcher on a fresh scene object.
class EngineEventDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Scene::Reset();
        freeCalls = &calls;
        dispatcher = Engine::GameObject::Create("dispatcher")->AddComponent<EngineEventDispatcher>();
    }
    void TearDown() override {
        Engine::Scene::Reset();
        Engine::Object::FlushDestroyed();
        freeCalls = nullptr;
    }

    EngineEventDispatcher* dispatcher = nullptr;
    std::vector<std::string> calls;
};

// The same listener twice is registered once; removing it once drops the type's entry.
TEST_F(EngineEventDispatcherTest, ListenerIdentity) {
    auto watcher = std::make_shared<Watcher>();
    int key = 0;
    struct Case {
        const char* name;
        ListenerDelegate first;
        ListenerDelegate second;
    };
    // The bound pair is built separately and matches by object and method. The keyed pair holds
    // two different callables with the same key address, so the key alone makes them equal.
    const Case cases[] = {
        {"free function", ListenerDelegate(&FreeListener), ListenerDelegate(&FreeListener)},
        {"bound method", ListenerDelegate::Bind<&Watcher::OnEvent>(watcher),
         ListenerDelegate::Bind<&Watcher::OnEvent>(watcher)},
        {"keyed script function",
         ListenerDelegate(&key, [this](const std::string& t) { calls.push_back("key:" + t); }),
         ListenerDelegate(&key, [this](const std::string& t) { calls.push_back("key2:" + t); })},
    };
    for (const Case& c : cases) {
        calls.clear();
        watcher->seen.clear();
        dispatcher->AddEventListener(EventObject::COMPLETE, c.first);
        dispatcher->AddEventListener(EventObject::COMPLETE, c.second);
        dispatcher->DispatchEvent(EventObject::COMPLETE);
        // A second registration would make this 2. The sum lets one check serve both listeners
        // that write to calls and those that write to seen.
        EXPECT_EQ(calls.size() + watcher->seen.size(), 1u) << c.name;
        // Removing with the second delegate, and not the one added first, shows that an equal
        // delegate is enough.
        dispatcher->RemoveEventListener(EventObject::COMPLETE, c.second);
        EXPECT_FALSE(dispatcher->HasEventListener(EventObject::COMPLETE)) << c.name;
    }
}

// Distinct listeners stay distinct: other functions, other objects, bare callables.
TEST_F(EngineEventDispatcherTest, DistinctListenersRunInOrderAdded) {
    auto a = std::make_shared<Watcher>();
    auto b = std::make_shared<Watcher>();
    // A bare lambda has no key to compare, so the delegate is kept in a variable: adding or
    // removing this listener later takes the same delegate. Another bare lambda is another
    // listener.
    ListenerDelegate lambda([this](const std::string& t) { calls.push_back("lambda:" + t); });
    dispatcher->AddEventListener("complete", &FreeListener);
    dispatcher->AddEventListener("complete", lambda);
    dispatcher->AddEventListener("complete", ListenerDelegate::Bind<&Watcher::OnEvent>(a));
    dispatcher->AddEventListener("complete", ListenerDelegate::Bind<&Watcher::OnEvent>(b));
    dispatcher->AddEventListener("complete", &OtherFreeListener);
    // A repeat neither runs twice nor moves the listener to the end, so "lambda" stays second in
    // the calls below.
    dispatcher->AddEventListener("complete", lambda);
    dispatcher->AddEventListener(
        "complete", ListenerDelegate([this](const std::string& t) { calls.push_back("x:" + t); }));
    dispatcher->AddEventListener("other", &FreeListener);

    dispatcher->DispatchEvent("complete");
    EXPECT_EQ(calls,
              (std::vector<std::string>{"free:complete", "lambda:complete", "other:complete", "x:complete"}));
    EXPECT_EQ(a->seen, std::vector<std::string>{"complete"});
    EXPECT_EQ(b->seen, std::vector<std::string>{"complete"});

    dispatcher->RemoveEventListener("complete", lambda);
    dispatcher->RemoveEventListener("complete", ListenerDelegate::Bind<&Watcher::OnEvent>(a));
    calls.clear();
    dispatcher->DispatchEvent("complete");
    EXPECT_EQ(calls, (std::vector<std::string>{"free:complete", "other:complete", "x:complete"}));
    // The watchers were not cleared along with calls: a keeps its one entry from the first
    // dispatch, while b has one from each of the two.
    EXPECT_EQ(a->seen.size(), 1u);
    EXPECT_EQ(b->seen.size(), 2u);

    dispatcher->RemoveAllEventListeners("complete");
    EXPECT_FALSE(dispatcher->HasEventListener("complete"));
    EXPECT_TRUE(dispatcher->HasEventListener("other"));
    // Removing from a type without listeners, or dispatching it, has to do nothing.
    dispatcher->RemoveEventListener("missing", &FreeListener);
    dispatcher->DispatchEvent("missing");
    // An empty delegate is refused, so it must not create an entry for its type either.
    dispatcher->AddEventListener("null", ListenerDelegate());
    EXPECT_FALSE(dispatcher->HasEventListener("null"));
}

// Changes made by a listener while dispatching apply from the next dispatch.
TEST_F(EngineEventDispatcherTest, ChangesDuringDispatchApplyNextTime) {
    ListenerDelegate late([this](const std::string&) { calls.push_back("late"); });
    ListenerDelegate second([this](const std::string&) { calls.push_back("second"); });
    ListenerDelegate first([&](const std::string&) {
        calls.push_back("first");
        dispatcher->RemoveEventListener("e", second);
        dispatcher->AddEventListener("e", late);
    });
    dispatcher->AddEventListener("e", first);
    dispatcher->AddEventListener("e", second);

    dispatcher->DispatchEvent("e");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    calls.clear();
    // The first listener makes its changes again in this round: second is already gone, and adding
    // late once more is a repeat, so late runs once.
    dispatcher->DispatchEvent("e");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "late"}));
}

// A listener may destroy the dispatcher's object at once; the rest of the dispatch still runs.
TEST_F(EngineEventDispatcherTest, ListenerMayDestroyTheDispatcher) {
    // The raw dispatcher pointer cannot tell that its object is gone; the handle can.
    Engine::Handle<EngineEventDispatcher> handle(dispatcher);
    dispatcher->AddEventListener("e", ListenerDelegate([this](const std::string&) {
                                     Engine::Object::DestroyImmediate(dispatcher->gameObject());
                                 }));
    // This listener runs after the dispatcher was destroyed, so by then the dispatch loop must not
    // rely on the dispatcher's own members.
    dispatcher->AddEventListener("e", ListenerDelegate([this](const std::string& t) { calls.push_back(t); }));
    dispatcher->DispatchEvent("e");
    EXPECT_TRUE(handle.IsEmpty());
    EXPECT_EQ(calls, std::vector<std::string>{"e"});
}

// Copies made by Instantiate start without the original's listeners.
TEST_F(EngineEventDispatcherTest, InstantiatedCopyHasNoListeners) {
    dispatcher->AddEventListener("e", &FreeListener);
    auto* copy = Engine::GameObject::Instantiate(*dispatcher);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->HasEventListener("e"));
    EXPECT_TRUE(dispatcher->HasEventListener("e"));
}

TEST_F(EngineEventDispatcherTest, BoundListenerOfAFreedObjectIsSkipped) {
    auto watcher = std::make_shared<Watcher>();
    dispatcher->AddEventListener("e", ListenerDelegate::Bind<&Watcher::OnEvent>(watcher));
    watcher.reset();
    dispatcher->DispatchEvent("e");
    // The dispatch passes over the dead listener but does not remove it, so HasEventListener still
    // answers true until someone removes the entry.
    EXPECT_TRUE(dispatcher->HasEventListener("e"));
}

}  // namespace
}  // namespace GameCore
