#include "bot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

namespace {

struct Move {
    bool place = false;
    CellPos a, b;
};

std::vector<Move> legalMoves(const BoardModel& m) {
    std::vector<Move> out;
    for (int c = 1; c <= m.cols(); ++c) {
        for (int r = 1; r <= m.rows(); ++r) {
            const CellPos p{c, r};
            if (!m.isPoint(p)) continue;
            if (m.kindAt(p) == 0) {
                if (m.nextQueueKind() != 0) out.push_back({true, p, p});
                continue;
            }
            for (CellPos q : {CellPos{c + 1, r}, CellPos{c, r + 1}})
                if (m.judgeSwap(p, q) == SwapVerdict::Swap) out.push_back({false, p, q});
        }
    }
    return out;
}

// Every set of three connected playable cells through each cell: the places where a group
// of three could form over a stain.
struct Trios {
    std::vector<std::vector<std::array<int, 3>>> through;  // by cell index
};

Trios findTrios(const BoardModel& m) {
    const int cols = m.cols(), rows = m.rows();
    Trios t;
    t.through.resize(size_t(cols * rows));
    auto idx = [cols](CellPos p) { return (p.row - 1) * cols + (p.col - 1); };
    std::vector<std::array<int, 3>> all;
    for (int c = 1; c <= cols; ++c) {
        for (int r = 1; r <= rows; ++r) {
            // Straight pieces start at their left or top cell, bent ones are the four corners
            // of each 2 x 2 square without one cell.
            const std::vector<std::array<CellPos, 3>> shapes = {
                {{{c, r}, {c + 1, r}, {c + 2, r}}},
                {{{c, r}, {c, r + 1}, {c, r + 2}}},
                {{{c, r}, {c + 1, r}, {c, r + 1}}},
                {{{c, r}, {c + 1, r}, {c + 1, r + 1}}},
                {{{c, r}, {c, r + 1}, {c + 1, r + 1}}},
                {{{c + 1, r}, {c, r + 1}, {c + 1, r + 1}}},
            };
            for (const auto& sh : shapes) {
                if (!m.isPoint(sh[0]) || !m.isPoint(sh[1]) || !m.isPoint(sh[2])) continue;
                all.push_back({idx(sh[0]), idx(sh[1]), idx(sh[2])});
            }
        }
    }
    for (const auto& tr : all)
        for (int i : tr) t.through[size_t(i)].push_back(tr);
    return t;
}

// How good a board looks to a player who wants the level cleared.
double judge(const BoardModel& m, const Trios& trios, double movesLeft) {
    if (m.levelCleared()) return 1e7 + 1e4 * movesLeft + m.score();
    const int cols = m.cols(), rows = m.rows();
    double v = -100.0 * m.stainsLeft() + m.score() + 6.0 * m.scoreMult();
    if (m.minScoreLimit()) {
        v -= 10.0 * std::max(0, *m.minScoreLimit() - m.score());
        v += 15.0 * m.scoreMult();
    }
    auto kindOf = [&m, cols](int i) { return m.kindAt({i % cols + 1, i / cols + 1}); };

    // A stain is nearer to clearing the more candies of a kind it allows already lie in a
    // group of three that could form over it.
    for (int i = 0; i < cols * rows; ++i) {
        const auto t = m.taintAt({i % cols + 1, i / cols + 1});
        if (!t) continue;
        int best = 0;
        for (const auto& tr : trios.through[size_t(i)]) {
            const int k0 = kindOf(tr[0]), k1 = kindOf(tr[1]), k2 = kindOf(tr[2]);
            int n = 0;
            if (*t > 0) {
                n = (k0 == *t) + (k1 == *t) + (k2 == *t);
            } else {
                for (int k : {k0, k1, k2})
                    if (k != 0) n = std::max(n, (k0 == k) + (k1 == k) + (k2 == k));
            }
            best = std::max(best, n);
        }
        v += 30.0 * best;
    }

    // Pairs are groups in waiting; one beside an empty cell can be finished by the next
    // queue candy.
    std::vector<int> comp(size_t(cols * rows), -1);
    std::vector<int> stack;
    const int next = m.nextQueueKind();
    for (int start = 0; start < cols * rows; ++start) {
        const int kind = kindOf(start);
        if (kind == 0 || comp[size_t(start)] >= 0) continue;
        int size = 0;
        bool nearEmpty = false;
        stack.assign(1, start);
        comp[size_t(start)] = start;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const CellPos p{i % cols + 1, i / cols + 1};
            ++size;
            for (CellPos q : {CellPos{p.col - 1, p.row}, CellPos{p.col + 1, p.row},
                              CellPos{p.col, p.row - 1}, CellPos{p.col, p.row + 1}}) {
                if (!m.isPoint(q)) continue;
                const int j = (q.row - 1) * cols + (q.col - 1);
                if (m.kindAt(q) == 0) {
                    nearEmpty = true;
                } else if (m.kindAt(q) == kind && comp[size_t(j)] < 0) {
                    comp[size_t(j)] = start;
                    stack.push_back(j);
                }
            }
        }
        if (size == 2) {
            v += 6;
            if (nearEmpty) v += next == kind ? 12 : 3;
        }
    }
    v += 0.5 * double(m.emptyCells().size()) * (m.queueNum() > 0 ? 1 : 0);
    return v;
}

