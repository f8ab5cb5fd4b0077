/*
 * Checks level generation, the limits that completeLevel() adds, the level file format, and the
 * pass that compares existing levels with best results. The first tests call static helpers with a
 * seeded pf::Random, while those that generate levels pin the wall clock to make a run repeatable.
 * A builder is made with two folders: existing levels are read from res/levels under the first,
 * and levels are written to the second. The LevelsCheck tests generate 240 levels as input, alter
 * some of them, run existingLevelsCheck() and judge it by its report and by the files that appear
 * in the second folder.
 */
#include "levels/LevelBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "support/levelRows.h"
#include "support/tempFolder.h"

namespace {

namespace fs = std::filesystem;

const auto& SC = Consts::stopConds;

// One default cell is board enough for the tests of limits and images, which depend on the
// conditions, the numbers and the count of kinds.
LevelRecord baseLevel(std::vector<int> conds, int steps, int minScore) {
    LevelRecord l;
    l.size = {1, 1};
    l.conds = std::move(conds);
    l.grid = {{LevelCell{}}};
    l.steps = steps;
    l.minScore = minScore;
    l.colorNum = 3;
    return l;
}

// A board from rows of text: 'o' a Point, '#' a Block, 's' a Point with a stain.
LevelRecord boardOf(const std::vector<std::string>& rows) {
    LevelRecord l = support::levelFromRows(rows, [](LevelCell& cell, char ch) {
        // Zero is a real stain, one without a colour. No stain at all is an empty taintId, so the
        // two must not be confused.
        if (ch == 's') cell.taintId = 0;
    });
    l.conds = {SC.Steps};
    return l;
}

// A stain counts when taintId holds a value, even 0; colouredOnly narrows this to values above 0.
// Coloured stains are therefore part of the plain count too.
int stains(const LevelRecord& l, bool colouredOnly = false) {
    int n = 0;
    for (const auto& col : l.grid)
        for (const auto& c : col)
            if (c.type == Consts::cellType.Point && c.taintId && (!colouredOnly || *c.taintId > 0)) ++n;
    return n;
}

// Pins the generator's clock for one test.
struct PinnedClock {
    explicit PinnedClock(int64_t t) { pf::setWallClockOverride(t); }
    // Clears the override instead of restoring an earlier one, so two pinned clocks must not be
    // nested. Being a destructor, it also runs when an ASSERT leaves the test early.
    ~PinnedClock() { pf::setWallClockOverride(std::nullopt); }
};

struct TempDir : support::TempFolder {
    TempDir() : TempFolder("gd_levels_") {}
};

}  // namespace

TEST(LevelBuilder, LimitsForEachDifficultyAndPack) {
    struct Case {
        // Difficulty 1 is the hardest and leaves 20 moves as they are; 2 multiplies by 1.1 to get
        // 22, and 3 by 1.1 twice to get 24.2, rounded to 24. The pack changes only the time: rows
        // two and four differ in 92 against 62 seconds and in nothing else.
        int diff, pack, stepsLimit, maxTimeLimit, minScoreLimit;
    } cases[] = {
        // The score target follows the scores, which shrink faster than the limits grow.
        {1, 1, 20, 83, 50}, {2, 1, 22, 92, 39}, {3, 1, 24, 101, 26}, {2, 6, 22, 62, 39},
    };
    pf::Random rng(1);
    for (const Case& c : cases) {
        LevelRecord l = LevelBuilder::completeLevel(baseLevel({SC.Steps, SC.Time, SC.Score}, 20, 50),
                                                    c.pack, 1, c.diff, 24, rng);
        EXPECT_EQ(l.stepsLimit, c.stepsLimit) << c.diff << "/" << c.pack;
        EXPECT_EQ(l.maxTimeLimit, c.maxTimeLimit) << c.diff << "/" << c.pack;
        EXPECT_EQ(l.minScoreLimit, c.minScoreLimit) << c.diff << "/" << c.pack;
        EXPECT_EQ(l.packId, c.pack);
    }
}

