#include "bot.h"

#include <gtest/gtest.h>

#include "support/levelRows.h"

namespace {

const auto& SC = Consts::stopConds;

// A one-move level from rows of text (digits: candies, '.': empty), with the stains given,
// completed as level number `n` on Hard.
LevelRecord oneMoveLevel(const std::vector<std::string>& rows, std::vector<support::Stain> stains, int n) {
    LevelRecord file = support::levelFromRows(rows);
    support::addStains(file, stains);
    file.conds = {SC.Steps};
    file.steps = 1;
    file.colorNum = 3;
    file.queueSize = 0;
    pf::Random images(1);
    return LevelBuilder::completeLevel(file, 1, n, 1, LevelBuilder::kDefaultResFrames, images);
}

}  // namespace

TEST(Bot, RemovesTheCandyOnTheLastStainWhenItHoldsABoosterAndTheLevelAllowsIt) {
    // No swap of three different kinds forms a group: only a removal clears the stain.
    const struct {
        int level, removes;
        bool won;
    } cases[] = {{6, 1, true}, {6, 0, false}, {5, 1, false}, {30, 2, true}};
    for (const auto& c : cases) {
        const LevelRecord l = oneMoveLevel({"123"}, {{2, 1, 0}}, c.level);
        BotConfig cfg;
        cfg.removeBalls = c.removes;
        const BotRun r = botPlay(l, 1, 7, cfg);
        EXPECT_EQ(r.won, c.won) << "level " << c.level << " removes " << c.removes;
        EXPECT_EQ(r.removesUsed, c.won ? 1 : 0) << "level " << c.level;
        EXPECT_EQ(r.addsUsed, 0);
    }
}

TEST(Bot, AddsTheCandyThatFinishesAGroupWhenTheQueueIsUsedUp) {
    // A pair over a stain beside the one empty cell; with three kinds the popup offers all.
    const struct {
        int level, adds;
        bool won;
    } cases[] = {{5, 1, true}, {5, 0, false}, {4, 1, false}};
    for (const auto& c : cases) {
        const LevelRecord l = oneMoveLevel({"11.", "232"}, {{1, 1, 1}}, c.level);
        BotConfig cfg;
        cfg.addBalls = c.adds;
        const BotRun r = botPlay(l, 1, 7, cfg);
        EXPECT_EQ(r.won, c.won) << "level " << c.level << " adds " << c.adds;
        EXPECT_EQ(r.addsUsed, c.won ? 1 : 0) << "level " << c.level;
    }
}

TEST(Bot, ANewPlayersStockIsTheDefaultAndTheClassicBotHoldsNone) {
    const BotConfig cfg;
    EXPECT_EQ(cfg.removeBalls, consts.DefaultRemoveBallsNum);
    EXPECT_EQ(cfg.addBalls, consts.DefaultAddBallsNum);
    const BotConfig classic = BotConfig::classic();
    EXPECT_EQ(classic.removeBalls + classic.addBalls, 0);
    EXPECT_EQ(classic.lookahead, cfg.lookahead);
}

TEST(Bot, KeepsItsBoostersWhenAMoveWinsWithout) {
    // The swap forms a group of three over the stain; a booster would win too but costs one.
    const LevelRecord l = oneMoveLevel({"1121", "2332"}, {{1, 1, 0}}, 30);
    BotConfig cfg;
    cfg.removeBalls = 3;
    const BotRun r = botPlay(l, 1, 7, cfg);
    EXPECT_TRUE(r.won);
    EXPECT_EQ(r.removesUsed, 0);
}
