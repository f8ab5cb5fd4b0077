#include "play/boardModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/levelRows.h"

namespace {

using support::Stain;

// A level from rows of text: a digit is a candy kind, '.' an empty cell, '#' a hole.
LevelRecord makeLevel(const std::vector<std::string>& rows, std::vector<Stain> stains = {},
                      int colorNum = 7) {
    LevelRecord l = support::levelFromRows(rows);
    l.conds = {Consts::stopConds.Steps};
    l.colorNum = colorNum;
    l.steps = 20;
    l.minScore = 10;
    l.queueSize = 4;
    l.queueSeed = 12345;
    support::addStains(l, stains);
    l.stepsLimit = 20;
    return l;
}

constexpr int kStandard = 2;

// Four swaps that each form one group of three, a swap that forms nothing, and one more group:
// rows of kinds 6 and 7 in a checker pattern keep the gadgets apart.
const std::vector<std::string> kStreakBoard = {
    "112134", "676767", "223245", "767676", "334351",
    "676767", "451234", "767676", "551523",
};

// A stain under a filler candy that never joins a group keeps these levels from being won.
const std::vector<Stain> kKeepPlaying = {{6, 2, 1}};

}  // namespace

TEST(BoardModel, QueueAndRefillAlternateDrawsFromTheQueueSeed) {
    LevelRecord l = makeLevel({"123", "231"}, {}, 5);
    l.queueSize = 6;
    l.queueSeed = 987654;
    BoardModel m(l, kStandard);
    pf::Random rng(987654);
    std::vector<int> queue, refill;
    for (int i = 0; i < 6; ++i) {
        queue.push_back(rng.range(1, 5));
        refill.push_back(rng.range(1, 5));
    }
    EXPECT_EQ(m.queue(), queue);
    EXPECT_EQ(m.refillBuffer(), refill);
    EXPECT_EQ(m.queueNum(), 6);
    EXPECT_EQ(m.nextQueueKind(), queue[0]);
}

TEST(BoardModel, StreakOfThreeMovesScoresThreeFourSixThenResets) {
    BoardModel m(makeLevel(kStreakBoard, kKeepPlaying), kStandard);
    EXPECT_EQ(m.playStart().removals.size(), 0u);
    struct Case {
        CellPos a, b;
        int gain, multAfter;
    } cases[] = {
        {{3, 1}, {4, 1}, 3, 1}, {{3, 3}, {4, 3}, 4, 2}, {{3, 5}, {4, 5}, 6, 3},
        {{1, 7}, {2, 7}, 0, 0}, {{3, 9}, {4, 9}, 3, 1},
    };
    for (const Case& c : cases) {
        const int before = m.score();
        auto rep = m.playSwap(c.a, c.b);
        ASSERT_TRUE(rep);
        EXPECT_EQ(m.score() - before, c.gain);
        EXPECT_EQ(m.scoreMult(), c.multAfter);
        EXPECT_EQ(m.lastStepType(), StepType::Swap);
    }
    EXPECT_EQ(m.steps(), 15);
}

TEST(BoardModel, GroupsOfThreeAndFourInOneMoveScoreThreePlusFiveAndOneStreakStep) {
    BoardModel m(makeLevel({"12116", "31227"}, {{5, 1, 1}}), kStandard);
    auto rep = m.playSwap({2, 1}, {2, 2});
    ASSERT_TRUE(rep);
    ASSERT_EQ(rep->removals.size(), 2u);
    // The group formed last (the 2s of the lower row) leaves first.
    EXPECT_EQ(rep->removals[0].cells.size(), 3u);
    EXPECT_EQ(rep->removals[0].value, 3);
    EXPECT_EQ(rep->removals[1].cells.size(), 4u);
    EXPECT_EQ(rep->removals[1].value, 5);
    EXPECT_EQ(m.score(), 8);
    EXPECT_EQ(m.scoreMult(), 1);
}

TEST(BoardModel, StainRuleByKind) {
    struct Case {
        int taintId;
        int removedKind;
        bool cleared;
    } cases[] = {{0, 1, true}, {0, 3, true}, {2, 2, true}, {2, 3, false}};
    for (const Case& c : cases) {
        // A kind-k group of three sits over the stain; the level starts by removing it.
        LevelRecord l = makeLevel({std::string(3, char('0' + c.removedKind)), "676"},
                                  {{2, 1, c.taintId}, {1, 2, 1}});
        BoardModel k(l, kStandard);
        MoveReport rep = k.playStart();
        ASSERT_EQ(rep.removals.size(), 1u);
        EXPECT_EQ(k.taintAt({2, 1}).has_value(), !c.cleared) << c.taintId << " " << c.removedKind;
        EXPECT_EQ(rep.removals[0].clearedStains.size(), c.cleared ? 1u : 0u);
    }
}

