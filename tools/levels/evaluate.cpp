#include "evaluate.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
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

// The plot lies beside the table, named as the table links it when the table is the
// shipped evaluation.md, else after the table's own name.
std::string svgPathFor(const std::string& mdPath) {
    const size_t slash = mdPath.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : mdPath.substr(0, slash + 1);
    std::string name = mdPath.substr(dir.size());
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0) name.resize(name.size() - 3);
    return dir + name + ".svg";
}

bool writeTable(const std::string& mdPath, std::string md, const std::string& svg) {
    const std::string svgPath = svgPathFor(mdPath);
    const std::string svgName = svgPath.substr(svgPath.find_last_of('/') + 1);
    if (svgName != "evaluation.svg") {
        const std::string link = "](evaluation.svg)";
        const size_t at = md.find(link);
        if (at != std::string::npos) md.replace(at, link.size(), "](" + svgName + ")");
    }
    return pf::Storage::writeFile(mdPath, md) && pf::Storage::writeFile(svgPath, svg);
}

void printPacks(const std::vector<std::vector<BotSummary>>& results, const EvaluateOptions& o) {
    const int perPack = consts.levelNumInPack;
    for (size_t di = 0; di < o.diffs.size(); ++di) {
        std::printf("%-8s", diffName(o.diffs[di]));
        for (int p = 0; p * perPack < int(results.size()); ++p) {
            int wins = 0, runs = 0;
            for (int l = p * perPack; l < std::min(int(results.size()), (p + 1) * perPack); ++l) {
                wins += results[size_t(l)][di].wins;
                runs += results[size_t(l)][di].runs;
            }
            std::printf(" %5.1f", runs > 0 ? 100.0 * wins / runs : 0.0);
        }
        std::printf("\n");
    }
}

}  // namespace

