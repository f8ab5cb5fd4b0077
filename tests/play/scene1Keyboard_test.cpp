#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "economy/gameStore.h"
#include "platform/Alert.h"
#include "platform/Analytics.h"
#include "platform/Purchases.h"
#include "platform/Services.h"
#include "play/hud.h"
#include "play/scene1.h"
#include "play/scene1_env.h"

namespace {

using scene1env::Env;
using scene1env::makeLevel;
using Booster = Scene1::Booster;

// Presses and lets go of a key as the window would send it to the scene.
bool press(Env& env, Scene1& s, const std::string& name) {
    pf::KeyEvent e;
    e.keyName = name;
    e.phase = pf::KeyPhase::Down;
    // The answer to Down is the one returned; false means that the scene left the key for others.
    // Up follows so that no key stays held, and the step of 0 ms lets the runtime work without
    // time passing.
    const bool took = s.onKeyboard(e);
    e.phase = pf::KeyPhase::Up;
    s.onKeyboard(e);
    env.rt->step(0);
    return took;
}

void keys(Env& env, Scene1& s, const std::vector<std::string>& names) {
    for (const std::string& n : names) press(env, s, n);
}

pf::Vec2 centre(const Scene1& s, int c, int r) {
    return s.geo.cellCentre(c, r);
}

// The first key shows the cursor in the middle of a 3 x 3 board, on (2, 2); these lead from
// there to (1, 1).
const std::vector<std::string> kToCorner = {"space", "up", "left"};

TEST(Scene1Keyboard, ASwapByKeysIsTheSwipeOfAFinger) {
    // The 2 of (3, 1) swapped with the 1 of (4, 1) makes three 1s: removed, scored, one move.
    const LevelRecord level = makeLevel({"1121", "3...", "3..."});
    // Two environments play the same level, one by finger and one by keys, with the same waits, so
    // that model, steps and score can be compared at the end.
    Env touch;
    Scene1* t = touch.play(level);
    touch.fine(1500);
    touch.swipe(centre(*t, 3, 1), centre(*t, 4, 1));
    touch.fine(1200);

    Env board;
    Scene1* k = board.play(level);
    board.fine(1500);
    // The cursor starts on the first of the four middle cells of the 4 x 3 board, (2, 2).
    const uint64_t start = k->model->hash();
    // The first enter shows the cursor on (2, 2), up and right lead to (3, 1), and the second
    // enter picks the candy there. Only the next arrow swaps it with (4, 1).
    keys(board, *k, {"enter", "up", "right", "enter"});
    EXPECT_TRUE(k->keyCursor.isPicked());
    EXPECT_EQ(k->model->hash(), start) << "nothing moves while the candy is held";
    EXPECT_FALSE(k->actionRunning);
    press(board, *k, "right");
    EXPECT_FALSE(k->keyCursor.isPicked());
    EXPECT_TRUE(k->actionRunning);
    board.fine(1200);

    EXPECT_EQ(k->model->hash(), t->model->hash());
    EXPECT_EQ(*k->steps(), *t->steps());
    EXPECT_EQ(*k->steps(), 19);
    EXPECT_EQ(k->score(), t->score());
    EXPECT_EQ(k->lastStepType(), StepType::Swap);
    EXPECT_FALSE(k->actionRunning);
    // The cursor went along with the candy.
    EXPECT_EQ(k->cursor.col, 4);
    EXPECT_NEAR(k->keyCursor.view()->x, centre(*k, 4, 1).x, 1e-3);
}

TEST(Scene1Keyboard, ARefusedSwapShakesAsARefusedSwipeDoes) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        const char* arrow;
    };
    const Case cases[] = {
        {"onto an empty cell", {"1..", "...", "..."}, "right"},
        {"onto the same kind", {"11.", "...", "..."}, "right"},
        {"onto a hole", {"1..", "#..", "..."}, "down"},
        {"off the board", {"1..", "...", "..."}, "left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new environment for each case, so that no shake, cursor or picked candy is carried
        // over.
        Env env;
        Scene1* s = env.play(makeLevel(c.rows));
        env.fine(1500);
        const uint64_t before = s->model->hash();
        keys(env, *s, kToCorner);
        press(env, *s, "enter");
        // The arrow swipes the picked candy of (1, 1) and the swap is refused: the board keeps its
        // hash, no move is counted and the cursor stays on the candy.
        press(env, *s, c.arrow);
        const pf::Vec2 a = centre(*s, 1, 1);
        // The shake of a swipe: 12 units right at once, then left and back over 300 ms.
        EXPECT_TRUE(s->actionRunning);
        EXPECT_NEAR(s->gridCell(1, 1)->point->x, a.x + 12, 1e-3);
        env.fine(310);
        EXPECT_FALSE(s->actionRunning);
        EXPECT_NEAR(s->gridCell(1, 1)->point->x, a.x, 1e-3);
        EXPECT_EQ(s->model->hash(), before);
        EXPECT_EQ(*s->steps(), 20);
        EXPECT_EQ(s->cursor.col, 1);
    }
}