TEST(LevelBuilder, EachStepTowardsEasyGivesAtLeastOneMoveMore) {
    // Times 1.1 alone would round 5, 6 and 7 moves to the same limit on Standard and Easy.
    const struct {
        // 14 moves give 15.4 and 16.94, rounded to 15 and 17. For 5 moves both 5.5 and 6.05 round
        // to 6, so Easy is raised to 7. For 1 move both products round to 1 and are raised to 2
        // and 3.
        int steps, hard, standard, easy;
    } cases[] = {{1, 1, 2, 3}, {4, 4, 5, 6}, {5, 5, 6, 7}, {6, 6, 7, 8}, {7, 7, 8, 9},
                 {14, 14, 15, 17}, {20, 20, 22, 24}, {40, 40, 44, 48}};
    pf::Random rng(1);
    for (const auto& c : cases) {
        auto limit = [&](int diff) {
            return LevelBuilder::completeLevel(baseLevel({SC.Steps}, c.steps, 10), 1, 1, diff, 24, rng)
                .stepsLimit;
        };
        EXPECT_EQ(limit(1), c.hard) << c.steps;
        EXPECT_EQ(limit(2), c.standard) << c.steps;
        EXPECT_EQ(limit(3), c.easy) << c.steps;
    }
}

TEST(LevelBuilder, OnlyTheLevelsConditionsGetLimits) {
    pf::Random rng(1);
    LevelRecord score = LevelBuilder::completeLevel(baseLevel({SC.Score}, 20, 50), 1, 1, 2, 24, rng);
    // The limits are optional values, so an unused condition shows as an empty limit and not as
    // zero.
    EXPECT_FALSE(score.stepsLimit);
    EXPECT_FALSE(score.maxTimeLimit);
    EXPECT_TRUE(score.minScoreLimit);
    LevelRecord st = LevelBuilder::completeLevel(baseLevel({SC.Steps, SC.Time}, 20, 50), 1, 1, 2, 24, rng);
    EXPECT_TRUE(st.stepsLimit);
    EXPECT_TRUE(st.maxTimeLimit);
    EXPECT_FALSE(st.minScoreLimit);
}

TEST(LevelBuilder, ResListHoldsColorNumDifferentCandyImages) {
    pf::Random rng(42);
    for (int colorNum = 3; colorNum <= 7; ++colorNum) {
        // The images are drawn at random, so many draws per count are needed to make a repeated
        // image likely to show up.
        for (int i = 0; i < 200; ++i) {
            LevelRecord l = baseLevel({SC.Steps}, 10, 10);
            l.colorNum = colorNum;
            l = LevelBuilder::completeLevel(l, 1, 1, 2, 16, rng);
            ASSERT_EQ(int(l.resList.size()), colorNum);
            std::set<std::pair<std::string, int>> seen;
            for (const LevelImage& im : l.resList) {
                // Eleven candy frames and the heart make twelve possible images, enough for seven
                // different ones.
                const bool candy = im.sheet == "res" && im.frame >= 6 && im.frame <= 16;
                const bool heart = im.sheet == "heart" && im.frame == 1;
                EXPECT_TRUE(candy || heart) << im.sheet << " " << im.frame;
                EXPECT_TRUE(seen.insert({im.sheet, im.frame}).second);
            }
        }
    }
}

