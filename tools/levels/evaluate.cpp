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
std::vector<BotSummary> runTasks(const std::vector<Task>& tasks, int runs, uint64_t seed,
                                 const EvaluateOptions& o) {
    std::vector<BotSummary> out(tasks.size());
    std::atomic<size_t> next{0};
    auto worker = [&]() {
        for (size_t t = next++; t < tasks.size(); t = next++) {
            const Task& k = tasks[t];
            const LevelRecord play = completeForPlay(*k.file, k.n, k.diff);
            out[t] = botEvaluate(play, k.diff, runs, seed + uint64_t(k.n) * 1000003, o.bot);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threadCount(o); ++i) pool.emplace_back(worker);
    for (auto& th : pool) th.join();
    return out;
}

}  // namespace

std::vector<std::vector<BotSummary>> evaluateLevels(const std::vector<LevelRecord>& levels,
                                                    const EvaluateOptions& o) {
    // Large boards first: the last tasks to finish are then small ones, and the threads end
    // together.
    std::vector<Task> tasks;
    for (size_t li = levels.size(); li-- > 0;)
        for (int d : o.diffs) tasks.push_back({&levels[li], int(li) + 1, d});
    const std::vector<BotSummary> flat = runTasks(tasks, o.runs, o.seed, o);
    std::vector<std::vector<BotSummary>> results(levels.size(),
                                                 std::vector<BotSummary>(o.diffs.size()));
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
       << " + n x 1000003 + i x 7919, the same runs on every difficulty. ";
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
    if (!writeTable(outFile, evaluationMarkdown(levels, results, o, ""), evaluationSvg(results, o))) {
        std::fprintf(stderr, "cannot write %s\n", outFile.c_str());
        return 1;
    }
    printPacks(results, o);
    return 0;
}

