/*
 * Plays small levels in the running game scene and checks its four boosters: removing a candy,
 * adding one to the queue, buying moves and buying time. Tests tap buttons or send keys, let
 * simulated time pass, then compare the board model, the header, the player's booster stock and
 * what the fake store and analytics recorded. A purchase has two halves: a press or Enter makes
 * the request, and a separate store answer grants or refuses it. The header, the stock and those
 * records outlive a single level, so loops that start several levels must reset or allow for them.
 * The last test drives a shipped level with a store simulator and saves screenshots.
 */
#include "play/scene1Boosters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "economy/gameStore.h"
#include "platform/Alert.h"
#include "platform/Analytics.h"
#include "platform/Purchases.h"
#include "platform/Services.h"
#include "play/hud.h"
#include "play/scene1.h"
#include "play/scene1_env.h"
#include "ui/utils.h"

namespace {

using scene1env::Env;
using scene1env::LevelEndProbe;
using scene1env::makeLevel;
using Booster = Scene1::Booster;

// A candy and two empty cells walled in by holes: a placement takes (3, 1), its refill has to
// take (1, 3), and nothing can ever match, whatever the random kinds.
const std::vector<std::string> kBoard = {"1#.", "###", ".##"};

// The environment, the current scene s, the fake store and the analytics come from the base
// fixture. Each start() replaces s, so anything taken from the former scene is out of date after
// it.
class BoostersTest : public scene1env::BoosterTest {
protected:
    // Numbers the transactions "1", "2" and so on, so that two purchases of the same product in
    // one test never share an identifier.
    int sent = 0;

