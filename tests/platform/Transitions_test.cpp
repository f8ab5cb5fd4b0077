/*
 * Runs tweens on a headless runtime whose time moves only when a test calls advance, then reads
 * the target's fields and counts completions. Tweens start through to or from, and the returned id
 * is what cancel, pause and resume take. Expected values are plain linear fractions of the elapsed
 * milliseconds, because no fixture test sets an easing. The curves themselves are checked apart,
 * as functions that need no runtime.
 */
#include "platform/Transitions.h"

#include <gtest/gtest.h>

#include "Harness.h"
#include "platform/Runtime.h"

namespace pf {
namespace {

class TransitionsTest : public ::testing::Test {
protected:
    // Must stay declared before tr: members are initialised in declaration order, and tr is bound
    // to an object the runtime hands out.
    Runtime runtime{test::headlessDef()};
    Transitions& tr = runtime.transitions();
};

TEST_F(TransitionsTest, MovesLinearlyAndCompletesOnceAtTheEnd) {
    auto r = newRect(0, 0, 10, 10);
    int done = 0;
    TweenDef d;
    d.time = 300;
    d.x = 300;
    d.alpha = 0;
    d.onComplete = [&] { ++done; };
    tr.to(r, d);
    // Half of 300 ms: x goes from 0 to 150 and alpha from 1 to 0.5.
    runtime.advance(150);
    EXPECT_NEAR(r->x, 150, 1e-3);
    EXPECT_NEAR(r->alpha, 0.5, 1e-3);
    EXPECT_EQ(done, 0);
    runtime.advance(150);
    EXPECT_FLOAT_EQ(r->x, 300);
    EXPECT_EQ(done, 1);
    runtime.advance(500);
    EXPECT_EQ(done, 1);
}

TEST_F(TransitionsTest, CancelledHalfwayStaysPutAndNeverCompletes) {
    auto r = newRect(0, 0, 10, 10);
    int done = 0;
    TweenDef d;
    d.time = 200;
    d.y = 100;
    d.onComplete = [&] { ++done; };
    TweenId id = tr.to(r, d);
    runtime.advance(100);
    tr.cancel(id);
    // Kept as read, so the later check can ask for exact equality: not even a rounding step may
    // follow the cancel.
    const float y = r->y;
    EXPECT_NEAR(y, 50, 1e-3);
    runtime.advance(500);
    EXPECT_EQ(r->y, y);
    EXPECT_EQ(done, 0);
    tr.cancel(id);  // again: harmless
}

TEST_F(TransitionsTest, RemovingTheTargetOrAnAncestorStopsItWithoutCallback) {
    auto g = newGroup();
    auto inner = newCircle(0, 0, 5, g.get());
    int done = 0;
    TweenDef d;
    d.time = 100;
    d.xScale = 3;
    d.onComplete = [&] { ++done; };
    tr.to(inner, d);
    tr.to(g, d);
    runtime.advance(50);
    // Both tweens share the counting callback, so a completion from either would show in done.
    // Removing the group has to drop its own tween and the child's at once, before any advance.
    g->removeSelf();
    EXPECT_FALSE(inner->isAlive());
    EXPECT_EQ(tr.count(), 0u);
    inner.reset();
    g.reset();  // the objects are gone: a stale update would be a use-after-free
    runtime.advance(200);
    EXPECT_EQ(done, 0);
}

TEST_F(TransitionsTest, DelayReadsStartValuesWhenItEnds) {
    auto r = newRect(0, 0, 10, 10);
    TweenDef d;
    d.time = 100;
    d.delay = 100;
    d.x = 200;
    tr.to(r, d);
    runtime.advance(50);
    r->x = 100;  // moved during the delay
    // The first 50 ms finish the delay and the other 50 are half the tween, so x is halfway from
    // 100 to 200. Start values read at the call would give 100 instead.
    runtime.advance(100);
    EXPECT_NEAR(r->x, 150, 1e-3);
}

TEST_F(TransitionsTest, FromJumpsAndReturns) {
    auto r = newRect(10, 0, 10, 10);
    TweenDef d;
    d.time = 100;
    d.x = 110;
    // Here d.x is the starting point: x jumps to 110 at once and runs back to the 10 it had at the
    // call.
    tr.from(r, d);
    EXPECT_FLOAT_EQ(r->x, 110);
    runtime.advance(100);
    EXPECT_FLOAT_EQ(r->x, 10);
}

TEST_F(TransitionsTest, PauseFreezesAndResumeContinues) {
    auto r = newRect(0, 0, 10, 10);
    TweenDef d;
    d.time = 100;
    d.x = 100;
    TweenId id = tr.to(r, d);
    runtime.advance(40);
    tr.pause(id);
    runtime.advance(500);
    EXPECT_NEAR(r->x, 40, 1e-3);
    tr.resume(id);
    runtime.advance(30);
    EXPECT_NEAR(r->x, 70, 1e-3);
}

TEST_F(TransitionsTest, CompletionMayStartTheNextLegAndCancelOthers) {
    auto r = newRect(0, 0, 10, 10);
    auto other = newRect(0, 0, 10, 10);
    TweenDef o;
    o.time = 1000;
    o.x = 1000;
    TweenId otherId = tr.to(other, o);
    int legs = 0;
    // A std::function, so that the lambda can refer to itself by reference. The first call moves x
    // from 0 to 10, the second from 10 to 20, and the third starts nothing and cancels the other
    // tween.
    std::function<void()> leg = [&] {
        if (++legs == 3) { tr.cancel(otherId); return; }
        TweenDef d;
        d.time = 100;
        d.x = r->x + 10;
        d.onComplete = leg;
        tr.to(r, d);
    };
    leg();
    // Two legs need about 200 ms. The other tween lasts 1000, so at 400 it can only be inactive
    // through the cancel made inside a completion.
    runtime.advance(400);
    EXPECT_EQ(legs, 3);
    EXPECT_FLOAT_EQ(r->x, 20);
    EXPECT_FALSE(tr.isActive(otherId));
}

TEST(EasingTest, EveryCurveStartsAtZeroAndEndsAtOne) {
    for (Easing e : {Easing::Linear, Easing::InQuad, Easing::OutQuad, Easing::InOutQuad, Easing::InCubic,
                     Easing::OutCubic, Easing::InOutCubic, Easing::InExpo, Easing::OutExpo, Easing::InOutExpo,
                     Easing::InBack, Easing::OutBack, Easing::OutElastic, Easing::OutBounce}) {
        EXPECT_FLOAT_EQ(ease(e, 0), 0) << int(e);
        EXPECT_FLOAT_EQ(ease(e, 1), 1) << int(e);
        // Just short of the end the curve must already be near 1, so an end value that is merely
        // special-cased at 1 does not pass.
        EXPECT_NEAR(ease(e, 0.999f), 1, 0.05) << int(e);
    }
    EXPECT_FLOAT_EQ(ease(Easing::InQuad, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(ease(Easing::OutQuad, 0.5f), 0.75f);
    EXPECT_EQ(easingFromName("outQuad"), Easing::OutQuad);
    // An unknown name falls back to Linear.
    EXPECT_EQ(easingFromName("nonsense"), Easing::Linear);
}

}  // namespace
}  // namespace pf