TEST(Scene1Keyboard, SpaceOnAnEmptyCellPlacesTheQueuesCandy) {
    Env env;
    // A candy and two empty cells walled in by holes: nothing can ever match.
    Scene1* s = env.play(makeLevel({"1#.", "###", ".##"}));
    env.fine(1500);
    // Read before the key is pressed, because placing a candy moves the queue on; its index goes
    // from 1 to 2.
    const int kind = s->model->nextQueueKind();
    keys(env, *s, {"space", "right"});  // shown on (1, 1), the cell nearest the middle hole
    EXPECT_EQ(s->cursor.col, 3) << "over the hole";
    press(env, *s, "space");
    EXPECT_EQ(s->useQueueIndex(), 2);
    EXPECT_EQ(s->model->kindAt({3, 1}), kind);
    ASSERT_NE(s->gridCell(3, 1)->point, nullptr);
    EXPECT_TRUE(s->actionRunning);
    // No second move before the first has settled: the held candy waits.
    keys(env, *s, {"left", "space", "right"});
    // The arrow came while the placed candy was still settling, so the candy stays picked and in
    // its place. The arrow is not kept for later either: it has to be pressed again after the
    // wait.
    EXPECT_TRUE(s->cursor.picked);
    EXPECT_NEAR(s->gridCell(1, 1)->point->x, centre(*s, 1, 1).x, 1e-3);
    env.fine(1300);
    EXPECT_FALSE(s->actionRunning);
    EXPECT_EQ(*s->steps(), 19);
    EXPECT_EQ(s->lastStepType(), StepType::Queue);
    // A picked candy is swiped at its direct neighbour, here the hole (2, 1). A free cursor would
    // jump over that hole to (3, 1), as it did above.
    press(env, *s, "right");
    EXPECT_TRUE(s->actionRunning) << "now the swipe is made, onto the hole: a shake";
    EXPECT_NEAR(s->gridCell(1, 1)->point->x, centre(*s, 1, 1).x + 12, 1e-3);
}

TEST(Scene1Keyboard, NoMoveWithoutMovesLeftAndNoneOnAFinishedLevel) {
    Env env;
    LevelRecord level = makeLevel({"1..", "...", "..."});
    level.stepsLimit = 0;
    Scene1* s = env.play(level);
    env.fine(1500);
    // The first space only shows the cursor. The second would place a candy on the empty cell (2,
    // 2), but with 0 moves left the queue index stays at 1.
    keys(env, *s, {"space", "space"});
    EXPECT_EQ(s->useQueueIndex(), 1);
    EXPECT_FALSE(s->actionRunning);

    Env env2;
    Scene1* s2 = env2.play(makeLevel({"1..", "...", "..."}));
    env2.fine(1500);
    // Leaving finishes the level, and from then on a key is neither taken nor able to show the
    // cursor.
    s2->onBackButtonClick();
    EXPECT_FALSE(press(env2, *s2, "space"));
    EXPECT_FALSE(s2->keyCursor.isShown());
}

TEST(Scene1Keyboard, TheCursorShowsOnlyOnceTheKeyboardIsUsedAndGoesAtATouch) {
    Env env;
    Scene1* s = env.play(makeLevel({"12.", "...", "..."}));
    env.fine(1500);
    ASSERT_NE(s->keyCursor.view(), nullptr);
    EXPECT_FALSE(s->keyCursor.isShown());
    // This key works as the right arrow. The first press only shows the cursor, on (2, 2), and the
    // second one moves it to (3, 2).
    EXPECT_TRUE(press(env, *s, "d"));
    EXPECT_TRUE(s->keyCursor.isShown());
    EXPECT_NEAR(s->keyCursor.view()->x, centre(*s, 2, 2).x, 1e-3);
    EXPECT_NEAR(s->keyCursor.view()->y, centre(*s, 2, 2).y, 1e-3);
    press(env, *s, "d");
    env.fine(100);
    EXPECT_NEAR(s->keyCursor.view()->x, centre(*s, 3, 2).x, 1e-3) << "it glides to the next cell";
    // The cursor's view lies over the cell, so it has to stay out of hit testing or it would catch
    // the tap meant for the cell.
    EXPECT_FALSE(s->keyCursor.view()->isHitTestable);
    // A tap still reaches the cell under the cursor, and hides it.
    env.tap(centre(*s, 3, 2));
    EXPECT_EQ(s->useQueueIndex(), 2);
    EXPECT_FALSE(s->keyCursor.isShown());
    EXPECT_FALSE(s->cursor.shown);
}

TEST(Scene1Keyboard, KeysThatAreNotTheBoardsGoOn) {
    Env env;
    Scene1* s = env.play(makeLevel({"1..", "...", "..."}));
    env.fine(1500);
    for (const char* k : {"tab", "f1", "5", "x"}) EXPECT_FALSE(press(env, *s, k)) << k;
    // press() sets no modifiers, so this event is made by hand. Up alone is a board key; with
    // shift held it is left for others.
    pf::KeyEvent shifted;
    shifted.keyName = "up";
    shifted.shift = true;
    EXPECT_FALSE(s->onKeyboard(shifted));
    EXPECT_FALSE(s->cursor.shown);
}

