/*
 * Checks the order in which scenes get their events, and what happens to views, overlays, touches
 * and animations when the current scene changes. Each scene the fixture registers writes its name
 * and the event to one shared log, and the tests compare that log with the full expected list
 * after a step. Simulated time moves only through runtime.advance(), so a test can stop in the
 * middle of an effect and look at the state there.
 */
#include "platform/Scene.h"

#include <gtest/gtest.h>

#include "Harness.h"
#include "platform/Runtime.h"

namespace pf {
namespace {

// The factory lambda captures nothing, so scenes reach the running fixture's log through this
// pointer. While it is null, say() drops the event.
std::vector<std::string>* g_log = nullptr;

class LoggingScene : public Scene {
public:
    void say(const std::string& what) {
        if (g_log) g_log->push_back(name() + "." + what);
    }
    void create(const SceneParams&) override { say("create"); }
    void willEnter(const SceneParams&) override { say("willEnter"); }
    void enter(const SceneParams&) override { say("enter"); }
    void exit() override { say("exit"); }
    void didExit() override { say("didExit"); }
    void destroy() override { say("destroy"); }
    void overlayBegan(const std::string& o) override { say("overlayBegan " + o); }
    void overlayEnded(const std::string& o) override { say("overlayEnded " + o); }
};

class SceneTest : public ::testing::Test {
protected:
    SceneTest() {
        g_log = &log;
        for (const char* n : {"menu", "game", "store"})
            runtime.scenes().registerScene(n, [] { return std::make_unique<LoggingScene>(); });
    }
    // A destructor's body runs before the members go, so whatever the scenes say while the runtime
    // is torn down is dropped.
    ~SceneTest() override { g_log = nullptr; }
    std::vector<std::string> log;
    Runtime runtime{test::headlessDef()};
    // Bound from runtime, so it must stay declared after it.
    SceneManager& sm = runtime.scenes();
};

TEST_F(SceneTest, GotoRunsTheEventsInOrderAndTheEffectTakesItsTime) {
    sm.gotoScene("menu");
    // With no effect given, the whole change is over before gotoScene returns, enter included.
    EXPECT_EQ(log, (std::vector<std::string>{"menu.create", "menu.willEnter", "menu.enter"}));
    log.clear();
    GotoOptions o;
    o.effect = SceneEffect::CrossFade;
    o.time = 400;
    sm.gotoScene("game", o);
    // With an effect, the old scene's exit and the new one's willEnter come at once, while didExit
    // and enter wait until the 400 ms have passed.
    EXPECT_EQ(log, (std::vector<std::string>{"game.create", "menu.exit", "game.willEnter"}));
    EXPECT_TRUE(sm.isTransitioning());
    runtime.advance(200);
    // 200 of 400 ms is t = 0.5, and 1 - (1 - 0.5)^2 = 0.75.
    EXPECT_NEAR(sm.getScene("game")->view().alpha, 0.75, 0.01);  // out-quad halfway
    runtime.advance(200);
    EXPECT_FALSE(sm.isTransitioning());
    EXPECT_EQ(log, (std::vector<std::string>{"game.create", "menu.exit", "game.willEnter", "menu.didExit",
                                             "game.enter"}));
    // A scene that was left is hidden but kept; it gets destroy only when it is removed, as the
    // next step does.
    EXPECT_FALSE(sm.getScene("menu")->view().isVisible);
    sm.removeAllExceptCurrent();
    EXPECT_EQ(log.back(), "menu.destroy");
    EXPECT_EQ(sm.getScene("menu"), nullptr);
    EXPECT_EQ(sm.currentSceneName(), "game");
    // A name nobody registered is reported through the return value.
    EXPECT_FALSE(sm.gotoScene("nowhere"));
}

TEST_F(SceneTest, GoingToTheCurrentSceneBuildsItAnew) {
    sm.gotoScene("menu");
    const Scene* first = sm.getScene("menu");
    sm.showOverlay("store");
    log.clear();
    sm.gotoScene("menu");
    // The overlay is taken down completely first, while the old menu still exists to receive
    // overlayEnded. The old menu is then destroyed before its successor is created, so it gets no
    // didExit.
    EXPECT_EQ(log, (std::vector<std::string>{"store.exit", "store.didExit", "menu.overlayEnded store", "store.destroy",
                                             "menu.exit", "menu.destroy", "menu.create", "menu.willEnter",
                                             "menu.enter"}));
    EXPECT_NE(sm.getScene("menu"), first);
    EXPECT_EQ(sm.currentSceneName(), "menu");
    EXPECT_FALSE(sm.overlay());
}

TEST_F(SceneTest, OverlayBeganWhenShownAndEndedAfterItIsHidden) {
    sm.gotoScene("menu");
    log.clear();
    OverlayOptions o;
    o.effect = SceneEffect::ZoomOutInFade;
    o.time = 500;
    sm.showOverlay("store", o);
    // The scene beneath hears of the overlay as soon as it is shown; only store.enter waits for
    // the end of the effect.
    EXPECT_EQ(log, (std::vector<std::string>{"store.create", "store.willEnter", "menu.overlayBegan store"}));
    runtime.advance(250);
    const Group& v = sm.getScene("store")->view();
    EXPECT_GT(v.xScale, 0.5f);
    EXPECT_LT(v.xScale, 1.f);
    // Centred zoom: the content centre stays put.
    EXPECT_NEAR(v.localToContent({512, 371}).x, 512, 0.01);
    runtime.advance(250);
    EXPECT_EQ(log.back(), "store.enter");
    log.clear();
    sm.hideOverlay(SceneEffect::ZoomInOutFade, 500);
    EXPECT_EQ(log, (std::vector<std::string>{"store.exit"}));
    // One millisecond short of the 500 nothing more may have happened. The last one brings
    // didExit, then the notice to the scene beneath, then destroy.
    runtime.advance(499);
    EXPECT_EQ(log.size(), 1u);
    runtime.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"store.exit", "store.didExit", "menu.overlayEnded store",
                                             "store.destroy"}));
    EXPECT_EQ(sm.overlay(), nullptr);
}

