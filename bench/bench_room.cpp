// Frame time of the room with its shelf out and toys on the floor: every second the shelf is
// swiped (all 17 cards swing on their pins) and a toy is tapped to hop. Each iteration is one
// 60 Hz frame; update (timers, animations, both physics worlds) and drawing (software renderer)
// are timed apart and reported as median and worst. The empty room is the baseline.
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
#include "room/roomPage.h"
#include "state/DBManager.h"
#include "state/character.h"
#include "ui/sceneFlow.h"

namespace {

struct Room {
    std::unique_ptr<pf::Runtime> rt;
    std::unique_ptr<pf::Audio> audio;
    std::filesystem::path docs;
    RoomPage* page = nullptr;
    explicit Room(int toys) {
        docs = std::filesystem::temp_directory_path() / "gd_bench_room";
        std::filesystem::create_directories(docs);
        pf::RuntimeDef def;
        def.headless = true;
        def.softwareRenderer = true;
        def.resourceDir = GD_RESOURCE_DIR;
        def.documentsDir = docs.string();
        rt = std::make_unique<pf::Runtime>(def);
        audio = std::make_unique<pf::Audio>(*rt);
        AppState = AppStateRecord();
        AppState.roomTutorialViewed = true;
        AppState.isFirstTime = false;
        consts.setScreenSize(AppState.screenW, AppState.screenH);
        assetLoader.loadTable((std::filesystem::path(GD_SOURCE_DIR) / "res" / "assets.json").string());
        registerBitmapFonts();
        music.reset();
        music.init();
        DBManager.detach();
        DBManager.setFilePath((docs / "glimmerdewDB.json").string());
        character = ProgressRecord{};
        character.totalxp = 100000;
        for (int i = 0; i < toys; ++i) {
            const ToyInfo& info = consts.toys[size_t(i) % consts.toys.size()];
            ToyRecord r;
            r.x = 60 + 45 * i;
            r.y = AppState.maxContentY - 64 - 24;
            r.scale = 0.8;
            r.name = info.key;
            character.addToy(r);
        }
        registerRoomPage(*rt);
        rt->scenes().gotoScene(consts.roomPageScreenName);
        page = dynamic_cast<RoomPage*>(rt->scenes().currentScene());
        page->onBookmark();
        rt->advance(1000);
    }
    ~Room() {
        rt->scenes().removeAll();
        music.reset();
        audio.reset();
        rt.reset();
        character = ProgressRecord{};
        std::error_code ec;
        std::filesystem::remove_all(docs, ec);
    }
    void stir(int frame) {
        if (frame % 60 != 0) return;
        page->swipe((frame / 60) % 2 ? 320.f : -320.f);
        if (!page->toys.empty()) page->hop(page->toys[size_t(frame / 60) % page->toys.size()]);
    }
};

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_RoomFrame(benchmark::State& state) {
    Room room(int(state.range(0)));
    std::vector<double> update, draw;
    int frame = 0;
    for (auto _ : state) {
        room.stir(frame++);
        const auto t0 = std::chrono::steady_clock::now();
        room.rt->step(1000.0 / 60);
        const auto t1 = std::chrono::steady_clock::now();
        room.rt->drawNow();
        const auto t2 = std::chrono::steady_clock::now();
        update.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        draw.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    state.counters["toys"] = double(room.page->toys.size());
    state.counters["update_median_ms"] = medianOf(update);
    state.counters["update_worst_ms"] = update.empty() ? 0 : *std::max_element(update.begin(), update.end());
    state.counters["draw_median_ms"] = medianOf(draw);
    state.counters["draw_worst_ms"] = draw.empty() ? 0 : *std::max_element(draw.begin(), draw.end());
}
BENCHMARK(BM_RoomFrame)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
