#pragma once
// The bot's evaluation of whole level sets, its markdown table, and the shipping pipeline.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bot.h"
#include "levels/LevelBuilder.h"

// `ship` chooses levels on runs of its own seed; the tables it and `evaluate` publish are
// played on another, so a level kept for its lucky runs shows its real rate there.
constexpr uint64_t kShipSeed = 20240501;
constexpr uint64_t kEvaluateSeed = 77003;

struct EvaluateOptions {
    int runs = 20;
    int threads = 0;  // 0: one per hardware thread
    std::vector<int> diffs{1, 2, 3};
    uint64_t seed = kEvaluateSeed;  // run i of level n: seed + n x 1000003 + i x 7919
    BotConfig bot;
    bool classicBot = false;  // today's bot as it played before boosters (for comparison)
};

EvaluateOptions evaluateOptionsFrom(const std::map<std::string, std::string>& opt);

// The level file of number n completed for play on `diffLevel` (pack from the number).
LevelRecord completeForPlay(const LevelRecord& file, int n, int diffLevel);

// results[level - 1][d] for each difficulty of `diffs`, in that order.
std::vector<std::vector<BotSummary>> evaluateLevels(const std::vector<LevelRecord>& levels,
                                                    const EvaluateOptions& o);

// Win rate by level on each difficulty, with the pack means, as an SVG picture.
std::string evaluationSvg(const std::vector<std::vector<BotSummary>>& results,
                          const EvaluateOptions& o);

std::string evaluationMarkdown(const std::vector<LevelRecord>& levels,
                               const std::vector<std::vector<BotSummary>>& results,
                               const EvaluateOptions& o, const std::string& notes);

// Writes the table to `outFile` and the plot beside it (the same name ending in ".svg"),
// with `notes` (how the levels were made, say) above the tables.
int evaluateCommand(const std::string& levelsDir, const std::string& outFile,
                    const EvaluateOptions& o, const std::string& notes = "");

// How much a board asks of a player: its stains, its coloured stains once more and its kinds.
int boardLoad(const LevelRecord& l);
// `count` new boards for level n's place, the gentlest (lowest boardLoad) of several drawn with
// the clock moved on from `clock` for each; `clock` is left at the last one. With
// `earlierBoards` the boards are drawn for places of the band up to n's own (the limits are
// still n's).
std::vector<LevelRecord> gentlestCandidates(LevelBuilder& builder, int n, int count,
                                            int64_t& clock, bool earlierBoards = false);

struct ShipOptions {
    uint64_t chooseSeed = kShipSeed;  // seed of the runs that choose levels
    int chooseRuns = 20;
    int rounds = 60;  // rounds of candidates at most
    double firstTarget = 0.97, lastTarget = 0.55;  // Standard rates sought at levels 1 and 240
    double minutes = 0;  // no round is begun after this long (0: no bound)
    // Every level must be won this often on Hard on the choosing runs: the published runs must
    // show 3 in 20 on every level, and the hardest setting that passes is chosen, so its own
    // rate is a little lower than the choosing runs say. At 40 % a level falls below 3 in 20
    // once in 280 tables. The last pack needs a lower floor than 45 % to come below the one
    // before it, since no level of it may be easier than its floor.
    double hardMin = 0.45;
    std::string fromDir;  // start from the level files here instead of generating them
    std::vector<int> keep;  // level numbers left as they are in `fromDir`
    // New boards drawn as for any place of the level's band up to its own: the late boards of
    // the largest band, with their many coloured stains, are seldom won on Hard at any limit
    // the generator gives them.
    bool earlierBoards = false;
};
int shipCommand(const std::string& outDir, const EvaluateOptions& o, const ShipOptions& s);
