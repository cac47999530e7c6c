/*
 * Times nested sections with two parallel stacks, one of names and one of start ticks, which are
 * pushed and popped together. End adds the elapsed ticks to per-name totals that Report prints and
 * Watch clears.
 */
#include "host/core/MicroPerf.h"

#include <charconv>
#include <chrono>

#include "engine/base/Exception.h"
#include "engine/base/Log.h"

namespace GameCore {
namespace {

std::int64_t SteadyTicks() {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ShortestText(double value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

MicroPerf::MicroPerf(TickSource ticks) : tickSource(ticks ? std::move(ticks) : TickSource(SteadyTicks)) {}

void MicroPerf::Start(const std::string& name) {
    unitNameStack.push(name);
    unitTickStack.push(tickSource());
}

void MicroPerf::End() {
    if (unitNameStack.empty()) {
        throw Engine::Exception("MicroPerf::End: no section is open");
    }
    // An outer section includes its inner ones: A opened at 0, B at 100, B closed at 300 and A at
    // 1000 give B 200 and A 1000.
    const std::int64_t elapsed = tickSource() - unitTickStack.top();
    const std::string name = unitNameStack.top();
    unitTickStack.pop();
    unitNameStack.pop();
    if (!ticksMap.contains(name)) {
        // Names are recorded when a section ends, so an inner section is listed before its outer
        // one.
        firstSeen.push_back(name);
    }
    ticksMap[name] += elapsed;
    countMap[name] += 1;
}

std::string MicroPerf::Report() const {
    std::string report = "----------MicroPerf---------------\n";
    for (const std::string& name : firstSeen) {
        const std::int64_t ticks = ticksMap.at(name);
        // 10,000 ticks make a millisecond, so 25,000 ticks print as 2.5ms.
        report += name + "\t" + std::to_string(ticks) + "\t" +
                  ShortestText(static_cast<double>(ticks) / 10000.0) + "ms\t" +
                  std::to_string(countMap.at(name)) + "\n";
    }
    report += "------------------MicroPerfEnd----------------------";
    return report;
}

void MicroPerf::Watch() {
    Engine::Log::Info(Report());
    ticksMap.clear();
    countMap.clear();
    firstSeen.clear();
    // Open sections are dropped too, so their pending End calls no longer have a match.
    unitTickStack = {};
    unitNameStack = {};
}

}  // namespace GameCore
