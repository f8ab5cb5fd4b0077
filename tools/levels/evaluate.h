#pragma once
// The bot's evaluation of whole level sets, its markdown table, and the shipping pipeline.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bot.h"
#include "levels/LevelBuilder.h"

struct EvaluateOptions {
    int runs = 20;
    int threads = 0;  // 0: one per hardware thread
    std::vector<int> diffs{1, 2, 3};
    uint64_t seed = 20240501;
    BotConfig bot;
};

EvaluateOptions evaluateOptionsFrom(const std::map<std::string, std::string>& opt);

// The level file of number n completed for play on `diffLevel` (pack from the number).
LevelRecord completeForPlay(const LevelRecord& file, int n, int diffLevel);

// results[level - 1][d] for each difficulty of `diffs`, in that order.
std::vector<std::vector<BotSummary>> evaluateLevels(const std::vector<LevelRecord>& levels,
                                                    const EvaluateOptions& o);

// The first difficulty of `o` for levels of the given numbers (counted from 0).
std::vector<BotSummary> evaluateSubset(const std::vector<LevelRecord>& levels,
                                       const std::vector<size_t>& numbers0,
                                       const EvaluateOptions& o);

std::string evaluationMarkdown(const std::vector<LevelRecord>& levels,
                               const std::vector<std::vector<BotSummary>>& results,
                               const EvaluateOptions& o, const std::string& notes);

int evaluateCommand(const std::string& levelsDir, const std::string& outFile,
                    const EvaluateOptions& o);
int shipCommand(const std::string& outDir, const EvaluateOptions& o);