namespace {

// The Standard win rate a level should have: from 97 % at level 1 down to 30 % at level 240
// in even steps, so the packs come out near 93 % and 34 %, inside the bounds the published
// table must keep (85 % and 25 %): the rates the levels were chosen on do not carry over
// exactly to other runs.
constexpr double kFirstLevel = 0.97, kLastLevel = 0.30;
// How far a level's Standard rate may lie from its target, and how often it must be won on
// Hard (twice what the published runs must show: 3 in 20).
constexpr double kWindow = 0.15, kHardMin = 0.30;

double levelTarget(int n) {
    const int last = consts.packNum * consts.levelNumInPack;
    return kFirstLevel - (kFirstLevel - kLastLevel) * double(n - 1) / std::max(1, last - 1);
}

struct Verdict {
    bool ok = false;
    double miss = 0;  // how far from acceptable, for keeping the nearest miss
    double standard = 0, hard = 0;  // the rates measured
};

// Whether a level measured on the choosing runs fits its place: won often enough on Hard, no
// difficulty below a harder one, and its Standard rate near its target.
Verdict judgeLevel(int n, const BotSummary& hard, const BotSummary& standard,
                   const BotSummary& easy) {
    const double h = double(hard.wins) / std::max(1, hard.runs);
    const double s = double(standard.wins) / std::max(1, standard.runs);
    const double e = double(easy.wins) / std::max(1, easy.runs);
    Verdict v;
    v.standard = s;
    v.hard = h;
    v.miss += std::max(0.0, kHardMin - h);
    // One run in 20 either way is noise the published table allows as well.
    v.miss += std::max(0.0, s - e - 0.05) + std::max(0.0, h - s - 0.05);
    v.miss += std::max(0.0, std::fabs(s - levelTarget(n)) - kWindow);
    v.ok = v.miss == 0;
    return v;
}

}  // namespace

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
    std::vector<LevelRecord> levels = builder.run();
    std::printf("generated %zu levels in %.3f s (clock %lld)\n", levels.size(), seconds(t0),
                (long long)t0clock);

    // Every level is played on the choosing runs, Standard first; Hard and Easy only for those
    // whose Standard rate fits. A level that does not fit is made again for its place (the
    // clock moved on a second, so the generator reseeds differently) until one fits; the
    // nearest miss is kept when the rounds run out. As fewer levels are left, each gets more
    // candidates a round, so the rounds stay about as long and the last levels fit sooner.
    const int total = int(levels.size());
    std::vector<Verdict> verdicts(size_t(total), Verdict{false, 1e9});
    std::vector<int> tries(size_t(total), 0);
    std::vector<size_t> pending(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) pending[size_t(i)] = size_t(i);
    int64_t clock = t0clock;
    t0 = std::chrono::steady_clock::now();
    auto rateOf = [](const BotSummary& b) { return double(b.wins) / std::max(1, b.runs); };
    for (int round = 0; round < so.rounds && !pending.empty(); ++round) {
        struct Slot {
            size_t level;
            LevelRecord rec;
        };
        std::vector<Slot> slots;
        const int per = round == 0 ? 1 : std::clamp(total / int(pending.size()), 1, 8);
        for (size_t i : pending) {
            const int n = int(i) + 1;
            const auto [band, pos] = LevelBuilder::bandOf(n);
            for (int c = 0; c < per; ++c) {
                if (round > 0) pf::setWallClockOverride(++clock);
                slots.push_back({i, round == 0 ? levels[i] : builder.runSingle(n, band, pos)});
            }
        }
        std::vector<Task> std2;
        for (const Slot& sl : slots) std2.push_back({&sl.rec, int(sl.level) + 1, 2});
        const auto standard = runTasks(std2, so.chooseRuns, so.chooseSeed, o);
        std::vector<Task> hardTasks, easyTasks;
        std::vector<size_t> fitting;
        for (size_t k = 0; k < slots.size(); ++k) {
            const size_t i = slots[k].level;
            const int n = int(i) + 1;
            const double target = levelTarget(n);
            const double st = rateOf(standard[k]);
            tries[i] += 1;
            if (std::fabs(st - target) > kWindow || st < kHardMin) {
                // Nothing measured on all three yet: keep the level whose Standard rate is nearest.
                const double miss = 1e8 + std::fabs(st - target);
                if (verdicts[i].miss >= 1e8 && miss < verdicts[i].miss) {
                    verdicts[i] = {false, miss, st, 0};
                    levels[i] = slots[k].rec;
                }
                continue;
            }
            fitting.push_back(k);
            hardTasks.push_back({&slots[k].rec, n, 1});
            easyTasks.push_back({&slots[k].rec, n, 3});
        }
        // Hard decides most choices near the bound, so it gets twice the runs.
        const auto hard = runTasks(hardTasks, 2 * so.chooseRuns, so.chooseSeed, o);
        const auto easy = runTasks(easyTasks, so.chooseRuns, so.chooseSeed, o);
        for (size_t f = 0; f < fitting.size(); ++f) {
            const size_t k = fitting[f];
            const size_t i = slots[k].level;
            const Verdict v = judgeLevel(int(i) + 1, hard[f], standard[k], easy[f]);
            if (v.miss < verdicts[i].miss) {
                verdicts[i] = v;
                levels[i] = slots[k].rec;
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

    // Within a pack the levels of one board size are put in order of their Standard rate,
    // easiest first, so the rate falls level by level. A level file holds nothing of its
    // number but what its pack gives a timed level (the time factor) and the booster gates, so
    // timed levels and levels 1 to 5 stay where they are and the others move among their
    // places. Levels never move between packs: the pack rates stay what their targets made.
    for (int first = 1; first <= total; first += consts.levelNumInPack) {
        const int last = std::min(total, first + consts.levelNumInPack - 1);
        const int lastBand = LevelBuilder::bandOf(last).first;
        for (int band = LevelBuilder::bandOf(first).first; band <= lastBand; ++band) {
            std::vector<size_t> places;
            for (int n = first; n <= last; ++n)
                if (LevelBuilder::bandOf(n).first == band && n >= consts.allowRemoveBallsFromLevel &&
                    !levels[size_t(n - 1)].hasCond(Consts::stopConds.Time))
                    places.push_back(size_t(n - 1));
            std::vector<size_t> order = places;
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t c) {
                if (verdicts[a].standard != verdicts[c].standard) return verdicts[a].standard > verdicts[c].standard;
                return verdicts[a].hard > verdicts[c].hard;
            });
            std::vector<LevelRecord> recs;
            std::vector<Verdict> vs;
            for (size_t i : order) {
                recs.push_back(levels[i]);
                vs.push_back(verdicts[i]);
            }
            for (size_t k = 0; k < places.size(); ++k) {
                levels[places[k]] = recs[k];
                verdicts[places[k]] = vs[k];
            }
        }
    }
    for (int i = 0; i < total; ++i) LevelBuilder::writeLevelFile(outDir, levels[size_t(i)], i + 1);

    std::ostringstream notes;
    notes << "Chosen by `glimmerdew-levels ship` with the clock pinned at " << t0clock
          << ": every level was played " << so.chooseRuns
          << " times per difficulty on the seed " << so.chooseSeed
          << " (Hard twice as often) and made again for its place until it was won at least "
          << int(std::lround(kHardMin * 100)) << " % of the time on Hard, no difficulty more "
          << "than one run in 20 below a harder one, and its Standard rate within "
          << int(std::lround(kWindow * 100)) << " points of its target ("
          << int(std::lround(kFirstLevel * 100)) << " % at level 1 down to "
          << int(std::lround(kLastLevel * 100))
          << " % at level 240); then within each pack the levels of each board size were put "
             "in order of their Standard rate on those runs, easiest first (timed levels, whose "
             "limit depends on their pack, and levels 1 to 5, which come before the boosters, "
             "stay in place). "
             "The table below is played on other seeds.\n\n";
    int remade = 0, missed = 0;
    for (int i = 0; i < total; ++i) {
        remade += tries[size_t(i)] > 1;
        missed += !verdicts[size_t(i)].ok;
    }
    notes << remade << " levels made again";
    if (missed > 0) {
        notes << "; " << missed << " levels never fitted and keep their nearest miss:";
        for (int i = 0; i < total; ++i)
            if (!verdicts[size_t(i)].ok) notes << " " << i + 1;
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
