/*
 * Follows objects through immediate and deferred destruction, using a probe that logs its own
 * tear-down. Handles watch an object without owning it and turn empty once it is destroyed or
 * freed. Deferred destroys collect in a queue shared by all objects until FlushDestroyed empties
 * it.
 */
#include "engine/base/Object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Engine;

namespace {

struct Probe : Object {
    using Object::Object;
    std::vector<std::string>* log = nullptr;
    std::shared_ptr<Probe> child;
    // Runs before the object is marked destroyed, so the log says "alive". Destroying the child
    // here adds to the queue while it is being flushed.
    void OnDestroyObject() override {
        log->push_back(name + (IsDestroyed() ? " gone" : " alive"));
        if (child) {
            Destroy(child.get());
        }
    }
};

}  // namespace

static_assert(std::is_copy_constructible_v<Handle<Object>> && std::is_nothrow_move_constructible_v<Handle<Object>>);
static_assert(!std::is_copy_constructible_v<Object>);

TEST(Object, IdsAreUniqueAndHandlesEmptyAfterDestroy) {
    std::vector<std::string> log;
    auto a = MakeObject<Probe>();
    auto b = MakeObject<Probe>();
    a->log = b->log = &log;
    EXPECT_NE(a->GetInstanceID(), b->GetInstanceID());
    Handle<Probe> h(a.get());
    Handle<Object> base = h;
    EXPECT_TRUE(h);
    EXPECT_TRUE(base == h);
    Object::DestroyImmediate(a.get());
    EXPECT_FALSE(h);
    // Two handles to the same destroyed object still compare equal.
    EXPECT_TRUE(h == base);
    EXPECT_THROW(h->name = "x", DestroyedObjectException);
    EXPECT_EQ(log, std::vector<std::string>{" alive"});
}

TEST(Object, HandleToFreedObjectIsEmptyNotDangling) {
    Handle<Probe> h;
    // An empty handle throws on access instead of dereferencing null.
    EXPECT_THROW(*h, DestroyedObjectException);
    {
        auto a = MakeObject<Probe>();
        h = a;
    }
    EXPECT_EQ(h.Get(), nullptr);
    EXPECT_TRUE(h == nullptr);
}

// Destroy waits for the end of the frame; destroys queued during tear-down run in the same flush.
TEST(Object, DeferredDestroyRunsAtFlushInOrder) {
    std::vector<std::string> log;
    auto parent = MakeObject<Probe>("parent");
    auto other = MakeObject<Probe>("other");
    parent->child = MakeObject<Probe>("child");
    parent->log = other->log = parent->child->log = &log;
    Object::Destroy(parent.get());
    Object::Destroy(other.get());
    // A repeated request isn't queued again, so the count below is 2.
    Object::Destroy(parent.get());
    EXPECT_TRUE(parent->IsDestroyPending());
    EXPECT_FALSE(parent->IsDestroyed());
    EXPECT_EQ(Object::PendingDestroyCount(), 2u);
    // The child joins the queue during the parent's tear-down, behind other, and is still handled
    // by this flush.
    Object::FlushDestroyed();
    EXPECT_EQ(log, (std::vector<std::string>{"parent alive", "other alive", "child alive"}));
    EXPECT_TRUE(parent->child->IsDestroyed());
    EXPECT_EQ(Object::PendingDestroyCount(), 0u);
}
