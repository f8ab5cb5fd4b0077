/*
 * Drives the play screen's header and lives box and checks what the player would see: time and
 * font, the sound, the slides, the moves bar and the lives. Each test gets a new Hud in the global
 * AppState, sets a limit or the global character's lives, starts the clock or countdown, and then
 * moves time on with env.rt->advance, in milliseconds, so nothing hangs on the real clock. The
 * last test takes screenshots on the real assets and is disabled by default.
 */
#include "play/hud.h"

#include <gtest/gtest.h>

#include "widgetEnv.h"

namespace {

class HudTest : public ::testing::Test {
protected:
    // env is a member, so it is built before SetUp runs and Hud::Init finds the environment in
    // place.
    void SetUp() override { AppState.hud = Hud::Init(); }
    widgetenv::Env env;
    Hud& hud() { return *AppState.hud; }
    Clock& clock() { return *hud().header.timer; }
};

TEST_F(HudTest, SixtySecondLevelTakesTheFirstSecondAtOnceTurnsRedAtTenAndEndsOnce) {
    hud().InitTimerDuration(60);
    EXPECT_EQ(clock().shownText(), "01:00");
    EXPECT_FLOAT_EQ(clock().object->alpha, 1);

    hud().ActivateTimer();
    hud().OnEnterScene();
    // No time has been advanced yet: ActivateTimer itself takes the first second, so 60 already
    // shows as 59 and the next tick comes 1000 ms later.
    EXPECT_EQ(clock().shownText(), "00:59");
    EXPECT_EQ(clock().font(), "FONT4");

    // 48 ticks lead from 59 to 11, the last second before the warning. The single tick after that
    // pins the change of font and the sound to 10.
    env.rt->advance(48000);
    EXPECT_EQ(clock().shownText(), "00:11");
    EXPECT_EQ(clock().font(), "FONT4");
    EXPECT_EQ(env.playing("timer"), 0);

    env.rt->advance(1000);
    EXPECT_EQ(clock().shownText(), "00:10");
    EXPECT_EQ(clock().font(), "FONT3");
    // The clock's own font() is checked in every run, the fonts of the text objects only when the
    // bitmap fonts could be registered.
    if (env.fontsRegistered) {
        for (const auto* t : {clock().minuteField.get(), clock().sep2.get(), clock().secondField.get()}) {
            EXPECT_EQ(t->font()->id, "FONT3");
        }
    }
    EXPECT_EQ(env.playing("timer"), 1);

    env.rt->advance(9000);
    EXPECT_EQ(clock().shownText(), "00:01");
    EXPECT_EQ(env.probe()->timerEnds, 0);
    env.rt->advance(1000);
    EXPECT_EQ(clock().shownText(), "00:00");
    EXPECT_EQ(env.playing("timer"), 1);
    EXPECT_EQ(env.probe()->timerEnds, 1);
    EXPECT_EQ(hud().GetTime(), 0);

    // Even a game that forgets to pause never hears the end twice.
    env.rt->advance(3000);
    EXPECT_EQ(env.probe()->timerEnds, 1);
}

TEST_F(HudTest, PausedClockWaitsAndBoughtTimeTurnsItGoldAgain) {
    hud().InitTimerDuration(12);
    hud().ActivateTimer();
    hud().ActivateTimer();  // no second timer: one tick per second
    // 12 becomes 11 on activation and two ticks make 9; a second timer would leave less.
    env.rt->advance(2000);
    EXPECT_EQ(hud().GetTime(), 9);
    hud().Pause();
    env.rt->advance(5000);
    EXPECT_EQ(hud().GetTime(), 9);
    // Bought time is added to what is left, 9 + 30 = 39, even while paused. That is above 10, so
    // the font goes back at once, without waiting for a tick.
    hud().UpdateTimerDuration(30);
    EXPECT_EQ(clock().shownText(), "00:39");
    EXPECT_EQ(clock().font(), "FONT4");
    hud().Resume();
    env.rt->advance(1000);
    EXPECT_EQ(hud().GetTime(), 38);
    hud().DeactivateTimer();
    env.rt->advance(3000);
    EXPECT_EQ(hud().GetTime(), 38);
    EXPECT_EQ(clock().shownText(), "00:38");
    // A new level's clock starts stopped.
    hud().ActivateTimer();
    // InitTimerDuration has to stop the clock as well as set it: if the timer activated above ran
    // on, three seconds would be missing from 01:00.
    hud().InitTimerDuration(60);
    env.rt->advance(3000);
    EXPECT_EQ(clock().shownText(), "01:00");
}

TEST_F(HudTest, BackOnAPageWithoutItsOwnBackGoesToTheLevelsUnlessThePlayerLeftFirst) {
    env.rt->scenes().registerScene(consts.LevelSelectScreenName,
                                   [] { return std::make_unique<widgetenv::PlainScene>(); });
    Header& h = hud().header;
    hud().OnEnterScene();
    env.rt->advance(600);  // slid in
    const auto tapBack = [&] {
        const pf::Bounds b = h.backButton->contentBounds();
        env.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    };
    tapBack();
    env.rt->advance(310);
    EXPECT_EQ(env.rt->scenes().currentSceneName(), consts.LevelSelectScreenName);

    env.enter("probe");
    tapBack();
    env.rt->advance(100);
    env.enter("plain");  // left before the back button's delay ran out
    // 100 + 400 ms is well past the 310 ms that were enough above, so the delayed change of scene
    // would have shown by now if leaving had not called it off.
    env.rt->advance(400);
    EXPECT_EQ(env.rt->scenes().currentSceneName(), "plain");
}

TEST_F(HudTest, HeaderSlidesInAndOutOfTheTopEdge) {
    Header& h = hud().header;
    EXPECT_FALSE(h.display->isVisible);
    EXPECT_LE(h.display->contentBounds().yMax, AppState.sceneY + 0.01);
    h.Show(false);  // hidden already: nothing to do
    hud().OnEnterScene();
    EXPECT_TRUE(h.display->isVisible);
    env.rt->advance(600);
    EXPECT_FLOAT_EQ(h.display->y, h.y0);
    EXPECT_FLOAT_EQ(h.display->x, AppState.sceneX + 12);
    hud().OnExitScene();
    env.rt->advance(300);
    EXPECT_FALSE(h.display->isVisible);
    EXPECT_FLOAT_EQ(h.display->y, h.yHide);
}

TEST_F(HudTest, MovesBarTakesTheClocksPlaceWithoutATimeLimit) {
    Header& h = hud().header;
    const float clockY = h.timer->object->y;

    hud().InitTimerDuration(60);
    hud().InitLevelSteps(20);
    // With a clock the bar sits 24 units below it; without one it moves up to the clock's own y,
    // as checked after ClearLevelAssets.
    EXPECT_FLOAT_EQ(h.levelStepsView->y, clockY + h.timer->object->height() + 24);
    EXPECT_FLOAT_EQ(h.levelStepsView->alpha, 1);

    hud().ClearLevelAssets();
    EXPECT_FLOAT_EQ(h.timer->object->alpha, 0);
    EXPECT_FLOAT_EQ(h.levelStepsView->alpha, 0);
    hud().InitLevelSteps(20);
    EXPECT_FLOAT_EQ(h.levelStepsView->y, clockY);
    env.rt->advance(50);
    EXPECT_EQ(h.levelStepsView->scoreText->text(), "20/20");

    // The first argument is a change and not a new count: 20 - 1 = 19, then 19 + 5 = 24. The
    // second one replaces the total. The waits let the shown number catch up.
    hud().SetLevelSteps(-1);
    env.rt->advance(500);
    EXPECT_EQ(h.levelStepsView->scoreText->text(), "19/20");
    hud().SetLevelSteps(5, 25);
    env.rt->advance(1000);
    EXPECT_EQ(h.levelStepsView->scoreText->text(), "24/25");

    hud().SetLevelText("12");
    EXPECT_EQ(h.levelText->text(), "12");
    EXPECT_FLOAT_EQ(h.levelStepsView->x, h.levelText->x);
    EXPECT_FLOAT_EQ(h.timer->object->x, h.levelText->x);
    hud().SetLevelDataPos(300);
    EXPECT_NEAR(h.levelComp->contentBounds().xMin + h.levelComp->contentBounds().width() / 2, 300, 0.5);
    hud().SetLevelDataPos(std::nullopt);
    EXPECT_NEAR(h.levelComp->contentBounds().xMin + h.levelComp->contentBounds().width() / 2, 300, 0.5);
}

TEST_F(HudTest, LastLifeRegrowsToFullAndStopsTheTimer) {
    character.lives = 7;
    character.timeToLife = 2;
    hud().StartLivesTimer();
    HeartBox& box = *hud().heartBox;
    // Starting takes one second at once, so 2 shows as 00:01. The next tick reaches 0, which gives
    // the eighth life, puts timeToLife back to 1800 and stops the timer.
    EXPECT_EQ(box.minuteField->text() + ":" + box.secondField->text(), "00:01");
    EXPECT_FALSE(box.isFullView());
    EXPECT_TRUE(box.lifebrokenBG->isVisible);

    env.rt->advance(1000);
    EXPECT_EQ(character.lives, 8);
    EXPECT_EQ(box.livesText->text(), "8");
    EXPECT_TRUE(box.isFullView());
    EXPECT_TRUE(box.fullText->isVisible);
    EXPECT_FALSE(box.minuteField->isVisible);
    EXPECT_FALSE(box.timerRunning());
    env.rt->advance(5000);
    EXPECT_EQ(character.timeToLife, 1800);
}

TEST_F(HudTest, LostLifeAtTheCapStartsOneCountdownThatRunsThroughEveryScene) {
    character.lives = 7;  // the level end page has just taken one of 8
    character.timeToLife = 1800;
    hud().StartLivesTimer();
    // The second start must neither take another second nor add a timer: 1800 - 1 = 1799 shows as
    // 29:59, and three ticks later 1796 is left.
    hud().StartLivesTimer();
    HeartBox& box = *hud().heartBox;
    EXPECT_EQ(box.minuteField->text() + ":" + box.secondField->text(), "29:59");
    EXPECT_EQ(box.livesText->text(), "7");
    EXPECT_TRUE(box.lifebrokenBG->isVisible);
    EXPECT_FALSE(box.lifeBG->isVisible);

    auto* other = env.enter("plain");
    env.rt->advance(3000);
    EXPECT_EQ(character.timeToLife, 1796);
    EXPECT_TRUE(other->timers.empty());
    EXPECT_TRUE(env.probe() == nullptr || env.probe()->timers.empty());
}

TEST_F(HudTest, StartingTheCountdownAtFullLivesSwitchesBackAtTheNextTick) {
    hud().StartLivesTimer();
    HeartBox& box = *hud().heartBox;
    // Starting shows the countdown even when no life is lacking; the tick is what finds the lives
    // full and stops the timer.
    EXPECT_FALSE(box.isFullView());
    env.rt->advance(1000);
    EXPECT_TRUE(box.isFullView());
    EXPECT_FALSE(box.timerRunning());
    EXPECT_EQ(character.timeToLife, 1800);
}

TEST_F(HudTest, LivesBoxSitsInTheTopRightCornerAndSlidesOutToTheRight) {
    HeartBox& box = *hud().heartBox;
    const pf::Bounds b = box.contentBounds();
    EXPECT_NEAR(b.xMax, AppState.maxContentX - 24, 0.5);
    EXPECT_NEAR(b.yMin, AppState.sceneY + 12, 0.5);
    hud().ShowLivesView(false);
    env.rt->advance(300);
    EXPECT_FALSE(box.isVisible);
    hud().ShowLivesView(true);
    env.rt->advance(600);
    EXPECT_TRUE(box.isVisible);
    EXPECT_FLOAT_EQ(box.x, box.x0);
}

}  // namespace

