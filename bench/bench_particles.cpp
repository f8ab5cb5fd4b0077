// The particle system's cost per frame with about a thousand live particles: four bursts of
// the global boost's fireworks (2500 per second over 100 ms each).
#include <benchmark/benchmark.h>

#include "platform/Particles.h"
#include "platform/Renderer.h"  // pf::Texture, for a stand-in picture
#include "platform/Runtime.h"

namespace {

struct Fireworks {
    pf::Runtime rt;
    pf::GroupPtr layer;
    pf::ParticleSystem ps;
    Fireworks() : rt(def()), layer(pf::newGroup()) {
        pf::ParticleType t;
        t.frames = {1};
        t.width = t.height = 24;
        t.scaleVariation = 0.3f;
        t.imageRotationVariation = 90;
        t.fadeDelay = 1000000;  // the burst stays alive for the whole measurement
        t.life = 1000000;
        t.tints = {{1, 0.4f, 0.4f, 1}, {0.4f, 1, 0.4f, 1}};
        ps.createType("starPt", t);
        for (int i = 0; i < 4; ++i) {
            const std::string name = "em" + std::to_string(i);
            ps.createEmitter({name, 200.f + 200 * i, 300, layer.get(), 0, {}, true});
            ps.attach(name, "starPt", 2500, 100);
            ps.start(name);
        }
        for (int f = 0; f < 8; ++f) ps.update(1000.0 / 60);
    }
    static pf::RuntimeDef def() {
        pf::RuntimeDef d;
        d.headless = true;
        return d;
    }
};

void BM_ParticleUpdate(benchmark::State& state) {
    Fireworks fw;
    for (auto _ : state) fw.ps.update(1000.0 / 60);
    state.counters["particles"] = double(fw.ps.particleCount());
}
BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMicrosecond);

// Building the quads of every particle into a recording context: the draw cost that the
// particle code owns, without the rasteriser.
class CountingContext final : public pf::DrawContext {
public:
    void quad(const pf::Texture*, pf::Bounds, const pf::Vec2 c[4], pf::Color, pf::BlendMode) override {
        sum += double(c[0].x + c[2].y);
        ++quads;
    }
    void triangles(const pf::Vec2*, int, pf::Color, pf::BlendMode) override {}
    void pushClip(pf::Bounds) override {}
    void popClip() override {}
    float pixelScale() const override { return 1; }
    double sum = 0;
    long quads = 0;
};

void BM_ParticleDrawQuads(benchmark::State& state) {
    Fireworks fw;
    auto sheet = fw.rt.loadSheet({"missing.png", 24, 24, 1, 24, 24});
    // A texture-less sheet draws nothing; give the type a stand-in texture so quads are built.
    auto tex = std::make_shared<pf::Texture>();
    tex->w = tex->h = 24;
    auto withTex = std::make_shared<pf::ImageSheet>(*sheet);
    withTex->texture = tex;
    pf::ParticleType t;
    t.sheet = withTex;
    t.frames = {1};
    fw.ps.createType("starPt", t);
    CountingContext dc;
    for (auto _ : state) fw.layer->draw(dc, pf::Affine{}, 1);
    benchmark::DoNotOptimize(dc.sum);
    state.counters["particles"] = double(fw.ps.particleCount());
}
BENCHMARK(BM_ParticleDrawQuads)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