TEST(LevelBuilder, BandsCoverTheLevelsInOrder) {
    int total = 0;
    const int sizes[] = {15, 45, 60, 60, 60};
    for (int b = 1; b <= 5; ++b) {
        EXPECT_EQ(LevelBuilder::bandSize(b), sizes[b - 1]);
        total += LevelBuilder::bandSize(b);
    }
    // 15 + 45 + 3 x 60 = 240, so the five bands leave no level over.
    EXPECT_EQ(total, 240);
    struct Case {
        int n, band, pos;
    } cases[] = {{1, 1, 1}, {15, 1, 15}, {16, 2, 1}, {60, 2, 45}, {61, 3, 1},
                 {120, 3, 60}, {121, 4, 1}, {181, 5, 1}, {240, 5, 60}};
    for (const Case& c : cases) {
        // Band and position both count from 1. Level 61 is the first after 15 + 45 = 60 levels,
        // hence band 3, position 1.
        EXPECT_EQ(LevelBuilder::bandOf(c.n), std::make_pair(c.band, c.pos)) << c.n;
    }
}

TEST(LevelBuilder, TaintCheckFailsAWalledInStain) {
    struct Case {
        // Only neighbours sharing a side count. In the first board the stain touches a playable
        // cell diagonally and still fails.
        std::vector<std::string> rows;
        bool ok;
    } cases[] = {
        {{"#o", "s#"}, false},  // corner stain with blocks on both sides
        {{"s#", "#o"}, false},
        {{"#s#", "o#o"}, false},
        {{"so", "##"}, true},   // one playable neighbour is enough
        {{"o#", "#o"}, true},   // cells without stains always pass
        {{"s"}, false},         // a board of one cell
    };
    for (const Case& c : cases) EXPECT_EQ(LevelBuilder::taintCheck(boardOf(c.rows)), c.ok);
}

TEST(LevelBuilder, GeneratedLevelsKeepTheirRules) {
    TempDir dir;
    // Two clock values give two separate runs. The second writes over the files of the first, so
    // each level is compared with the file of its own run.
    for (int64_t t : {int64_t(1714000000), int64_t(1800000123)}) {
        PinnedClock clock(t);
        LevelBuilder b({"", dir.path().string()});
        std::vector<LevelRecord> levels = b.run();
        ASSERT_EQ(levels.size(), 240u);
        std::set<std::string> layouts;
        for (int n = 1; n <= 240; ++n) {
            const LevelRecord& l = levels[size_t(n - 1)];
            const int band = LevelBuilder::bandOf(n).first;
            // The side grows with the band, from 4 cells in band 1 to 8 in band 5.
            EXPECT_EQ(l.cols(), 3 + band);
            EXPECT_EQ(l.rows(), 3 + band);
            EXPECT_GE(stains(l), l.rows()) << n;
            if (band == 1) {
                EXPECT_EQ(stains(l, true), 0) << n;
            }
            EXPECT_TRUE(LevelBuilder::taintCheck(l)) << n;
            EXPECT_GE(l.colorNum, 3);
            EXPECT_LE(l.colorNum, 7);
            for (const auto& col : l.grid)
                for (const auto& c : col) {
                    // A cell's id is its candy kind, counted from 1, so it must stay within the
                    // level's own number of kinds.
                    EXPECT_GE(c.id, 1);
                    EXPECT_LE(c.id, l.colorNum);
                    if (c.taintId) {
                        EXPECT_EQ(c.type, Consts::cellType.Point);
                    }
                }
            // The key holds just the positions of the playable cells. Two levels that differ only
            // in candies or stains would therefore count as the same layout. The separators keep
            // numbers apart, and the set starts empty for each clock value.
            std::string key;
            for (const auto& col : l.grid)
                for (const auto& c : col)
                    if (c.type == Consts::cellType.Point)
                        key += std::to_string(c.col) + "x" + std::to_string(c.row) + "_";
            EXPECT_TRUE(layouts.insert(key).second) << "layout used twice at level " << n;
            // Each level was written as it was made and reads back the same.
            auto back = LevelBuilder::readLevelFile(dir.path().string(), n);
            ASSERT_TRUE(back) << n;
            EXPECT_EQ(back->toJson(), l.toJson());
        }
    }
}

