/*
 * Runs a pf::ParticleSystem on a headless runtime and checks how many particles a timed burst
 * makes, which values they get, and when they fade and die. It also covers freezing, a followed
 * target and cleanup. The fixture calls begin() before each test, and burst() registers a type and
 * an emitter, links the two and starts the emitter. Tests then move the clock with rt->advance()
 * in milliseconds and read the particles by emitter name.
 */
#include "platform/Particles.h"

#include <gtest/gtest.h>

#include "platform/Runtime.h"

namespace {

class ParticlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::RuntimeDef def;
        def.headless = true;
        rt = std::make_unique<pf::Runtime>(def);
        layer = pf::newGroup();
        ps.begin();
        rt->advance(100);  // the system has measured its frames before any burst
    }
    void TearDown() override {
        // The system detaches while the runtime still exists; layer and ps are destroyed later,
        // with the fixture.
        ps.end();
        rt.reset();
    }
    // The expanding burst: one type, 360 degrees, fade after fadeDelay at -2 per second.
    void burst(const std::string& name, float rate, double window, double life = 3000, double fadeDelay = 1000,
               float spread = 360, float rotation = 0) {
        // rate counts particles per second and window is in milliseconds, so 2000 over 50 makes
        // about 100.
        pf::ParticleType t;
        t.frames = {1, 2, 3};
        t.scaleVariation = 0.3f;
        t.imageRotationVariation = 90;
        t.fadeDelay = fadeDelay;
        t.life = life;
        t.directionSpread = spread;
        t.tints = {{1, 0, 0, 1}, {0, 1, 0, 1}};
        ps.createType("starPt" + name, t);
        pf::EmitterDef e;
        e.name = name;
        e.x = 200;
        e.y = 100;
        e.layer = layer.get();
        e.rotation = rotation;
        ps.createEmitter(e);
        // attach() refers to the type and the emitter by name, so both are created before it, and
        // start() comes last.
        ps.attach(name, "starPt" + name, rate, window);
        ps.start(name);
    }
    std::unique_ptr<pf::Runtime> rt;
    pf::GroupPtr layer;
    pf::ParticleSystem ps;
};

TEST_F(ParticlesTest, BurstWindowAtRateMakesRateTimesWindowParticles) {
    struct Case {
        float rate;
        double window;
        // A 17 ms frame at 20 per second earns about a third of a particle, so dropping fractions
        // would leave the last case empty.
        size_t lo, hi;
    } cases[] = {
        {2000, 50, 95, 105},   // about 100
        {2500, 100, 240, 260}, // about 250
        {20, 1000, 18, 22},    // under one per frame: the k factor still gives about 20
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "em" + std::to_string(n++);
        // Life 10000 and fade delay 5000 outlast the longest case, 1000 + 200 + 500 ms, so no
        // particle dies before the second count.
        burst(name, c.rate, c.window, 10000, 5000);
        rt->advance(c.window + 200);
        const size_t made = ps.particles(name).size();
        EXPECT_GE(made, c.lo) << c.rate << " per s over " << c.window;
        EXPECT_LE(made, c.hi) << c.rate << " per s over " << c.window;
        rt->advance(500);
        EXPECT_EQ(ps.particles(name).size(), made) << "nothing after the window";
    }
}

TEST_F(ParticlesTest, ParticlesTakeTheirTypesRanges) {
    burst("em0", 2000, 50, 3000, 1000, 150, 45);
    // Still inside the 50 ms window and far from the fade at 1000 ms.
    rt->advance(20);
    const auto& ps0 = ps.particles("em0");
    ASSERT_FALSE(ps0.empty());
    for (const auto& p : ps0) {
        EXPECT_GE(p.scale, 1.f);
        EXPECT_LE(p.scale, 1.3f);
        EXPECT_GE(p.rotation, 0.f);
        EXPECT_LE(p.rotation, 89.f);
        EXPECT_EQ(p.rotation, std::floor(p.rotation));
        const float speed = std::hypot(p.vx, p.vy);
        // burst() sets no speed, so the range 30 to 90 comes from the type's defaults; the 0.01
        // absorbs rounding in hypot.
        EXPECT_GE(speed, 29.99f);
        EXPECT_LE(speed, 90.01f);
        // 45..195 degrees counter-clockwise from the right, y growing downwards.
        float deg = std::atan2(-p.vy, p.vx) * 180.f / 3.14159265f;
        // atan2 answers from -180 to 180, so a particle heading to 190 degrees reads as -170 and
        // needs a full turn added.
        if (deg < 0) deg += 360;
        EXPECT_GE(deg, 44.9f);
        EXPECT_LE(deg, 195.1f);
        EXPECT_TRUE(p.frame >= 1 && p.frame <= 3);
        EXPECT_TRUE(p.tint == (pf::Color{1, 0, 0, 1}) || p.tint == (pf::Color{0, 1, 0, 1}));
    }
}

