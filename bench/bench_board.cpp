// Frame time of the game scene on an 8 x 8 board during a removal burst: sixteen groups of three
// leave 150 ms apart with their sparks and floating values. Each iteration is one 60 Hz frame;
// update (timers, animations, particles) and drawing (software renderer) are timed apart and
// reported as median and worst over the burst.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/music.h"
#include "platform/Audio.h"
#include "platform/Runtime.h"
#include "play/scene1.h"
#include "state/DBManager.h"
#include "state/character.h"
#include "ui/sceneFlow.h"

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

struct Game {
    std::unique_ptr<pf::Runtime> rt;
    std::unique_ptr<pf::Audio> audio;
    std::filesystem::path docs;
    Game() {
        docs = std::filesystem::temp_directory_path() / "gd_bench_board";
        std::filesystem::create_directories(docs);
        pf::RuntimeDef def;
        def.headless = true;
        def.softwareRenderer = true;
        def.resourceDir = GD_RESOURCE_DIR;
        def.documentsDir = docs.string();
        rt = std::make_unique<pf::Runtime>(def);
        audio = std::make_unique<pf::Audio>(*rt);
        AppState = AppStateRecord();
        AppState.puzzleTutorialViewed = true;
        AppState.isFirstTime = false;
        consts.setScreenSize(AppState.screenW, AppState.screenH);
        assetLoader.loadTable((std::filesystem::path(GD_SOURCE_DIR) / "res" / "assets.json").string());
        registerBitmapFonts();
        music.reset();
        music.init();
        DBManager.detach();
        DBManager.setFilePath((docs / "glimmerdewDB.json").string());
        registerScene1(*rt);
        rt->scenes().registerScene("plain", [] { return std::make_unique<GameScene>(); });
    }
    ~Game() {
        rt->scenes().removeAll();
        music.reset();
        audio.reset();
        rt.reset();
        std::error_code ec;
        std::filesystem::remove_all(docs, ec);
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

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_BoardRemovalBurstFrame(benchmark::State& state) {
    Game g;
    // Sixteen removals 150 ms apart, each fading 300 ms, its score counting after.
    const int burstFrames = int((16 * 150 + 600) / (1000.0 / 60));
    std::vector<double> update, draw;
    int frame = burstFrames;
    for (auto _ : state) {
        if (frame >= burstFrames) {
            state.PauseTiming();
            g.startBurst();
            frame = 0;
            state.ResumeTiming();
        }
        const auto t0 = std::chrono::steady_clock::now();
        g.rt->step(1000.0 / 60);
        const auto t1 = std::chrono::steady_clock::now();
        g.rt->drawNow();
        const auto t2 = std::chrono::steady_clock::now();
        update.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        draw.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        ++frame;
    }
    state.counters["update_median_ms"] = medianOf(update);
    state.counters["update_worst_ms"] = update.empty() ? 0 : *std::max_element(update.begin(), update.end());
    state.counters["draw_median_ms"] = medianOf(draw);
    state.counters["draw_worst_ms"] = draw.empty() ? 0 : *std::max_element(draw.begin(), draw.end());
}
BENCHMARK(BM_BoardRemovalBurstFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
