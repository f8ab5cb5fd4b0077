/*
 * Checks the level evaluation tools: the refusal of the shipping seed, the Markdown table and SVG
 * chart made from bot results, and the candidate boards drawn for a level number. The report tests
 * feed a fixed pair of levels and made-up win counts to the writers and search the text that comes
 * back. The candidate test runs the real builder and holds each board against ranges worked out
 * from its own grid.
 */
#include "evaluate.h"

#include <gtest/gtest.h>

#include <set>

#include "support/levelRows.h"

namespace {

std::vector<LevelRecord> twoLevels() {
    LevelRecord l = support::levelFromRows({"123", "231"});
    l.conds = {Consts::stopConds.Steps};
    l.steps = 9;
    l.minScore = 20;
    l.queueSize = 4;
    l.colorNum = 3;
    return {l, l};
}

// Out of 20 runs each win is worth 5 %, so wins(4) reads as 20 % in the table.
BotSummary wins(int w) {
    BotSummary s;
    s.runs = 20;
    s.wins = w;
    return s;
}

}  // namespace

TEST(Evaluate, ThePublishedTableIsPlayedOnSeedsTheShippingLoopNeverChoseOn) {
    EXPECT_NE(EvaluateOptions{}.seed, kShipSeed);
    EvaluateOptions o;
    o.seed = kShipSeed;
    // Refused before anything is generated or written.
    EXPECT_EQ(shipCommand("/nonexistent/never-made", o, ShipOptions{}), 2);
}

TEST(Evaluate, TableNamesItsSeedsAndKeepsItsFirstElevenColumns) {
    EvaluateOptions o;
    o.seed = 4321;
    // One row per level, in the order Hard, Standard, Easy. The pack line pools the 40 runs of a
    // column: 4 + 0 wins give 10 %, 10 + 1 give 27.5 %, shown as 28 %, and 20 + 2 give 55 %. The
    // single wins(0) is the one level counted as never won.
    const std::vector<std::vector<BotSummary>> results = {{wins(4), wins(10), wins(20)},
                                                          {wins(0), wins(1), wins(2)}};
    const std::string md = evaluationMarkdown(twoLevels(), results, o, "");
    EXPECT_NE(md.find("the seed 4321 + n x 1000003 + i x 7919"), std::string::npos);
    EXPECT_NE(md.find("seed " + std::to_string(kShipSeed)), std::string::npos);
    EXPECT_NE(md.find("| Level | Board | Kinds | Stains (coloured) | Conditions | Steps | Min score "
                      "| Queue | Hard | Standard | Easy |"),
              std::string::npos);
    EXPECT_NE(md.find("| 1 | 3x2 | 3 | 0 (0) | Steps | 9 | 20 | 4 | 20 % | 50 % | 100 % |"),
              std::string::npos);
    EXPECT_NE(md.find("| 1 | 10 % | 28 % | 55 % |"), std::string::npos);  // the pack
    EXPECT_NE(md.find("(never won: 1)"), std::string::npos);

    const std::string svg = evaluationSvg(results, o);
    // A backward search from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    size_t lines = 0;
    for (size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u);  // one per difficulty
    EXPECT_NE(svg.find("seed 4321"), std::string::npos);
}

TEST(Evaluate, NewBoardsForALevelAreDistinctGentlestFirstAndKeepTheLevelsBandAndLimits) {
    // The generator reseeds from the clock: boards drawn a second apart often repeat, and a
    // round of "new" candidates then plays one board several times.
    int64_t clock = 1767150000;
    LevelBuilder builder({"", ""});
    for (bool earlier : {false, true}) {
        for (int n : {206, 230}) {
            const std::vector<LevelRecord> c = gentlestCandidates(builder, n, 8, clock, earlier);
            ASSERT_EQ(c.size(), 8u);
            std::set<std::string> boards;
            for (size_t i = 0; i < c.size(); ++i) {
                const LevelRecord& l = c[i];
                // The whole record is the key: two identical candidates collapse into one entry
                // and the size check after the loop falls short.
                boards.insert(l.toJson().dump());
                EXPECT_EQ(l.cols(), 8);  // the band of its place
                int stains = 0, coloured = 0;
                for (const auto& col : l.grid)
                    for (const auto& cell : col)
                        if (cell.type == Consts::cellType.Point && cell.taintId) {
                            ++stains;
                            // A taint id of 0 counts as a stain but not as a coloured one.
                            coloured += *cell.taintId > 0;
                        }
                // Limits drawn for the level's own number, whatever place its board is from.
                const auto [slo, shi] = LevelBuilder::stepsRange(n, stains, coloured);
                EXPECT_GE(l.steps, slo);
                EXPECT_LE(l.steps, shi);
                const auto [mlo, mhi] = LevelBuilder::minScoreRange(n, l.cols(), l.rows());
                EXPECT_GE(l.minScore, mlo);
                EXPECT_LE(l.minScore, mhi);
                if (i > 0) {
                    EXPECT_LE(boardLoad(c[i - 1]), boardLoad(c[i]));
                }
            }
            EXPECT_EQ(boards.size(), c.size()) << "level " << n << (earlier ? ", earlier boards" : "");
        }
    }
    pf::setWallClockOverride(std::nullopt);
}
