// Frame time of the game scene on an 8 x 8 board during a removal burst: sixteen groups of three
// leave 150 ms apart with their sparks and floating values. Each iteration is one 60 Hz frame;
// update (timers, animations, particles) and drawing (software renderer) are timed apart and
// reported as median and worst over the burst.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "gameFrames.h"
#include "play/scene1.h"
#include "state/character.h"

namespace {

// Horizontal runs of three (and a pair at the end of each row); rows shifted so that no run
// touches the one above.
LevelRecord burstLevel() {
    LevelRecord l;
    l.size = {8, 8};
    l.colorNum = 4;
    l.queueSize = 10;
    l.queueSeed = 99;
    l.levelIndex = 10;
    l.stepsLimit = 30;
    l.minScoreLimit = 100000;
    for (int c = 1; c <= 8; ++c) {
        std::vector<LevelCell> col;
        for (int r = 1; r <= 8; ++r) {
            LevelCell cell;
            cell.col = c;
            cell.row = r;
            cell.index = (r - 1) * 8 + c;
            cell.id = ((c - 1) / 3 + r) % 4 + 1;
            if ((c + r) % 5 == 0) cell.taintId = 0;
            col.push_back(cell);
        }
        l.grid.push_back(col);
    }
    for (int k = 1; k <= 4; ++k) l.resList.push_back({"res", k});
    return l;
}

struct Game : bench::HeadlessGame {
    Game() : HeadlessGame("gd_bench_board") {
        AppState.puzzleTutorialViewed = true;
        registerScene1(*rt);
        rt->scenes().registerScene("plain", [] { return std::make_unique<GameScene>(); });
    }
    // A fresh board, run up to the start of its first removal.
    void startBurst() {
        rt->scenes().gotoScene("plain");
        pf::GotoOptions o;
        o.params = burstLevel();
        rt->scenes().gotoScene(consts.GameScreenName, o);
        rt->advance(Scene1::kFirstRemovalDelay - 1);
    }
};

void BM_BoardRemovalBurstFrame(benchmark::State& state) {
    Game g;
    // Sixteen removals 150 ms apart, each fading 300 ms, its score counting after.
    const int burstFrames = int((16 * 150 + 600) / (1000.0 / 60));
    bench::FrameTimes times;
    int frame = burstFrames;
    for (auto _ : state) {
        if (frame >= burstFrames) {
            state.PauseTiming();
            g.startBurst();
            frame = 0;
            state.ResumeTiming();
        }
        times.step(*g.rt);
        ++frame;
    }
    times.report(state);
}
BENCHMARK(BM_BoardRemovalBurstFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
