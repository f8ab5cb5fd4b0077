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

TEST(Bot, ARunWonOnAHarderDifficultyIsWonOnEveryEasierOne) {
    // Generated levels of the first bands, each played on the same run seeds on all three
    // difficulties: the board and its refills do not depend on the difficulty, and the bot
    // plays an easier one as it played the harder ones while those could go on.
    pf::setWallClockOverride(1714000000);
    LevelBuilder builder({"", ""});
    const struct {
        int n, band, pos;
    } places[] = {{4, 1, 4}, {12, 2, 2}, {40, 2, 30}};
    int onlyEasier = 0, wonOnHard = 0;
    for (const auto& p : places) {
        LevelRecord file = builder.runSingle(p.n, p.band, p.pos);
        // Tight limits, so that a harder difficulty loses runs an easier one wins.
        file.steps = std::max(1, file.steps * 2 / 3);
        file.minScore = file.minScore * 3 / 2;
        std::vector<LevelRecord> play;
        for (int d = 1; d <= 3; ++d) {
            pf::Random images(uint64_t(p.n));
            play.push_back(LevelBuilder::completeLevel(file, 1, p.n, d, LevelBuilder::kDefaultResFrames, images));
        }
        for (uint64_t seed = 1; seed <= 8; ++seed) {
            const std::string at = "level " + std::to_string(p.n) + " seed " + std::to_string(seed);
            std::vector<BotRun> alone;
            for (int d = 1; d <= 3; ++d) alone.push_back(botPlay(play[size_t(d - 1)], d, seed));
            EXPECT_TRUE(!alone[0].won || alone[1].won) << at;
            EXPECT_TRUE(!alone[1].won || alone[2].won) << at;
            wonOnHard += alone[0].won;
            onlyEasier += alone[2].won && !alone[0].won;
            // One run on Easy holds the run of each difficulty as it plays alone: the
            // evaluation plays each level once for all three.
            const std::vector<BotRun> all = botPlayAll(play[2], 3, seed);
            ASSERT_EQ(all.size(), 3u);
            for (size_t d = 0; d < 3; ++d) {
                EXPECT_EQ(all[d].won, alone[d].won) << at << " difficulty " << d + 1;
                EXPECT_EQ(all[d].moves, alone[d].moves) << at << " difficulty " << d + 1;
                EXPECT_EQ(all[d].score, alone[d].score) << at << " difficulty " << d + 1;
            }
        }
    }
    pf::setWallClockOverride(std::nullopt);
    // Not empty: some runs are won on Hard, and the easier limits win some that Hard loses.
    EXPECT_GT(wonOnHard, 0) << onlyEasier;
    EXPECT_GT(onlyEasier, 0) << wonOnHard;
}
