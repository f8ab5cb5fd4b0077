/*
 * Checks the rules of the player's progress record: lives that regrow with time, best results per
 * level, XP and rank, completed levels and placed toys. Most tests set the fields of the global
 * character directly, call one method and compare the outcome, without touching the save file. A
 * finished game flows from SetPack and SetGame, which choose the level, into updateGameResults,
 * whose gain is the amount by which the score beat the old best. Tests that look at saved data go
 * through DBManager and need a load before the save.
 */
#include "state/character.h"

#include <gtest/gtest.h>

#include "StateFixture.h"

namespace {

using CharacterTest = StateTest;

// Each row gives lives, countdown and seconds away, then the expected lives and countdown. With 6
// lives, 500 s left and 4000 s away, lives arrive at 500 and 2300 s; that reaches the cap of 8, so
// the remaining 1700 s are dropped and the countdown returns to 1800. A clock set back by 120 s
// adds that time to the wait: 600 becomes 720.
TEST_F(CharacterTest, LivesCatchUpWhileAway) {
    const struct {
        const char* what;
        int lives, timeToLife;
        int64_t away;
        int livesAfter, timeToLifeAfter;
    } cases[] = {
        {"four lives at 100, 1900, 3700 and 5500 s", 3, 100, 7200, 7, 100},
        {"the cap is reached after 2300 s", 6, 500, 4000, 8, 1800},
        {"exactly the time left adds a life at once", 5, 300, 300, 6, 1800},
        {"one second short adds nothing", 5, 300, 299, 5, 1},
        {"full lives stay full", 8, 1800, 100000, 8, 1800},
        {"full lives with a stale countdown are reset", 8, 37, 10, 8, 1800},
        {"a clock set back lengthens the wait", 4, 600, -120, 4, 720},
        {"no lives and a long absence fill up", 0, 1800, 8 * 1800, 8, 1800},
    };
    for (const auto& c : cases) {
        character.lives = c.lives;
        character.timeToLife = c.timeToLife;
        character.updateLives(kNow - c.away);
        EXPECT_EQ(character.lives, c.livesAfter) << c.what;
        EXPECT_EQ(character.timeToLife, c.timeToLifeAfter) << c.what;
        // Below the cap the countdown must not rest at 0, because a life that is due is granted at
        // once.
        if (character.lives < 8) {
            EXPECT_GE(character.timeToLife, 1) << c.what;
        }
    }
}

// A save without an activity time gives no absence to credit, so nothing moves.
TEST_F(CharacterTest, UpdateLivesWithoutATimeDoesNothing) {
    character.lives = 2;
    character.timeToLife = 5;
    character.updateLives(std::nullopt);
    EXPECT_EQ(character.lives, 2);
    EXPECT_EQ(character.timeToLife, 5);
}

// The tick that brings the countdown to 0 grants the life and restarts it at 1800 in the same
// call, so 0 is not left behind for a caller to see.
TEST_F(CharacterTest, TickReachesZeroExactlyAndRestarts) {
    character.lives = 6;
    character.timeToLife = 2;
    character.tickTimeToLife();
    EXPECT_EQ(character.lives, 6);
    EXPECT_EQ(character.timeToLife, 1);
    character.tickTimeToLife();
    EXPECT_EQ(character.lives, 7);
    EXPECT_EQ(character.timeToLife, 1800);
}

TEST_F(CharacterTest, FillLives) {
    character.lives = 1;
    character.timeToLife = 44;
    character.fillLives();
    EXPECT_EQ(character.lives, 8);
    EXPECT_EQ(character.timeToLife, 1800);
}

// Score, steps, time and qLeft are each compared with their own best, so the stored record may
// combine several games. The second game scores less but still improves steps from 20 to 15 and
// qLeft from 3 to 5, while its time of 90 loses to 80.
TEST_F(CharacterTest, UpdateGameResultsKeepsEachBestOnItsOwn) {
    character.New();
    character.SetPack(2);
    character.SetGame(4);

    GameResult first = character.updateGameResults(500, 20, 80, 3);
    EXPECT_TRUE(first.newRecord);
    EXPECT_EQ(first.gain, 500);
    EXPECT_TRUE(character.IsCompletedItem(4, 2));

    GameResult lower = character.updateGameResults(450, 15, 90, 5);
    // Only the score decides what counts as a new record and how much is gained.
    EXPECT_FALSE(lower.newRecord);
    EXPECT_EQ(lower.gain, 0);
    // This reference is read again after the next update, so that update has to change the entry
    // in place.
    const BestResult& best = character.bestResults.at("pack2").at("L4");
    EXPECT_EQ(best.score, 500);
    EXPECT_EQ(best.steps, 15);
    EXPECT_EQ(best.time, 80);
    EXPECT_EQ(best.qLeft, 5);

    // The omitted arguments mean no limits applied. They reset the current game to its markers but
    // must not replace better values already stored; the gain is 620 - 500 = 120.
    GameResult higher = character.updateGameResults(620);
    EXPECT_TRUE(higher.newRecord);
    EXPECT_EQ(higher.gain, 120);
    EXPECT_EQ(best.score, 620);
    EXPECT_EQ(best.steps, 15);
    EXPECT_EQ(character.currGame.time, 1000000);
    EXPECT_EQ(character.currGame.steps, 1000);
    EXPECT_EQ(character.currGame.qLeft, 0);
}

// On a first win there is no earlier value to keep, so the markers 1000000 and 1000 are stored as
// they are. Being large, they lose to a real time or step count later.
TEST_F(CharacterTest, FirstWinWithoutLimitsStoresTheUnrecordedMarkers) {
    character.New();
    character.updateGameResults(90);
    const BestResult& best = character.bestResults.at("pack1").at("L1");
    EXPECT_EQ(best.time, 1000000);
    EXPECT_EQ(best.steps, 1000);
}

// Replays pay only for improvement. The gains here are 300, 200, 0, 120, 300 and 10, which makes
// 930, the sum of the best scores 420, 500 and 10.
TEST_F(CharacterTest, XPFromPlayIsTheSumOfBestScores) {
    character.New();
    int64_t xp = 0;
    const struct {
        int level;
        int64_t score;
    } games[] = {{1, 300}, {2, 200}, {1, 250}, {1, 420}, {2, 500}, {3, 10}};
    for (const auto& g : games) {
        character.SetGame(g.level);
        xp += character.updateGameResults(g.score).gain;
    }
    EXPECT_EQ(xp, 420 + 500 + 10);
}

// Subtracting the huge negative score from 500 would overflow, and the huge positive one could
// never be beaten. Read as no score, both let the next game earn its full 500. A time of -5 would
// likewise stay the shortest forever.
TEST_F(CharacterTest, ABestScoreOutOfRangeInTheFileReadsAsNone) {
    writeFile(R"({"characterBestResults": {"pack1": {"L1": {"score": -9223372036854775807, "time": -5},
        "L2": {"score": 9223372036854775807}}}})");
    relaunch();
    character.SetPack(1);
    character.SetGame(1);
    EXPECT_EQ(character.updateGameResults(500).gain, 500);
    character.SetGame(2);
    EXPECT_EQ(character.updateGameResults(500).gain, 500);
    EXPECT_EQ(character.bestResults.at("pack1").at("L1").time, CurrGame::kNoTime);
}