TEST_F(ParticlesTest, ParticlesFadeAfterTheirDelayAndDieAtTheirLife) {
    struct Case {
        double life, fadeDelay;
        double goneBy;  // ms after the start
    } cases[] = {
        {3000, 1000, 1000 + 500 + 100},  // fading from 1 at -2 per second ends first
        {500, 300, 500 + 100},           // life cuts the fade short
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "em" + std::to_string(n++);
        burst(name, 2000, 50, c.life, c.fadeDelay);
        rt->advance(c.fadeDelay - 20);
        ASSERT_FALSE(ps.particles(name).empty());
        for (const auto& p : ps.particles(name)) EXPECT_FLOAT_EQ(p.alpha, 1);
        // The clock now stands at goneBy - 110, which is 1490 or 490 ms: just before the oldest
        // particles end at 1500 or 500.
        rt->advance(c.goneBy - c.fadeDelay + 20 - 110);
        EXPECT_FALSE(ps.particles(name).empty()) << "some still alive just before";
        // This reaches goneBy, which also covers particles born late in the 50 ms window, ending
        // near 1550 or 550.
        rt->advance(110);
        EXPECT_TRUE(ps.particles(name).empty());
    }
}

TEST_F(ParticlesTest, FreezeAndWakeKeepEveryParticlesRemainingLife) {
    burst("em0", 2000, 50);
    rt->advance(600);
    struct Left {
        double life, fade;
        float x, y, alpha;
    };
    std::vector<Left> before;
    // dieAt and fadeAt are absolute times that waking shifts, so the time left is stored instead.
    for (const auto& p : ps.particles("em0")) before.push_back({p.dieAt - rt->now(), p.fadeAt - rt->now(), p.x, p.y, p.alpha});
    ASSERT_GT(before.size(), 50u);
    ps.freeze();
    // Longer than the whole 3000 ms life, so unshifted times would have run out.
    rt->advance(5000);
    ps.wake();
    const auto& after = ps.particles("em0");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(after[i].dieAt - rt->now(), before[i].life, 1e-6);
        EXPECT_NEAR(after[i].fadeAt - rt->now(), before[i].fade, 1e-6);
        EXPECT_EQ(after[i].x, before[i].x) << "no motion while frozen";
        EXPECT_EQ(after[i].alpha, before[i].alpha);
    }
    // Live time is now 600 + 800 = 1400 ms; the fade runs from 1000 to 1500, so alpha is still
    // about 0.2.
    rt->advance(800);
    EXPECT_FALSE(ps.particles("em0").empty()) << "they would all have faded without the shift";
}

TEST_F(ParticlesTest, FollowingEmitterEmitsAtItsTarget) {
    auto target = pf::newRect(10, 20, 4, 4, layer.get());
    // Called for the type it registers, "starPtem0", which em1 attaches below.
    burst("em0", 0, 0);
    pf::EmitterDef e;
    e.name = "em1";
    e.layer = layer.get();
    e.follow = target;
    ps.createEmitter(e);
    ps.attach("em1", "starPtem0", 600, 1000);
    ps.start("em1");
    rt->advance(20);
    target->x = 300;
    target->y = 400;
    const size_t before = ps.particles("em1").size();
    // 600 per second over 17 ms is about ten new particles; back() is taken as the newest, born
    // after the target moved.
    rt->advance(17);
    const auto& all = ps.particles("em1");
    ASSERT_GT(all.size(), before);
    EXPECT_NEAR(all.back().x, 300, 2);
    EXPECT_NEAR(all.back().y, 400, 2);
}

TEST_F(ParticlesTest, CleanupRemovesEverythingAndTheLayers) {
    burst("em0", 2000, 50);
    burst("em1", 2000, 50);
    rt->advance(100);
    const int children = layer->numChildren();
    EXPECT_EQ(children, 2) << "one drawing object per emitter";
    ps.cleanup();
    EXPECT_EQ(ps.particleCount(), 0u);
    EXPECT_FALSE(ps.hasEmitter("em0"));
    EXPECT_EQ(layer->numChildren(), 0);
    ps.attach("em0", "starPtem0", 100, 100);  // unknown names are ignored
    ps.end();
    EXPECT_FALSE(ps.isAttached());
    burst("em2", 2000, 50);
    rt->advance(100);
    EXPECT_TRUE(ps.particles("em2").empty()) << "detached: no updates";
}

}  // namespace
