/*
 * Checks that equal seeds give equal sequences and that ranges keep their bounds, with the upper
 * one excluded for integers.
 */
#include "engine/base/Random.h"

#include <gtest/gtest.h>

using namespace Engine;

TEST(Random, SameSeedSameSequenceAndRangesHold) {
    Random a(42);
    Random b(42);
    Random c(43);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        std::uint32_t x = a.NextUInt();
        EXPECT_EQ(x, b.NextUInt());
        differs |= x != c.NextUInt();
        int n = a.Range(-3, 4);
        EXPECT_GE(n, -3);
        EXPECT_LT(n, 4);
        float f = a.Range(1.0f, 2.0f);
        EXPECT_GE(f, 1.0f);
        EXPECT_LE(f, 2.0f);
        // Repeats a's draws, so both generators stay in step for the next comparison.
        b.Range(-3, 4);
        b.Range(1.0f, 2.0f);
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(a.Range(5, 5), 5);
}