class KeyboardBoostersTest : public scene1env::BoosterTest {
protected:
    Scene1* start(LevelRecord level) {
        AppState.hud->ClearLevelAssets();
        if (level.stepsLimit) AppState.hud->InitLevelSteps(*level.stepsLimit);
        s = env.play(level);
        env.fine(1500);
        return s;
    }
};

TEST_F(KeyboardBoostersTest, OneRemovesTheCandyUnderTheCursorAsATapWould) {
    user.removeBalls = 2;
    LevelRecord level = makeLevel({"1..", "...", "..."});
    // The remove booster can be pressed on level 10, unlike on level 4 in the next test.
    level.levelIndex = 10;
    start(level);
    press(env, *s, "1");
    EXPECT_TRUE(s->removeBallAction);
    EXPECT_EQ(user.RemoveBallsNum(), 1);
    EXPECT_EQ(s->removeBallsNumText->caption()->text(), "1");
    // With the removal armed, Space on a candy takes it, and that is a move.
    keys(env, *s, kToCorner);
    press(env, *s, "space");
    EXPECT_FALSE(s->removeBallAction);
    EXPECT_EQ(s->model->kindAt({1, 1}), 0);
    env.fine(700);
    EXPECT_EQ(*s->steps(), 19);
    EXPECT_EQ(s->lastStepType(), StepType::Remove);
}

TEST_F(KeyboardBoostersTest, NumbersPressOnlyTheBoostersThatCanBePressed) {
    // Both boosters are in stock, so it is the level alone that keeps keys 1 and 2 from doing
    // anything. The stock must also stay untouched.
    user.removeBalls = 2;
    user.addBalls = 2;
    LevelRecord level = makeLevel({"1..", "...", "..."});
    level.levelIndex = 4;  // only more moves is open on level 4
    start(level);
    press(env, *s, "1");
    press(env, *s, "2");
    EXPECT_FALSE(s->removeBallAction);
    EXPECT_FALSE(s->addBallPopupGrp);
    EXPECT_EQ(user.RemoveBallsNum(), 2);
    press(env, *s, "3");  // no clock on this level
    EXPECT_TRUE(store->purchased.empty());
    press(env, *s, "4");
    ASSERT_FALSE(store->purchased.empty());
    EXPECT_EQ(store->purchased.back().front(), gameStore.storeId("puzmoreactions"));
    EXPECT_TRUE(s->popupLive);
    // The number on each button shows which key presses it, on the enabled ones only.
    ASSERT_EQ(s->boosterKeyBadges.size(), 4u);
    // The badges are in the order of the keys: index 0 belongs to key 1 and index 3 to key 4.
    EXPECT_FALSE(s->boosterKeyBadges[0]->isVisible);
    EXPECT_TRUE(s->boosterKeyBadges[3]->isVisible);
    // While the purchase is under way the board takes no key.
    EXPECT_FALSE(press(env, *s, "space"));
}

TEST_F(KeyboardBoostersTest, TwoOpensTheAddCandyPopupWhereArrowsAndNumbersChoose) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        int chosen;  // which of the popup's candies, from 1
    };
    // A number takes its candy directly, but the first arrow or Enter only marks candy 1. Three
    // times right therefore goes to 1, 2 and 3, left goes back to 2, and Enter takes it.
    const Case cases[] = {
        {"a number", {"2"}, 2},
        {"arrows then Enter", {"right", "right", "right", "left", "enter"}, 2},
        {"Enter shows, Enter chooses", {"enter", "enter"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        user.addBalls = 1;
        // The scene of the case before has to be gone before the level is played again. Another
        // scene is made current first so that the game scene can be removed.
        env.rt->scenes().gotoScene(consts.levelEndScreenName);
        env.rt->scenes().removeScene(consts.GameScreenName);
        start(makeLevel({"1..", "...", "..."}));
        press(env, *s, "2");
        ASSERT_TRUE(s->addBallPopupGrp);
        const auto candies = popupCandies();
        ASSERT_EQ(candies.size(), 3u);
        const std::vector<int> before = s->model->queue();
        keys(env, *s, c.keys);
        // The kind is the number behind "candy" in the name, and chosen counts from 1 while the
        // vector counts from 0. The kind then has to be the new last entry of the queue, just as
        // after a tap.
        const int kind = std::stoi(candies[size_t(c.chosen - 1)]->name.substr(5));
        std::vector<int> expected = before;
        expected.push_back(kind);
        EXPECT_EQ(s->model->queue(), expected);
        EXPECT_EQ(user.AddBallsNum(), 0);
        env.fine(510);
        EXPECT_FALSE(s->addBallPopupGrp);
        EXPECT_FALSE(s->popupLive);
    }
}

}  // namespace
