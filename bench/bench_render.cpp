// Frame costs of the engine against a bare SDL loop drawing the same quads.
// BENCH_WINDOW=1 draws into a real window (e.g. under Xvfb) instead of the software renderer,
// by each path the machine has: SDL's software renderer and the accelerated one (which, without
// a GPU, is Mesa's software GL; the label names the renderer SDL gave).
// Frames are painted whole, painted where one sprite moved, or not at all (nothing changed).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/Renderer.h"
#include "platform/Runtime.h"

using namespace pf;

namespace {
// Both drawing paths place kSprites / kGroups = 100 sprites in each group, so kSprites must stay a
// multiple of kGroups. Otherwise the raw path's vertex array, sized from kSprites, would keep
// unfilled entries at its end.
constexpr int kSprites = 2000;
constexpr int kGroups = 20;

// Only the first character counts, so "1" and "10" both turn window mode on; unset or empty means
// off.
bool windowMode() {
    const char* w = std::getenv("BENCH_WINDOW");
    return w && *w == '1';
}

// Draws an opaque disc on transparent corners: pixel (0, 0) lies about 44.5 from the centre at
// 31.5, beyond 30, so its alpha is 0. The caller owns the surface and must free it.
SDL_Surface* candySurface() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_LockSurface(s);
    for (int y = 0; y < 64; ++y) {
        // The pitch counts bytes and may be larger than 64 * 4, so rows are stepped on a byte
        // pointer.
        auto* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < 64; ++x) {
            const float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
            const float d = std::sqrt(dx * dx + dy * dy);
            Uint8* p = row + x * 4;
            p[0] = 240;
            p[1] = Uint8(120 + x);
            p[2] = Uint8(80 + y);
            p[3] = d < 30 ? 255 : 0;
        }
    }
    SDL_UnlockSurface(s);
    return s;
}

// The runtime is declared first and so destroyed last, after the groups and sprites. The frame
// listener holds this object's address, so a scene must not be moved or copied once built.
struct Scene2000 {
    std::unique_ptr<Runtime> runtime;
    std::vector<GroupPtr> groups;
    std::vector<std::shared_ptr<Image>> sprites;

    explicit Scene2000(bool withRenderer, WindowRendering how = WindowRendering::Software) {
        // The last argument 0 keeps a driver already set in the environment. This has to come
        // before the runtime is made, since SDL picks its video driver when video starts.
        setenv("SDL_VIDEODRIVER", windowMode() ? "x11" : "dummy", 0);
        RuntimeDef d;
        // A window needs both a renderer and window mode. With a renderer but no window mode the
        // runtime is headless and draws in software; without a renderer it is headless in either
        // mode.
        d.headless = !(withRenderer && windowMode());
        d.softwareRenderer = withRenderer && !windowMode();
        d.windowRendering = how;
        runtime = std::make_unique<Runtime>(d);
        auto sheet = std::make_shared<ImageSheet>();
        sheet->sheetWidth = sheet->sheetHeight = 64;
        sheet->frames = {{0, 0, 64, 64}};
        if (Renderer* r = runtime->renderer()) {
            SDL_Surface* s = candySurface();
            sheet->texture = r->textureFromSurface(s, "candy");
            SDL_FreeSurface(s);
        }
        auto outer = newGroup();
        outer->x = 512;
        outer->y = 371;
        outer->rotation = 5;
        for (int g = 0; g < kGroups; ++g) {
            auto grp = newGroup(outer.get());
            // Five columns by four rows around the outer group's origin: g = 7 is column 2, row 1,
            // giving x = 0 and y = -80.
            grp->x = float(g % 5) * 180 - 360;
            grp->y = float(g / 5) * 160 - 240;
            grp->rotation = float(g) * 7;
            grp->xScale = 1.1f;
            grp->yScale = 0.9f;
            groups.push_back(grp);
            for (int i = 0; i < kSprites / kGroups; ++i) {
                auto img = newImage(sheet, 1, 24, 24, grp.get());
                // A 10 x 10 grid with a 14 step, so the 24-wide sprites overlap and blend: i = 37
                // lands at x = 28, y = -28.
                img->x = float(i % 10) * 14 - 70;
                img->y = float(i / 10) * 14 - 70;
                img->rotation = float(i) * 3.6f;
                img->xScale = 0.8f + float(i % 5) * 0.1f;
                img->setFillColor(0.5f + float(i % 2) * 0.5f, 1, 0.7f, 0.9f);
                sprites.push_back(img);
            }
        }
        // Game-like per-frame work: every sprite turns a little.
        runtime->addFrameListener([this](double dt) {
            for (auto& s : sprites) s->rotation += float(dt) * 0.1f;
        });
    }
};

