// Speed of the generator and of the bot's evaluation of a whole level set.
#include <benchmark/benchmark.h>

#include "evaluate.h"
#include "levels/LevelBuilder.h"
#include "platform/Storage.h"

static void BM_Run240(benchmark::State& state) {
    pf::setWallClockOverride(1714000000);
    for (auto _ : state) {
        LevelBuilder b({"", ""});
        benchmark::DoNotOptimize(b.run());
    }
    pf::setWallClockOverride(std::nullopt);
}
BENCHMARK(BM_Run240)->Unit(benchmark::kMillisecond);

static void BM_Evaluate240Standard(benchmark::State& state) {
    std::vector<LevelRecord> levels;
    for (int n = 1; n <= 240; ++n) {
        auto l = LevelBuilder::readLevelFile(GD_SOURCE_LEVELS, n);
        if (!l) {
            state.SkipWithError("shipped level files missing");
            return;
        }
        levels.push_back(*l);
    }
    EvaluateOptions o;
    o.diffs = {2};
    o.runs = 20;
    for (auto _ : state) benchmark::DoNotOptimize(evaluateLevels(levels, o));
}
BENCHMARK(BM_Evaluate240Standard)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
