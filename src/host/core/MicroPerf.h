#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stack>
#include <string>
#include <vector>

namespace GameCore {

// Nested-section profiler: Start and End bracket a named section (sections nest, End closes the
// most recent Start); Watch writes one report to the engine log and starts over. Times are in
// 100-nanosecond ticks of the given source (a steady clock by default). One thread per instance.
class MicroPerf {
public:
    using TickSource = std::function<std::int64_t()>;

    explicit MicroPerf(TickSource ticks = {});

    void Start(const std::string& name);
    // Throws Engine::Exception when no section is open.
    void End();
    // Lines follow the order in which sections were first measured.
    std::string Report() const;
    void Watch();

private:
    TickSource tickSource;
    std::map<std::string, std::int64_t> ticksMap;
    std::map<std::string, int> countMap;
    std::vector<std::string> firstSeen;
    std::stack<std::int64_t> unitTickStack;
    std::stack<std::string> unitNameStack;
};

}  // namespace GameCore