TEST(BoardModel, APlayThatWinsOnHardWinsAsSoonOrSoonerOnEveryEasierDifficulty) {
    // Two groups of three at streak step 0, a move apart: 3 + 3 on Hard and Standard, 2 + 2 on
    // Easy. With the score target shrunk by 1.1 per step (6, 5, 5) this play won on Hard and
    // Standard but not on Easy.
    LevelRecord file = makeLevel({"11213", "#####", "22321"}, {}, 3);
    file.conds = {Consts::stopConds.Score};
    file.minScore = 6;
    file.queueSize = 0;
    const CellPos script[][2] = {{{3, 1}, {4, 1}}, {{4, 1}, {5, 1}}, {{3, 3}, {4, 3}}};
    const struct {
        int diff, target, wonAfter;
    } cases[] = {{1, 6, 3}, {2, 4, 3}, {3, 2, 1}};
    for (const auto& c : cases) {
        pf::Random images(1);
        BoardModel m(LevelBuilder::completeLevel(file, 1, 1, c.diff, 24, images), c.diff);
        EXPECT_EQ(m.minScoreLimit(), c.target);
        m.playStart();
        int moves = 0;
        for (const auto& mv : script) {
            if (!m.playSwap(mv[0], mv[1])) break;
            ++moves;
        }
        EXPECT_TRUE(m.levelCleared()) << "difficulty " << c.diff;
        EXPECT_EQ(moves, c.wonAfter) << "difficulty " << c.diff;
    }
}

TEST(BoardModel, WinIsReachedOnlyWhenTheScoreArrives) {
    BoardModel s(makeLevel({"11311", "67176"}, {{1, 1, 0}}), kStandard);
    ASSERT_TRUE(s.swapPoints({3, 1}, {3, 2}));
    s.finishStep(StepType::Swap);
    auto groups = s.removeGroups();
    ASSERT_EQ(groups.size(), 1u);
    Removal r = s.removePoints(groups[0].cells);
    EXPECT_EQ(s.stainsLeft(), 0);
    EXPECT_FALSE(s.levelCleared());
    EXPECT_TRUE(s.addScore(r.value));
    EXPECT_TRUE(s.levelCleared());
    EXPECT_TRUE(s.levelEnded());
    EXPECT_FALSE(s.canAct());
}

TEST(BoardModel, WithStainsGoneButScoreShortPlayGoesOnUntilTheTargetIsReached) {
    LevelRecord l = makeLevel(kStreakBoard, {{1, 1, 0}});
    l.conds = {Consts::stopConds.Score};
    l.stepsLimit.reset();
    l.minScoreLimit = 7;
    BoardModel m(l, kStandard);
    auto r1 = m.playSwap({3, 1}, {4, 1});
    ASSERT_TRUE(r1);
    EXPECT_EQ(m.stainsLeft(), 0);
    EXPECT_FALSE(r1->won);
    EXPECT_TRUE(m.canAct());
    auto r2 = m.playSwap({3, 3}, {4, 3});
    ASSERT_TRUE(r2);
    EXPECT_TRUE(r2->won);
    EXPECT_TRUE(m.levelCleared());
    // Every candy left is removed at the win and scores its size: singles 1, pairs 2.
    for (int c = 1; c <= m.cols(); ++c)
        for (int r = 1; r <= m.rows(); ++r) EXPECT_EQ(m.kindAt({c, r}), 0);
    int clearance = 0;
    for (size_t i = 1; i < r2->removals.size(); ++i) {
        EXPECT_LE(r2->removals[i].cells.size(), 2u);
        EXPECT_EQ(r2->removals[i].value, int(r2->removals[i].cells.size()));
        clearance += r2->removals[i].value;
    }
    EXPECT_EQ(m.score(), 3 + 4 + clearance);
}

