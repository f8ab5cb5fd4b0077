/*
 * Opens the page that follows a level with a hand-made outcome and checks what it records, credits
 * and offers next. Entering the page is what stores the result and takes a life, so progress,
 * lives and the HUD timer must be set before open(). The buttons appear after a delay that depends
 * on the outcome; the tests wait for it and then call onNext() or onAgain() directly. From there
 * the page leaves, or first waits for a refill, a review answer or the final message.
 */
#include "screens/levelEnd.h"

#include "play/hud.h"
#include "screens/screensEnv.h"

namespace {

class LevelEndTest : public screensenv::ScreensTest {
protected:
    LevelEnd* open(const LevelOutcome& o) {
        // The HUD is created only if there is none, so a timer that a test has set before this
        // call is kept.
        if (!AppState.hud) AppState.hud = Hud::Init();
        go(consts.levelEndScreenName, o);
        return page<LevelEnd>();
    }
    static LevelOutcome won(int64_t score) {
        LevelOutcome o;
        o.won = true;
        o.score = score;
        o.moved = true;
        return o;
    }
    // The won flag is left at its default, which stands for a level not completed; moved tells a
    // failure from simply leaving.
    static LevelOutcome lost(bool moved) {
        LevelOutcome o;
        o.moved = moved;
        return o;
    }
};

TEST_F(LevelEndTest, ButtonsComeAfterTheirDelays) {
    const struct {
        const char* name;
        LevelOutcome outcome;
        int64_t bestBefore;  // 0: first completion
        double delay;
    } cases[] = {
        {"new record", won(180), 0, 3500},
        {"no record", won(150), 180, 2000},
        {"failed", lost(true), 0, 800},
        {"left", lost(false), 0, 800},
    };
    for (const auto& c : cases) {
        go("plain");
        // The case before may have stored a result, which would turn a first completion into a
        // repeat, so each case starts from empty progress.
        character = ProgressRecord{};
        if (c.bestBefore) {
            complete(1, 1);
            // A best score of 180 against the new 150 means no record, and the buttons come after
            // 2000 ms instead of 3500.
            character.bestResults["pack1"]["L1"].score = c.bestBefore;
        }
        auto* p = open(c.outcome);
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(p->buttonsDelay, c.delay) << c.name;
        // 20 ms before the delay there are no buttons; 20 ms after it they are there.
        rt->advance(c.delay - 20);
        EXPECT_FALSE(p->buttons) << c.name;
        rt->advance(40);
        EXPECT_TRUE(p->buttons) << c.name;
        EXPECT_EQ(bool(p->nextButton), c.outcome.won) << c.name;
        EXPECT_EQ(bool(p->againButton), !c.outcome.won) << c.name;
    }
}

TEST_F(LevelEndTest, AWinRecordsTheResultAndCreditsTheGainAfter500ms) {
    auto* p = open(won(180));
    EXPECT_TRUE(p->newRecord);
    EXPECT_EQ(p->gain, 180);
    EXPECT_TRUE(p->recordPanel);
    EXPECT_TRUE(character.IsCompletedItem(1, 1));
    rt->advance(480);
    EXPECT_EQ(character.totalxp, 0) << "the rank bar starts crediting after 500 ms";
    rt->advance(4000);
    EXPECT_EQ(character.totalxp, 180);

    go("plain");
    p = open(won(200));
    EXPECT_TRUE(p->newRecord);
    // Only the improvement on the stored best counts: 200 - 180 = 20.
    EXPECT_EQ(p->gain, 20);
}

TEST_F(LevelEndTest, TheTimeUsedIsTheTimePlayedWhateverWasBought) {
    // Time used is limit + bought - left, held at zero or above: 60 + 30 - 50 = 40, and 10 + 30 -
    // 45 = -5 becomes 0.
    const struct {
        int limit, bought, left, used;
    } cases[] = {{60, 0, 20, 40}, {60, 30, 50, 40}, {60, 120, 175, 5}, {10, 30, 45, 0}};
    for (const auto& c : cases) {
        go("plain");
        character.ResetActivity();
        LevelOutcome o = won(100);
        o.maxTimeLimit = c.limit;
        o.timeBought = c.bought;
        if (!AppState.hud) AppState.hud = Hud::Init();
        // The time left has to be on the HUD before the page opens, because the page works out the
        // time used as it records the win.
        AppState.hud->InitTimerDuration(c.left);
        open(o);
        const BestResult& best = character.bestResults["pack" + std::to_string(character.GetPack())]
                                                      ["L" + std::to_string(character.GetGame())];
        EXPECT_EQ(best.time, c.used) << c.limit << " + " << c.bought << " - " << c.left;
    }
}

TEST_F(LevelEndTest, LivesAreTakenOnlyAfterAMove) {
    auto* p = open(lost(false));
    EXPECT_EQ(p->titleKey, "levelEndQuit");
    EXPECT_EQ(character.lives, 8);

    go("plain");
    p = open(lost(true));
    EXPECT_EQ(p->titleKey, "levelEndFail");
    EXPECT_EQ(character.lives, 7);
    EXPECT_TRUE(AppState.hud->heartBox->timerRunning()) << "the countdown starts when a full box loses a life";
    const HeartBox& box = *AppState.hud->heartBox;
    EXPECT_EQ(box.minuteField->text() + ":" + box.secondField->text(), "29:59") << "the first second goes at once";
    rt->advance(1000);
    // One second went at the loss itself and one more in the 1000 ms just run, which makes 2.
    EXPECT_EQ(character.timeToLife, consts.timeToLife - 2) << "so the life comes back 30 minutes after the loss";
}

TEST_F(LevelEndTest, AgainWithoutLivesOffersTheRefill) {
    // The only life left is lost on entering the page, so the retry finds none.
    character.lives = 1;
    auto* p = open(lost(true));
    EXPECT_EQ(character.lives, 0);
    rt->advance(900);
    p->onAgain();
    EXPECT_TRUE(LevelEnd::popupShowing);
    EXPECT_TRUE(utils::modalBoxOpen());
    EXPECT_FALSE(p->leaving);
    // The store must be replaced before Enter starts the purchase; its answer then lets the retry
    // go on.
    useFakeStore();
    utils::modalKey({"enter", pf::KeyPhase::Up});
    storeAnswers("purchased");
    EXPECT_FALSE(LevelEnd::popupShowing);
    EXPECT_TRUE(p->leaving);
    rt->advance(400);
    EXPECT_EQ(scene(), consts.LevelDetailsPage) << "Retry opens the same level's details";
}

TEST_F(LevelEndTest, NextAfterTheLastLevelShowsTheEndOfTheGame) {
    character.SetPack(8);
    character.SetGame(30);
    // A declined review keeps the request from coming between the button and the page's next step.
    // The same setting serves the pack change test below.
    AppState.askReviewResponse = consts.reviewResponse.Decline;
    auto* p = open(won(100));
    rt->advance(3600);
    p->onNext();
    EXPECT_TRUE(LevelEnd::popupShowing);
    EXPECT_TRUE(utils::modalBoxOpen());
    // A second press while the message is up must neither stack another box nor start the 4 s
    // again.
    p->onNext();
    rt->advance(3990);
    EXPECT_EQ(scene(), consts.levelEndScreenName) << "the message stays 4 s";
    rt->advance(400);
    EXPECT_EQ(scene(), consts.MenuScreenName);
    EXPECT_FALSE(LevelEnd::popupShowing);
    EXPECT_FALSE(utils::modalBoxOpen());
}

TEST_F(LevelEndTest, NextMovesToTheNextLevelAndAPackEndToTheNextPack) {
    character.SetPack(3);
    character.SetGame(30);
    AppState.askReviewResponse = consts.reviewResponse.Decline;
    auto* p = open(won(100));
    rt->advance(3600);
    p->onNext();
    // If this second press counted, the game would end up at level 2 of pack 4 instead of level 1.
    p->onNext();
    rt->advance(400);
    EXPECT_EQ(scene(), consts.LevelDetailsPage);
    EXPECT_EQ(character.GetPack(), 4);
    EXPECT_EQ(character.GetGame(), 1);
}

TEST_F(LevelEndTest, NextAsksNoSecondReviewInOneRun) {
    character.SetGame(12);
    user.playCount = 10;
    AppState.activitiesPlayedInSession = 1;
    AppState.reviewAskedThisRun = true;  // the details page asked at this play count
    auto* p = open(won(100));
    rt->advance(3600);
    p->onNext();
    // The page starts to leave at once, which shows that it is not waiting for an answer.
    EXPECT_TRUE(p->leaving);
    rt->advance(150);
    EXPECT_FALSE(alerts->isShowing());
    rt->advance(400);
    EXPECT_EQ(character.GetGame(), 13);
}

TEST_F(LevelEndTest, NextAsksForAReviewFirstOnItsCount) {
    character.SetGame(12);
    user.playCount = 10;
    AppState.activitiesPlayedInSession = 1;
    auto* p = open(won(100));
    rt->advance(3600);
    p->onNext();
    rt->advance(150);
    ASSERT_TRUE(alerts->isShowing());
    EXPECT_FALSE(p->leaving) << "the page waits for the answer";
    alerts->answer(0);
    EXPECT_TRUE(p->leaving) << "a dismissal advances too";
    rt->advance(400);
    EXPECT_EQ(character.GetGame(), 13);

    // The rule is also checked without a page: at play count 10 it holds for 1 and 11 activities
    // but not for 2, and an earlier Agree rules it out.
    EXPECT_TRUE(LevelEnd::reviewDue(10, 11, consts.reviewResponse.Delay));
    EXPECT_FALSE(LevelEnd::reviewDue(9, 1, consts.reviewResponse.None));
    EXPECT_FALSE(LevelEnd::reviewDue(10, 2, consts.reviewResponse.None));
    EXPECT_FALSE(LevelEnd::reviewDue(10, 1, consts.reviewResponse.Agree));
}

}  // namespace
