/*
 * Checks the game scene against its rules by playing small hand-written boards in a headless
 * runtime. Most tests build a level from rows of text, let the opening second pass, inject touches
 * and then step the clock to just before and just after a moment of interest. They compare the
 * rules model, which changes in one go, with the views, score and step count, which follow on
 * timers. The order of steps inside a test matters, since each wait adds to the ones before it.
 */
#include "play/scene1.h"

#include <gtest/gtest.h>

#include <cmath>

#include "play/scene1_env.h"

using scene1env::Env;
using scene1env::LevelEndProbe;
using scene1env::makeLevel;

namespace {

pf::Vec2 centre(const Scene1& s, int c, int r) {
    return s.geo.cellCentre(c, r);
}

// The expected numbers follow from a 614 unit board area. A cell is 614 / n wide but at most 614 /
// 5 = 122.8, so 8 columns give 76.75 while 4 columns stay at 122.8 and fill only 491.2. The
// narrower board keeps its right edge at 901.2, hence baseX 410, and is centred in height: 64 +
// (614 - 491.2) / 2 = 125.4. pointSize is the cell width divided by 128.
TEST(Scene1Geometry, WorkedTableOn1024x742) {
    struct Row {
        int n;
        double offX, pointSize, gridWidth, hudBaseY, baseX;
    };
    const Row rows[] = {
        {4, 122.8, 0.9594, 491.2, 125.4, 410},
        {5, 122.8, 0.9594, 614, 64, 287.2},
        {6, 102.33, 0.7995, 614, 64, 287.2},
        {8, 76.75, 0.5996, 614, 64, 287.2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.n);
        const BoardGeometry g = computeBoardGeometry(1024, 742, 0, 1024, r.n, r.n);
        EXPECT_NEAR(g.gridMaxWidth, 614, 1e-9);
        EXPECT_NEAR(g.maxCellWidth, 122.8, 1e-9);
        EXPECT_NEAR(g.qx, 962.6, 1e-9);
        EXPECT_NEAR(g.hudX, 143.6, 1e-9);
        // The table holds these widths rounded to two decimals, so the tolerance is half of the
        // last digit: 614 / 6 is 102.333, written as 102.33.
        EXPECT_NEAR(g.offX, r.offX, 0.005);
        EXPECT_NEAR(g.offY, r.offX, 0.005);
        EXPECT_NEAR(g.pointSize, r.pointSize, 0.00005);
        EXPECT_NEAR(g.gridWidth, r.gridWidth, 1e-6);
        EXPECT_NEAR(g.hudBaseY, r.hudBaseY, 1e-6);
        EXPECT_NEAR(g.baseX, r.baseX, 1e-6);
    }
}

TEST(Scene1Geometry, SceneOnA1024x742WindowUsesTheTable) {
    Env env;
    Scene1* s = env.play(makeLevel(std::vector<std::string>(8, "........")));
    ASSERT_NE(s, nullptr);
    const pf::Json d = *s->dumpState();
    EXPECT_NEAR(d["offX"].get<double>(), 76.75, 1e-6);
    EXPECT_NEAR(d["baseX"].get<double>(), 287.2, 1e-6);
    EXPECT_NEAR(d["hudBaseY"].get<double>(), 64, 1e-6);
    // Cell (1, 1) sits at the board's top-left corner, the queue's first slot beside the board.
    EXPECT_NEAR(s->gridCell(1, 1)->x, 287.2 + 76.75 / 2, 1e-3);
    EXPECT_NEAR(s->queue[0]->x, 962.6, 1e-3);
    EXPECT_NEAR(s->queue[0]->y, 64 + 122.8 / 2, 1e-3);
}

TEST(Scene1Build, LayersBoardQueueAndGates) {
    Env env;
    LevelRecord level = makeLevel({"12.", "#..", "..."});
    // Replaces the index 10 that makeLevel sets, because the booster checks below hold for level
    // 4.
    level.levelIndex = 4;
    Scene1* s = env.play(level);
    ASSERT_NE(s, nullptr);
    const std::vector<std::string> names = {"bg", "gridBG", "buttons", "backgroundObjs",
                                            "interactive", "queue", "queueBG", "fg"};
    EXPECT_EQ(s->layerNames, names);
    EXPECT_EQ(s->gridCell(1, 2), nullptr);  // a hole makes no cell
    ASSERT_NE(s->gridCell(2, 1), nullptr);
    EXPECT_EQ(s->gridCell(2, 1)->point->id, 2);
    EXPECT_EQ(int(s->queue.size()), 6);
    EXPECT_EQ(s->queueNum(), 6);
    EXPECT_EQ(s->queueNumText->text(), "6");
    // Level 4 with a move limit: only the more-moves button is enabled.
    EXPECT_TRUE(s->boosterButtons[Scene1::Booster::MoreMoves]->isEnabled());
    EXPECT_FALSE(s->boosterButtons[Scene1::Booster::MoreTime]->isEnabled());
    EXPECT_FALSE(s->boosterButtons[Scene1::Booster::AddCandy]->isEnabled());
    EXPECT_FALSE(s->boosterButtons[Scene1::Booster::RemoveCandy]->isEnabled());
    // The queue candies are those of the model, drawn at size factor 1.
    for (size_t i = 0; i < s->queue.size(); ++i) EXPECT_EQ(s->queue[i]->point->id, s->model->queue()[i]);
    EXPECT_NEAR(s->queue[0]->point->origScale, 0.8f, 1e-6);
}

// A line already on the board at the start is removed by the scene itself at 1000 ms, and its 3
// points arrive about 300 ms later. As the player did nothing, no step is spent, no step type is
// recorded and the multiplier stays at 0.
TEST(Scene1Build, FirstRemovalAfterOneSecondIsNoMove) {
    Env env;
    Scene1* s = env.play(makeLevel({"111", "2..", "..."}));
    env.fine(999);
    EXPECT_EQ(s->model->kindAt({1, 1}), 1);
    EXPECT_NE(s->gridCell(1, 1)->point, nullptr);
    env.fine(3);
    EXPECT_EQ(s->model->kindAt({1, 1}), 0);
    EXPECT_EQ(s->gridCell(1, 1)->point, nullptr);
    env.fine(400);
    EXPECT_EQ(s->score(), 3);
    EXPECT_EQ(*s->steps(), 20);
    EXPECT_FALSE(s->lastStepType().has_value());
    EXPECT_EQ(s->scoreMult(), 0);
    EXPECT_DOUBLE_EQ(s->sBar->value, 3);
}

TEST(Scene1Moves, PlacementTimeLine) {
    Env env;
    // Two empty cells: the placement takes one, the refill must take the other; the candy left
    // of the placed one differs from it, so no line can form whatever the refill brings.
    LevelRecord level = makeLevel({"00..", "####", "####", "####"});
    // A throwaway model tells which candy the queue will offer first, so the board can be built
    // around it. The grid is indexed by column, then row, from zero. For q = 1 the two cells
    // become 2 and 3, so the row reads 3 2 and the placed 1 joins neither.
    const int q = BoardModel(level, 2).queue()[0];
    level.grid[1][0].id = q % 3 + 1;
    level.grid[0][0].id = (q + 1) % 3 + 1;
    Scene1* s = env.play(level);
    env.fine(1500);
    const int kind = s->model->nextQueueKind();
    // Confirms that the scene's queue starts with the same candy as the throwaway model's;
    // otherwise the cells chosen above would not rule out a line.
    ASSERT_EQ(kind, q);
    const float slot = s->maxCellWidth;
    env.tap(centre(*s, 3, 1));
    // The model and the queue counters move on at the tap itself, while the step count waits until
    // the whole move is closed at about 900 ms.
    EXPECT_EQ(s->useQueueIndex(), 2);
    EXPECT_EQ(s->queueNumText->text(), "5");
    CellView* target = s->gridCell(3, 1);
    ASSERT_NE(target->point, nullptr);
    EXPECT_EQ(target->point->id, kind);

    // The queue slides up by one slot in 300 ms, so half a slot is expected at 150 ms. The placed
    // candy stays invisible until then and fades in from 300 to 450 ms.
    env.fine(150);
    EXPECT_NEAR(s->layer("queue").y, -slot / 2, 3);
    EXPECT_NEAR(s->layer("queueBG").y, -slot / 2, 3);
    env.fine(148);  // 298 ms
    EXPECT_FLOAT_EQ(target->point->alpha, 0);
    env.fine(77);   // 375 ms: the placed candy is half faded in
    EXPECT_NEAR(s->layer("queue").y, -slot, 1e-3);
    EXPECT_NEAR(target->point->alpha, 0.5f, 0.05f);
    env.fine(80);   // 455 ms
    EXPECT_FLOAT_EQ(target->point->alpha, 1);

    // The refill candy: the cell the model chose, dropping from above the screen from 400 ms.
    const std::optional<CellPos> refill = CellPos{4, 1};
    ASSERT_NE(s->model->kindAt(*refill), 0);
    const PointViewPtr drop = s->gridCell(refill->col, refill->row)->point;
    ASSERT_NE(drop, nullptr);
    EXPECT_FALSE(s->lastStepType().has_value());
    // The drop runs from 400 to 900 ms, so 650 ms is its middle, and y should be midway between
    // -128 and the cell's centre.
    env.fine(195);  // 650 ms: halfway down
    const pf::Vec2 home = centre(*s, refill->col, refill->row);
    EXPECT_NEAR(drop->y, (-128 + home.y) / 2, 8);
    EXPECT_FALSE(s->lastStepType().has_value());
    env.fine(245);  // 895 ms
    EXPECT_FALSE(s->lastStepType().has_value());
    EXPECT_EQ(*s->steps(), 20);
    env.fine(10);   // 905 ms: landed, the move is closed
    EXPECT_NEAR(drop->y, home.y, 1e-3);
    EXPECT_EQ(s->lastStepType(), StepType::Queue);
    EXPECT_EQ(*s->steps(), 19);
    EXPECT_TRUE(s->actionRunning);
    // Landing closes the move but does not reopen input; that comes some 300 ms later, before the
    // 1215 ms reached here.
    env.fine(310);
    EXPECT_FALSE(s->actionRunning);
}

// Swapping the 2 and the 1 at the end of the top row completes two lines at once: 1 1 1 along the
// row and 2 2 2 down column 4. The groups leave 150 ms apart, and each one's score arrives 300 ms
// after its own removal.
TEST(Scene1Moves, TwoGroupsOfOneMove) {
    Env env;
    Scene1* s = env.play(makeLevel({"1121", "...2", "...2"}));
    // Lets the check for ready-made lines at 1000 ms go by, so the swipe starts on a settled
    // board.
    env.fine(1500);
    env.swipe(centre(*s, 3, 1), centre(*s, 4, 1));
    EXPECT_EQ(s->lastStepType(), StepType::Swap);
    env.fine(299);
    EXPECT_EQ(s->model->kindAt({4, 2}), 2);
    env.fine(4);  // 303: the last formed group (the 2s of column 4) leaves first
    EXPECT_EQ(s->model->kindAt({4, 2}), 0);
    EXPECT_EQ(s->model->kindAt({1, 1}), 1);
    env.fine(146);  // 449
    EXPECT_EQ(s->model->kindAt({1, 1}), 1);
    env.fine(4);  // 453: the 1s, 150 ms later
    EXPECT_EQ(s->model->kindAt({1, 1}), 0);
    EXPECT_EQ(s->score(), 0);
    env.fine(152);  // 605: the first score has arrived
    EXPECT_EQ(s->score(), 3);
    env.fine(150);  // 755
    EXPECT_EQ(s->score(), 6);
    EXPECT_EQ(s->scoreMult(), 0);
    env.fine(440);  // 1195: input still held
    EXPECT_TRUE(s->actionRunning);
    // The cell is empty, so the tap would normally place a candy. The queue index staying at 1
    // shows that touches are dropped while a move runs.
    env.tap(centre(*s, 2, 2));
    EXPECT_EQ(s->useQueueIndex(), 1);
    env.fine(10);  // 1205: 300 + 300 x 3 after the move
    EXPECT_FALSE(s->actionRunning);
    EXPECT_EQ(s->scoreMult(), 1);
}

// Empty rows between the filled ones keep the five moves from touching each other. The first three
// each remove three candies and earn 3, 4 and 6 points as the multiplier climbs. The fourth turns
// 1213 into 2113, removes nothing and resets the multiplier, so the fifth earns a plain 3 again:
// 13 + 3 = 16.
TEST(Scene1Moves, StreakOverThreeMovesThenReset) {
    Env env;
    Scene1* s = env.play(makeLevel({"1121", "....", "2212", "....", "3313", "....", "1213", "....", "1121"}));
    env.fine(1500);
    struct Move {
        int row, c1, c2;
        int score, mult;
    };
    const Move moves[] = {{1, 3, 4, 3, 1}, {3, 3, 4, 7, 2}, {5, 3, 4, 13, 3}, {7, 1, 2, 13, 0}, {9, 3, 4, 16, 1}};
    for (const Move& m : moves) {
        SCOPED_TRACE(m.row);
        env.swipe(centre(*s, m.c1, m.row), centre(*s, m.c2, m.row));
        // Must outlast the hold on input after a removal, or the next swipe would be ignored.
        env.rt->advance(1300);
        EXPECT_FALSE(s->actionRunning);
        EXPECT_EQ(s->score(), m.score);
        EXPECT_EQ(s->scoreMult(), m.mult);
    }
    // All five swaps cost a step, including the one that removed nothing: 20 - 5 = 15.
    EXPECT_EQ(*s->steps(), 15);
}

TEST(Scene1Touch, DragSwapsBeforeRelease) {
    Env env;
    Scene1* s = env.play(makeLevel({"12.", "...", "..."}));
    env.fine(1500);
    const pf::Vec2 a = centre(*s, 1, 1), b = centre(*s, 2, 1);
    env.rt->injectTouch(pf::TouchPhase::Began, a.x, a.y);
    // Exactly one cell width away is not yet past it.
    env.rt->injectTouch(pf::TouchPhase::Moved, a.x + s->offX, a.y);
    EXPECT_EQ(s->model->kindAt({1, 1}), 1);
    // Just beyond the neighbour's centre, so the travel is more than one cell width and the swap
    // happens with the finger still down.
    env.rt->injectTouch(pf::TouchPhase::Moved, b.x + 4, b.y);
    EXPECT_EQ(s->model->kindAt({1, 1}), 2);
    EXPECT_EQ(s->model->kindAt({2, 1}), 1);
    EXPECT_EQ(s->gridCell(1, 1)->point->id, 2);
    EXPECT_EQ(*s->steps(), 19);
    // The release ends a touch whose swap is already done, so it must not play or charge a second
    // move.
    env.rt->injectTouch(pf::TouchPhase::Ended, b.x + 4, b.y);
    EXPECT_EQ(*s->steps(), 19);
    env.fine(120);
    EXPECT_NEAR(s->gridCell(1, 1)->point->x, a.x, 1e-3);
}

// Cells that touch only at a corner can't be swapped. The equal hash shows that the model was left
// alone, and the candy is back at its centre at once, without holding input.
TEST(Scene1Touch, DiagonalSwipeCostsNothing) {
    Env env;
    Scene1* s = env.play(makeLevel({"1..", ".2.", "..."}));
    env.fine(1500);
    const uint64_t before = s->model->hash();
    env.swipe(centre(*s, 1, 1), centre(*s, 2, 2));
    EXPECT_FALSE(s->actionRunning);
    EXPECT_EQ(s->model->hash(), before);
    EXPECT_EQ(*s->steps(), 20);
    EXPECT_NEAR(s->gridCell(1, 1)->point->x, centre(*s, 1, 1).x, 1e-3);
}

TEST(Scene1Touch, SwipeOntoEmptyCellShakesWithoutAMove) {
    Env env;
    Scene1* s = env.play(makeLevel({"1..", "...", "..."}));
    env.fine(1500);
    const pf::Vec2 a = centre(*s, 1, 1);
    env.swipe(a, centre(*s, 2, 1));
    EXPECT_TRUE(s->actionRunning);
    // The shake begins with a jump of 12 units to the side in the same frame, and input stays held
    // until the candy is back, within 310 ms.
    EXPECT_NEAR(s->gridCell(1, 1)->point->x, a.x + 12, 1e-3);
    env.fine(310);
    EXPECT_FALSE(s->actionRunning);
    EXPECT_NEAR(s->gridCell(1, 1)->point->x, a.x, 1e-3);
    EXPECT_EQ(*s->steps(), 20);
}

// A release less than 32 units from the press counts as a tap and places a queue candy; at exactly
// 32 it is a swipe. Here the swipe starts on an empty cell, so nothing moves and input stays open.
TEST(Scene1Touch, TapThresholdIs32Units) {
    struct Case {
        float travel;
        bool placed;
    };
    for (const Case& c : {Case{31, true}, Case{32, false}}) {
        SCOPED_TRACE(c.travel);
        // Each case gets its own runtime, so the queue index starts at 1 both times.
        Env env;
        Scene1* s = env.play(makeLevel({"1...", "....", "....", "...."}));
        env.fine(1500);
        const pf::Vec2 a = centre(*s, 3, 3);
        env.swipe(a, {a.x + c.travel, a.y});
        EXPECT_EQ(s->useQueueIndex(), c.placed ? 2 : 1);
        EXPECT_EQ(s->actionRunning, c.placed);
    }
}

TEST(Scene1Win, OnlyWhenTheScoreArrivesThenClosing) {
    Env env;
    LevelRecord level = makeLevel({"1121", "3...", "3..."});
    // Exactly the worth of one removal of three candies, so the first score to arrive wins the
    // level.
    level.minScoreLimit = 3;
    Scene1* s = env.play(level);
    env.fine(1500);
    env.swipe(centre(*s, 3, 1), centre(*s, 4, 1));
    // At 599 ms the candies have been gone for about 300 ms, yet the level isn't won: the win
    // hangs on the score arriving at 600 ms, not on the removal.
    env.fine(599);
    EXPECT_EQ(s->model->kindAt({1, 1}), 0);
    EXPECT_FALSE(s->levelCleared());
    env.fine(4);  // 603: the removal's score arrives and wins
    EXPECT_TRUE(s->levelCleared());
    EXPECT_TRUE(s->levelEnded());
    // The candies left (the 2, the pair of 3s) leave for points, group by group.
    env.fine(600);
    // 3 for the winning line, 1 for the single 2 and 2 for the pair of 3s, which shows that
    // leftovers score even though they form no line of three.
    EXPECT_EQ(s->score(), 3 + 1 + 2);
    EXPECT_EQ(s->model->kindAt({1, 2}), 0);
    EXPECT_EQ(LevelEndProbe::entered, 0);
    env.rt->advance(1200);
    EXPECT_EQ(LevelEndProbe::entered, 1);
}

// Leaving by the back button ends the level without clearing it and records no step type. The end
// page must open 900 ms after the click, which the probe's own time stamp confirms to within 2 ms.
TEST(Scene1Close, EndLevel900msAfterFinishLevel) {
    Env env;
    Scene1* s = env.play(makeLevel({"12.", "...", "..."}));
    env.fine(1500);
    const double t0 = env.rt->now();
    s->onBackButtonClick();
    EXPECT_TRUE(s->levelEnded());
    EXPECT_FALSE(s->levelCleared());
    EXPECT_FALSE(s->lastStepType().has_value());
    const auto& fg = s->layer("fg");
    // Children are counted from 1, so this index gives the last one in the layer, the picture
    // added by the click.
    const auto kiss = std::dynamic_pointer_cast<pf::Image>(fg.child(fg.numChildren()));
    ASSERT_NE(kiss, nullptr);
    // The tilt is checked only as a range, 20 degrees either way, not as one fixed value.
    EXPECT_GE(kiss->rotation, -20);
    EXPECT_LE(kiss->rotation, 20);
    // A touch no longer starts anything.
    env.tap(centre(*s, 3, 3));
    EXPECT_EQ(s->useQueueIndex(), 1);
    env.fine(305);
    EXPECT_NEAR(kiss->xScale, 1.75f, 1e-4);
    EXPECT_NEAR(s->sBar->x, s->sBar->x0, 1e-3);
    EXPECT_NEAR(s->buttons->x, s->buttonsX0, 1e-3);
    env.fine(590);  // 895
    EXPECT_EQ(LevelEndProbe::entered, 0);
    env.fine(10);
    EXPECT_EQ(LevelEndProbe::entered, 1);
    EXPECT_NEAR(LevelEndProbe::enteredAt - t0, 900, 2);
}

// A stain is given as column, row and kind, where kind 0 gives way to any candy. The first lies
// under the top row's line of 1s and goes with it; the second, of kind 2, lies under the bottom
// row's line of 1s and has to stay.
TEST(Scene1Stains, ClearedOnlyByTheKindsTheyAllow) {
    Env env;
    Scene1* s = env.play(makeLevel({"1121", "....", "1121"}, {{1, 1, 0}, {2, 3, 2}}));
    ASSERT_EQ(s->taints.size(), 2u);
    env.fine(1500);
    env.swipe(centre(*s, 3, 1), centre(*s, 4, 1));
    // Just past the removal at 300 ms, early enough to find the flash before it is gone.
    env.fine(305);
    // The plain stain under the removed 1 is fading, a "taintoff" flash in its place.
    EXPECT_EQ(s->taints.size(), 1u);
    EXPECT_EQ(s->gridCell(1, 1)->taint, nullptr);
    EXPECT_FALSE(s->gridCell(1, 1)->data.taintId.has_value());
    bool flash = false;
    for (const auto& c : s->layer("backgroundObjs").children())
        if (auto img = std::dynamic_pointer_cast<pf::Image>(c)) flash = flash || img->sheet() == assetLoader.GetImageSheet("taintoff");
    EXPECT_TRUE(flash);
    env.rt->advance(1000);
    // Kind 1 removed over a stain of kind 2 leaves it.
    env.swipe(centre(*s, 3, 3), centre(*s, 4, 3));
    env.rt->advance(1300);
    EXPECT_EQ(s->model->kindAt({2, 3}), 0);
    ASSERT_EQ(s->taints.size(), 1u);
    EXPECT_NE(s->gridCell(2, 3)->taint, nullptr);
    // Only the remaining stain's picture is left in the layer, so the faded stain and its flash
    // were both taken out.
    EXPECT_EQ(s->layer("backgroundObjs").numChildren(), 1);
}

// The dump's board is indexed by column, then row, from zero, so board[1][0] is the hole at column
// 2, row 1. A hole is null, while an empty cell is an object of kind 0.
TEST(Scene1Dump, BoardQueueAndBuffer) {
    Env env;
    Scene1* s = env.play(makeLevel({"1#", "2."}, {{1, 2, 3}}));
    const pf::Json d = *s->dumpState();
    EXPECT_EQ(d["cols"], 2);
    EXPECT_EQ(d["rows"], 2);
    EXPECT_EQ(d["steps"], 20);
    EXPECT_EQ(d["score"], 0);
    EXPECT_TRUE(d["lastStepType"].is_null());
    EXPECT_EQ(d["queueNum"], 6);
    EXPECT_EQ(d["useQueueIndex"], 1);
    EXPECT_TRUE(d["board"][1][0].is_null());
    EXPECT_EQ(d["board"][0][0]["kind"], 1);
    EXPECT_EQ(d["board"][0][1]["taintId"], 3);
    EXPECT_EQ(d["board"][1][1]["kind"], 0);
    EXPECT_EQ(d["queue"].size(), 6u);
    EXPECT_EQ(d["cmp"].size(), 6u);
    EXPECT_FALSE(d["levelEnded"].get<bool>());
}

// The ready-made line of 1s leaves a removal waiting at 1000 ms. The scene is left before that,
// and the clock then runs 2000 ms, well past it, so a step that was still pending would fire and
// could show up as a runtime error.
TEST(Scene1Leave, LeavingCancelsThePendingSteps) {
    Env env;
    Scene1* s = env.play(makeLevel({"111", "...", "..."}));
    EXPECT_GT(s->timers.size(), 0u);
    env.rt->scenes().gotoScene(consts.levelEndScreenName);
    env.rt->advance(2000);
    EXPECT_EQ(env.rt->errorCount(), 0);
}

}  // namespace
