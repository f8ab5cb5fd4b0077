#pragma once
// A player bot on the board model: it looks two moves ahead over every swap and placement,
// and over the boosters the level allows while it holds some, judging boards by stains left,
// score still missing and the pairs that could become groups. It never peeks at the hidden
// refill: placements are judged without it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/consts.h"
#include "levels/LevelBuilder.h"
#include "play/boardModel.h"

struct BotConfig {
    double secondsPerMove = 3;  // clock seconds one move takes on a timed level
    int maxMoves = 600;         // gives up a level without limits after this many moves
    int lookahead = 6;          // first moves searched a second move deep
    // With this many moves (or moves' worth of clock) left or fewer, this many first moves
    // are searched a second move deep: the end of a level is where a second look pays.
    int endgameMoves = 2;
    int endgameLookahead = 24;
    // Boosters in hand when the level starts, used from the levels that allow them; a new
    // player's stock unless told otherwise.
    int removeBalls = consts.DefaultRemoveBallsNum;
    int addBalls = consts.DefaultAddBallsNum;
    // Scores and targets judged in Hard points, so that the bot plays a level alike on every
    // difficulty and only the limits tell the difficulties apart.
    bool hardPoints = true;
    // On an easier difficulty the bot plays the moves it would play on each harder one for
    // as long as that one could still go on, and only then plays for the easier limits. A
    // player's skill does not change with the difficulty chosen, and the board and its
    // refills do not depend on it: so a run won on Hard is won on Standard and on Easy, and
    // the difficulties of one level differ only by what their limits give.
    bool followHarder = true;

    // The bot as it played before it learnt boosters, the end game and Hard points.
    static BotConfig classic() {
        BotConfig c;
        c.endgameMoves = 0;
        c.removeBalls = c.addBalls = 0;
        c.hardPoints = false;
        c.followHarder = false;
        return c;
    }
};

struct BotRun {
    bool won = false;
    int score = 0;
    int moves = 0;
    std::optional<int> movesLeft;    // on a level with a move limit
    std::optional<int> secondsLeft;  // on a level with a time limit
    int queueLeft = 0;
    int stainsLeft = 0;
    int removesUsed = 0;  // remove-candy boosters used
    int addsUsed = 0;     // add-candy boosters used
};

// Plays one completed level on difficulty `diffLevel`; `seed` drives the refill cells.
BotRun botPlay(const LevelRecord& level, int diffLevel, uint64_t seed, const BotConfig& cfg = {});
// The same run with the bot following the harder difficulties (cfg.followHarder) holds the
// runs of those: results for Hard up to `diffLevel`, in that order, as botPlay would give
// each. Without following, only the run of `diffLevel`.
std::vector<BotRun> botPlayAll(const LevelRecord& level, int diffLevel, uint64_t seed,
                               const BotConfig& cfg = {});

struct BotSummary {
    int runs = 0;
    int wins = 0;
    double meanScore = 0;
    double meanMovesLeft = 0;  // over won runs with a move or time limit, in moves
    int boostersUsed = 0;      // over all runs, both kinds
};

// `runs` seeded runs of one level.
BotSummary botEvaluate(const LevelRecord& level, int diffLevel, int runs, uint64_t seed,
                       const BotConfig& cfg = {});
// botEvaluate of every difficulty botPlayAll gives, in its order.
std::vector<BotSummary> botEvaluateAll(const LevelRecord& level, int diffLevel, int runs,
                                       uint64_t seed, const BotConfig& cfg = {});
