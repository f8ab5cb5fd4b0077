#pragma once
// A player bot on the board model: it looks two moves ahead over every swap and placement,
// judging boards by stains left, score still missing and the pairs that could become groups.
// It never peeks at the hidden refill: placements are judged without it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "levels/LevelBuilder.h"
#include "play/boardModel.h"

struct BotConfig {
    double secondsPerMove = 3;  // clock seconds one move takes on a timed level
    int maxMoves = 600;         // gives up a level without limits after this many moves
    int lookahead = 6;          // first moves searched a second move deep
};

struct BotRun {
    bool won = false;
    int score = 0;
    int moves = 0;
    std::optional<int> movesLeft;    // on a level with a move limit
    std::optional<int> secondsLeft;  // on a level with a time limit
    int queueLeft = 0;
    int stainsLeft = 0;
};

// Plays one completed level on difficulty `diffLevel`; `seed` drives the refill cells.
BotRun botPlay(const LevelRecord& level, int diffLevel, uint64_t seed, const BotConfig& cfg = {});

struct BotSummary {
    int runs = 0;
    int wins = 0;
    double meanScore = 0;
    double meanMovesLeft = 0;  // over won runs with a move or time limit, in moves
};

// `runs` seeded runs of one level.
BotSummary botEvaluate(const LevelRecord& level, int diffLevel, int runs, uint64_t seed,
                       const BotConfig& cfg = {});
