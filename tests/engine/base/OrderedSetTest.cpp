#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/OrderedSet.h"

namespace {

template <class T>
std::vector<T> Items(const OrderedSet<T>& set) {
    return std::vector<T>(set.begin(), set.end());
}

}  // namespace

// Insertion order is kept through adds, repeated adds and removals.
TEST(OrderedSet, KeepsInsertionOrder) {
    OrderedSet<std::string> set;
    EXPECT_TRUE(set.Add("a"));
    EXPECT_TRUE(set.Add("b"));
    EXPECT_FALSE(set.Add("a"));
    EXPECT_EQ(set.Count(), 2);
    EXPECT_EQ(Items(set), (std::vector<std::string>{"a", "b"}));

    EXPECT_TRUE(set.Add("c"));
    EXPECT_TRUE(set.Remove("b"));
    EXPECT_FALSE(set.Remove("b"));
    EXPECT_EQ(Items(set), (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(set.Contains("c"));
    EXPECT_FALSE(set.Contains("b"));

    // A removed element comes back at the end.
    EXPECT_TRUE(set.Add("b"));
    EXPECT_EQ(Items(set), (std::vector<std::string>{"a", "c", "b"}));
    set.Clear();
    EXPECT_EQ(set.Count(), 0);
    EXPECT_TRUE(set.Add("a"));
    EXPECT_FALSE(set.IsReadOnly());
}

// CopyTo writes in order from the start index and refuses an array too short.
TEST(OrderedSet, CopyTo) {
    OrderedSet<int> set;
    set.Add(3);
    set.Add(1);
    std::array<int, 4> out{};
    set.CopyTo(out, 1);
    EXPECT_EQ(out, (std::array<int, 4>{0, 3, 1, 0}));
    EXPECT_THROW(set.CopyTo(out, 3), std::out_of_range);
    EXPECT_THROW(set.CopyTo(out, 5), std::out_of_range);
}

// A change during enumeration makes the next step an error, never a read of a freed node.
TEST(OrderedSet, ChangeDuringEnumerationIsAnError) {
    OrderedSet<int> set;
    set.Add(1);
    set.Add(2);
    auto it = set.GetEnumerator();
    EXPECT_EQ(*it, 1);
    set.Remove(1);
    EXPECT_THROW(++it, std::logic_error);
    EXPECT_THROW((void)*it, std::logic_error);
    // An unchanged set enumerates as often as asked.
    int sum = 0;
    for (int value : set) {
        sum += value;
    }
    EXPECT_EQ(sum, 2);
}

// A comparer decides what counts as present.
TEST(OrderedSet, UsesTheGivenEquality) {
    struct Lower {
        std::size_t operator()(const std::string& s) const {
            std::string lower;
            for (char c : s) {
                lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            return std::hash<std::string>{}(lower);
        }
    };
    struct SameIgnoringCase {
        bool operator()(const std::string& a, const std::string& b) const {
            return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                       return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
                   });
        }
    };
    OrderedSet<std::string, Lower, SameIgnoringCase> set{SameIgnoringCase{}};
    EXPECT_TRUE(set.Add("Tap"));
    EXPECT_FALSE(set.Add("tap"));
    EXPECT_TRUE(set.Remove("TAP"));
    EXPECT_EQ(set.Count(), 0);
}

// Handlers kept in the set and dispatched from a copy: a handler removing itself during a dispatch
// still runs in that dispatch and not in the next, and one added then waits for the next.
TEST(OrderedSet, DispatchFromACopyAllowsChangesInHandlers) {
    using Handler = std::function<void()>*;
    OrderedSet<Handler> handlers;
    std::vector<Handler> copy;
    std::vector<std::string> calls;
    auto dispatch = [&] {
        copy.assign(handlers.begin(), handlers.end());
        for (Handler h : copy) {
            (*h)();
        }
    };
    std::function<void()> late = [&] { calls.push_back("late"); };
    std::function<void()> once;
    std::function<void()> second = [&] { calls.push_back("second"); };
    once = [&] {
        calls.push_back("once");
        handlers.Remove(&once);
        handlers.Add(&late);
    };
    handlers.Add(&once);
    handlers.Add(&second);
    dispatch();
    EXPECT_EQ(calls, (std::vector<std::string>{"once", "second"}));
    calls.clear();
    dispatch();
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "late"}));
}