TEST(LevelBuilder, FirstAndLastLevelValueRanges) {
    std::set<int> steps1, minScore1, colorNum240;
    for (int i = 0; i < 300; ++i) {
        // Steps of 37 seconds give 300 different clock values, so the value ranges are sampled
        // widely and yet the same way on each run.
        PinnedClock clock(1700000000 + int64_t(i) * 37);
        LevelBuilder b({"", ""});
        // The arguments are the level number, its band and its position in that band, and they
        // have to agree with bandOf(): level 240 is (5, 60) and level 100 is (3, 40).
        LevelRecord l1 = b.runSingle(1, 1, 1);
        EXPECT_EQ(l1.cols(), 4);
        EXPECT_EQ(l1.colorNum, 3);
        EXPECT_EQ(stains(l1), 4);
        EXPECT_EQ(stains(l1, true), 0);
        EXPECT_GE(l1.steps, 6);
        EXPECT_LE(l1.steps, 7);
        EXPECT_GE(l1.minScore, 18);
        EXPECT_LE(l1.minScore, 28);
        // The ranges the shipping loop tunes levels within are the ones drawn from.
        EXPECT_EQ(LevelBuilder::stepsRange(1, 4, 0), std::make_pair(6, 7));
        EXPECT_EQ(LevelBuilder::minScoreRange(1, 4, 4), std::make_pair(18, 28));
        steps1.insert(l1.steps);
        minScore1.insert(l1.minScore);

        LevelRecord l = b.runSingle(240, 5, 60);
        EXPECT_EQ(l.cols(), 8);
        EXPECT_TRUE(l.colorNum == 6 || l.colorNum == 7);
        colorNum240.insert(l.colorNum);
        const int placed = stains(l), coloured = stains(l, true);
        EXPECT_GE(placed, 29);
        EXPECT_LE(placed, 38);
        EXPECT_GT(coloured, 0);
        // Coloured stains are in both counts and so weigh double. With 30 stains, 15 of them
        // coloured, 1.6 x 45 / 3 = 24 is the base and the steps lie between 48 and 72. Adding 0.5
        // before floor rounds to the nearest whole number.
        const int base = int(std::floor(1.6 * (placed + coloured) / 3 + 0.5));
        EXPECT_GE(l.steps, base + 24);
        EXPECT_LE(l.steps, base + 48);
        // The score target of level 240 lies between 298 and 387, both ends included.
        EXPECT_GE(l.minScore, 217 + 80 + 1);
        EXPECT_LE(l.minScore, 217 + 160 + 10);
        EXPECT_EQ(LevelBuilder::stepsRange(240, placed, coloured), std::make_pair(base + 24, base + 48));
        EXPECT_EQ(LevelBuilder::minScoreRange(240, 8, 8), std::make_pair(217 + 80 + 1, 217 + 160 + 10));
    }
    // Together with the bounds above, two different values mean that both 6 and 7 were drawn. For
    // the score, 8 of the 11 values from 18 to 28 are enough.
    EXPECT_EQ(steps1.size(), 2u);
    EXPECT_GE(minScore1.size(), 8u);
    EXPECT_EQ(colorNum240.size(), 2u);
}

TEST(LevelBuilder, ConditionChoiceFrequencies) {
    pf::Random rng(2024);
    // With this many draws the standard deviation of a share of 0.5 is about 0.0011, so the
    // tolerance of 0.006 is more than five of them.
    const int draws = 200000;
    struct Case {
        int pos;
        std::map<std::vector<int>, double> expected;
    } cases[] = {
        {25, {{{SC.Steps, SC.Time}, 0.03}, {{SC.Time, SC.Score}, 0.03}, {{SC.Steps, SC.Score}, 0.04},
              {{SC.Score}, 0.20}, {{SC.Time}, 0.20}, {{SC.Steps}, 0.50}}},
        {19, {{{SC.Score}, 0.30}, {{SC.Time}, 0.20}, {{SC.Steps}, 0.50}}},
    };
    for (const Case& c : cases) {
        std::map<std::vector<int>, int> seen;
        for (int i = 0; i < draws; ++i) seen[LevelBuilder::chooseConds(c.pos, rng)] += 1;
        // This has to come before the loop, since seen[conds] adds a missing entry with count 0
        // and would change the size. It also catches a combination that is not expected at all:
        // position 19 must give single conditions only.
        EXPECT_EQ(seen.size(), c.expected.size());
        for (const auto& [conds, p] : c.expected)
            EXPECT_NEAR(double(seen[conds]) / draws, p, 0.006) << c.pos << " " << conds.size();
    }
}

