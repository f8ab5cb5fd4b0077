// The level tool: generates, checks, evaluates and ships the 240 level files.
//   glimmerdew-levels generate OUT [--time T]
//   glimmerdew-levels single N BAND POS OUT [--time T]
//   glimmerdew-levels check RESOURCE_DIR OUT [--best FILE]
//   glimmerdew-levels evaluate LEVELS_DIR OUT.md [--runs N] [--threads N] [--seed S] [--seconds S]
//                     [--diffs 1,2,3] [--bot classic] [--boosters R,A] [--notes FILE]
//   glimmerdew-levels ship OUT [--time T] [--runs N] [--threads N] [--seed S] [--choose-seed S]
//                     [--choose-runs N] [--rounds N] [--minutes M] [--targets FIRST,LAST] [--hard-min R] [--earlier-boards 1] [--from LEVELS_DIR [--keep N,M]]
// evaluate writes OUT.md and the plot OUT.svg beside it.
// --time pins the clock the generator seeds itself from, so a run can be repeated exactly.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/consts.h"
#include "evaluate.h"
#include "levels/LevelBuilder.h"
#include "platform/Storage.h"

namespace {

// The command line split in two, so options may stand before, between or after the operands. Only
// the last value of a repeated option survives, since each one overwrites its map entry.
struct Args {
    // The command name comes first, then its operands in order, so main's size checks count the
    // command too.
    std::vector<std::string> pos;
    // Keyed by the name without its dashes: "--runs 5" is stored as opt["runs"] = "5".
    std::map<std::string, std::string> opt;
};

Args parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        std::string s = argv[i];
        // An option takes whatever follows as its value, even another "--" word. One that ends the
        // line has no value and falls through to the operands, where it upsets main's count and
        // brings up the usage text.
        if (s.rfind("--", 0) == 0 && i + 1 < argc) {
            a.opt[s.substr(2)] = argv[++i];
        } else {
            a.pos.push_back(s);
        }
    }
    return a;
}

int usage() {
    std::fprintf(stderr,
                 "usage: glimmerdew-levels generate OUT [--time T]\n"
                 "       glimmerdew-levels single N BAND POS OUT [--time T]\n"
                 "       glimmerdew-levels check RESOURCE_DIR OUT [--best FILE]\n"
                 "       glimmerdew-levels evaluate LEVELS_DIR OUT.md [--runs N] [--threads N]"
                  " [--seed S] [--seconds S] [--diffs 1,2,3] [--bot classic] [--boosters R,A] [--notes FILE]\n"
                 "       glimmerdew-levels ship OUT [--time T] [--runs N] [--threads N] [--seed S]"
                  " [--choose-seed S] [--choose-runs N] [--rounds N] [--minutes M] [--targets FIRST,LAST] [--hard-min R] [--earlier-boards 1] [--from LEVELS_DIR [--keep N,M]]\n");
    return 2;
}

// True only if the whole text is a decimal number: "12x" fails, as does "". `out` is written even
// on failure (12 for "12x"), so callers must test the result before using it.
bool toInt(const std::string& s, long long& out) {
    char* end = nullptr;
    out = std::strtoll(s.c_str(), &end, 10);
    return !s.empty() && end && *end == '\0';
}

// Best results, either a save file holding "characterBestResults" or that table itself.
LevelBuilder::BestResultLookup bestResultsFrom(const std::string& path) {
    auto j = pf::Storage::readJson(path);
    // An empty lookup, the same value main passes when no --best is given.
    if (!j || !j->is_object()) return {};
    pf::Json table = j->contains("characterBestResults") ? (*j)["characterBestResults"] : *j;
    // The table is captured by value because the lookup is called after this function has returned
    // and `j` is gone.
    return [table](int p, int l) -> std::optional<LevelBestResult> {
        // Pack 2, level 5 is sought under "pack2", then "L5". Each key is tested with contains
        // before it is indexed, and an absent one means no best result.
        const std::string pk = "pack" + std::to_string(p), lk = "L" + std::to_string(l);
        if (!table.contains(pk) || !table[pk].is_object() || !table[pk].contains(lk))
            return std::nullopt;
        const pf::Json& r = table[pk][lk];
        if (!r.is_object()) return std::nullopt;
        LevelBestResult b;
        // A field that is missing or not a number takes its default, so a partial entry still
        // counts as a result.
        auto num = [&r](const char* k, double def) {
            return r.contains(k) && r[k].is_number() ? r[k].get<double>() : def;
        };
        b.score = num("score", 0);
        b.time = num("time", 1000000);
        b.steps = num("steps", 1000);
        b.qLeft = num("qLeft", 0);
        return b;
    };
}

// A missing or malformed --time leaves the clock alone without an error.
void pinTime(const Args& a) {
    long long t = 0;
    if (a.opt.count("time") && toInt(a.opt.at("time"), t)) pf::setWallClockOverride(t);
}

}  // namespace