// A rank is reached only when the total is above its threshold, and one call may pass several.
// Starting from 1000 XP at rank 2, adding 101 gives 1101, just past 1100, and so rank 3.
TEST_F(CharacterTest, AddCoinRaisesRankOnlyPastStrictThresholds) {
    const struct {
        int64_t startXP;
        int startRank;
        int64_t add;
        int rank;
    } cases[] = {
        {0, 0, 1000, 2},   // 100 and 450 passed, 1100 ahead
        {0, 0, 450, 1},    // exactly 450 does not reach rank 2
        {0, 0, 100, 0},    // exactly 100 does not reach rank 1
        {0, 0, 101, 1},
        {0, 0, 210186, 20},
        {1000, 2, 101, 3},
        {0, 5, 10, 5},     // never lowers a rank the rank bar set
    };
    for (const auto& c : cases) {
        character.totalxp = c.startXP;
        character.rank = c.startRank;
        character.addCoin(c.add);
        EXPECT_EQ(character.totalxp, c.startXP + c.add);
        EXPECT_EQ(character.rank, c.rank) << c.startXP << " + " << c.add;
    }
}

TEST_F(CharacterTest, SetTotalXPSaves) {
    // SetTotalXP saves by itself, but a save before any load writes nothing, so the load has to
    // come first.
    DBManager.loadGame();
    character.SetTotalXP(777);
    EXPECT_EQ(readBack()["characterTotalXP"], 777);
}

