#include "evaluate.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "core/consts.h"
#include "platform/Storage.h"

namespace {

const char* diffName(int d) { return d == 1 ? "Hard" : d == 2 ? "Standard" : "Easy"; }

std::string condsText(const LevelRecord& l) {
    std::string s;
    for (int c : l.conds) {
        if (!s.empty()) s += "+";
        s += c == Consts::stopConds.Steps ? "Steps" : c == Consts::stopConds.Time ? "Time" : "Score";
    }
    return s;
}

int stainCount(const LevelRecord& l, bool colouredOnly) {
    int n = 0;
    for (const auto& col : l.grid)
        for (const auto& c : col)
            if (c.type == Consts::cellType.Point && c.taintId && (!colouredOnly || *c.taintId > 0))
                ++n;
    return n;
}

std::string pct(int wins, int runs) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f %%", runs > 0 ? 100.0 * wins / runs : 0.0);
    return buf;
}

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

EvaluateOptions evaluateOptionsFrom(const std::map<std::string, std::string>& opt) {
    EvaluateOptions o;
    if (opt.count("runs")) o.runs = std::max(1, std::atoi(opt.at("runs").c_str()));
    if (opt.count("threads")) o.threads = std::max(0, std::atoi(opt.at("threads").c_str()));
    if (opt.count("seconds")) o.bot.secondsPerMove = std::max(0.1, std::atof(opt.at("seconds").c_str()));
    if (opt.count("seed")) o.seed = std::strtoull(opt.at("seed").c_str(), nullptr, 10);
    if (opt.count("diffs")) {
        o.diffs.clear();
        std::stringstream ss(opt.at("diffs"));
        std::string part;
        while (std::getline(ss, part, ',')) {
            const int d = std::atoi(part.c_str());
            if (d >= 1 && d <= 3) o.diffs.push_back(d);
        }
        if (o.diffs.empty()) o.diffs = {2};
    }
    return o;
}

LevelRecord completeForPlay(const LevelRecord& file, int n, int diffLevel) {
    pf::Random rng{uint64_t(n)};
    const int pack = (n - 1) / consts.levelNumInPack + 1;
    return LevelBuilder::completeLevel(file, pack, n, diffLevel, LevelBuilder::kDefaultResFrames,
                                       rng);
}

std::vector<std::vector<BotSummary>> evaluateLevels(const std::vector<LevelRecord>& levels,
                                                    const EvaluateOptions& o) {
    std::vector<std::vector<BotSummary>> results(levels.size(),
                                                 std::vector<BotSummary>(o.diffs.size()));
    const size_t tasks = levels.size() * o.diffs.size();
    std::atomic<size_t> next{0};
    auto worker = [&]() {
        for (size_t t = next++; t < tasks; t = next++) {
            // Large boards first would balance better, but tasks are small enough to interleave.
            const size_t li = t / o.diffs.size(), di = t % o.diffs.size();
            const int n = int(li) + 1;
            const LevelRecord play = completeForPlay(levels[li], n, o.diffs[di]);
            results[li][di] = botEvaluate(play, o.diffs[di], o.runs, o.seed + uint64_t(n) * 1000003,
                                          o.bot);
        }
    };
    unsigned threads = o.threads > 0 ? unsigned(o.threads) : std::thread::hardware_concurrency();
    threads = std::max(1u, threads);
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back(worker);
    for (auto& th : pool) th.join();
    return results;
}

std::string evaluationMarkdown(const std::vector<LevelRecord>& levels,
                               const std::vector<std::vector<BotSummary>>& results,
                               const EvaluateOptions& o, const std::string& notes) {
    std::ostringstream md;
    md << "# Level evaluation\n\n"
       << "Made by `glimmerdew-levels evaluate`. The bot searches every swap and placement two "
          "moves deep (placements judged without the hidden refill) and plays "
       << o.runs << " seeded runs per level and difficulty; on timed levels each move takes "
       << o.bot.secondsPerMove << " s of the clock. No boosters and no bought moves or time.\n\n";
    if (!notes.empty()) md << notes << "\n";

    md << "## Win rate by pack\n\n| Pack |";
    for (int d : o.diffs) md << " " << diffName(d) << " |";
    md << "\n|---|";
    for (size_t i = 0; i < o.diffs.size(); ++i) md << "---|";
    md << "\n";
    const int perPack = consts.levelNumInPack;
    for (int p = 0; p * perPack < int(levels.size()); ++p) {
        md << "| " << p + 1 << " |";
        for (size_t di = 0; di < o.diffs.size(); ++di) {
            int wins = 0, runs = 0;
            for (int l = p * perPack; l < std::min(int(levels.size()), (p + 1) * perPack); ++l) {
                wins += results[size_t(l)][di].wins;
                runs += results[size_t(l)][di].runs;
            }
            md << " " << pct(wins, runs) << " |";
        }
        md << "\n";
    }
    md << "| all |";
    for (size_t di = 0; di < o.diffs.size(); ++di) {
        int wins = 0, runs = 0, never = 0;
        for (const auto& r : results) {
            wins += r[di].wins;
            runs += r[di].runs;
            never += r[di].wins == 0 ? 1 : 0;
        }
        md << " " << pct(wins, runs) << " (never won: " << never << ") |";
    }
    md << "\n\n## Levels\n\n| Level | Board | Kinds | Stains (coloured) | Conditions | Steps | Min score | Queue |";
    for (int d : o.diffs) md << " " << diffName(d) << " |";
    md << " Mean score (" << diffName(o.diffs.front()) << ") |\n|---|---|---|---|---|---|---|---|";
    for (size_t i = 0; i <= o.diffs.size(); ++i) md << "---|";
    md << "\n";
    for (size_t i = 0; i < levels.size(); ++i) {
        const LevelRecord& l = levels[i];
        md << "| " << i + 1 << " | " << l.cols() << "x" << l.rows() << " | " << l.colorNum << " | "
           << stainCount(l, false) << " (" << stainCount(l, true) << ") | " << condsText(l)
           << " | " << l.steps << " | " << l.minScore << " | " << l.queueSize << " |";
        for (const auto& r : results[i]) md << " " << pct(r.wins, r.runs) << " |";
        char buf[32];
        std::snprintf(buf, sizeof buf, " %.1f |", results[i].front().meanScore);
        md << buf << "\n";
    }
    return md.str();
}

