// Frame time of the room with its shelf out and toys on the floor: every second the shelf is
// swiped (all 17 cards swing on their pins) and a toy is tapped to hop. Each iteration is one
// 60 Hz frame; update (timers, animations, both physics worlds) and drawing (software renderer)
// are timed apart and reported as median and worst. The empty room is the baseline.
#include <benchmark/benchmark.h>

#include "gameFrames.h"
#include "room/roomPage.h"
#include "state/character.h"

namespace {

struct Room : bench::HeadlessGame {
    RoomPage* page = nullptr;
    explicit Room(int toys) : HeadlessGame("gd_bench_room") {
        AppState.roomTutorialViewed = true;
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
    ~Room() { character = ProgressRecord{}; }
    void stir(int frame) {
        if (frame % 60 != 0) return;
        page->swipe((frame / 60) % 2 ? 320.f : -320.f);
        if (!page->toys.empty()) page->hop(page->toys[size_t(frame / 60) % page->toys.size()]);
    }
};

void BM_RoomFrame(benchmark::State& state) {
    Room room(int(state.range(0)));
    bench::FrameTimes times;
    int frame = 0;
    for (auto _ : state) {
        room.stir(frame++);
        times.step(*room.rt);
    }
    state.counters["toys"] = double(room.page->toys.size());
    times.report(state);
}
BENCHMARK(BM_RoomFrame)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
