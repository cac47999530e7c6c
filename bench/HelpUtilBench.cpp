// checkOnlyChinese scans the text instead of compiling and running its regular expression on every
// call; the baseline is the same check through IsRegexMatch with the same pattern.
#include <string>

#include "BenchRatio.h"
#include "host/core/HelpUtil.h"

namespace {

const std::string pattern = "^[\u4e00-\u9fff]+(.[\u4e00-\u9fff])*$";
// A player name as scripts check it: a few ideographs around a middle dot.
const std::string name = "阿凡·提斯";

void ScanName(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(GameCore::HelpUtil::checkOnlyChinese(name));
    }
}
BENCHMARK(ScanName);

void RegexName(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(GameCore::HelpUtil::IsRegexMatch(pattern, name));
    }
}
BENCHMARK(RegexName);

PLOM_RATIO(checkOnlyChinese_vs_regex, "ScanName", "RegexName");

}  // namespace

PLOM_BENCH_MAIN()
