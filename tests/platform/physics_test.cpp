/*
 * Checks pf::PhysicsWorld through the display objects its bodies are tied to: repeatability, fixed
 * stepping, falling, swinging on pivots, removal, pausing and moved static bodies. Each test
 * starts its own world and mostly lets rt->advance() drive it, then reads positions and rotations
 * from the shapes. Shelf builds the pin, card and pivot scene that several tests share. Worlds are
 * locals of the test body, so they are gone before TearDown drops the runtime.
 */
#include "platform/Physics.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/Runtime.h"

namespace {

// A shelf of cards hanging from pivots, as the room builds it.
struct Shelf {
    pf::GroupPtr group;
    // Index i means the same hanging card in cards, pins, cardBodies and joints; pins and cards
    // share ownership of their shapes, so a shape stays readable after removeSelf().
    std::vector<std::shared_ptr<pf::Shape>> cards, pins;
    std::vector<pf::BodyId> cardBodies;
    std::vector<pf::JointId> joints;

    Shelf(pf::PhysicsWorld& world, int count) : group(pf::newGroup()) {
        for (int i = 0; i < count; ++i) {
            const float x = 100 + 200.f * i, railY = 100;
            auto pin = pf::newRect(x, railY, 16, 16, group.get());
            // The card is 120 tall with its centre 60 below the rail, so its top edge lies on the
            // pin and it rests at y 160.
            auto card = pf::newRect(x, railY + 60, 100, 120, group.get());
            pf::BodyDef pinDef;
            pinDef.type = pf::BodyType::Static;
            pinDef.density = 100;
            pinDef.friction = 0;
            const pf::BodyId p = world.addBody(pin, pinDef);
            pf::BodyDef cardDef;
            cardDef.density = 10;
            cardDef.friction = 0;
            cardDef.bounce = 0.3f;
            cardDef.angularDamping = 5;
            const pf::BodyId c = world.addBody(card, cardDef);
            // The pivot sits at the pin's centre and limits the swing to 15 degrees either way.
            joints.push_back(world.addPivot({p, c, {x, railY}, -15.f, 15.f}));
            pins.push_back(pin);
            cards.push_back(card);
            cardBodies.push_back(c);
        }
    }
    void push(pf::PhysicsWorld& world, float impulse) {
        for (size_t i = 0; i < cards.size(); ++i)
            world.applyLinearImpulse(cardBodies[i], {impulse, 0}, {pins[i]->x, pins[i]->y});
    }
};

// FNV-1a mixing: xor a byte, then multiply, with unsigned wraparound. Passing the result back in
// as h chains several values, and their order counts.
uint64_t fnv(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

uint64_t hashOf(const Shelf& s) {
    uint64_t h = 1469598103934665603ull;
    for (const auto& c : s.cards) {
        // Hashing the raw float bytes makes a difference in the last bit visible, which a
        // tolerance would hide.
        h = fnv(h, &c->x, sizeof c->x);
        h = fnv(h, &c->y, sizeof c->y);
        h = fnv(h, &c->rotation, sizeof c->rotation);
    }
    return h;
}

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::RuntimeDef def;
        def.headless = true;
        rt = std::make_unique<pf::Runtime>(def);
    }
    void TearDown() override { rt.reset(); }
    std::unique_ptr<pf::Runtime> rt;
};

TEST_F(PhysicsTest, SameSetupAndStepsGiveTheSamePositions) {
    auto run = [&](float impulse) {
        pf::PhysicsWorld world;
        world.start({.unitsPerMetre = 60, .gravity = {0, 50}});
        Shelf shelf(world, 4);
        // Lets the cards settle before the push.
        rt->advance(200);
        shelf.push(world, impulse);
        rt->advance(2000);
        const uint64_t h = hashOf(shelf);
        // Takes this run's shapes away so that the next run starts with its own shelf alone.
        shelf.group->removeSelf();
        return h;
    };
    const uint64_t a = run(320), b = run(320);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, run(100)) << "the hash sees the state";
}

TEST_F(PhysicsTest, FixedStepsFollowTheClock) {
    pf::PhysicsWorld world;
    world.start();
    // One second at 60 steps per second.
    rt->advance(1000);
    EXPECT_EQ(world.stepsTaken(), 60);
    world.advance(7);
    EXPECT_EQ(world.stepsTaken(), 60) << "a short frame waits in the accumulator";
    // 7 + 10 = 17 ms passes one step of 16.67 ms, so exactly one more is taken.
    world.advance(10);
    EXPECT_EQ(world.stepsTaken(), 61);
    // Uncapped, this would add about 60 steps; the cap allows 5, from 61 to 66.
    world.advance(1000);
    EXPECT_EQ(world.stepsTaken(), 66) << "a long frame is capped";
}

