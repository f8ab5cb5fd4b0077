/*
 * Checks the effects shown when candies are removed: short-lived spark images, a value that floats
 * up and fades from the scene, and particle emitters. The Removal fixture enters a real GameScene
 * and puts three candies in one layer. Tests then start an effect and advance the clock to see
 * what remains.
 */
#include "play/consumeEffect.h"

#include <gtest/gtest.h>

#include "core/assetLoader.h"
#include "play/particleEffect.h"
#include "platform/Particles.h"
#include "play/scene1_env.h"

namespace {

struct Removal {
    scene1env::Env env;
    // Not owned here: the scene manager inside env keeps the scene alive.
    GameScene* scene = nullptr;
    pf::GroupPtr layer;
    std::vector<pf::DisplayPtr> points;
    Removal() {
        env.rt->scenes().registerScene("fx", [] { return std::make_unique<GameScene>(); });
        env.rt->scenes().gotoScene("fx");
        scene = dynamic_cast<GameScene*>(env.rt->scenes().currentScene());
        layer = pf::newGroup(&scene->view());
        for (int i = 0; i < 3; ++i) {
            auto p = pf::newGroup(layer.get());
            auto img = assetLoader.NewImage("res", 1);
            p->insert(img);
            p->x = 200 + 100 * float(i);
            p->y = 300;
            points.push_back(p);
        }
    }
    // Candies are groups, so the cast to Image skips them, and comparing the sheet leaves out
    // other images.
    int sparks() const {
        int n = 0;
        for (const auto& c : layer->children())
            if (auto img = std::dynamic_pointer_cast<pf::Image>(c)) n += img->sheet() == assetLoader.GetImageSheet("spark1");
        return n;
    }
};

TEST(ConsumeEffect, SparksBehindEachCandyAndTheFloatingValue) {
    Removal r;
    auto text = consumeEffect::New(r.points, 12, r.scene);
    // Three candies give 9 to 15 sparks in total, so the count is checked as a range.
    EXPECT_GE(r.sparks(), 9);
    EXPECT_LE(r.sparks(), 15);
    // Sparks go beneath every candy of the layer.
    EXPECT_TRUE(std::dynamic_pointer_cast<pf::Image>(r.layer->child(1)) != nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "12");
    EXPECT_TRUE(r.scene->fontTexts.empty());
    EXPECT_FALSE(r.scene->transitions.empty());
    r.env.rt->advance(500);
    // The text rises 100 units in 950 ms, so after 500 ms it stands near 247. By 1100 ms it is
    // gone.
    EXPECT_NEAR(text->y, 300 - 100 * 500.0 / 950, 2);
    EXPECT_EQ(r.sparks(), 0);
    r.env.rt->advance(600);
    EXPECT_FALSE(text->isAlive());
}

TEST(ConsumeEffect, WithoutValueOnlySparks) {
    Removal r;
    EXPECT_EQ(consumeEffect::New(r.points, std::nullopt, r.scene), nullptr);
    EXPECT_GE(r.sparks(), 9);
    // Without a value the layer gains nothing except sparks.
    EXPECT_EQ(r.layer->numChildren(), 3 + r.sparks());
}

TEST(ParticleEffect, EmittersNumberedFromZeroAfterEachBegin) {
    Removal r;
    particleEffect::Begin();
    particleEffect::addCorrectAnswerEffect(r.points[0]);
    particleEffect::addGlobalBoostFireworks(r.points[1]);
    // The second emitter since Begin is em1, since the first took em0.
    EXPECT_EQ(particleEffect::lastEmitterName(), "em1");
    r.env.rt->advance(200);
    // About 2500 per second over 100 ms (the first, unmeasured frame counts as 33 ms).
    const size_t n = pf::particleSystem().particles("em1").size();
    EXPECT_GE(n, 220u);
    EXPECT_LE(n, 300u);
    particleEffect::End();
    // End discards the particles still alive, and the next Begin restarts the numbering at em0.
    EXPECT_EQ(pf::particleSystem().particleCount(), 0u);
    particleEffect::Begin();
    particleEffect::addPartPlacementEffect(r.points[2]);
    EXPECT_EQ(particleEffect::lastEmitterName(), "em0");
    particleEffect::End();
}

}  // namespace
