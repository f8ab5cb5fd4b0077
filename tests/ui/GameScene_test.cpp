/*
 * Exercises the work a GameScene tracks: timers from after() and every(), tweens from animate(),
 * and the actions given to onStop(). Each test adds work, moves the runtime's virtual clock with
 * advance() and then looks at what fired and at which handles are left in timers and transitions.
 * The later tests end scenes in different ways, and the last one covers the liveness tokens.
 */
#include "ui/GameScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/headlessWorld.h"

namespace {

class GameSceneWork : public ::testing::Test {
protected:
    GameSceneWork() {
        world.open("gd_scenework_");
        world.start(world.runtimeDef());
    }
    // Declared before the scene so that it is destroyed after it: the scene's stopping still finds
    // a running runtime.
    support::HeadlessWorld world;
    GameScene scene;
    pf::GroupPtr box = pf::newGroup();
    std::vector<std::string> log;
};

TEST_F(GameSceneWork, AfterRunsOnceOnTheClockAndDropsItsHandle) {
    scene.after(100, [&] { log.push_back("a"); });
    scene.after(50, [&] { log.push_back("b"); });
    EXPECT_EQ(scene.timers.size(), 2u);
    // One millisecond short of the first timer: only the 50 ms one has fired, although it was
    // added second.
    world.rt->advance(99);
    EXPECT_EQ(log, (std::vector<std::string>{"b"}));
    EXPECT_EQ(scene.timers.size(), 1u);
    world.rt->advance(500);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(scene.timers.empty());
}

TEST_F(GameSceneWork, EveryRepeatsItsCountAndLeavesTheListAfterTheLast) {
    std::vector<int> counts;
    scene.every(100, [&](int n) { counts.push_back(n); }, 3);
    // Calls fall at 100 and 200 ms. The third, at 300, is the last, and the long advance after it
    // proves there is no fourth.
    world.rt->advance(250);
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));
    EXPECT_EQ(scene.timers.size(), 1u);
    world.rt->advance(1000);
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(scene.timers.empty());
}

TEST_F(GameSceneWork, AnimateDropsItsHandleOnCompletionAndKeepsTheCallersOwn) {
    pf::TweenDef d;
    d.time = 200;
    d.x = 40;
    d.onComplete = [&] { log.push_back("done"); };
    // The scene has to notice the completion to drop its handle, and the caller's onComplete must
    // still run beside that.
    scene.animate(box, d);
    EXPECT_EQ(scene.transitions.size(), 1u);
    world.rt->advance(300);
    EXPECT_FLOAT_EQ(box->x, 40);
    EXPECT_EQ(log, (std::vector<std::string>{"done"}));
    EXPECT_TRUE(scene.transitions.empty());
}

TEST_F(GameSceneWork, WorkThatRanOutWithoutCompletingLeavesWithTheNextAddition) {
    auto gone = pf::newGroup();
    pf::TimerDef owned;
    owned.delay = 10;
    owned.owner = gone;
    owned.onTimer = [](int) {};
    // Put into the list by hand, so nothing in after() or every() can take the handle out when the
    // timer ends.
    scene.timers.push_back(world.rt->timers().start(owned));
    pf::TweenDef d;
    d.time = 10;
    d.x = 5;
    scene.animate(gone, d);
    // Both pieces of work lose their object before their 10 ms are up, so neither completes and no
    // callback removes its handle.
    gone->removeSelf();
    world.rt->advance(50);
    // Each addition sweeps its own list: after() clears the dead timer, animate() the dead tween,
    // leaving just the new entry in each.
    scene.after(1000, [] {});
    scene.animate(box, d);
    EXPECT_EQ(scene.timers.size(), 1u);
    EXPECT_EQ(scene.transitions.size(), 1u);
}

TEST_F(GameSceneWork, OwnedTimersDieWithTheirOwnerAndTheRestRunOn) {
    auto widget = pf::newGroup();
    int owned = 0, others = 0;
    // A count of 0 sets no limit, so only the owner's removal ends this timer.
    scene.every(10, [&](int) { ++owned; }, 0, widget);
    scene.after(30, [&] { log.push_back("owned"); }, widget);
    scene.every(10, [&](int) { ++others; }, 5);
    // The 10 ms timers have fired at 10 and 20; the one-shot at 30 is still pending when its owner
    // goes.
    world.rt->advance(25);
    EXPECT_EQ(owned, 2);
    widget->removeSelf();
    world.rt->advance(100);
    EXPECT_EQ(owned, 2) << "nothing fires once the owner is removed";
    EXPECT_TRUE(log.empty());
    // The unowned timer reached its count of 5 at 50 ms, well within the 125 that have passed.
    EXPECT_EQ(others, 5);
    scene.after(1000, [] {});
    EXPECT_EQ(scene.timers.size(), 1u) << "the dead handles leave with the next addition";
}