TEST_F(CharacterTest, LevelNamesAndIndex) {
    character.New();
    character.SetPack(3);
    character.SetGame(7);
    // Levels are numbered through the packs, 30 to a pack: (3 - 1) * 30 + 7 = 67, and the last
    // level of pack 8 is 240.
    EXPECT_EQ(character.GetLevelIndex(), 67);
    EXPECT_EQ(character.packId2Name(), "pack3");
    EXPECT_EQ(character.packId2Name(8), "pack8");
    character.SetPack(8);
    character.SetGame(30);
    EXPECT_EQ(character.GetLevelIndex(), 240);
}

TEST_F(CharacterTest, CompletedItemsAndReset) {
    character.New();
    character.SetPack(1);
    for (int level : {1, 2, 5}) {
        character.SetGame(level);
        character.updateGameResults(100);
    }
    character.addCoin(5000);
    EXPECT_EQ(character.GetPackNumCompletedItems(1), 3);
    EXPECT_EQ(character.GetPackNumCompletedItems(2), 0);
    EXPECT_TRUE(character.IsCompletedItem(5));
    EXPECT_FALSE(character.IsCompletedItem(3));
    const int rank = character.rank;

    // Resetting clears completed levels and best results but leaves XP and rank, so the player
    // keeps what was earned.
    character.ResetActivity();
    EXPECT_EQ(character.GetPackNumCompletedItems(1), 0);
    EXPECT_FALSE(character.IsCompletedItem(5));
    EXPECT_TRUE(character.bestResults.empty());
    EXPECT_EQ(character.totalxp, 5000);
    EXPECT_EQ(character.rank, rank);
}

// Ids count from 1, so id 2 is toys[1]. Removing a toy leaves an empty slot instead of shifting
// the rest, which keeps the ids of the other toys valid.
TEST_F(CharacterTest, ToyIdsArePositions) {
    DBManager.loadGame();
    EXPECT_EQ(character.addToy({1, 2, 1, "candy1"}), 1);
    EXPECT_EQ(character.addToy({3, 4, 1, "candy2"}), 2);
    character.editToy(2, {30, 40, 0.5, "candy2"});
    EXPECT_DOUBLE_EQ(character.toys[1]->x, 30);
    // An id past the end is ignored; it neither fails nor grows the list.
    character.editToy(9, {0, 0, 1, "heart"});
    EXPECT_EQ(character.toys.size(), 2u);

    auto removed = character.removeToy(1);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->name, "candy1");
    EXPECT_FALSE(character.toys[0].has_value());
    EXPECT_EQ(character.addToy({5, 6, 1, "candy3"}), 3);  // the empty position is not reused
    // Removing from a slot that is already empty returns nothing.
    EXPECT_FALSE(character.removeToy(1).has_value());

    DBManager.saveGame();
    // Empty slots are not saved, so positions in the file can differ from ids in memory: candy2
    // has id 2 here but comes first in the file.
    pf::Json saved = readBack()["characterToys"];
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]["name"], "candy2");
    EXPECT_EQ(saved[1]["name"], "candy3");

    character.clearToys();
    EXPECT_TRUE(character.toys.empty());
}

}  // namespace