    Scene1* start(LevelRecord level) {
        // As the level flow does: the last level's scene is gone, the header is cleared.
        env.rt->scenes().gotoScene(consts.levelEndScreenName);
        env.rt->scenes().removeScene(consts.GameScreenName);
        AppState.hud->ClearLevelAssets();
        if (level.maxTimeLimit) AppState.hud->InitTimerDuration(*level.maxTimeLimit);
        if (level.stepsLimit) AppState.hud->InitLevelSteps(*level.stepsLimit);
        s = env.play(level);
        // Set to 0 after the detour through the level end screen above, so that entered counts
        // only what the test itself causes.
        LevelEndProbe::entered = 0;
        // This second also counts for a level clock: a limit of 3 drops to 2 at once and is down
        // to 1 at about the end of this wait.
        env.fine(1000);  // the buttons have swung in, nothing is removed at the start
        return s;
    }
    // Touches the booster's button where it is on screen.
    void press(Booster b) {
        // Taps the middle of the button's bounds: with xMin 100 and width 40 the tap is at x 120.
        // Because it is a real touch, a button that should not respond just now can be tested by
        // pressing it.
        const pf::Bounds r = s->boosterButtons.at(b)->contentBounds();
        env.tap({r.xMin + r.width() / 2, r.yMin + r.height() / 2});
    }
    void key(const char* name) {
        // Only the release is sent. step(0) then lets the runtime handle it without moving time
        // on, which keeps the millisecond checks in the tests exact.
        env.rt->injectKey(name, pf::KeyPhase::Up);
        env.rt->step(0);
    }
    // The store answers the purchase it was last asked for.
    void answer(const std::string& state) {
        // Guards back() below, which must not be called on an empty list. A failing ASSERT leaves
        // only this helper; the calling test goes on.
        ASSERT_FALSE(store->purchased.empty());
        pf::Transaction t;
        t.state = state;
        // Each request is a list of product ids, and the first id of the newest request is the one
        // answered. An older request that is still open cannot be reached this way.
        t.productIdentifier = store->purchased.back().front();
        t.identifier = std::to_string(++sent);
        store->send(t);
        env.rt->step(0);
    }
    std::string lastPurchase() const {
        return store->purchased.empty() ? "" : store->purchased.back().front();
    }
    // Counts since the events were last cleared, not since start(): a loop that expects a fixed
    // number per round has to clear them itself.
    int offersOpened() const {
        return int(std::count_if(analytics->events.begin(), analytics->events.end(),
                                 [](const auto& e) { return e.name == consts.analyticsEvents.purchaseLoad; }));
    }
    void tapObject(const pf::DisplayObject& o) {
        const pf::Bounds r = o.contentBounds();
        env.tap({r.xMin + r.width() / 2, r.yMin + r.height() / 2});
    }
    // A move that removes nothing: the next queue candy onto the empty cell (3, 1); the move
    // is over 1205 ms later.
    void placeOnce() {
        env.tap(s->geo.cellCentre(3, 1));
        // Stops 45 ms after the move has ended, which is before the more moves offer opens at 100
        // ms. Tests use that gap to check that the offer is not up yet, so a longer wait here
        // would break them.
        env.fine(1250);
    }
};

TEST(Scene1BoostersPicks, DifferentKindsUpToFourAndTheirPlaces) {
    // The fixed seed repeats the same picks on each run, so a failure can be reproduced.
    pf::Random rng(5);
    for (int kinds = 3; kinds <= 7; ++kinds) {
        // A repeated kind would turn up only by chance, hence many draws for each number of kinds.
        for (int round = 0; round < 20; ++round) {
            const std::vector<int> picked = scene1Boosters::pickPopupKinds(rng, kinds);
            ASSERT_EQ(int(picked.size()), std::min(4, kinds));
            // A set drops duplicates, so the sizes agree only if no kind was picked twice.
            EXPECT_EQ(std::set<int>(picked.begin(), picked.end()).size(), picked.size());
            for (int k : picked) EXPECT_TRUE(k >= 1 && k <= kinds);
        }
    }
    // The candies split a width of 640 centred on 0 into equal gaps: x = -320 + i * 640 / (n + 1).
    // For the first of 3 that is -320 + 160 = -160, for the second of 4 it is -320 + 256 = -64.
    EXPECT_FLOAT_EQ(scene1Boosters::popupCandyX(1, 3), -160);
    EXPECT_FLOAT_EQ(scene1Boosters::popupCandyX(3, 3), 160);
    EXPECT_FLOAT_EQ(scene1Boosters::popupCandyX(2, 4), -64);
}

TEST_F(BoostersTest, TwoRemoveBoostersPressedTwiceArmOneRemovalThenTheOfferSellsThree) {
    user.removeBalls = 2;
    start(makeLevel(kBoard));
    press(Booster::RemoveCandy);
    // Each press takes one from the stock at once, but the armed removal is a single flag: two
    // presses leave 0 in stock and one tap on a candy uses the flag up.
    press(Booster::RemoveCandy);
    EXPECT_EQ(user.RemoveBallsNum(), 0);
    EXPECT_TRUE(s->removeBallAction);
    EXPECT_EQ(s->removeBallsNumText->caption()->text(), "0");
    EXPECT_FALSE(s->popupLive);

    // The armed removal is the next tap on a board candy, and it is a move.
    env.tap(s->geo.cellCentre(1, 1));
    EXPECT_FALSE(s->removeBallAction);
    EXPECT_EQ(s->model->kindAt({1, 1}), 0);
    env.fine(700);
    // makeLevel gives 20 moves unless the test changes the limit, so one removal leaves 19.
    EXPECT_EQ(*s->steps(), 19);
    EXPECT_EQ(s->lastStepType(), StepType::Remove);
    EXPECT_EQ(s->score(), 1);

    // With none left the button offers to buy; play waits while the offer is up.
    press(Booster::RemoveCandy);
    EXPECT_EQ(offersOpened(), 1);
    EXPECT_TRUE(s->popupLive);
    EXPECT_TRUE(AppState.pause);
    key("enter");
    EXPECT_EQ(lastPurchase(), gameStore.storeId("puzremoveball"));
    answer("purchased");
    EXPECT_EQ(user.RemoveBallsNum(), 2) << "3 bought, one spent on the armed removal";
    EXPECT_TRUE(s->removeBallAction);
    EXPECT_EQ(s->removeBallsNumText->caption()->text(), "2");
    EXPECT_FALSE(s->popupLive);
    EXPECT_FALSE(AppState.pause);
}

TEST_F(BoostersTest, AddCandyPopupShowsEveryKindUpToFour) {
    // Three kinds lie below the cap of four, so each is shown; six lie above it, so four are.
    const std::pair<int, int> cases[] = {{3, 3}, {6, 4}};
    for (const auto& [kinds, shown] : cases) {
        SCOPED_TRACE(kinds);
        user.addBalls = 1;
        // The second round begins while the first round's popup is still open; start() leaves that
        // scene and its popup behind.
        start(makeLevel(kBoard, {}, kinds));
        press(Booster::AddCandy);
        ASSERT_TRUE(s->addBallPopupGrp);
        EXPECT_TRUE(s->popupLive);
        EXPECT_TRUE(AppState.pause);
        const auto candies = popupCandies();
        ASSERT_EQ(int(candies.size()), shown);
        std::set<std::string> names;
        for (int i = 1; i <= shown; ++i) {
            const auto& c = candies[size_t(i - 1)];
            names.insert(c->name);
            // The candies must come in order from left to right. With four shown they stand at
            // -192, -64, 64 and 192.
            EXPECT_FLOAT_EQ(c->x, -320 + float(i) * 640 / float(shown + 1));
            EXPECT_FLOAT_EQ(c->y, 24);
            EXPECT_FLOAT_EQ(c->xScale, 0.8f);
        }
        EXPECT_EQ(int(names.size()), shown);
        EXPECT_EQ(offersOpened(), 0) << "with a booster in stock nothing is sold";
        // Touches under the popup never reach the board.
        env.tap(s->geo.cellCentre(3, 1));
        EXPECT_EQ(s->model->kindAt({3, 1}), 0);
    }
}

TEST_F(BoostersTest, ChosenCandyTakesANewSlotAfterTheLastAndTheRefillBufferGrows) {
    user.addBalls = 1;
    start(makeLevel(kBoard));
    // A copy taken before the press, so that the check below proves both that the old queue kept
    // its order and that the new kind went to its end.
    const std::vector<int> queueBefore = s->model->queue();
    const size_t bufferBefore = s->model->refillBuffer().size();
    press(Booster::AddCandy);
    const auto candies = popupCandies();
    ASSERT_FALSE(candies.empty());
    // The candy's name is five characters followed by its kind; stoi throws if the rest is not a
    // number.
    const int kind = std::stoi(candies.back()->name.substr(5));
    tapObject(*candies.back());

    EXPECT_EQ(user.AddBallsNum(), 0);
    EXPECT_EQ(s->addBallsNumText->caption()->text(), "0");
    std::vector<int> expected = queueBefore;
    expected.push_back(kind);
    EXPECT_EQ(s->model->queue(), expected);
    EXPECT_EQ(s->model->refillBuffer().size(), bufferBefore + 1);
    EXPECT_EQ(s->queueSize, 7);
    EXPECT_EQ(s->queueNumText->text(), "7");
    ASSERT_EQ(s->queue.size(), 7u);
    const CellViewPtr& slot = s->queue.back();
    EXPECT_TRUE(slot->data.inQ);
    // The new slot is the seventh, and its centre lies six and a half cell widths from the base of
    // the queue.
    EXPECT_NEAR(slot->y, s->hudBaseY + s->maxCellWidth * 6.5f, 1e-3);
    EXPECT_NEAR(slot->x, s->qx, 1e-3);
    ASSERT_TRUE(slot->point);
    EXPECT_EQ(slot->point->id, kind);
    EXPECT_EQ(*s->steps(), 20) << "choosing costs no move";

    // A second touch while the popup fades adds nothing; then it closes and play resumes.
    tapObject(*candies.front());
    EXPECT_EQ(s->model->queue().size(), 7u);
    env.fine(510);
    EXPECT_FALSE(s->addBallPopupGrp);
    EXPECT_FALSE(s->popupLive);
    EXPECT_FALSE(AppState.pause);
}

TEST_F(BoostersTest, AddCandyPopupSitsAboveTheHeaderAndLeavesWithTheScene) {
    user.addBalls = 1;
    start(makeLevel(kBoard));
    press(Booster::AddCandy);
    ASSERT_TRUE(s->addBallPopupGrp);
    // A weak pointer does not keep the popup alive, so the end of the test can accept either
    // outcome: the group is freed, or it still exists but hangs on no parent.
    std::weak_ptr<pf::Group> popup = s->addBallPopupGrp;
    // Its close button reaches over the header's corner on a small screen.
    EXPECT_EQ(s->addBallPopupGrp->parent(), &env.rt->stage());
    EXPECT_GT(env.rt->stage().indexOf(s->addBallPopupGrp.get()), env.rt->stage().indexOf(AppState.hud->header.display.get()));
    s->onBackButtonClick();
    env.fine(1000);
    ASSERT_EQ(LevelEndProbe::entered, 1);
    const auto left = popup.lock();
    EXPECT_TRUE(!left || !left->parent());
}

TEST_F(BoostersTest, BuyingAddCandyOpensThePopupAndTheCloseButtonSpendsNothing) {
    // The test puts nothing in stock, so the press leads to the offer and not straight to the
    // popup.
    start(makeLevel(kBoard));
    press(Booster::AddCandy);
    EXPECT_EQ(offersOpened(), 1);
    key("enter");
    EXPECT_EQ(lastPurchase(), gameStore.storeId("puzmoreballs"));
    answer("purchased");
    ASSERT_TRUE(s->addBallPopupGrp);
    // The three bought stay whole until a candy is chosen. Buying removals differs: one of those
    // is spent at once on arming the removal.
    EXPECT_EQ(user.AddBallsNum(), 3);
    // The popup's children are of mixed types: the cast yields null for those that are not
    // buttons, and b is tested before its id is read. The ASSERT below keeps the end iterator from
    // being dereferenced.
    const auto close = std::find_if(s->addBallPopupGrp->children().begin(), s->addBallPopupGrp->children().end(),
                                    [](const auto& c) {
                                        auto b = std::dynamic_pointer_cast<Button>(c);
                                        return b && b->id == "erase";
                                    });
    ASSERT_NE(close, s->addBallPopupGrp->children().end());
    tapObject(**close);
    EXPECT_TRUE(s->popupLive) << "the popup fades first";
    env.fine(510);
    EXPECT_FALSE(s->addBallPopupGrp);
    EXPECT_FALSE(s->popupLive);
    EXPECT_EQ(user.AddBallsNum(), 3);
    EXPECT_EQ(s->model->queue().size(), 6u);
}

TEST_F(BoostersTest, MoreMovesOfferAfterTheLastMove) {
    struct Case {
        const char* name;
        const char* key;      // the offer's answer
        const char* outcome;  // the store's, when asked
        // Whether the level is over once the offer has been answered.
        bool ended;
    };
    const Case cases[] = {
        {"bought", "enter", "purchased", false},
        {"store cancelled", "enter", "cancelled", true},
        {"declined", "back", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelRecord level = makeLevel(kBoard);
        level.stepsLimit = 1;
        start(level);
        placeOnce();
        ASSERT_EQ(*s->steps(), 0);
        EXPECT_EQ(offersOpened(), 0) << "opened only once the move is over";
        press(Booster::MoreMoves);
        EXPECT_FALSE(s->popupLive) << "the buttons wait for the offer";
        // With the 45 ms left over from placeOnce() this makes 145 ms after the move, past the
        // offer's delay of 100.
        env.fine(100);
        ASSERT_TRUE(s->popupLive) << "the offer 100 ms after the move";
        EXPECT_EQ(offersOpened(), 1);
        key(c.key);
        if (c.outcome) {
            EXPECT_EQ(lastPurchase(), gameStore.storeId("puzmoreactions"));
            answer(c.outcome);
        }
        EXPECT_FALSE(s->popupLive);
        env.fine(1000);
        EXPECT_EQ(s->levelEnded(), c.ended);
        EXPECT_EQ(LevelEndProbe::entered, c.ended ? 1 : 0);
        if (!c.ended) {
            EXPECT_EQ(*s->steps(), 5);
            // A purchase adds five to both numbers: 0 left becomes 5 and the limit of 1 becomes 6.
            // Limit less moves left is still 1, the one move made.
            EXPECT_EQ(s->data.stepsLimit, 6);
            EXPECT_FALSE(AppState.pause);
        }
        // Without this the next case would count this case's offer as well.
        analytics->events.clear();
    }
}

TEST_F(BoostersTest, MoreTimeOfferAtZero) {
    const std::pair<const char*, bool> cases[] = {{"enter", false}, {"back", true}};
    for (const auto& [answerKey, ended] : cases) {
        SCOPED_TRACE(answerKey);
        LevelRecord level = makeLevel(kBoard);
        // With no limit on moves, the clock alone can bring up an offer.
        level.stepsLimit.reset();
        level.maxTimeLimit = 3;
        start(level);
        env.fine(1000);  // 3 s: the first second goes at once, then one a second
        ASSERT_EQ(AppState.hud->GetTime(), 0);
        EXPECT_TRUE(AppState.pause);
        // The buttons wait for the offer.
        const size_t asked = store->purchased.size();
        press(Booster::MoreTime);
        EXPECT_EQ(store->purchased.size(), asked);
        // The two waits bracket the delay of 200 ms: after 195 the offer must not be up, after 205
        // it must.
        env.fine(195);
        EXPECT_FALSE(s->popupLive);
        env.fine(10);
        ASSERT_TRUE(s->popupLive) << "the offer 200 ms after the clock stopped";
        key(answerKey);
        if (!ended) {
            EXPECT_EQ(lastPurchase(), gameStore.storeId("puzmoretime"));
            answer("purchased");
            EXPECT_EQ(AppState.hud->GetTime(), 30);
            // A purchase of moves raises stepsLimit itself, but here maxTimeLimit stays at 3 and
            // the 30 seconds are kept apart in timeBought.
            EXPECT_EQ(s->data.maxTimeLimit, 3);
            EXPECT_EQ(s->timeBought, 30) << "the limit grows; the time used is not taken back";
            EXPECT_FALSE(AppState.pause);
            env.fine(1000);
            EXPECT_EQ(AppState.hud->GetTime(), 29) << "the clock runs again";
        }
        env.fine(1000);
        EXPECT_EQ(s->levelEnded(), ended);
        EXPECT_EQ(LevelEndProbe::entered, ended ? 1 : 0);
    }
}

TEST_F(BoostersTest, TwoLimitsAtZeroEndTheLevelOrGoOnWithBothAboveZero) {
    struct Case {
        const char* name;
        // In the order the offers come, moves first and then time. A null outcome means that the
        // offer was declined and the store is never asked.
        std::vector<std::pair<const char*, const char*>> answers;  // offer key, store outcome
        bool ended;
    };
    const Case cases[] = {
        {"both bought", {{"enter", "purchased"}, {"enter", "purchased"}}, false},
        {"moves bought, time declined", {{"enter", "purchased"}, {"back", nullptr}}, true},
        {"moves bought, time failed", {{"enter", "purchased"}, {"enter", "cancelled"}}, true},
        {"moves declined", {{"back", nullptr}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelRecord level = makeLevel(kBoard);
        level.stepsLimit = 1;
        level.maxTimeLimit = 3;
        start(level);
        placeOnce();  // the last move, during which the clock runs out too
        // Now 345 ms have passed since the move ended, longer than the delay of either offer (100
        // ms for moves, 200 ms for time).
        env.fine(300);
        ASSERT_EQ(*s->steps(), 0);
        ASSERT_EQ(AppState.hud->GetTime(), 0);
        for (const auto& [offerKey, outcome] : c.answers) {
            ASSERT_TRUE(s->popupLive) << "every limit at 0 is offered in turn";
            key(offerKey);
            if (outcome) answer(outcome);
            // Leaves time for the offer on the second limit to open before the next answer.
            env.fine(300);
        }
        env.fine(1000);
        EXPECT_EQ(s->levelEnded(), c.ended);
        if (!c.ended) {
            EXPECT_FALSE(s->popupLive);
            EXPECT_GT(*s->steps(), 0);
            EXPECT_GT(AppState.hud->GetTime(), 0);
            EXPECT_FALSE(AppState.pause) << "play and the clock go on";
        }
        // This also shows that a refusal stops the chain: when the moves are declined there is one
        // answer, and the time offer must not have opened.
        EXPECT_EQ(offersOpened(), int(c.answers.size()));
        analytics->events.clear();
    }
}

TEST_F(BoostersTest, TheClockRunningOutDuringAWinningMoveOffersNothing) {
    // Swapping the 2 at (3, 1) with the 1 at (4, 1) turns the top row into 1112. The three 1s are
    // removed, which reaches the score of 3 set below and wins the level.
    LevelRecord level = makeLevel({"1121", "3...", "3..."});
    level.minScoreLimit = 3;
    level.stepsLimit.reset();
    level.maxTimeLimit = 3;
    start(level);
    while (AppState.hud->GetTime() > 1) env.fine(1);
    env.fine(700);  // the clock reaches 0 300 ms into the move, the win comes at 603 ms
    env.swipe(s->geo.cellCentre(3, 1), s->geo.cellCentre(4, 1));
    // Just past the 300 ms at which the clock stops and well short of the win at 603 ms, so the
    // time is checked at 0 while the move is still undecided.
    env.fine(310);
    ASSERT_EQ(AppState.hud->GetTime(), 0);
    // Far longer than the 200 ms after which a time offer would open, so finding none below is not
    // a matter of looking too early.
    env.fine(3000);
    EXPECT_TRUE(s->levelCleared());
    EXPECT_EQ(offersOpened(), 0);
    EXPECT_FALSE(utils::modalBoxOpen());
    EXPECT_TRUE(store->purchased.empty());
    EXPECT_EQ(LevelEndProbe::entered, 1);
}

TEST_F(BoostersTest, AnOpenLimitOfferClosesUnansweredWhenTheLevelIsDecided) {
    LevelRecord level = makeLevel(kBoard);
    level.stepsLimit.reset();
    level.maxTimeLimit = 3;
    start(level);
    // Together with the second inside start() this is 2300 ms: the clock reaches 0 at about 2000
    // and the offer opens at about 2200.
    env.fine(1300);
    ASSERT_TRUE(s->popupLive);
    ASSERT_TRUE(utils::modalBoxOpen());
    s->finishLevel();
    EXPECT_FALSE(utils::modalBoxOpen());
    EXPECT_FALSE(s->popupLive);
    // Enter would have accepted the offer a moment ago. With the box closed it must find nothing
    // to accept, or the player would pay for a level that is over.
    key("enter");
    EXPECT_TRUE(store->purchased.empty()) << "nothing is charged";
    env.fine(1000);
    EXPECT_EQ(LevelEndProbe::entered, 1);
}

TEST_F(BoostersTest, NoMoreMovesOfferWhileTheAddCandyPopupIsUp) {
    user.addBalls = 1;
    LevelRecord level = makeLevel(kBoard);
    level.stepsLimit = 1;
    start(level);
    // A bare tap and not placeOnce(), whose wait would let the move finish before the popup opens.
    env.tap(s->geo.cellCentre(3, 1));
    press(Booster::AddCandy);  // while the move is still running
    ASSERT_TRUE(s->addBallPopupGrp);
    // The move takes 1205 ms and the offer would follow 100 ms later, so by 1500 ms it would be up
    // if the popup did not hold it back.
    env.fine(1500);
    EXPECT_EQ(*s->steps(), 0);
    EXPECT_EQ(offersOpened(), 0);
    EXPECT_FALSE(utils::modalBoxOpen());
    // No moves are left, yet the level stays open, because the offer whose refusal would end it
    // was never made.
    EXPECT_FALSE(s->levelEnded());
    // With no moves left the player can only leave (the app's back key), which ends the level.
    s->onBackButtonClick();
    env.fine(1000);
    EXPECT_TRUE(s->levelEnded());
    EXPECT_EQ(LevelEndProbe::entered, 1);
}

TEST_F(BoostersTest, LimitButtonsBuyAtOnceAndAnswersAfterLeavingChangeNothing) {
    LevelRecord level = makeLevel(kBoard);
    // Added to the 20 moves from makeLevel, so that both limit buttons have a limit to extend.
    level.maxTimeLimit = 60;
    start(level);
    press(Booster::MoreMoves);
    EXPECT_EQ(offersOpened(), 0) << "the store's own sheet is the only confirmation";
    EXPECT_TRUE(s->popupLive);
    answer("purchased");
    EXPECT_EQ(*s->steps(), 25);
    EXPECT_EQ(s->data.stepsLimit, 25);
    EXPECT_FALSE(s->popupLive);
    // The clock has been running since the start, so the gain is measured from its current value.
    const int before = AppState.hud->GetTime();
    press(Booster::MoreTime);
    answer("purchased");
    EXPECT_EQ(AppState.hud->GetTime(), before + 30);

    // The player leaves while a purchase is under way, then plays the level again.
    press(Booster::MoreMoves);
    ASSERT_TRUE(s->popupLive);
    env.rt->scenes().gotoScene(consts.levelEndScreenName);
    setCurrentScene(env.rt->scenes().currentScene());
    ASSERT_EQ(env.rt->scenes().getScene(consts.GameScreenName), nullptr) << "the game scene is freed";
    start(makeLevel(kBoard));
    // This answers the request made by the scene that is gone; the new one has asked for nothing.
    // The late answer must neither reach the freed scene nor add five moves to the new level's 20.
    answer("purchased");
    EXPECT_EQ(*s->steps(), 20) << "an answer meant for the left level";
    EXPECT_FALSE(s->popupLive);
    EXPECT_EQ(env.rt->errorCount(), 0) << env.rt->lastError();
}

}  // namespace

namespace {

// The offers, the add-candy popup and the store's own sheet over a shipped level, drawn with
// the build's pictures into the build folder (shots/).
TEST(Scene1BoostersShots, OfferPopupAndStoreSheet) {
    Env env(true);
    // Skipping ends the test here, before the shared services and the store are replaced.
    if (!env.hasPictures) GTEST_SKIP() << "the build's pictures are not there";
    pf::services().reset();
    pf::services().setAnalytics(std::make_unique<pf::FakeAnalytics>());
    auto sim = std::make_unique<pf::StoreSimulator>(*env.rt, (env.dir / "docs" / "store.json").string());
    sim->setMode(pf::StoreMode::Normal);
    // The reference is taken before the pointer is moved away. Moving hands over ownership but
    // leaves the simulator where it is, so store stays valid until the services are reset at the
    // end.
    pf::StoreSimulator& store = *sim;
    pf::services().setPurchases(std::move(sim));
    gameStore.reset();
    DBManager.loadGame();
    gameStore.init();

    std::optional<LevelRecord> shipped = scene1env::shippedLevel(40);
    ASSERT_TRUE(shipped.has_value());
    LevelRecord& level = *shipped;
    level.maxTimeLimit = 90;
    // Called after the clock has been added to the level, so that the header is built from the
    // changed limits.
    scene1env::headerFor(level);
    user.addBalls = 1;
    pf::GotoOptions o;
    o.params = level;
    env.rt->scenes().gotoScene(consts.GameScreenName, o);
    auto* s = dynamic_cast<Scene1*>(env.rt->scenes().getScene(consts.GameScreenName));
    ASSERT_NE(s, nullptr);
    // The wait grows with the board: 8 by 8 cells give 100 * 64 + 1500 = 7900 ms before the first
    // press.
    env.rt->advance(100.0 * level.cols() * level.rows() + 1500);
    // This test has its own environment and not the fixture, so it needs its own version of the
    // button press.
    auto press = [&](Booster b) {
        const pf::Bounds r = s->boosterButtons.at(b)->contentBounds();
        env.tap({r.xMin + r.width() / 2, r.yMin + r.height() / 2});
    };
    const auto dir = scene1env::shotsDir();

    press(Booster::RemoveCandy);
    env.rt->advance(600);
    EXPECT_TRUE(s->popupLive);
    EXPECT_TRUE(env.rt->screenshot((dir / "boosters_offer_removeCandy.png").string()));
    env.rt->injectKey("back", pf::KeyPhase::Up);
    env.rt->advance(50);
    EXPECT_FALSE(s->popupLive);

    press(Booster::AddCandy);
    env.rt->advance(300);
    ASSERT_TRUE(s->addBallPopupGrp);
    EXPECT_TRUE(env.rt->screenshot((dir / "boosters_addCandyPopup.png").string()));
    s->closeAddCandyPopup();

    press(Booster::MoreTime);
    env.rt->advance(300);
    ASSERT_TRUE(store.sheet());
    EXPECT_TRUE(env.rt->screenshot((dir / "boosters_storeSheet.png").string()));
    // Read with the sheet already up. The comparison below is exact, so the clock must not tick
    // between here and there.
    const int before = AppState.hud->GetTime();
    store.sheet()->answer(2);
    env.rt->advance(50);
    EXPECT_EQ(AppState.hud->GetTime(), before + 30);

    EXPECT_EQ(env.rt->errorCount(), 0) << env.rt->lastError();
    // The store and the services are shared by the whole program, so they are put back for the
    // tests that run after this one. The error count has to be read before that.
    gameStore.reset();
    pf::services().reset();
}

}  // namespace