// Pictures of the widgets on the build's real assets, for looking at rather than asserting:
// tests/scripts/play_widgets_shots.sh runs it and names the folder in GD_SHOTS_DIR.
#include <cstdlib>

#include "play/scoreBar.h"
#include "ui/utils.h"

namespace {

// GoogleTest passes over names that begin with DISABLED_ unless disabled tests are asked for.
TEST(PlayWidgetsShots, DISABLED_HeaderLivesAndRankBar) {
    widgetenv::Env env(true);
    if (!env.fontsRegistered) GTEST_SKIP() << "the build's bitmap fonts are missing";
    const char* out = std::getenv("GD_SHOTS_DIR");
    const std::string dir = out ? out : ".";
    auto* page = env.probe();
    utils::createBG(&page->view(), false, pf::Color{0.235f, 0.659f, 0.973f, 1});

    character.lives = 5;
    character.timeToLife = 754;
    AppState.hud = Hud::Init();
    Hud& hud = *AppState.hud;
    hud.StartLivesTimer();
    hud.ShowLivesView(true);
    hud.InitTimerDuration(46);
    hud.InitLevelSteps(20);
    hud.SetLevelText("12");
    hud.SetLevelDataPos(140);
    hud.ActivateTimer();
    hud.OnEnterScene();
    env.rt->advance(1200);
    for (int i = 0; i < 6; ++i) hud.SetLevelSteps(-1);
    env.rt->advance(2000);
    // 3200 ms have gone by now: 46 became 45 on activation and three ticks make 42, so the picture
    // shows 00:42 with 14 moves left.
    EXPECT_TRUE(env.rt->screenshot(dir + "/play_header_countdown.png"));

    env.rt->advance(33000);  // the clock in its red seconds
    // The clock is at 45 - 36 = 9 here. The countdown of lives is cut to 2 seconds because the
    // 2100 ms below hold two ticks, enough to reach the full view.
    character.lives = 7;
    character.timeToLife = 2;
    hud.StartLivesTimer();
    env.rt->advance(2100);
    EXPECT_TRUE(hud.heartBox->isFullView());
    EXPECT_TRUE(env.rt->screenshot(dir + "/play_header_full.png"));

    character.rank = 0;
    character.totalxp = 40;
    auto bar = scoreBar::New(&page->view(), page, 1, pf::kContentWidth / 2, float(AppState.maxContentY - 50));
    env.rt->advance(600);
    scoreBar::updateScore(bar, 150, page);
    env.rt->advance(1500);  // the first rank reached, its notice up
    EXPECT_TRUE(env.rt->screenshot(dir + "/play_rankbar_rankup.png"));
    env.rt->advance(1400);  // filling inside the new rank
    EXPECT_TRUE(env.rt->screenshot(dir + "/play_rankbar_midgain.png"));
}

}  // namespace