EvaluateOptions evaluateOptionsFrom(const std::map<std::string, std::string>& opt) {
    EvaluateOptions o;
    if (opt.count("runs")) o.runs = std::max(1, std::atoi(opt.at("runs").c_str()));
    if (opt.count("threads")) o.threads = std::max(0, std::atoi(opt.at("threads").c_str()));
    if (opt.count("seconds")) o.bot.secondsPerMove = std::max(0.1, std::atof(opt.at("seconds").c_str()));
    if (opt.count("seed")) o.seed = std::strtoull(opt.at("seed").c_str(), nullptr, 10);
    if (opt.count("bot") && opt.at("bot") == "classic") {
        const double seconds = o.bot.secondsPerMove;
        o.bot = BotConfig::classic();
        o.bot.secondsPerMove = seconds;
        o.classicBot = true;
    }
    if (opt.count("boosters") && !o.classicBot) {
        // "R,A": remove-candy and add-candy boosters in hand at the start of every level.
        const std::string& v = opt.at("boosters");
        o.bot.removeBalls = std::max(0, std::atoi(v.c_str()));
        const size_t comma = v.find(',');
        o.bot.addBalls = comma == std::string::npos ? o.bot.removeBalls
                                                    : std::max(0, std::atoi(v.c_str() + comma + 1));
    }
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

namespace {

struct Task {
    const LevelRecord* file;
    int n;     // level number
    int diff;
};

unsigned threadCount(const EvaluateOptions& o) {
    return std::max(1u, o.threads > 0 ? unsigned(o.threads) : std::thread::hardware_concurrency());
}

// Each task's level played `runs` times on `seed`; tasks are shared out among the threads.
// A task's summaries are those botEvaluateAll gives: Hard up to the task's difficulty when
// the bot follows the harder difficulties, else the task's difficulty alone.
std::vector<std::vector<BotSummary>> runAllTasks(const std::vector<Task>& tasks, int runs,
                                                 uint64_t seed, const EvaluateOptions& o) {
    std::vector<std::vector<BotSummary>> out(tasks.size());
    std::atomic<size_t> next{0};
    auto worker = [&]() {
        for (size_t t = next++; t < tasks.size(); t = next++) {
            const Task& k = tasks[t];
            const LevelRecord play = completeForPlay(*k.file, k.n, k.diff);
            out[t] = botEvaluateAll(play, k.diff, runs, seed + uint64_t(k.n) * 1000003, o.bot);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threadCount(o); ++i) pool.emplace_back(worker);
    for (auto& th : pool) th.join();
    return out;
}

// Each task's own difficulty only.
std::vector<BotSummary> runTasks(const std::vector<Task>& tasks, int runs, uint64_t seed,
                                 const EvaluateOptions& o) {
    std::vector<BotSummary> out;
    for (auto& all : runAllTasks(tasks, runs, seed, o)) out.push_back(all.back());
    return out;
}

}  // namespace

std::vector<std::vector<BotSummary>> evaluateLevels(const std::vector<LevelRecord>& levels,
                                                    const EvaluateOptions& o) {
    // Large boards first: the last tasks to finish are then small ones, and the threads end
    // together.
    std::vector<std::vector<BotSummary>> results(levels.size(),
                                                 std::vector<BotSummary>(o.diffs.size()));
    std::vector<Task> tasks;
    if (o.bot.followHarder) {
        // One run on the easiest difficulty asked holds the runs of the harder ones too.
        const int easiest = *std::max_element(o.diffs.begin(), o.diffs.end());
        for (size_t li = levels.size(); li-- > 0;) tasks.push_back({&levels[li], int(li) + 1, easiest});
        const auto all = runAllTasks(tasks, o.runs, o.seed, o);
        for (size_t t = 0; t < tasks.size(); ++t)
            for (size_t di = 0; di < o.diffs.size(); ++di)
                results[size_t(tasks[t].n - 1)][di] = all[t][size_t(o.diffs[di] - 1)];
        return results;
    }
    for (size_t li = levels.size(); li-- > 0;)
        for (int d : o.diffs) tasks.push_back({&levels[li], int(li) + 1, d});
    const std::vector<BotSummary> flat = runTasks(tasks, o.runs, o.seed, o);
    for (size_t t = 0; t < tasks.size(); ++t)
        results[size_t(tasks[t].n - 1)][t % o.diffs.size()] = flat[t];
    return results;
}

std::string evaluationMarkdown(const std::vector<LevelRecord>& levels,
                               const std::vector<std::vector<BotSummary>>& results,
                               const EvaluateOptions& o, const std::string& notes) {
    std::ostringstream md;
    md << "# Level evaluation\n\n"
       << "Made by `glimmerdew-levels evaluate`. The bot looks two moves ahead: it judges every "
          "swap and placement, then searches a second move after the best "
       << o.bot.lookahead << " first moves";
    if (o.bot.endgameMoves > 0)
        md << " (the best " << std::max(o.bot.lookahead, o.bot.endgameLookahead) << " with "
           << o.bot.endgameMoves << " moves or fewer left)";
    md << ", placements judged without the hidden refill";
    if (o.bot.hardPoints) md << ", scores weighed in Hard points";
    md << ". ";
    if (o.classicBot)
        md << "This is the bot as it played before it used boosters.";
    else
        md << "It uses the boosters a level allows (remove-candy from level "
           << consts.allowRemoveBallsFromLevel << ", add-candy from level "
           << consts.allowAddBallsFromLevel << ") with " << o.bot.removeBalls
           << " remove-candy and " << o.bot.addBalls << " add-candy boosters in hand"
           << (o.bot.removeBalls == consts.DefaultRemoveBallsNum &&
                       o.bot.addBalls == consts.DefaultAddBallsNum
                   ? ", the stock of a new player."
                   : ".");
    md << " It plays " << o.runs << " seeded runs per level and difficulty; on timed levels each "
       << "move takes " << o.bot.secondsPerMove << " s of the clock. No bought moves or time.\n\n";
    md << "Seeds: run i (0 to " << o.runs - 1 << ") of level n is played with the seed " << o.seed
       << " + n x 1000003 + i x 7919, the same runs on every difficulty";
    if (o.bot.followHarder)
        md << ": the board and its refills do not depend on the difficulty, and on Standard and "
              "Easy the bot plays the moves it played on the harder difficulties for as long as "
              "those could go on, then plays on for the easier limits. So a run won on a harder "
              "difficulty is won on the easier ones, and the difficulties of a level differ only "
              "by what their limits give (common random numbers: the differences between them "
              "are measured with far less noise than the rates themselves)";
    md << ". ";
    if (o.seed == kShipSeed)
        md << "These are the runs `ship` chooses levels on: the rates are not held out.\n\n";
    else
        md << "`ship` chooses levels on the seed " << kShipSeed
           << " unless told otherwise; these runs are held out from that choice.\n\n";
    if (!notes.empty()) md << notes << "\n";
    md << "![Win rate by level](evaluation.svg)\n\n";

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

std::string evaluationSvg(const std::vector<std::vector<BotSummary>>& results,
                          const EvaluateOptions& o) {
    const double W = 1200, H = 420, left = 56, right = 16, top = 40, bottom = 44;
    const double pw = W - left - right, ph = H - top - bottom;
    const size_t n = results.size();
    auto x = [&](double level) { return left + pw * (level - 0.5) / double(std::max<size_t>(n, 1)); };
    auto y = [&](double rate) { return top + ph * (1 - rate); };
    auto rate = [](const BotSummary& b) { return b.runs > 0 ? double(b.wins) / b.runs : 0.0; };
    auto colour = [](int d) { return d == 1 ? "#d6453d" : d == 2 ? "#2f7fd8" : "#3aa655"; };
    std::ostringstream svg;
    char buf[160];
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << W << "\" height=\"" << H
        << "\" viewBox=\"0 0 " << W << " " << H << "\" font-family=\"sans-serif\" font-size=\"13\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#fffaf3\"/>\n"
        << "<text x=\"" << left << "\" y=\"24\" font-size=\"16\">Win rate by level (" << o.runs
        << " runs per level and difficulty, seed " << o.seed
        << "); thick lines: pack means</text>\n";
    for (int g = 0; g <= 4; ++g) {
        const double r = g / 4.0;
        std::snprintf(buf, sizeof buf,
                      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
                      "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%d %%</text>\n",
                      left, y(r), W - right, y(r), left - 6, y(r) + 4, g * 25);
        svg << buf;
    }
    const int perPack = consts.levelNumInPack;
    for (int p = 0; p * perPack < int(n); ++p) {
        const double x0 = x(p * perPack + 0.5);
        std::snprintf(buf, sizeof buf,
                      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#bbb\"/>"
                      "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">pack %d</text>\n",
                      x0, top, x0, top + ph, x(p * perPack + perPack / 2.0 + 0.5), H - 16, p + 1);
        svg << buf;
    }
    for (size_t di = 0; di < o.diffs.size(); ++di) {
        svg << "<polyline fill=\"none\" stroke-width=\"1.2\" stroke-opacity=\"0.55\" stroke=\""
            << colour(o.diffs[di]) << "\" points=\"";
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(buf, sizeof buf, "%.1f,%.1f ", x(double(i) + 1), y(rate(results[i][di])));
            svg << buf;
        }
        svg << "\"/>\n";
        for (int p = 0; p * perPack < int(n); ++p) {
            int wins = 0, runs = 0;
            for (int l = p * perPack; l < std::min(int(n), (p + 1) * perPack); ++l) {
                wins += results[size_t(l)][di].wins;
                runs += results[size_t(l)][di].runs;
            }
            const double r = runs > 0 ? double(wins) / runs : 0;
            std::snprintf(buf, sizeof buf,
                          "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                          "stroke-width=\"4\" stroke-linecap=\"round\"/>\n",
                          x(p * perPack + 1.0), y(r), x(std::min(int(n), (p + 1) * perPack)), y(r),
                          colour(o.diffs[di]));
            svg << buf;
        }
        std::snprintf(buf, sizeof buf,
                      "<rect x=\"%.1f\" y=\"30\" width=\"14\" height=\"4\" fill=\"%s\"/>"
                      "<text x=\"%.1f\" y=\"36\">%s</text>\n",
                      W - right - 300 + 100 * double(di), colour(o.diffs[di]),
                      W - right - 280 + 100 * double(di), diffName(o.diffs[di]));
        svg << buf;
    }
    svg << "</svg>\n";
    return svg.str();
}

int evaluateCommand(const std::string& levelsDir, const std::string& outFile,
                    const EvaluateOptions& o, const std::string& notes) {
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
    if (!writeTable(outFile, evaluationMarkdown(levels, results, o, notes), evaluationSvg(results, o))) {
        std::fprintf(stderr, "cannot write %s\n", outFile.c_str());
        return 1;
    }
    printPacks(results, o);
    return 0;
}

namespace {

// The Standard win rate a level should have on the choosing runs falls in even steps from
// ShipOptions::firstTarget at level 1 to lastTarget at level 240. Held-out runs of a level
// chosen as the hardest that reaches its target come out a little lower, and the published
// table must keep pack 1 at 85 % or more and pack 8 at 25 % or more.
// A level whose Standard rate is still this far above its target at the hardest its band
// allows is too easy for its place. By default (ShipOptions::hardMin) every level must be won
// 45 % of the time on Hard on the choosing runs: the published runs must show 3 in 20 on every
// level, and the hardest setting that passes is chosen, so its own rate is a little lower than
// the choosing runs say. At 40 % a level falls below 3 in 20 once in 280 tables.
constexpr double kWindow = 0.12;

double levelTarget(const ShipOptions& so, int n) {
    const int last = consts.packNum * consts.levelNumInPack;
    return so.firstTarget - (so.firstTarget - so.lastTarget) * double(n - 1) / std::max(1, last - 1);
}

double rateOf(const BotSummary& b) { return double(b.wins) / std::max(1, b.runs); }

struct Verdict {
    bool ok = false;
    double miss = 0;  // how far from acceptable, for keeping the nearest miss
    double standard = 0, hard = 0;  // the rates measured
};

// Whether a level measured on the choosing runs fits its place: won often enough on Hard, no
// difficulty below a harder one, and its Standard rate near its target.
Verdict judgeLevel(const ShipOptions& so, int n, const BotSummary& hard, const BotSummary& standard,
                   const BotSummary& easy) {
    const double h = rateOf(hard), s = rateOf(standard), e = rateOf(easy);
    Verdict v;
    v.standard = s;
    v.hard = h;
    v.miss += std::max(0.0, so.hardMin - h);
    // One run in 20 either way is noise the published table allows as well.
    v.miss += std::max(0.0, s - e - 0.05) + std::max(0.0, h - s - 0.05);
    v.miss += std::max(0.0, levelTarget(so, n) - s) + std::max(0.0, s - levelTarget(so, n) - kWindow);
    v.ok = v.miss == 0;
    return v;
}

// The one knob of a level file that sets how hard it is without changing its board: the move
// budget (which also sets the clock of a timed level), or the score target of a level with
// neither limit. Setting t = 0 is the easiest its band allows, `hardest` the hardest.
struct Knob {
    bool steps = true;
    int easiest = 0, hardest = 0;  // t = 0 and t = hardest
    int value(int t) const { return steps ? easiest - t : easiest + t; }
    void set(LevelRecord& l, int t) const { (steps ? l.steps : l.minScore) = value(t); }
};

Knob knobOf(const LevelRecord& l, int n) {
    Knob k;
    k.steps = l.hasCond(Consts::stopConds.Steps) || l.hasCond(Consts::stopConds.Time);
    if (k.steps) {
        const auto [lo, hi] = LevelBuilder::stepsRange(n, stainCount(l, false), stainCount(l, true));
        k.easiest = hi;
        k.hardest = std::max(0, hi - std::max(1, lo));
    } else {
        const auto [lo, hi] = LevelBuilder::minScoreRange(n, l.cols(), l.rows());
        k.easiest = lo;
        k.hardest = hi - lo;
    }
    return k;
}

// The generator seeds itself from the clock divided by a number it draws from 17 to 33, so
// clocks less than 34 s apart often give the same board: each new candidate moves the clock
// past that.
constexpr int kClockStep = 34;

// Boards are drawn this many times over for each candidate played, and the gentlest played:
// a late board of the largest band is seldom won often enough on Hard, and the bot loses
// mostly to many stains, to coloured stains (the move budget counts them twice) and to many
// kinds. All are boards the generator makes for that place.
constexpr int kDrawsPerCandidate = 4;

}  // namespace

int boardLoad(const LevelRecord& l) {
    return stainCount(l, false) + stainCount(l, true) + 4 * l.colorNum;
}

std::vector<LevelRecord> gentlestCandidates(LevelBuilder& builder, int n, int count,
                                            int64_t& clock, bool earlierBoards) {
    const auto [band, pos] = LevelBuilder::bandOf(n);
    std::vector<LevelRecord> drawn;
    const int draws = count * kDrawsPerCandidate;
    for (int c = 0; c < draws; ++c) {
        clock += kClockStep;
        pf::setWallClockOverride(clock);
        // Spread evenly over the places from the band's first to the level's own.
        const int at = earlierBoards ? 1 + (pos - 1) * c / std::max(1, draws - 1) : pos;
        drawn.push_back(builder.runSingle(n, band, at));
    }
    std::stable_sort(drawn.begin(), drawn.end(), [](const LevelRecord& x, const LevelRecord& y) {
        return boardLoad(x) < boardLoad(y);
    });
    drawn.resize(size_t(std::max(0, count)));
    return drawn;
}

int shipCommand(const std::string& outDir, const EvaluateOptions& o, const ShipOptions& so) {
    if (so.chooseSeed == o.seed) {
        std::fprintf(stderr, "the published table must be played on other seeds than the choice\n");
        return 2;
    }
    pf::Storage::makeDirs(outDir);
    const int64_t t0clock = pf::wallClockSeconds();
    pf::setWallClockOverride(t0clock);
    LevelBuilder builder({"", outDir});
    auto t0 = std::chrono::steady_clock::now();
    std::vector<LevelRecord> levels;
    if (so.fromDir.empty()) {
        levels = builder.run();
        std::printf("generated %zu levels in %.3f s (clock %lld)\n", levels.size(), seconds(t0),
                    (long long)t0clock);
    } else {
        for (int n = 1; n <= consts.packNum * consts.levelNumInPack; ++n) {
            auto l = LevelBuilder::readLevelFile(so.fromDir, n);
            if (!l) {
                std::fprintf(stderr, "cannot read level %d from %s\n", n, so.fromDir.c_str());
                return 1;
            }
            levels.push_back(*l);
        }
    }
    const int total = int(levels.size());
    auto kept = [&so](size_t i) {
        return std::find(so.keep.begin(), so.keep.end(), int(i) + 1) != so.keep.end();
    };

    // A level is first played as it stands (its knob where the file or the generator put
    // it). One that fits its place stays. One too hard is set to the hardest setting of its
    // knob, among the easier ones, at which it fits; one too easy to the hardest at which it
    // still does; both found by halving, since a level gets no harder with more moves or a
    // lower target. A level that fits at no setting is made again for its place (the gentlest
    // of several new boards, kClockStep apart on the clock) until one fits; the nearest
    // miss is kept when the rounds run out. As fewer levels are left, each gets more
    // candidates a round, so the rounds stay about as long and the last levels fit sooner.
    std::vector<Verdict> verdicts(size_t(total), Verdict{false, 1e9});
    std::vector<int> tries(size_t(total), 0);
    std::vector<size_t> pending;
    for (int i = 0; i < total; ++i)
        if (!kept(size_t(i))) pending.push_back(size_t(i));
    int64_t clock = t0clock;
    t0 = std::chrono::steady_clock::now();
    // Hard decides most choices near its bound, so it gets twice the runs; Standard, played
    // on the same runs, comes with it when the bot follows the harder difficulties.
    const int runs = 2 * so.chooseRuns;
    auto measure = [&](const std::vector<LevelRecord>& recs, const std::vector<int>& ns) {
        std::vector<Task> stdTasks, hardTasks;
        for (size_t a = 0; a < recs.size(); ++a) {
            stdTasks.push_back({&recs[a], ns[a], 2});
            hardTasks.push_back({&recs[a], ns[a], 1});
        }
        std::vector<std::pair<BotSummary, BotSummary>> out;  // Hard, Standard
        if (o.bot.followHarder) {
            for (const auto& all : runAllTasks(stdTasks, runs, so.chooseSeed, o))
                out.emplace_back(all.front(), all.back());
        } else {
            const auto hard = runTasks(hardTasks, runs, so.chooseSeed, o);
            const auto standard = runTasks(stdTasks, runs, so.chooseSeed, o);
            for (size_t a = 0; a < recs.size(); ++a) out.emplace_back(hard[a], standard[a]);
        }
        return out;
    };
    for (int round = 0; round < so.rounds && !pending.empty(); ++round) {
        if (round > 0 && so.minutes > 0 && seconds(t0) > so.minutes * 60) break;
        struct Slot {
            size_t level;
            LevelRecord rec;
            Knob knob;
            // Halving between a setting known to fit (or -1) and one known not to (or one
            // past the hardest).
            int fits = -1, fails = 0;
            bool done = false;
            BotSummary hard, standard;  // at `fits`, or at the easiest setting when none fits
        };
        std::vector<Slot> slots;
        const int per = round == 0 ? 1 : std::clamp(total / int(pending.size()), 1, 8);
        for (size_t i : pending) {
            const int n = int(i) + 1;
            std::vector<LevelRecord> drawn = round == 0 ? std::vector<LevelRecord>{levels[i]}
                                                        : gentlestCandidates(builder, n, per, clock, so.earlierBoards);
            for (LevelRecord& rec : drawn) {
                Slot sl;
                sl.level = i;
                sl.rec = std::move(rec);
                sl.knob = knobOf(sl.rec, n);
                slots.push_back(std::move(sl));
            }
        }
        for (bool first = true;; first = false) {
            std::vector<size_t> asked;
            std::vector<LevelRecord> recs;
            std::vector<int> at, ns;
            for (size_t k = 0; k < slots.size(); ++k) {
                Slot& sl = slots[k];
                if (sl.done) continue;
                int t;
                if (first && round > 0) {
                    // Most new boards of the late bands fit at no setting: played first at
                    // their easiest, those cost one measurement instead of a whole halving.
                    t = 0;
                } else if (first) {
                    const int now = sl.knob.steps ? sl.knob.easiest - sl.rec.steps
                                                  : sl.rec.minScore - sl.knob.easiest;
                    t = std::clamp(now, 0, sl.knob.hardest);
                } else {
                    if (sl.fails - sl.fits <= 1) {
                        sl.done = true;
                        continue;
                    }
                    t = (sl.fits + sl.fails) / 2;
                }
                asked.push_back(k);
                at.push_back(t);
                ns.push_back(int(sl.level) + 1);
                recs.push_back(sl.rec);
                sl.knob.set(recs.back(), t);
            }
            if (asked.empty()) break;
            const auto measured = measure(recs, ns);
            for (size_t a = 0; a < asked.size(); ++a) {
                Slot& sl = slots[asked[a]];
                const int n = int(sl.level) + 1;
                const auto& [hard, standard] = measured[a];
                const bool fits = rateOf(hard) >= so.hardMin && rateOf(standard) >= levelTarget(so, n);
                const bool tooEasy = rateOf(standard) > levelTarget(so, n) + kWindow;
                if (first) {
                    if (fits && !tooEasy) {
                        sl.fits = at[a];
                        sl.done = true;
                    } else if (fits) {
                        // Harder settings are tried; this one stays if none of them fits.
                        sl.fits = at[a];
                        sl.fails = sl.knob.hardest + 1;
                    } else {
                        sl.fits = -1;
                        sl.fails = at[a];
                    }
                }
                if (fits) {
                    sl.fits = std::max(sl.fits, at[a]);
                    sl.hard = hard;
                    sl.standard = standard;
                } else {
                    if (!first) sl.fails = at[a];
                    // While nothing fits, the last setting tried (the easiest, in the end)
                    // stands in for the level.
                    if (sl.fits < 0) {
                        sl.hard = hard;
                        sl.standard = standard;
                    }
                }
            }
        }
        for (Slot& sl : slots) {
            const size_t i = sl.level;
            const int n = int(i) + 1;
            tries[i] += 1;
            LevelRecord rec = sl.rec;
            // With no fitting setting the easiest stands in (the last one tried).
            sl.knob.set(rec, std::max(0, sl.fits));
            // Easy wins every run Standard wins when the bot follows the harder
            // difficulties; the classic bot's Easy is not measured here.
            const Verdict v = judgeLevel(so, n, sl.hard, sl.standard, sl.standard);
            if (v.miss < verdicts[i].miss) {
                verdicts[i] = v;
                levels[i] = rec;
            }
        }
        std::vector<size_t> still;
        for (size_t i : pending) {
            LevelBuilder::writeLevelFile(outDir, levels[i], int(i) + 1);
            if (!verdicts[i].ok) still.push_back(i);
        }
        pending = std::move(still);
        std::printf("round %d: %zu levels still to fit (%.0f s):", round + 1, pending.size(), seconds(t0));
        for (size_t i : pending) std::printf(" %zu", i + 1);
        std::printf("\n");
        std::fflush(stdout);
    }
    for (int i = 0; i < total; ++i) LevelBuilder::writeLevelFile(outDir, levels[size_t(i)], i + 1);

    std::ostringstream notes;
    notes << "Chosen by `glimmerdew-levels ship` with the clock pinned at " << t0clock;
    if (!so.fromDir.empty()) notes << ", starting from the levels then shipped";
    notes << ": every level was played " << so.chooseRuns << " times on Standard and "
          << 2 * so.chooseRuns << " times on Hard on the seed " << so.chooseSeed
          << " and set to the hardest move budget (or, without a move or time limit, the "
             "highest score target) the generator could have drawn for it at which it was "
             "still won at least "
          << int(std::lround(so.hardMin * 100)) << " % of the time on Hard and reached its "
          << "Standard target (" << int(std::lround(so.firstTarget * 100))
          << " % at level 1 down to " << int(std::lround(so.lastTarget * 100))
          << " % at level 240, and no more than " << int(std::lround(kWindow * 100))
          << " points above it); a level that fitted at no setting was made again for its "
             "place, as the gentlest of "
          << kDrawsPerCandidate << " boards drawn for each one played. ";
    if (so.earlierBoards)
        notes << "The boards were drawn as the generator draws them for any place of the "
                 "level's band up to its own, so a new board may have the fewer stains and "
                 "coloured kinds of an earlier place; the limits are drawn for its own place. ";
    if (!so.keep.empty()) {
        // A pass over a few misfits keeps most levels: name the shorter list.
        const bool fewTouched = 2 * so.keep.size() > size_t(total);
        notes << (fewTouched ? "Only these were played and may have changed:" : "Kept as they were:");
        for (int i = 0; i < total; ++i)
            if (kept(size_t(i)) != fewTouched) notes << " " << i + 1;
        notes << ". ";
    }
    notes << "The table below is played on other seeds.\n\n";
    int remade = 0, missed = 0;
    for (int i = 0; i < total; ++i) {
        if (kept(size_t(i))) continue;
        remade += tries[size_t(i)] > 1;
        missed += !verdicts[size_t(i)].ok;
    }
    notes << remade << " levels made again";
    if (missed > 0) {
        notes << "; " << missed << " levels never fitted and keep their nearest miss:";
        for (int i = 0; i < total; ++i)
            if (!kept(size_t(i)) && !verdicts[size_t(i)].ok) notes << " " << i + 1;
    }
    notes << ".\n";
    std::printf("%d levels made again, %d never fitted\n", remade, missed);

    t0 = std::chrono::steady_clock::now();
    const auto results = evaluateLevels(levels, o);
    std::printf("full evaluation in %.1f s\n", seconds(t0));
    printPacks(results, o);
    writeTable(outDir + "/evaluation.md", evaluationMarkdown(levels, results, o, notes.str()),
               evaluationSvg(results, o));
    return 0;
}