TEST_F(PhysicsTest, ObjectsFollowFallingBodies) {
    pf::PhysicsWorld world;
    world.start({.unitsPerMetre = 60, .gravity = {0, 10}});
    auto ball = pf::newCircle(100, 0, 10);
    auto floor = pf::newRect(100, 700, 600, 20);
    world.addBody(ball, {.shape = pf::BodyShape::Circle, .bounce = 0});
    world.addBody(floor, {.type = pf::BodyType::Static});
    rt->advance(500);
    // Half a second of free fall: 0.5 x 10 x 0.25 m = 1.25 m = 75 units.
    EXPECT_NEAR(ball->y, 75, 4);
    EXPECT_NEAR(ball->x, 100, 1e-3);
    // The fall of 680 units is 11.3 m and takes about 1.5 s, so the ball has long landed.
    rt->advance(5000);
    EXPECT_NEAR(ball->y, 700 - 10 - 10, 2) << "resting on the floor";
}

TEST_F(PhysicsTest, ImpulseSwingsHangingCardsWithinTheirLimits) {
    struct Case {
        float impulse;
        float leastSwing;
    } cases[] = {{320, 1}, {4000, 8}};
    for (const auto& c : cases) {
        pf::PhysicsWorld world;
        world.start({.unitsPerMetre = 60, .gravity = {0, 50}});
        Shelf shelf(world, 2);
        rt->advance(500);
        EXPECT_NEAR(shelf.cards[0]->rotation, 0, 0.5);
        EXPECT_NEAR(shelf.cards[0]->y, 160, 1) << "hanging at rest";
        shelf.push(world, c.impulse);
        float most = 0;
        // Going frame by frame catches the peak of the swing; one long advance would show just the
        // final angle.
        for (int i = 0; i < 60; ++i) {
            rt->advance(1000.0 / 60);
            most = std::max(most, std::fabs(shelf.cards[0]->rotation));
        }
        EXPECT_GT(most, c.leastSwing) << c.impulse;
        // The half degree above 15 leaves the solver some slack at the limit.
        EXPECT_LE(most, 15.5) << "the pivot's limits hold";
        rt->advance(5000);
        EXPECT_NEAR(shelf.cards[0]->rotation, 0, 1) << "damping settles it";
        EXPECT_NEAR(shelf.cards[0]->x, 100, 1);
        shelf.group->removeSelf();
    }
}

TEST_F(PhysicsTest, BodiesDieWithTheirObjectsOrOnRequest) {
    pf::PhysicsWorld world;
    world.start({.unitsPerMetre = 60, .gravity = {0, 50}});
    Shelf shelf(world, 3);
    EXPECT_EQ(world.bodyCount(), 6u);
    shelf.cards[0]->removeSelf();
    // A body is dropped during a step after its object leaves, so the clock has to move before
    // counting; removeBody() below is checked without any advance.
    rt->advance(20);
    EXPECT_EQ(world.bodyCount(), 5u);
    EXPECT_FALSE(world.hasJoint(shelf.joints[0])) << "its joint went with it";
    world.removeBody(shelf.cardBodies[1]);
    EXPECT_FALSE(world.hasJoint(shelf.joints[1]));
    world.applyLinearImpulse(shelf.cardBodies[1], {10, 0}, {0, 0});  // a dead handle is harmless
    // Card 1 has already lost its body, so this also covers an object removed after its body.
    shelf.group->removeSelf();
    rt->advance(20);
    EXPECT_EQ(world.bodyCount(), 0u);
}

TEST_F(PhysicsTest, PauseHoldsEveryBody) {
    pf::PhysicsWorld world;
    world.start({.unitsPerMetre = 60, .gravity = {0, 50}});
    auto box = pf::newRect(100, 100, 20, 20);
    world.addBody(box);
    rt->advance(100);
    world.pause();
    const float y = box->y;
    rt->advance(1000);
    EXPECT_EQ(box->y, y);
    world.resume();
    rt->advance(100);
    EXPECT_GT(box->y, y);
    world.stop();
    EXPECT_FALSE(world.isStarted());
    rt->advance(100);  // no stepper left behind
}

TEST_F(PhysicsTest, StaticBodiesFollowTheirMovedObjects) {
    pf::PhysicsWorld world;
    world.start({.unitsPerMetre = 60, .gravity = {0, 50}});
    Shelf shelf(world, 1);
    rt->advance(300);
    // For a static body the object leads and the body follows: the pin goes from 100 to 340, and
    // the pivot drags the card along.
    shelf.pins[0]->x += 240;
    rt->advance(3000);
    EXPECT_NEAR(shelf.cards[0]->x, 340, 2) << "the card hangs from the moved pin";
}

}  // namespace