TEST(LevelBuilder, LevelFileRoundTripAndMalformedFiles) {
    PinnedClock clock(1714000000);
    LevelBuilder b({"", ""});
    LevelRecord l = b.runSingle(100, 3, 40);
    auto back = LevelRecord::fromJson(l.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), l.toJson());
    pf::Json bad = l.toJson();
    // One column fewer than the size states, so the grid no longer fits its own header.
    bad["grid"].erase(0);
    EXPECT_FALSE(LevelRecord::fromJson(bad));
    EXPECT_FALSE(LevelRecord::fromJson(pf::Json::array()));
    pf::Json noSeed = l.toJson();
    // The seed has no default: a file without it is refused.
    noSeed.erase("queueSeed");
    EXPECT_FALSE(LevelRecord::fromJson(noSeed));

    // Values a board cannot hold: each would overflow a conversion, wrap a candy kind or
    // ask for billions of queue slots.
    const struct {
        const char* member;
        pf::Json value;
    } damaged[] = {
        {"colorNum", 300},       {"colorNum", 0},     {"queueSize", 2000000000}, {"queueSize", -1},
        {"steps", 1e300},        {"queueSeed", 1e300}, {"minScore", -1e12},
    };
    for (const auto& d : damaged) {
        // Each case damages a new copy in one member, so the refusal can only come from that
        // member.
        pf::Json j = l.toJson();
        j[d.member] = d.value;
        EXPECT_FALSE(LevelRecord::fromJson(j)) << d.member << " " << d.value;
    }
    pf::Json hugeSize = l.toJson();
    // Far beyond the range of an int, so the value must be refused before it is converted.
    hugeSize["size"][0] = 1e20;
    EXPECT_FALSE(LevelRecord::fromJson(hugeSize));
    pf::Json foreignStain = l.toJson();
    // Kinds run from 1 to colorNum, so this stain asks for a candy that the level does not have.
    foreignStain["grid"][0][0]["taintId"] = l.colorNum + 1;
    EXPECT_FALSE(LevelRecord::fromJson(foreignStain));
}

TEST(LevelBuilder, NoStepsInAFileCanOverflowALimit) {
    PinnedClock clock(1714000000);
    LevelBuilder b({"", ""});
    LevelRecord l = b.runSingle(100, 3, 40);
    l.conds = {SC.Steps, SC.Time, SC.Score};
    pf::Random rng(3);
    // The largest int, the first value above the limit of 1000, and a negative number.
    for (int steps : {2147483647, 1001, -1}) {
        pf::Json j = l.toJson();
        j["steps"] = steps;
        EXPECT_FALSE(LevelRecord::fromJson(j)) << steps;
    }
    // The largest steps a file may hold give limits the clock and the moves bar can show.
    pf::Json j = l.toJson();
    j["steps"] = 1000;
    auto most = LevelRecord::fromJson(j);
    ASSERT_TRUE(most);
    for (int pack = 1; pack <= 8; ++pack) {
        // Easy gives the longest limits: 1000 x 1.1 x 1.1 = 1210 moves. In pack 1, at 4.1667
        // seconds a move, that is about 5042 seconds.
        const LevelRecord c = LevelBuilder::completeLevel(*most, pack, 1, Consts::diffLevels.Easy, 10, rng);
        ASSERT_TRUE(c.maxTimeLimit && c.stepsLimit);
        EXPECT_GT(*c.maxTimeLimit, 0) << pack;
        // 5999 seconds, which is 99:59, the most that two digits of minutes can show.
        EXPECT_LE(*c.maxTimeLimit, 99 * 60 + 59) << pack;
        EXPECT_LE(*c.stepsLimit, 1210) << pack;
    }
}

