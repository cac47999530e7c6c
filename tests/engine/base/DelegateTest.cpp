/*
 * Checks a multicast delegate by letting its targets append to a log and comparing the log after
 * each call. Targets are free functions, methods bound to objects, or lambdas. They leave by
 * identity, through the connection that Add returns, or because their object is gone. Several
 * tests change the delegate from inside one of its own calls, or let connections and delegates die
 * in either order.
 */
#include "engine/base/Delegate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Engine;

namespace {

// Free functions can't capture the fixture's log, so they reach it through this pointer, which is
// valid only between SetUp and TearDown.
std::vector<std::string>* calls = nullptr;
void FreeA(int v) { calls->push_back("A" + std::to_string(v)); }
void FreeB(int v) { calls->push_back("B" + std::to_string(v)); }

// The log must be set before the delegate is called, as On writes through it without a check.
struct Listener : Object {
    std::vector<std::string>* log = nullptr;
    void On(int v) { log->push_back(name + std::to_string(v)); }
};

class DelegateTest : public ::testing::Test {
protected:
    void SetUp() override { calls = &log; }
    void TearDown() override { calls = nullptr; }
    std::vector<std::string> log;
};

}  // namespace

// Order of calls, duplicates and removal by identity (most recent addition first).
TEST_F(DelegateTest, CallsInOrderAndRemovesByIdentity) {
    Delegate<void(int)> d;
    d.Add<&FreeA>();
    d.Add<&FreeB>();
    d.Add<&FreeA>();
    d(1);
    EXPECT_EQ(log, (std::vector<std::string>{"A1", "B1", "A1"}));
    // Takes out the later of the two FreeA entries: A, B, A becomes A, B, so the next call starts
    // with A.
    EXPECT_TRUE(d.Remove<&FreeA>());
    log.clear();
    d(2);
    EXPECT_EQ(log, (std::vector<std::string>{"A2", "B2"}));
    EXPECT_TRUE(d.Remove<&FreeA>());
    EXPECT_FALSE(d.Remove<&FreeA>());
    EXPECT_EQ(d.Count(), 1u);
}

TEST_F(DelegateTest, BoundObjectsCompareEqualAndAreSkippedOnceDestroyed) {
    Delegate<void(int)> d;
    auto a = MakeObject<Listener>();
    auto b = MakeObject<Listener>();
    a->name = "a";
    b->name = "b";
    a->log = b->log = &log;
    d.Add<&Listener::On>(a);
    d.Add<&Listener::On>(b);
    // Identity is the method together with the object, so another Listener with the same method
    // matches nothing.
    EXPECT_FALSE(d.Remove<&Listener::On>(MakeObject<Listener>().get()));
    // The shared pointer still holds a; it is skipped because it is marked destroyed, not because
    // its memory is gone.
    Object::DestroyImmediate(a.get());
    d(1);
    EXPECT_EQ(log, std::vector<std::string>{"b1"});
    // Binding doesn't keep an object alive. Had the delegate shared ownership, b would still be
    // called and "b2" would be logged.
    b.reset();
    d(2);
    EXPECT_EQ(log, std::vector<std::string>{"b1"});
}

// Changes made by a target during a call: additions wait for the next call, removals of targets not
// yet reached take effect at once.
TEST_F(DelegateTest, TargetsChangedDuringCall) {
    Delegate<void(int)> d;
    // Declared before the lambda that captures it by reference, and filled in once the second
    // target exists.
    Connection second;
    d.Add([&](int v) {
        log.push_back("first" + std::to_string(v));
        second.Disconnect();
        d.Add([&](int w) { log.push_back("added" + std::to_string(w)); });
    });
    second = d.Add([&](int v) { log.push_back("second" + std::to_string(v)); });
    d(1);
    EXPECT_EQ(log, std::vector<std::string>{"first1"});
    log.clear();
    // Runs the target added during call 1. This call adds another one, which waits in turn, so
    // "added2" appears once.
    d(2);
    EXPECT_EQ(log, (std::vector<std::string>{"first2", "added2"}));
}

TEST_F(DelegateTest, SelfRemovalAndClearDuringCall) {
    Delegate<void(int)> d;
    Connection self;
    self = d.Add([&](int) {
        log.push_back("once");
        self.Disconnect();
    });
    d.Add([&](int) {
        log.push_back("clear");
        d.Clear();
    });
    d.Add([&](int) { log.push_back("never"); });
    // The clear removes the third target before it is reached, and the second call finds nothing
    // left.
    d(0);
    d(0);
    EXPECT_EQ(log, (std::vector<std::string>{"once", "clear"}));
    EXPECT_TRUE(d.Empty());
}

TEST_F(DelegateTest, ThrowingTargetLeavesDelegateUsable) {
    Delegate<void(int)> d;
    Connection c = d.Add([](int) { throw std::runtime_error("boom"); });
    EXPECT_THROW(d(0), std::runtime_error);
    // Disconnecting and adding must work at once here; a delegate still believing itself in a call
    // after the throw would hold such changes back.
    c.Disconnect();
    d.Add<&FreeA>();
    d(3);
    EXPECT_EQ(log, std::vector<std::string>{"A3"});
}

// A scoped connection may hold targets of several delegates: moved, they stay; when it goes, all
// go; released, all stay; a delegate gone before it is no fault.
TEST_F(DelegateTest, ScopedConnectionHoldsSeveral) {
    Delegate<void(int)> a;
    Delegate<void()> b;
    {
        ScopedConnection group{a.Add([](int) {}), b.Add([] {})};
        group.Add(a.Add([](int) {}));
        ScopedConnection moved = std::move(group);
        EXPECT_EQ(a.Count(), 2u);
        EXPECT_EQ(b.Count(), 1u);
        ScopedConnection outer;
        outer.Add(std::move(moved));
        EXPECT_EQ(a.Count(), 2u);
    }
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_EQ(b.Count(), 0u);

    {
        ScopedConnection kept{a.Add([](int) {}), b.Add([] {})};
        kept.Release();
    }
    EXPECT_EQ(a.Count(), 1u);
    EXPECT_EQ(b.Count(), 1u);

    ScopedConnection late;
    {
        Delegate<void()> gone;
        late = ScopedConnection{gone.Add([] {}), b.Add([] {})};
    }
    // Drops b's target, taking its count from 2 to 1, and passes over the connection whose
    // delegate has already died.
    late = {};
    EXPECT_EQ(b.Count(), 1u);
}

TEST_F(DelegateTest, ConnectionsOutliveDelegate) {
    Connection c;
    {
        Delegate<void(int)> d;
        c = d.Add([](int) {});
        // Destroyed before d, being declared after it, whereas c is left to outlive the delegate.
        ScopedConnection scoped = d.Add([](int) {});
        EXPECT_EQ(d.Count(), 2u);
    }
    EXPECT_FALSE(c.Disconnect());
}