TEST(BoardModel, PlacementWithTheQueueUsedUpDoesNothingAndCostsNoMove) {
    LevelRecord l = makeLevel({"1.2", "343"}, {{3, 2, 7}});
    l.queueSize = 1;
    BoardModel m(l, kStandard);
    pf::Random rng(7);
    auto rep = m.playPlacement({2, 1}, rng);
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->placement->queueIndex, 1);
    EXPECT_FALSE(rep->refill->cell);  // no empty cell left for the refill
    EXPECT_EQ(m.queueNum(), 0);
    EXPECT_EQ(m.steps(), 19);
    // Make an empty cell again with the booster, then try to place with nothing queued.
    ASSERT_TRUE(m.playRemoveCandy({1, 1}));
    EXPECT_EQ(m.steps(), 18);
    EXPECT_EQ(m.nextQueueKind(), 0);
    EXPECT_FALSE(m.playPlacement({1, 1}, rng));
    EXPECT_EQ(m.steps(), 18);
    ASSERT_EQ(m.emptyCells().size(), 1u);
    EXPECT_EQ(m.emptyCells()[0], (CellPos{1, 1}));
}

TEST(BoardModel, PlacementRefillsARandomEmptyCellFromTheBuffer) {
    LevelRecord l = makeLevel({"1..", "343"}, {{3, 2, 7}});
    BoardModel m(l, kStandard);
    const int placed = m.nextQueueKind();
    const int refillKind = m.refillBuffer()[0];
    pf::Random rng(99);
    auto rep = m.playPlacement({2, 1}, rng);
    ASSERT_TRUE(rep && rep->refill && rep->refill->cell);
    EXPECT_EQ(rep->placement->kind, placed);
    EXPECT_EQ(*rep->refill->cell, (CellPos{3, 1}));  // the only empty cell left
    EXPECT_EQ(rep->refill->kind, refillKind);
    EXPECT_EQ(m.queueNum(), 3);
    EXPECT_EQ(m.refillBuffer().size(), 3u);
}

TEST(BoardModel, RemoveCandyBoosterRemovesOneCandyForOnePointAndCountsAMove) {
    for (int diff : {1, 2, 3}) {
        BoardModel m(makeLevel({"123", "456"}, {{2, 1, 0}, {3, 1, 1}}), diff);
        auto rep = m.playRemoveCandy({2, 1});
        ASSERT_TRUE(rep);
        ASSERT_EQ(rep->removals.size(), 1u);
        EXPECT_EQ(rep->removals[0].value, 1);
        EXPECT_EQ(rep->removals[0].clearedStains.size(), 1u);
        EXPECT_EQ(m.lastStepType(), StepType::Remove);
        EXPECT_EQ(m.steps(), 19);
        EXPECT_EQ(m.kindAt({2, 1}), 0);
    }
}

TEST(BoardModel, BoosterRemovalThatWinsStillClearsTheBoard) {
    // The win arrives with the booster's own score, before the move has grouped the board.
    BoardModel m(makeLevel({"1223", "4556"}, {{1, 1, 0}}), kStandard);
    auto rep = m.playRemoveCandy({1, 1});
    ASSERT_TRUE(rep);
    EXPECT_TRUE(rep->won);
    for (int c = 1; c <= m.cols(); ++c)
        for (int r = 1; r <= m.rows(); ++r) EXPECT_EQ(m.kindAt({c, r}), 0);
    // 1 (booster) + 2 (pair of 2) + 1 (3) + 1 (4) + 2 (pair of 5) + 1 (6)
    EXPECT_EQ(m.score(), 8);
}

TEST(BoardModel, SwapVerdicts) {
    BoardModel m(makeLevel({"1231", "21#1", "3.12"}), kStandard);
    struct Case {
        std::optional<CellPos> from, target;
        SwapVerdict v;
    } cases[] = {
        {CellPos{1, 1}, CellPos{2, 1}, SwapVerdict::Swap},   // right neighbour, other kind
        {CellPos{1, 1}, CellPos{1, 2}, SwapVerdict::Swap},   // lower neighbour
        {CellPos{1, 1}, CellPos{2, 2}, SwapVerdict::Shake},  // diagonal, same kind
        {CellPos{1, 1}, CellPos{3, 1}, SwapVerdict::Ignore}, // two cells away, other kind
        {CellPos{2, 1}, CellPos{1, 2}, SwapVerdict::Shake},  // diagonal of the same kind 2
        {CellPos{2, 2}, CellPos{1, 3}, SwapVerdict::Ignore}, // diagonal, other kind
        {CellPos{4, 1}, CellPos{4, 2}, SwapVerdict::Shake},  // same kind
        {CellPos{2, 2}, CellPos{2, 3}, SwapVerdict::Shake},  // empty cell
        {CellPos{2, 2}, CellPos{3, 2}, SwapVerdict::Shake},  // hole
        {CellPos{2, 2}, std::nullopt, SwapVerdict::Shake},   // off the board
        {std::nullopt, CellPos{2, 1}, SwapVerdict::Ignore},  // from a queue slot (kind 1)
    };
    for (const Case& c : cases) EXPECT_EQ(m.judgeSwap(c.from, c.target, 1), c.v);
}