// Input and output live in separate folders, so a level file in docs means that the check wrote
// it. The clock is pinned only during SetUp; a test that expects replacements pins its own.
class LevelsCheck : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(res.path() / "res/levels");
        PinnedClock clock(1714000000);
        LevelBuilder b({"", (res.path() / "res/levels").string()});
        levels = b.run();
    }
    // A missing file reads as an empty string, so a report that was not written fails the
    // comparison instead of stopping the test.
    std::string read(const fs::path& p) { return pf::Storage::readFile(p.string()).value_or(""); }
    TempDir res;
    TempDir docs;
    std::vector<LevelRecord> levels;
};

TEST_F(LevelsCheck, ReportWithoutBestResultsAndNothingRewritten) {
    LevelBuilder b({res.path().string(), docs.path().string()});
    // An empty lookup means that there is no play data, so nothing can be tightened and only a
    // broken level would be written.
    b.existingLevelsCheck(LevelBuilder::BestResultLookup{});
    const std::string report = read(docs.path() / "levelsCheck.txt");
    EXPECT_EQ(report, b.lastReport());
    // The conditions are printed in the order in which the level stores them, so the expected text
    // is built from the generated level.
    std::string first = "Level: 1 pack1 L1 isOK? true\nconds ";
    for (int c : levels[0].conds)
        first += c == SC.Time ? "Time " : c == SC.Score ? "Score " : "Steps ";
    first += "\n\n";
    EXPECT_EQ(report.substr(0, first.size()), first);
    // Packs hold 30 levels each, so level 240 is the 30th of pack 8.
    EXPECT_NE(report.find("Level: 240 pack8 L30 isOK? true\n"), std::string::npos);
    for (int n = 1; n <= 240; ++n) EXPECT_FALSE(fs::exists(docs.path() / LevelBuilder::levelFileName(n)));
}