// Every way a scene stops ends its work the same way.
TEST_F(GameSceneWork, StoppingCancelsPendingWorkAndRunsEachStopActionOnce) {
    const struct {
        const char* how;
        void (*stop)(GameScene&);
    } cases[] = {
        {"exit", [](GameScene& s) { s.exit(); }},
        {"destroy", [](GameScene& s) { s.destroy(); }},
        {"stopTracked", [](GameScene& s) { s.stopTracked(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // A fresh scene for each way of stopping, so one case cannot leave work or stop actions to
        // the next.
        GameScene s;
        int fired = 0, stops = 0;
        s.after(100, [&] { ++fired; });
        s.every(30, [&](int) { ++fired; });
        pf::TweenDef d;
        d.time = 100;
        d.x = 10;
        d.onComplete = [&] { ++fired; };
        s.animate(box, d);
        s.onStop([&] { ++stops; });
        c.stop(s);
        // Far beyond the 100 ms of the timer and the tween, and many periods of the repeating one,
        // so anything left uncancelled would show.
        world.rt->advance(500);
        EXPECT_EQ(fired, 0);
        EXPECT_EQ(stops, 1);
        EXPECT_TRUE(s.timers.empty() && s.transitions.empty());
        s.stopTracked();
        EXPECT_EQ(stops, 1) << "a stop action runs once, not at every stop";
    }
}

TEST_F(GameSceneWork, DeletingAScenePendingWorkNeverCallsBackAndRunsItsStopActions) {
    int fired = 0, stops = 0;
    {
        // The scope ends the scene without exit() or destroy(): the destructor alone must cancel
        // the timer and run the stop action.
        GameScene s;
        s.after(10, [&] { ++fired; });
        s.onStop([&] { ++stops; });
    }
    world.rt->advance(100);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(stops, 1);
}

TEST_F(GameSceneWork, AFailingStopActionDoesNotKeepTheNextFromRunning) {
    std::string reported;
    // Returning true marks the error as handled; the message is kept to show that the exception
    // was reported and not swallowed.
    world.rt->setErrorHandler([&](const std::string& m) {
        reported = m;
        return true;
    });
    bool second = false;
    scene.onStop([] { throw std::runtime_error("save failed"); });
    scene.onStop([&] { second = true; });
    scene.exit();
    EXPECT_TRUE(second);
    EXPECT_EQ(reported, "save failed");
}

TEST_F(GameSceneWork, CancelForgetsOneHandleAndLeavesTheRest) {
    int a = 0, b = 0;
    // Both timers are due at the same moment, so only the handle tells them apart.
    auto ta = scene.after(10, [&] { ++a; });
    scene.after(10, [&] { ++b; });
    scene.cancel(ta);
    EXPECT_EQ(scene.timers.size(), 1u);
    world.rt->advance(20);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

TEST(Liveness, TokensGoFalseWhenTheOwnerEndsOrIsDeletedAndCopiesStartAfresh) {
    // A token that was never given an owner reads false.
    pf::AliveToken none;
    EXPECT_FALSE(none);
    pf::AliveToken early, copyOfOwner;
    {
        auto s = std::make_unique<GameScene>();
        early = s->alive();
        EXPECT_TRUE(early);
        pf::Lifetime a;
        pf::AliveToken ta = a.token();
        // Copying a Lifetime must not share its state: ending the first one leaves tokens of the
        // copy true.
        pf::Lifetime b = a;
        copyOfOwner = b.token();
        a.end();
        EXPECT_FALSE(ta);
        EXPECT_TRUE(copyOfOwner) << "a copy is its own object";
    }
    // Leaving the scope deleted the scene and the copy, neither of which was ended explicitly, and
    // their tokens outlive them.
    EXPECT_FALSE(early);
    EXPECT_FALSE(copyOfOwner);
}

}  // namespace
