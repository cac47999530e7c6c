#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Benchmarks that claim a ratio run the baseline and the candidate in one program; a reporter
// prints "ratio: X" lines once both are measured. Register pairs with PLOM_RATIO(name, candidate,
// baseline) and run with PlomBenchMain.
namespace PlomBench {

struct RatioPair {
    std::string candidate;
    std::string baseline;
};

inline std::map<std::string, RatioPair>& Ratios() {
    static std::map<std::string, RatioPair> ratios;
    return ratios;
}

inline bool AddRatio(const std::string& name, const std::string& candidate, const std::string& baseline) {
    Ratios()[name] = {candidate, baseline};
    return true;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                // Repeated runs keep their fastest: the one least disturbed by the rest of the machine.
                std::string name = run.benchmark_name();
                if (const auto at = name.find("/repeats:"); at != std::string::npos) {
                    name.erase(at, name.find('/', at + 1) - at);
                }
                auto [it, inserted] = times.emplace(name, run.GetAdjustedRealTime());
                if (!inserted) {
                    it->second = std::min(it->second, run.GetAdjustedRealTime());
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, pair] : Ratios()) {
            auto c = times.find(pair.candidate);
            auto b = times.find(pair.baseline);
            if (c != times.end() && b != times.end() && b->second > 0) {
                std::printf("ratio: %.3f %s (%s / %s)\n", c->second / b->second, name.c_str(), pair.candidate.c_str(),
                            pair.baseline.c_str());
            }
        }
    }

private:
    std::map<std::string, double> times;
};

// Process-wide set-up shared by a program's benchmarks is torn down here, after the last run, not
// by a static destructor, which would run after statics it still reaches.
inline std::vector<std::function<void()>>& Teardowns() {
    static std::vector<std::function<void()>> teardowns;
    return teardowns;
}

inline void AtTeardown(std::function<void()> teardown) {
    Teardowns().push_back(std::move(teardown));
}

inline int Main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (auto teardown = Teardowns().rbegin(); teardown != Teardowns().rend(); ++teardown) {
        (*teardown)();
    }
    Teardowns().clear();
    return 0;
}

}  // namespace PlomBench

#define PLOM_RATIO(name, candidate, baseline) \
    static const bool plomRatio_##name = ::PlomBench::AddRatio(#name, candidate, baseline)
#define PLOM_BENCH_MAIN() \
    int main(int argc, char** argv) { return ::PlomBench::Main(argc, argv); }