TEST(BoardModel, GroupAllVisitsDepthFirstLeftRightUpDown) {
    // An L of 1s: from (1,1) the fill goes down to (1,2), then right to (2,2) and (3,2),
    // then up to (3,1) before it returns.
    BoardModel m(makeLevel({"121", "111", "232"}), kStandard);
    m.groupAll();
    auto gs = m.groups();
    ASSERT_FALSE(gs.empty());
    const std::vector<CellPos> expect = {{1, 1}, {1, 2}, {2, 2}, {3, 2}, {3, 1}};
    EXPECT_EQ(gs[0].id, 1);
    EXPECT_EQ(gs[0].cells, expect);
    // Columns left to right, rows top to bottom: the 2 of (2,1) forms the third group
    // after the 1s and the 2 of (1,3).
    ASSERT_GE(gs.size(), 3u);
    EXPECT_EQ(gs[1].cells, (std::vector<CellPos>{{1, 3}}));
    EXPECT_EQ(gs[2].cells, (std::vector<CellPos>{{2, 1}}));
}

TEST(BoardModel, FirstRemovalIsNoMove) {
    BoardModel m(makeLevel({"1112", "3434"}, {{4, 1, 1}}), kStandard);
    MoveReport rep = m.playStart();
    ASSERT_EQ(rep.removals.size(), 1u);
    EXPECT_EQ(m.score(), 3);
    EXPECT_EQ(m.steps(), 20);
    EXPECT_EQ(m.scoreMult(), 0);
    EXPECT_FALSE(m.lastStepType());
}

TEST(BoardModel, NoMoveStartsWithoutMovesLeft) {
    LevelRecord l = makeLevel(kStreakBoard, kKeepPlaying);
    l.stepsLimit = 1;
    BoardModel m(l, kStandard);
    ASSERT_TRUE(m.playSwap({1, 7}, {2, 7}));
    EXPECT_EQ(m.steps(), 0);
    EXPECT_FALSE(m.canAct());
    EXPECT_FALSE(m.playSwap({3, 1}, {4, 1}));
    m.addSteps(5);
    EXPECT_TRUE(m.canAct());
}

TEST(BoardModel, GoldenPlayOfAShippedLevel) {
    // Level 20 on Standard, refill cells from seed 4242, a fixed script of swaps (S) and
    // placements (P). Any change to the rules, the queue draw or the level file shows here.
    auto file = LevelBuilder::readLevelFile(std::string(GD_SOURCE_DIR) + "/res/levels", 20);
    ASSERT_TRUE(file);
    pf::Random images(20);
    LevelRecord level = LevelBuilder::completeLevel(*file, 1, 20, kStandard, 24, images);
    BoardModel m(level, kStandard);
    pf::Random rng(4242);
    m.playStart();
    struct Move {
        char kind;
        CellPos a, b;
    } script[] = {
        {'S', {1, 2}, {2, 2}}, {'S', {2, 2}, {3, 2}}, {'S', {3, 4}, {4, 4}}, {'P', {1, 2}, {}},
        {'P', {3, 2}, {}},     {'P', {2, 2}, {}},     {'P', {3, 2}, {}},     {'S', {1, 2}, {2, 2}},
    };
    for (const Move& mv : script) {
        auto rep = mv.kind == 'S' ? m.playSwap(mv.a, mv.b) : m.playPlacement(mv.a, rng);
        ASSERT_TRUE(rep) << mv.kind << " " << mv.a.col << "," << mv.a.row;
    }
    EXPECT_EQ(m.hash(), 18237124039028448925ull);
    EXPECT_EQ(m.score(), 23);
    EXPECT_EQ(m.scoreMult(), 1);
    EXPECT_EQ(m.steps(), 4);
    EXPECT_EQ(m.stainsLeft(), 2);
    EXPECT_EQ(m.queueNum(), 3);
}