TEST_F(SceneTest, ModalOverlayBlocksTouchesToTheSceneBeneath) {
    sm.gotoScene("menu");
    int menuTouches = 0, storeTouches = 0, freeTouches = 0;
    auto bg = newRect(512, 371, 1024, 742, &sm.getScene("menu")->view());
    bg->setTouchListener([&](const TouchEvent&) { ++menuTouches; return true; });
    auto hud = newRect(50, 50, 40, 40);  // a free object above the scenes
    hud->setTouchListener([&](const TouchEvent&) { ++freeTouches; return true; });
    sm.showOverlay("store");
    // The button is 100 wide and high around 512, 371, so the touch at 900, 600 misses it and
    // would reach bg if the overlay let it through.
    auto button = newRect(512, 371, 100, 100, &sm.getScene("store")->view());
    button->setTouchListener([&](const TouchEvent&) { ++storeTouches; return true; });
    runtime.injectTouch(TouchPhase::Began, 512, 371);
    runtime.injectTouch(TouchPhase::Began, 900, 600, 1);
    // hud belongs to neither scene's view, so the overlay does not keep touches from it.
    runtime.injectTouch(TouchPhase::Began, 50, 50, 2);
    EXPECT_EQ(storeTouches, 1);
    EXPECT_EQ(menuTouches, 0);
    EXPECT_EQ(freeTouches, 1);
    sm.hideOverlay();
    // The same spot as before now reaches bg, because the overlay without an effect is gone at
    // once.
    runtime.injectTouch(TouchPhase::Began, 900, 600, 3);
    EXPECT_EQ(menuTouches, 1);
}

TEST_F(SceneTest, LeavingAScenePurgesWhatAnimatesItsView) {
    sm.gotoScene("menu");
    auto dot = newCircle(10, 10, 5, &sm.getScene("menu")->view());
    int done = 0;
    TweenDef d;
    d.time = 1000;
    d.x = 500;
    d.onComplete = [&] { ++done; };
    runtime.transitions().to(dot, d);
    TimerDef t;
    t.delay = 500;
    // Ties the timer to dot, so that it ends along with it.
    t.owner = dot;
    t.onTimer = [&](int) { ++done; };
    runtime.timers().start(t);
    sm.gotoScene("game");
    // Going to another scene only hides the menu; removing it destroys its view and dot with it.
    sm.removeScene("menu");
    EXPECT_FALSE(dot->isAlive());
    runtime.advance(2000);
    // Left alone, the timer at 500 ms and the tween at 1000 ms would both have counted by now,
    // giving 2.
    EXPECT_EQ(done, 0);
}

}  // namespace
}  // namespace pf