TEST_F(LevelsCheck, BestResultsTightenTheLevelAndTheReportSaysHow) {
    // Level 1 rewritten as a level with every condition and known numbers.
    LevelRecord l = levels[0];
    // All three conditions are set so that the score, the time and the steps are each compared and
    // can each be changed.
    l.conds = {SC.Steps, SC.Time, SC.Score};
    l.steps = 20;
    l.minScore = 30;
    l.queueSize = 12;
    ASSERT_TRUE(LevelBuilder::writeLevelFile((res.path() / "res/levels").string(), l, 1));
    // Level 2 gets only a queue change.
    LevelRecord l2 = levels[1];
    // With score as the only condition, the best time and steps given below have no effect. The
    // best score of 60 is under the target of 100, so the target stays too and just the queue is
    // left to change.
    l2.conds = {SC.Score};
    l2.minScore = 100;
    l2.queueSize = 20;
    ASSERT_TRUE(LevelBuilder::writeLevelFile((res.path() / "res/levels").string(), l2, 2));

    LevelBuilder b({res.path().string(), docs.path().string()});
    b.existingLevelsCheck([](int p, int lv) -> std::optional<LevelBestResult> {
        // The four numbers are score, time, steps and the candies left in the queue, as the
        // report's play data line shows.
        if (p == 1 && lv == 1) return LevelBestResult{45, 40, 12, 8};
        if (p == 1 && lv == 2) return LevelBestResult{60, 1000000, 1000, 9};
        return std::nullopt;
    });
    const std::string report = b.lastReport();
    // tf = 4.1667: levelTime = nearest(20 x 4.1667) = 83; slack = ceil(16 / 3) = 6;
    // newSteps = nearest(50 / 4.1667) = 12; the steps check then sees 12 against best 12.
    const std::string block1 =
        "Level: 1 pack1 L1 isOK? true\n"
        "conds Steps Time Score \n"
        "Level Data: score 30 time 83 steps 20 qSize 12\n"
        "Play Data: score 45 time 40 steps 12 qLeft 8\n"
        " score Diff 15 time Diff 43 steps Diff 0 qLeft 8\n"
        "Modify Score: 30 to 39\n"
        "Modify time: 83 to 40 in steps - prev 20 to 12\n";
    // The new score target is the best score less the slack, 45 - 6 = 39. The steps difference is
    // 0, not 8, because the time check has already cut the steps from 20 to 12 when they are
    // compared.
    ASSERT_EQ(report.substr(0, block1.size()), block1);
    const size_t q = block1.size();
    // The new queue size is not fixed to one number, so the text is compared only up to it and the
    // range is checked in the written file.
    EXPECT_EQ(report.substr(q, 25), "Modify Queue Size: 12 to ");
    const size_t blockEnd = report.find("\n\n\nLevel: 2 pack1 L2 isOK? true\nconds Score \n");
    ASSERT_NE(blockEnd, std::string::npos);
    EXPECT_NE(report.find("Level Data: score 100 time "), std::string::npos);
    EXPECT_NE(report.find("Play Data: score 60 qLeft 9\n score Diff -40 qLeft 9\nModify Queue Size: 20 to "),
              std::string::npos);

    auto w1 = LevelBuilder::readLevelFile(docs.path().string(), 1);
    ASSERT_TRUE(w1);
    EXPECT_EQ(w1->minScore, 39);
    EXPECT_EQ(w1->steps, 12);
    // The best run used 12 - 8 = 4 candies of the queue, and the new size may exceed that by up to
    // 4.
    EXPECT_GE(w1->queueSize, 12 - 8);
    EXPECT_LE(w1->queueSize, 12 - 8 + 4);
    // The queue size alone is reason enough to rewrite a level.
    auto w2 = LevelBuilder::readLevelFile(docs.path().string(), 2);
    ASSERT_TRUE(w2);
    EXPECT_EQ(w2->minScore, 100);
    // 20 - 9 = 11 candies were used, with the same margin of 4 on top.
    EXPECT_GE(w2->queueSize, 11);
    EXPECT_LE(w2->queueSize, 15);
    // The lookup has no result for level 3, so it is left alone.
    EXPECT_FALSE(fs::exists(docs.path() / "L3.json"));
}

TEST_F(LevelsCheck, BestResultsBelowZeroNeverWriteALimitBelowOne) {
    LevelRecord l = levels[0];
    l.conds = {SC.Steps, SC.Time};
    l.steps = 20;
    l.queueSize = 12;
    ASSERT_TRUE(LevelBuilder::writeLevelFile((res.path() / "res/levels").string(), l, 1));
    // A negative best time is no reason to change the steps, so the first case takes its 12 from
    // the best steps. Best steps of 0 are raised to 1, a best time of 0 cuts the level to 2 moves,
    // and two negative results leave the 20 as they were.
    const struct {
        double time, steps;
        int writtenSteps;
    } cases[] = {{-54, 12, 12}, {-54, 0, 1}, {0, 1000, 2}, {-1, -3, 20}};
    for (const auto& c : cases) {
        LevelBuilder b({res.path().string(), docs.path().string()});
        b.existingLevelsCheck([&](int p, int lv) -> std::optional<LevelBestResult> {
            if (p == 1 && lv == 1) return LevelBestResult{0, c.time, c.steps, 0};
            return std::nullopt;
        });
        auto w = LevelBuilder::readLevelFile(docs.path().string(), 1);
        // When nothing was changed no file is written, and the level still has its own steps.
        const int steps = w ? w->steps : l.steps;
        EXPECT_EQ(steps, c.writtenSteps) << c.time << " s, " << c.steps << " moves";
        // A negative target would appear in the report as "to -", even if the file held a
        // corrected number.
        EXPECT_EQ(b.lastReport().find("to -"), std::string::npos) << b.lastReport().substr(0, 300);
        // Otherwise a case that writes nothing would read the file of the case before it.
        fs::remove(docs.path() / LevelBuilder::levelFileName(1));
    }
}

