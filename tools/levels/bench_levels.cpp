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

static std::vector<LevelRecord> shippedLevels(benchmark::State& state) {
    std::vector<LevelRecord> levels;
    for (int n = 1; n <= 240; ++n) {
        auto l = LevelBuilder::readLevelFile(GD_SOURCE_LEVELS, n);
        if (!l) {
            state.SkipWithError("shipped level files missing");
            return {};
        }
        levels.push_back(*l);
    }
    return levels;
}

// The whole published table: 240 levels x 3 difficulties x 20 runs on two threads (run under
// `taskset -c 0,1` for the size of the CI machine), and the bot as it played before boosters,
// the end game and Hard points beside it.
static void evaluateAll(benchmark::State& state, bool classic) {
    const std::vector<LevelRecord> levels = shippedLevels(state);
    if (levels.empty()) return;
    EvaluateOptions o;
    o.runs = 20;
    o.threads = 2;
    if (classic) o.bot = BotConfig::classic();
    for (auto _ : state) benchmark::DoNotOptimize(evaluateLevels(levels, o));
}
static void BM_Evaluate240AllDifficulties(benchmark::State& state) { evaluateAll(state, false); }
static void BM_Evaluate240AllDifficultiesClassicBot(benchmark::State& state) { evaluateAll(state, true); }
BENCHMARK(BM_Evaluate240AllDifficulties)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Evaluate240AllDifficultiesClassicBot)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
