/*
 * Drives MicroPerf with a hand-moved tick counter and checks its report, its reset and the throw
 * when no section is open. Sections nest like a stack: End closes the one started last.
 */
#include "host/core/MicroPerf.h"

#include <gtest/gtest.h>

#include "engine/base/Exception.h"
#include "engine/base/Log.h"

namespace GameCore {
namespace {

// Nested sections accumulate per name; the report lists them in the order first measured.
TEST(MicroPerf, NestedSectionsReport) {
    std::int64_t now = 0;
    MicroPerf perf([&now] { return now; });
    perf.Start("frame");
    now += 5000;
    perf.Start("lua");
    now += 12345;
    perf.End();
    perf.Start("lua");
    now += 10000;
    perf.End();
    now += 1;
    perf.End();

    Engine::LogCapture log;
    perf.Watch();
    // 10,000 ticks make a millisecond. The two lua runs add up to 12345 + 10000 = 22345, and frame
    // includes them: 5000 + 22345 + 1 = 27346. lua ends first, so it leads.
    EXPECT_EQ(log.Texts(Engine::LogType::Info),
              std::vector<std::string>{"----------MicroPerf---------------\n"
                                       "lua\t22345\t2.2345ms\t2\n"
                                       "frame\t27346\t2.7346ms\t1\n"
                                       "------------------MicroPerfEnd----------------------"});
    // Watch starts over, open sections included.
    perf.Start("open");
    perf.Watch();
    EXPECT_EQ(perf.Report(),
              "----------MicroPerf---------------\n------------------MicroPerfEnd----------------------");
    EXPECT_THROW(perf.End(), Engine::Exception);
}

TEST(MicroPerf, EndWithoutStartThrows) {
    MicroPerf perf;
    EXPECT_THROW(perf.End(), Engine::Exception);
    perf.Start("x");
    EXPECT_NO_THROW(perf.End());
}

}  // namespace
}  // namespace GameCore