struct Limits {
    std::optional<int> timeMoves;  // moves the clock allows
};

double movesLeftOf(const BoardModel& m, int made, const Limits& lim) {
    double left = 0;
    if (m.steps()) left = *m.steps();
    if (lim.timeMoves) left = std::max(left, double(*lim.timeMoves - made));
    return left;
}

bool mayMove(const BoardModel& m, int made, const Limits& lim, const BotConfig& cfg) {
    if (!m.canAct()) return false;
    if (lim.timeMoves && made >= *lim.timeMoves) return false;
    return made < cfg.maxMoves;
}

std::optional<MoveReport> apply(BoardModel& m, const Move& mv, pf::Random& rng, bool refill) {
    return mv.place ? m.playPlacement(mv.a, rng, refill) : m.playSwap(mv.a, mv.b);
}

}  // namespace

BotRun botPlay(const LevelRecord& level, int diffLevel, uint64_t seed, const BotConfig& cfg) {
    BoardModel m(level, diffLevel);
    pf::Random rng(seed);
    pf::Random jitter(seed ^ 0x9e3779b97f4a7c15ull);
    pf::Random unused(1);
    Limits lim;
    if (level.maxTimeLimit) lim.timeMoves = int(std::floor(*level.maxTimeLimit / cfg.secondsPerMove));
    const Trios trios = findTrios(m);
    m.playStart();
    int made = 0;
    // Boards already seen: swapping back and forth looks as good as it did a move ago, so a
    // board met again is marked down and the bot moves on.
    std::unordered_set<uint64_t> seen{m.hash() ^ uint64_t(m.score())};
    auto boardKey = [](const BoardModel& b) {
        return b.hash() ^ uint64_t(b.score());
    };
    while (mayMove(m, made, lim, cfg)) {
        const std::vector<Move> moves = legalMoves(m);
        if (moves.empty()) break;
        struct Scored {
            double v;
            size_t i;
        };
        std::vector<Scored> first;
        first.reserve(moves.size());
        for (size_t i = 0; i < moves.size(); ++i) {
            BoardModel c = m;
            apply(c, moves[i], unused, false);
            // A little noise breaks ties differently on every run, as players do.
            double v = judge(c, trios, movesLeftOf(c, made + 1, lim)) + jitter.unit() * 0.01;
            if (seen.count(boardKey(c))) v -= 60;
            first.push_back({v, i});
        }
        std::sort(first.begin(), first.end(), [](const Scored& a, const Scored& b) { return a.v > b.v; });
        size_t best = first.front().i;
        if (first.front().v < 1e7) {
            double bestV = -1e18;
            const size_t k = std::min(first.size(), size_t(std::max(1, cfg.lookahead)));
            for (size_t t = 0; t < k; ++t) {
                BoardModel c = m;
                apply(c, moves[first[t].i], unused, false);
                double v2 = first[t].v;
                if (mayMove(c, made + 1, lim, cfg)) {
                    for (const Move& mv2 : legalMoves(c)) {
                        BoardModel d = c;
                        apply(d, mv2, unused, false);
                        v2 = std::max(v2, judge(d, trios, movesLeftOf(d, made + 2, lim)));
                    }
                }
                const double v = v2 + 0.1 * first[t].v;
                if (v > bestV) {
                    bestV = v;
                    best = first[t].i;
                }
            }
        }
        apply(m, moves[best], rng, true);
        seen.insert(boardKey(m));
        ++made;
    }
    BotRun out;
    out.won = m.levelCleared();
    out.score = m.score();
    out.moves = made;
    out.movesLeft = m.steps();
    if (level.maxTimeLimit)
        out.secondsLeft = int(*level.maxTimeLimit - std::lround(made * cfg.secondsPerMove));
    out.queueLeft = m.queueNum();
    out.stainsLeft = m.stainsLeft();
    return out;
}

BotSummary botEvaluate(const LevelRecord& level, int diffLevel, int runs, uint64_t seed,
                       const BotConfig& cfg) {
    BotSummary s;
    double score = 0, left = 0;
    int leftRuns = 0;
    for (int i = 0; i < runs; ++i) {
        const BotRun r = botPlay(level, diffLevel, seed + uint64_t(i) * 7919, cfg);
        s.runs += 1;
        s.wins += r.won ? 1 : 0;
        score += r.score;
        if (r.won && (r.movesLeft || r.secondsLeft)) {
            double l = r.movesLeft ? *r.movesLeft : 1e9;
            if (r.secondsLeft) l = std::min(l, *r.secondsLeft / cfg.secondsPerMove);
            left += l;
            ++leftRuns;
        }
    }
    s.meanScore = runs > 0 ? score / runs : 0;
    s.meanMovesLeft = leftRuns > 0 ? left / leftRuns : 0;
    return s;
}