void BM_EngineUpdate(benchmark::State& state) {
    Scene2000 s(false);
    for (auto _ : state) s.runtime->step(s.runtime->frameMs());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// What happens before each timed drawNow: the whole output is invalidated, the middle sprite is
// turned, or nothing is touched.
enum class Change { Whole, OneSprite, Nothing };

// state.range(0): 0 the software renderer, 1 the accelerated one (window mode only).
void engineDraw(benchmark::State& state, Change change) {
    const bool accelerated = state.range(0) == 1;
    // SkipWithError does not leave the function, so each skip needs its own return; this one comes
    // before any scene is built.
    if (accelerated && !windowMode()) {
        state.SkipWithError("the accelerated renderer needs BENCH_WINDOW=1");
        return;
    }
    Scene2000 s(true, accelerated ? WindowRendering::Accelerated : WindowRendering::Software);
    Renderer* r = s.runtime->renderer();
    if (!r) {
        state.SkipWithError("no renderer");
        return;
    }
    // Zeroed first, so that a failed query leaves the name null and the label falls back to "?".
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(r->sdl(), &info);
    state.SetLabel(info.name ? info.name : "?");
    // One frame is drawn before timing starts, so the first measured iteration does not carry the
    // initial paint.
    s.runtime->drawNow();
    float spin = 0;
    long painted = 0;
    for (auto _ : state) {
        if (change == Change::Whole) r->invalidate();
        // The angle grows by 7 each time, so the sprite differs from the frame before in every
        // iteration, the first included.
        if (change == Change::OneSprite) s.sprites[s.sprites.size() / 2]->rotation = (spin += 7);
        s.runtime->drawNow();
        painted += r->paintedPixelsLastFrame();
        // SDL queues its draw commands; without a present or a flush the queued work could fall
        // outside the iteration that issued it.
        if (windowMode()) r->present();
        else SDL_RenderFlush(r->sdl());
    }
    // Draw calls are those of the last frame alone, while painted pixels are averaged over all
    // iterations.
    state.counters["drawCalls"] = r->drawCallsLastFrame();
    state.counters["paintedPx"] = double(painted) / double(std::max<int64_t>(1, state.iterations()));
}

void BM_EngineDraw(benchmark::State& state) { engineDraw(state, Change::Whole); }
void BM_EngineDrawOneSpriteMoved(benchmark::State& state) { engineDraw(state, Change::OneSprite); }
void BM_EngineDrawNothingChanged(benchmark::State& state) { engineDraw(state, Change::Nothing); }

// A page's backdrop (a tinted picture over the whole output) under a sprite that moves every
// frame, as the menu's drifting hearts: state.range(0) 1 paints the changed area from the kept
// backdrop, 0 blends the backdrop again (the software renderer only).
void BM_EngineDrawOverBackdrop(benchmark::State& state) {
    Scene2000 s(true);
    Renderer* r = s.runtime->renderer();
    if (!r || !r->partialRepaint()) {
        state.SkipWithError("needs the software renderer");
        return;
    }
    r->setBackdropCache(state.range(0) == 1);
    // The 2000 sprites are only hidden: their sheet is still used below for the backdrop and the
    // heart.
    for (auto& g : s.groups) g->isVisible = false;
    auto back = newImage(s.sprites.front()->sheet(), 1, 1024, 742);
    back->x = 512;
    back->y = 371;
    back->setFillColor(0.9f, 0.6f, 0.7f);
    back->toBack();
    auto heart = newImage(s.sprites.front()->sheet(), 1, 128, 128);
    heart->setFillColor(0.3f, 0.9f, 0.4f, 0.8f);
    float t = 0;
    for (auto _ : state) {
        t += 1;
        // x runs from 200 to 797 and y from 300 to 598, so the 128-wide heart stays wholly over
        // the backdrop. x wraps after 200 frames and y after 150.
        heart->x = 200 + std::fmod(t * 3, 600.f);
        heart->y = 300 + std::fmod(t * 2, 300.f);
        s.runtime->drawNow();
        SDL_RenderFlush(r->sdl());
    }
    state.counters["fromBackdrop"] = double(r->backdropPrimsLastFrame());
}

// The same quads computed by hand each frame and drawn in one SDL_RenderGeometry call.
void BM_RawSdlDraw(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", windowMode() ? "x11" : "dummy", 0);
    SDL_Window* win = nullptr;
    SDL_Surface* target = nullptr;
    SDL_Renderer* ren = nullptr;
    if (windowMode()) {
        SDL_Init(SDL_INIT_VIDEO);
        win = SDL_CreateWindow("raw", 0, 0, 1024, 742, 0);
        ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    } else {
        // The software renderer draws into this surface, which therefore has to outlive it.
        target = SDL_CreateRGBSurfaceWithFormat(0, 1024, 742, 32, SDL_PIXELFORMAT_ARGB8888);
        ren = SDL_CreateSoftwareRenderer(target);
    }
    SDL_Surface* s = candySurface();
    SDL_Texture* tex = SDL_CreateTextureFromSurface(ren, s);
    SDL_FreeSurface(s);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    std::vector<SDL_Vertex> verts(kSprites * 4);
    std::vector<int> idx;
    // Two triangles for each quad, sharing the corners 0 and 2: sprite 1 gives 4, 5, 6 and 4, 6,
    // 7. The indices never change, so they are built once, outside the timing.
    for (int i = 0; i < kSprites; ++i)
        idx.insert(idx.end(), {i * 4, i * 4 + 1, i * 4 + 2, i * 4, i * 4 + 2, i * 4 + 3});
    float spin = 0;
    for (auto _ : state) {
        spin += 1.6f;
        // The placement numbers from here down repeat those of Scene2000; change both together or
        // the two benchmarks stop drawing the same quads.
        const Affine outer = Affine::make(512, 371, 5, 1, 1);
        for (int g = 0; g < kGroups; ++g) {
            const Affine grp = outer * Affine::make(float(g % 5) * 180 - 360, float(g / 5) * 160 - 240,
                                                    float(g) * 7, 1.1f, 0.9f);
            for (int i = 0; i < kSprites / kGroups; ++i) {
                const Affine m = grp * Affine::make(float(i % 10) * 14 - 70, float(i / 10) * 14 - 70,
                                                    float(i) * 3.6f + spin, 0.8f + float(i % 5) * 0.1f, 1);
                // Half of the 24 size to each side of the centre. The corners go round from the
                // top left, and the texture coordinates and the index pattern rely on that order.
                const Vec2 c[4] = {m.apply({-12, -12}), m.apply({12, -12}), m.apply({12, 12}), m.apply({-12, 12})};
                const SDL_FPoint uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                // Scene2000's fill colours as bytes: 0.5 becomes 128, 0.7 becomes 178 and 0.9
                // becomes 230.
                const SDL_Color col{Uint8(i % 2 ? 255 : 128), 255, 178, 230};
                // Four vertices per sprite: g = 2, i = 5 is sprite 205 and starts at vertex 820.
                SDL_Vertex* v = &verts[size_t(g * (kSprites / kGroups) + i) * 4];
                for (int k = 0; k < 4; ++k) v[k] = SDL_Vertex{{c[k].x, c[k].y}, col, uv[k]};
            }
        }
        SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
        SDL_RenderClear(ren);
        SDL_RenderGeometry(ren, tex, verts.data(), int(verts.size()), idx.data(), int(idx.size()));
        if (windowMode()) SDL_RenderPresent(ren);
        else SDL_RenderFlush(ren);
    }
    // The texture goes before its renderer, because destroying a renderer also frees its textures;
    // the surface and the window it drew to go last.
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(ren);
    if (target) SDL_FreeSurface(target);
    if (win) SDL_DestroyWindow(win);
}

// The step cost with just twenty rectangles and an empty listener, a floor to read BM_EngineUpdate
// against.
void BM_IdleStep(benchmark::State& state) {
    RuntimeDef d;
    Runtime runtime(d);
    for (int i = 0; i < 20; ++i) newRect(float(i) * 40, 100, 30, 30);
    runtime.addFrameListener([](double) {});
    for (auto _ : state) runtime.step(runtime.frameMs());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
}  // namespace

BENCHMARK(BM_EngineUpdate)->Unit(benchmark::kMicrosecond);
// Without BENCH_WINDOW=1 the Arg(1) runs of these three draw benchmarks are reported as skipped.
BENCHMARK(BM_EngineDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineDrawOneSpriteMoved)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineDrawNothingChanged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Here the argument switches the backdrop cache off or on; it does not choose a renderer as it
// does above.
BENCHMARK(BM_EngineDrawOverBackdrop)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawSdlDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleStep)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