std::vector<BotSummary> evaluateSubset(const std::vector<LevelRecord>& levels,
                                       const std::vector<size_t>& numbers0,
                                       const EvaluateOptions& o) {
    std::vector<BotSummary> out(levels.size());
    std::atomic<size_t> next{0};
    auto worker = [&]() {
        for (size_t t = next++; t < levels.size(); t = next++) {
            const int n = int(numbers0[t]) + 1;
            const LevelRecord play = completeForPlay(levels[t], n, o.diffs.front());
            out[t] = botEvaluate(play, o.diffs.front(), o.runs, o.seed + uint64_t(n) * 1000003, o.bot);
        }
    };
    unsigned threads = o.threads > 0 ? unsigned(o.threads) : std::thread::hardware_concurrency();
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < std::max(1u, threads); ++i) pool.emplace_back(worker);
    for (auto& th : pool) th.join();
    return out;
}

int evaluateCommand(const std::string& levelsDir, const std::string& outFile,
                    const EvaluateOptions& o) {
    std::vector<LevelRecord> levels;
    for (int n = 1; n <= consts.packNum * consts.levelNumInPack; ++n) {
        auto l = LevelBuilder::readLevelFile(levelsDir, n);
        if (!l) {
            std::fprintf(stderr, "cannot read level %d from %s\n", n, levelsDir.c_str());
            return 1;
        }
        levels.push_back(*l);
    }
    const auto t0 = std::chrono::steady_clock::now();
    auto results = evaluateLevels(levels, o);
    std::printf("evaluated %zu levels x %zu difficulties x %d runs in %.1f s\n", levels.size(),
                o.diffs.size(), o.runs, seconds(t0));
    if (!pf::Storage::writeFile(outFile, evaluationMarkdown(levels, results, o, ""))) {
        std::fprintf(stderr, "cannot write %s\n", outFile.c_str());
        return 1;
    }
    return 0;
}

int shipCommand(const std::string& outDir, const EvaluateOptions& o) {
    pf::Storage::makeDirs(outDir);
    const int64_t t0clock = pf::wallClockSeconds();
    pf::setWallClockOverride(t0clock);
    LevelBuilder builder({"", outDir});
    auto t0 = std::chrono::steady_clock::now();
    std::vector<LevelRecord> levels = builder.run();
    std::printf("generated %zu levels in %.3f s (clock %lld)\n", levels.size(), seconds(t0),
                (long long)t0clock);

    EvaluateOptions standard = o;
    standard.diffs = {2};
    t0 = std::chrono::steady_clock::now();
    auto results = evaluateLevels(levels, standard);
    std::printf("standard evaluation in %.1f s\n", seconds(t0));

    // A level the bot never wins is made again for the same place until it is won. Each new
    // try moves the clock on a second so the generator reseeds differently; the tries of one
    // round are played in parallel.
    std::ostringstream notes;
    int64_t clock = t0clock;
    std::map<int, int> tries;
    for (int round = 0; round < 400; ++round) {
        std::vector<size_t> failing;
        for (size_t i = 0; i < levels.size(); ++i)
            if (results[i][0].wins == 0) failing.push_back(i);
        if (failing.empty()) break;
        std::vector<LevelRecord> candidates;
        for (size_t i : failing) {
            const int n = int(i) + 1;
            const auto [band, pos] = LevelBuilder::bandOf(n);
            pf::setWallClockOverride(++clock);
            candidates.push_back(builder.runSingle(n, band, pos));
            tries[n] += 1;
        }
        auto tried = evaluateSubset(candidates, failing, standard);
        for (size_t k = 0; k < failing.size(); ++k) {
            if (tried[k].wins == 0) continue;
            levels[failing[k]] = candidates[k];
            results[failing[k]][0] = tried[k];
            LevelBuilder::writeLevelFile(outDir, levels[failing[k]], int(failing[k]) + 1);
        }
        std::printf("round %d: %zu levels tried again\n", round + 1, failing.size());
    }
    if (!tries.empty()) {
        notes << "Levels made again with `runSingle` until the bot won them on Standard "
                 "(level: tries): ";
        bool firstNote = true;
        for (const auto& [n, k] : tries) {
            notes << (firstNote ? "" : ", ") << n << ": " << k;
            firstNote = false;
        }
        notes << ".\n\n";
    }
    notes << "Generated with the clock pinned at " << t0clock << "; " << tries.size()
          << " levels made again.\n";
    std::printf("%zu levels made again\n", tries.size());

    t0 = std::chrono::steady_clock::now();
    results = evaluateLevels(levels, o);
    std::printf("full evaluation in %.1f s\n", seconds(t0));
    pf::Storage::writeFile(outDir + "/evaluation.md", evaluationMarkdown(levels, results, o, notes.str()));
    return 0;
}
