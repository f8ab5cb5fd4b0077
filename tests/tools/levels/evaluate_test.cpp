/*
 * Checks the level evaluation on hand-made inputs: the refusal of a clashing seed, then the
 * Markdown table and the SVG chart built from the same results. No level is played here, so each
 * expected percentage follows from the win counts given.
 */
#include "evaluate.h"

#include <gtest/gtest.h>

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

// With 20 runs each win is worth 5 %, so 4, 10 and 20 wins print as 20, 50 and 100 %.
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
    // One row per level, ordered Hard, Standard, Easy. Over both levels Hard has 4 of 40 wins (10
    // %), Standard 11 (27.5 %, printed as 28) and Easy 22 (55 %). The single zero is the one
    // "never won".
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
    // Searching backwards from position 0 can match only at the very start.
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    size_t lines = 0;
    for (size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u);  // one per difficulty
    EXPECT_NE(svg.find("seed 4321"), std::string::npos);
}