TEST_F(LevelsCheck, BrokenLevelIsReplacedAtOnce) {
    LevelRecord l = levels[4];
    // Wall in a stain: every neighbour of (1, 1) becomes a block.
    l.grid[0][0].type = Consts::cellType.Point;
    l.grid[0][0].taintId = 0;
    l.grid[1][0].type = Consts::cellType.Block;
    l.grid[0][1].type = Consts::cellType.Block;
    // Makes sure the level really is broken before it is used as input. A corner has just two
    // neighbours, so two blocks are enough.
    ASSERT_FALSE(LevelBuilder::taintCheck(l));
    ASSERT_TRUE(LevelBuilder::writeLevelFile((res.path() / "res/levels").string(), l, 5));
    // A different time from the one in SetUp, so the replacement is not made at the clock value of
    // the original set.
    PinnedClock clock(1714000500);
    LevelBuilder b({res.path().string(), docs.path().string()});
    b.existingLevelsCheck(LevelBuilder::BestResultLookup{});
    EXPECT_NE(b.lastReport().find("Level: 5 pack1 L5 isOK? false\n"), std::string::npos);
    auto w = LevelBuilder::readLevelFile(docs.path().string(), 5);
    // No best result was given, so the failed stain check alone led to the new file.
    ASSERT_TRUE(w);
    EXPECT_TRUE(LevelBuilder::taintCheck(*w));
    EXPECT_EQ(w->cols(), 4);  // level 5 is in band 1
}

TEST_F(LevelsCheck, ReplacedLevelKeepsItsOwnBand) {
    // Packs and bands do not line up: level 100 (pack 4) is in band 3 and level 200 (pack 7)
    // in band 5; read as bands, the packs would give 7 x 7 and 10 x 10 boards.
    const struct {
        // The side is 3 + band: level 40 is in band 2 and gets 5, level 100 in band 3 gets 6, and
        // levels 200 and 240 in band 5 get 8.
        int n, side, maxKinds;
    } cases[] = {{40, 5, 4}, {100, 6, 5}, {200, 8, 7}, {240, 8, 7}};
    for (const auto& c : cases) {
        LevelRecord l = levels[size_t(c.n - 1)];
        // The corner is walled in because the same three cells work for each board size.
        l.grid[0][0].type = Consts::cellType.Point;
        l.grid[0][0].taintId = 0;
        l.grid[1][0].type = Consts::cellType.Block;
        l.grid[0][1].type = Consts::cellType.Block;
        ASSERT_TRUE(LevelBuilder::writeLevelFile((res.path() / "res/levels").string(), l, c.n));
    }
    PinnedClock clock(1714000500);
    LevelBuilder b({res.path().string(), docs.path().string()});
    b.existingLevelsCheck(LevelBuilder::BestResultLookup{});
    for (const auto& c : cases) {
        auto w = LevelBuilder::readLevelFile(docs.path().string(), c.n);
        ASSERT_TRUE(w) << c.n;
        EXPECT_EQ(w->cols(), c.side) << c.n;
        EXPECT_EQ(w->rows(), c.side) << c.n;
        // The number of kinds depends on the band as well, so a level replaced from a higher band
        // could exceed this maximum.
        EXPECT_LE(w->colorNum, c.maxKinds) << c.n;
        EXPECT_TRUE(LevelBuilder::taintCheck(*w)) << c.n;
    }
}
