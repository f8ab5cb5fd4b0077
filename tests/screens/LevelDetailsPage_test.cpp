/*
 * Drives the page shown before a level: touching its panel starts play, offers a refill when no
 * lives are left, and a review request or rank bar may appear first. The fixture's open() selects
 * pack and level before it enters the scene, because the page takes its level from the character.
 * Time moves only through rt->advance(), so the tests step to just before and just after each
 * delay. StubGame takes the place of the game scene and records how often it was entered and with
 * which level.
 */
#include "screens/LevelDetailsPage.h"

#include "play/hud.h"
#include "screens/screensEnv.h"

namespace {

using screensenv::StubGame;

class LevelDetailsTest : public screensenv::ScreensTest {
protected:
    LevelDetailsPage* open(int pack = 1, int level = 1) {
        character.SetPack(pack);
        character.SetGame(level);
        go(consts.LevelDetailsPage);
        return page<LevelDetailsPage>();
    }
    void touchPanel(LevelDetailsPage* p) { tapCentre(*p->panelBG); }
};

TEST_F(LevelDetailsTest, ThePanelTakesTouchesOnlyAfter700ms) {
    auto* p = open();
    ASSERT_TRUE(p && p->level);
    // This touch comes 10 ms too early. It must be dropped and not kept for later: 400 ms on, the
    // page is still idle.
    rt->advance(690);
    touchPanel(p);
    rt->advance(400);
    EXPECT_FALSE(p->leaving);
    EXPECT_EQ(StubGame::entries, 0);

    touchPanel(p);
    EXPECT_TRUE(p->leaving);
    // 290 ms and then 20 ms more put the two checks on either side of the 300 ms exit.
    rt->advance(290);
    EXPECT_EQ(StubGame::entries, 0) << "the page leaves 300 ms after the touch";
    rt->advance(20);
    ASSERT_EQ(scene(), consts.GameScreenName);
    ASSERT_TRUE(StubGame::level);
    EXPECT_EQ(StubGame::level->levelIndex, 1);
    EXPECT_EQ(character.lives, 8) << "playing costs nothing here";
}

TEST_F(LevelDetailsTest, ASecondPlayOrBackWhileLeavingIsIgnored) {
    auto* p = open(2, 5);
    rt->advance(800);
    touchPanel(p);
    touchPanel(p);
    tapCentre(*p->backButton);
    // Calling the handler directly goes round touch handling, so the handler itself has to ignore
    // a page that is leaving.
    p->onBackButtonClick();
    rt->advance(400);
    EXPECT_EQ(scene(), consts.GameScreenName);
    EXPECT_EQ(StubGame::entries, 1);
    // The index counts through all packs: (2 - 1) * 30 + 5 = 35.
    EXPECT_EQ(StubGame::level->levelIndex, 35);
}

TEST_F(LevelDetailsTest, WithoutLivesThePanelOffersARefillOnce) {
    character.lives = 0;
    auto* p = open();
    rt->advance(800);
    touchPanel(p);
    EXPECT_TRUE(p->popupShowing);
    EXPECT_TRUE(utils::modalBoxOpen());
    EXPECT_EQ(eventCount("Purchase Load"), 1);
    // The request is made directly, since the open popup may keep a touch from reaching the panel.
    p->requestPlay();
    EXPECT_EQ(eventCount("Purchase Load"), 1) << "a second touch while the popup is up does nothing";

    // The fake store has to be in place before Enter confirms the popup, because confirming starts
    // the purchase at once.
    pf::FakePurchases& store = useFakeStore();
    utils::modalKey({"enter", pf::KeyPhase::Up});
    ASSERT_EQ(store.purchased.size(), 1u);
    EXPECT_EQ(store.purchased.back(), std::vector<std::string>{gameStore.storeId("puzfilllife")});
    EXPECT_FALSE(p->popupShowing);
    storeAnswers("purchased");
    rt->advance(320);
    EXPECT_EQ(scene(), consts.GameScreenName) << "play starts after a successful refill";
    EXPECT_EQ(character.lives, 8);
}

TEST_F(LevelDetailsTest, AFailedOrCancelledRefillLeavesThePageIdle) {
    character.lives = 0;
    auto* p = open();
    rt->advance(800);
    touchPanel(p);
    pf::FakePurchases& store = useFakeStore();
    utils::modalKey({"enter", pf::KeyPhase::Up});
    EXPECT_FALSE(p->popupShowing) << "OK clears the flag before the store answers";
    ASSERT_EQ(store.purchased.size(), 1u);
    storeAnswers("failed");
    EXPECT_EQ(character.lives, 0);
    EXPECT_FALSE(p->leaving);
    // With no lives gained and the flag cleared, a new touch must go through the whole offer
    // again.
    touchPanel(p);
    EXPECT_TRUE(p->popupShowing) << "the popup comes again";
    utils::modalKey({"back", pf::KeyPhase::Up});
    EXPECT_FALSE(p->popupShowing);
    rt->advance(400);
    EXPECT_EQ(scene(), consts.LevelDetailsPage);
    EXPECT_FALSE(p->leaving);
}

TEST_F(LevelDetailsTest, TheReviewIsAskedOnItsPlayCounts) {
    // At play count 20 an earlier None or Delay still allows the question, while Agree and Decline
    // rule it out. The counts 1, 15 and 21 do not ask.
    const struct {
        int playCount;
        int answer;
        bool asked;
    } cases[] = {{20, consts.reviewResponse.None, true},   {20, consts.reviewResponse.Delay, true},
                 {1, consts.reviewResponse.None, false},   {15, consts.reviewResponse.None, false},
                 {21, consts.reviewResponse.None, false},  {20, consts.reviewResponse.Agree, false},
                 {20, consts.reviewResponse.Decline, false}};
    for (const auto& c : cases) {
        // Going to another scene first makes open() enter the details page afresh, which starts
        // its 100 ms wait again.
        go("plain");
        AppState.reviewAskedThisRun = false;  // each case is a run of its own
        user.playCount = c.playCount;
        AppState.askReviewResponse = c.answer;
        // The list of shown alerts grows from case to case, so the check compares against its
        // length before this visit.
        const size_t before = alerts->shown.size();
        open();
        rt->advance(90);
        EXPECT_EQ(alerts->shown.size(), before) << "not before 100 ms";
        rt->advance(20);
        EXPECT_EQ(alerts->shown.size(), before + (c.asked ? 1 : 0)) << c.playCount << " / " << c.answer;
        // Answering closes the alert so that it is not still open in the next case.
        if (c.asked) alerts->answer(0);
    }
}

TEST_F(LevelDetailsTest, TheReviewIsAskedAtMostOncePerRun) {
    user.playCount = 20;
    open();
    rt->advance(110);
    // Delay alone would allow another request, as the table above shows, so the silence in the
    // loop comes from the once-per-run flag.
    ASSERT_TRUE(alerts->answer(consts.reviewResponse.Delay));
    for (int visit = 0; visit < 3; ++visit) {
        go("plain");
        open();
        rt->advance(110);
        EXPECT_FALSE(alerts->isShowing()) << "visit " << visit;
    }
    EXPECT_FALSE(levelFlow::reviewAnswerOpen()) << "the level end page does not wait for one either";
}

TEST_F(LevelDetailsTest, TheReviewAnswerIsStored) {
    user.playCount = 20;
    open();
    rt->advance(110);
    ASSERT_TRUE(alerts->answer(consts.reviewResponse.Decline));
    EXPECT_EQ(AppState.askReviewResponse, consts.reviewResponse.Decline);
    EXPECT_EQ(eventCount("Review Decline"), 1);
    go("plain");
    open();
    rt->advance(110);
    EXPECT_FALSE(alerts->isShowing()) << "after No Thanks it is never shown again";
}

TEST_F(LevelDetailsTest, GoalRowsAndTheHeaderFollowTheLimits) {
    // Walk the levels of pack 1 until each row layout has been seen once.
    bool seenScoreOnly = false, seenMoves = false;
    for (int l = 1; l <= 30 && !(seenScoreOnly && seenMoves); ++l) {
        go("plain");
        auto* p = open(1, l);
        ASSERT_TRUE(p && p->level);
        const LevelRecord& rec = *p->level;
        const int limits = int(rec.maxTimeLimit.has_value()) + int(rec.stepsLimit.has_value()) +
                           int(rec.minScoreLimit.has_value());
        // One row is there without any limit and each limit adds one. With two limits there are 3
        // rows and the panel is (1.6 + 2) * 100 = 360 high.
        EXPECT_EQ(p->goalRows, 1 + limits);
        EXPECT_FLOAT_EQ(p->panelBG->height(), (1.6f + float(limits)) * 100);
        if (rec.stepsLimit) {
            seenMoves = true;
            EXPECT_EQ(AppState.hud->header.levelStepsView != nullptr, true);
        }
        if (!rec.stepsLimit && !rec.maxTimeLimit && rec.minScoreLimit) seenScoreOnly = true;
    }
    EXPECT_TRUE(seenScoreOnly);
}

TEST_F(LevelDetailsTest, APendingBoostBonusIsCreditedOnTheRankBar) {
    AppState.bonusXP = 50;
    auto* p = open();
    // The rank bar is absent at 240 ms and present at 260 ms.
    rt->advance(240);
    EXPECT_FALSE(p->sBar);
    rt->advance(20);
    ASSERT_TRUE(p->sBar);
    // The pending bonus is cleared as soon as the bar takes it over, so another visit cannot
    // credit it twice. The total itself rises while the bar counts.
    EXPECT_EQ(AppState.bonusXP, 0);
    rt->advance(4000);
    EXPECT_EQ(character.totalxp, 50);
}

TEST_F(LevelDetailsTest, BackGoesToLevelSelect) {
    rt->scenes().registerScene(consts.LevelSelectScreenName, [] { return std::make_unique<screensenv::StubPage>(); });
    // Any count other than zero would do; it makes the reset checked at the end visible.
    AppState.activitiesPlayedInSession = 7;
    auto* p = open();
    tapCentre(*p->backButton);
    EXPECT_TRUE(p->leaving);
    rt->advance(300);
    EXPECT_EQ(scene(), consts.LevelDetailsPage) << "10 ms, then the 300 ms exit";
    rt->advance(40);
    EXPECT_EQ(scene(), consts.LevelSelectScreenName);
    EXPECT_EQ(AppState.activitiesPlayedInSession, 0);
}

}  // namespace