int main(int argc, char** argv) {
    Args a = parse(argc, argv);
    if (a.pos.empty()) return usage();
    // A flag left without its value lands among the words: `ship --help` would otherwise
    // run a whole shipping pass into a folder named "--help".
    for (const std::string& p : a.pos)
        if (p.rfind("-", 0) == 0) return usage();
    const std::string cmd = a.pos[0];
    pinTime(a);

    if (cmd == "generate" && a.pos.size() == 2) {
        pf::Storage::makeDirs(a.pos[1]);
        LevelBuilder b({"", a.pos[1]});
        const auto t0 = std::chrono::steady_clock::now();
        auto levels = b.run();
        const double ms = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - t0).count();
        std::printf("generated %zu levels into %s in %.1f ms (clock %lld)\n", levels.size(),
                    a.pos[1].c_str(), ms, (long long)pf::wallClockSeconds());
        return 0;
    }
    if (cmd == "single" && a.pos.size() == 5) {
        long long n = 0, band = 0, pos = 0;
        if (!toInt(a.pos[1], n) || !toInt(a.pos[2], band) || !toInt(a.pos[3], pos) || n < 1 ||
            band < 1 || band > 5 || pos < 1 || pos > LevelBuilder::bandSize(int(band)))
            return usage();
        pf::Storage::makeDirs(a.pos[4]);
        LevelBuilder b({"", a.pos[4]});
        LevelRecord rec = b.runSingle(int(n), int(band), int(pos));
        if (!LevelBuilder::writeLevelFile(a.pos[4], rec, int(n))) {
            std::fprintf(stderr, "cannot write into %s\n", a.pos[4].c_str());
            return 1;
        }
        std::printf("level %lld written into %s\n", n, a.pos[4].c_str());
        return 0;
    }
    if (cmd == "check" && a.pos.size() == 3) {
        pf::Storage::makeDirs(a.pos[2]);
        LevelBuilder b({a.pos[1], a.pos[2]});
        b.existingLevelsCheck(a.opt.count("best") ? bestResultsFrom(a.opt.at("best"))
                                                  : LevelBuilder::BestResultLookup{});
        std::printf("report written to %s/levelsCheck.txt\n", a.pos[2].c_str());
        return 0;
    }
    if (cmd == "evaluate" && a.pos.size() == 3) {
        EvaluateOptions o = evaluateOptionsFrom(a.opt);
        std::string notes;
        if (a.opt.count("notes")) {
            auto text = pf::Storage::readFile(a.opt.at("notes"));
            if (!text) {
                std::fprintf(stderr, "cannot read %s\n", a.opt.at("notes").c_str());
                return 1;
            }
            notes = *text;
            if (!notes.empty() && notes.back() != '\n') notes += '\n';
        }
        return evaluateCommand(a.pos[1], a.pos[2], o, notes);
    }
    if (cmd == "ship" && a.pos.size() == 2) {
        EvaluateOptions o = evaluateOptionsFrom(a.opt);
        ShipOptions so;
        long long v = 0;
        if (a.opt.count("choose-seed") && toInt(a.opt.at("choose-seed"), v)) so.chooseSeed = uint64_t(v);
        if (a.opt.count("choose-runs") && toInt(a.opt.at("choose-runs"), v)) so.chooseRuns = std::max(1, int(v));
        if (a.opt.count("rounds") && toInt(a.opt.at("rounds"), v)) so.rounds = std::max(1, int(v));
        if (a.opt.count("minutes")) so.minutes = std::max(0.0, std::atof(a.opt.at("minutes").c_str()));
        if (a.opt.count("targets")) {
            // "FIRST,LAST": the Standard rates sought at the first and the last level.
            const std::string& t = a.opt.at("targets");
            const size_t comma = t.find(',');
            if (comma == std::string::npos) return usage();
            so.firstTarget = std::clamp(std::atof(t.c_str()), 0.0, 1.0);
            so.lastTarget = std::clamp(std::atof(t.c_str() + comma + 1), 0.0, 1.0);
        }
        if (a.opt.count("hard-min"))
            so.hardMin = std::clamp(std::atof(a.opt.at("hard-min").c_str()), 0.0, 1.0);
        if (a.opt.count("earlier-boards")) so.earlierBoards = a.opt.at("earlier-boards") == "1";
        if (a.opt.count("from")) so.fromDir = a.opt.at("from");
        if (a.opt.count("keep")) {
            std::stringstream ss(a.opt.at("keep"));
            std::string part;
            while (std::getline(ss, part, ','))
                if (toInt(part, v) && v >= 1) so.keep.push_back(int(v));
        }
        return shipCommand(a.pos[1], o, so);
    }
    return usage();
}
