#include "bot.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <unordered_set>

namespace {

struct Move {
    enum Kind { Swap, Place, Remove, Add } kind = Swap;
    CellPos a, b;
    int addKind = 0;  // Add: the candy chosen from the popup, placed on `a` at once
};

// Boosters in hand.
struct Stock {
    int removes = 0, adds = 0;
    Stock after(const Move& mv) const {
        return {removes - (mv.kind == Move::Remove), adds - (mv.kind == Move::Add)};
    }
};

// The add-candy popup as it opened for one move: the kinds it offers and the refill kind that
// joins the buffer with the chosen candy.
struct Offer {
    std::vector<int> kinds;
    int refillKind = 1;
};

Offer openPopup(int colorNum, pf::Random& rng) {
    Offer o;
    o.refillKind = rng.range(1, colorNum);
    std::vector<int> all;
    for (int k = 1; k <= colorNum; ++k) all.push_back(k);
    while (int(o.kinds.size()) < std::min(4, colorNum)) {
        const int pick = rng.range(1, int(all.size())) - 1;
        o.kinds.push_back(all[size_t(pick)]);
        all.erase(all.begin() + pick);
    }
    return o;
}

struct Gates {
    bool remove = false, add = false;  // the level allows the booster
};

std::vector<Move> legalMoves(const BoardModel& m, const Stock& stock, const Gates& gates,
                             const Offer* offer) {
    std::vector<Move> out;
    for (int c = 1; c <= m.cols(); ++c) {
        for (int r = 1; r <= m.rows(); ++r) {
            const CellPos p{c, r};
            if (!m.isPoint(p)) continue;
            const int kind = m.kindAt(p);
            if (kind == 0) {
                if (m.nextQueueKind() != 0) out.push_back({Move::Place, p, p});
                continue;
            }
            for (CellPos q : {CellPos{c + 1, r}, CellPos{c, r + 1}})
                if (m.judgeSwap(p, q) == SwapVerdict::Swap) out.push_back({Move::Swap, p, q});
            // A removed candy clears the stain under it when the stain allows its kind; that
            // is the one thing a removal does that no move does better.
            const auto t = m.taintAt(p);
            if (gates.remove && stock.removes > 0 && t && (*t == 0 || *t == kind))
                out.push_back({Move::Remove, p, p});
        }
    }
    // An added candy joins the end of the queue, so it can be placed at once only when the
    // queue is used up.
    if (offer && gates.add && stock.adds > 0 && m.nextQueueKind() == 0)
        for (CellPos e : m.emptyCells())
            for (int k : offer->kinds) out.push_back({Move::Add, e, e, k});
    return out;
}

// Every set of three connected playable cells through each cell: the places where a group
// of three could form over a stain.
struct Trios {
    std::vector<std::vector<std::array<int, 3>>> through;  // by cell index
    std::vector<std::array<int, 4>> neighbours;  // playable orthogonal neighbours, -1: none
    std::vector<int> stained;                     // cells with a stain at the start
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
    t.neighbours.resize(size_t(cols * rows));
    for (int i = 0; i < cols * rows; ++i) {
        const CellPos p{i % cols + 1, i / cols + 1};
        const CellPos around[4] = {{p.col - 1, p.row}, {p.col + 1, p.row}, {p.col, p.row - 1}, {p.col, p.row + 1}};
        for (int k = 0; k < 4; ++k)
            t.neighbours[size_t(i)][size_t(k)] = m.isPoint(around[k]) ? idx(around[k]) : -1;
        if (m.taintAt(p)) t.stained.push_back(i);
    }
    return t;
}

// How good a board looks to a player who wants the level cleared.
// `points` turns the board's score into the points the bot weighs it in.
double judge(const BoardModel& m, const Trios& trios, double movesLeft, double points) {
    if (m.levelCleared()) return 1e7 + 1e4 * movesLeft + points * m.score();
    const int cols = m.cols(), rows = m.rows();
    double v = -100.0 * m.stainsLeft() + points * m.score() + 6.0 * m.scoreMult();
    if (m.minScoreLimit()) {
        v -= 10.0 * points * std::max(0, *m.minScoreLimit() - m.score());
        v += 15.0 * m.scoreMult();
    }
    // The board read once: the judge looks at each cell many times.
    thread_local std::vector<int> kinds, comp, stack;
    const int cells = cols * rows;
    kinds.resize(size_t(cells));
    for (int i = 0; i < cells; ++i) kinds[size_t(i)] = m.kindAt({i % cols + 1, i / cols + 1});

    // A stain is nearer to clearing the more candies of a kind it allows already lie in a
    // group of three that could form over it. Stains are only ever cleared, so the cells
    // stained at the start are the only ones to look at.
    for (int i : trios.stained) {
        const int t = m.stainsLeft() > 0 ? m.taintAt({i % cols + 1, i / cols + 1}).value_or(-1) : -1;
        if (t < 0) continue;
        int best = 0;
        for (const auto& tr : trios.through[size_t(i)]) {
            const int k0 = kinds[size_t(tr[0])], k1 = kinds[size_t(tr[1])], k2 = kinds[size_t(tr[2])];
            int n = 0;
            if (t > 0) {
                n = (k0 == t) + (k1 == t) + (k2 == t);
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
    comp.assign(size_t(cells), -1);
    const int next = m.nextQueueKind();
    for (int start = 0; start < cells; ++start) {
        const int kind = kinds[size_t(start)];
        if (kind == 0 || comp[size_t(start)] >= 0) continue;
        int size = 0;
        bool nearEmpty = false;
        stack.assign(1, start);
        comp[size_t(start)] = start;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            ++size;
            for (int j : trios.neighbours[size_t(i)]) {
                if (j < 0) continue;
                if (kinds[size_t(j)] == 0) {
                    nearEmpty = true;
                } else if (kinds[size_t(j)] == kind && comp[size_t(j)] < 0) {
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

// Moves left under the tighter of the level's limits; none on a level without limits.
std::optional<int> limitLeft(const BoardModel& m, int made, const Limits& lim) {
    std::optional<int> left = m.steps();
    if (lim.timeMoves) left = std::min(left.value_or(INT_MAX), *lim.timeMoves - made);
    return left;
}

bool mayMove(const BoardModel& m, int made, const Limits& lim, const BotConfig& cfg) {
    if (!m.canAct()) return false;
    if (lim.timeMoves && made >= *lim.timeMoves) return false;
    return made < cfg.maxMoves;
}

std::optional<MoveReport> apply(BoardModel& m, const Move& mv, pf::Random& rng, bool refill,
                                const Offer* offer) {
    switch (mv.kind) {
        case Move::Swap: return m.playSwap(mv.a, mv.b);
        case Move::Place: return m.playPlacement(mv.a, rng, refill);
        case Move::Remove: return m.playRemoveCandy(mv.a);
        case Move::Add:
            m.addQueueCandy(mv.addKind, offer ? offer->refillKind : 1);
            return m.playPlacement(mv.a, rng, refill);
    }
    return std::nullopt;
}

// A booster spent is worth more than a stain: the bot keeps them for a move that wins or
// clears more than one stain's worth.
constexpr double kBoosterCost = 150;

double boosterCost(const Move& mv) { return mv.kind == Move::Remove || mv.kind == Move::Add ? kBoosterCost : 0; }

}  // namespace

namespace {

// One difficulty's board as the bot plays it: its own limits, its own refill stream from the
// run's seed, and the points its scores are weighed in.
struct Side {
    BoardModel m;
    Limits lim;
    pf::Random rng;
    double points = 1;
    std::optional<int> timeLimit;  // seconds
    BotRun out;
    bool over = false;
};

Side sideFor(const LevelRecord& level, int diffLevel, uint64_t seed, const BotConfig& cfg) {
    Side s{BoardModel(level, diffLevel), {}, pf::Random(seed),
           cfg.hardPoints ? std::pow(1.2, diffLevel - 1) : 1.0, level.maxTimeLimit, {}, false};
    if (level.maxTimeLimit) s.lim.timeMoves = int(std::floor(*level.maxTimeLimit / cfg.secondsPerMove));
    return s;
}

void finish(Side& s, int made, const BotConfig& cfg) {
    s.over = true;
    s.out.won = s.m.levelCleared();
    s.out.score = s.m.score();
    s.out.moves = made;
    s.out.movesLeft = s.m.steps();
    if (s.timeLimit) s.out.secondsLeft = int(*s.timeLimit - std::lround(made * cfg.secondsPerMove));
    s.out.queueLeft = s.m.queueNum();
    s.out.stainsLeft = s.m.stainsLeft();
}

}  // namespace

std::vector<BotRun> botPlayAll(const LevelRecord& level, int diffLevel, uint64_t seed, const BotConfig& cfg) {
    // Hardest first, the difficulty played last.
    std::vector<Side> sides;
    if (cfg.followHarder) {
        for (int d = Consts::diffLevels.Hard; d < diffLevel; ++d) {
            pf::Random images(1);
            LevelRecord harder = LevelBuilder::completeLevel(level, level.packId, level.levelIndex, d,
                                                             LevelBuilder::kDefaultResFrames, images);
            harder.resList = level.resList;
            sides.push_back(sideFor(harder, d, seed, cfg));
        }
    }
    sides.push_back(sideFor(level, diffLevel, seed, cfg));
    pf::Random jitter(seed ^ 0x9e3779b97f4a7c15ull);
    pf::Random popup(seed ^ 0xc2b2ae3d27d4eb4full);
    pf::Random unused(1);
    const Gates gates{level.levelIndex >= consts.allowRemoveBallsFromLevel,
                      level.levelIndex >= consts.allowAddBallsFromLevel};
    Stock stock{std::max(0, cfg.removeBalls), std::max(0, cfg.addBalls)};
    const Trios trios = findTrios(sides.back().m);
    for (Side& s : sides) s.m.playStart();
    int made = 0;
    // Boards already seen: swapping back and forth looks as good as it did a move ago, so a
    // board met again is marked down and the bot moves on.
    auto boardKey = [](const BoardModel& b) {
        return b.hash() ^ uint64_t(b.score());
    };
    std::unordered_set<uint64_t> seen{boardKey(sides.front().m)};
    for (;;) {
        for (Side& sd : sides)
            if (!sd.over && !mayMove(sd.m, made, sd.lim, cfg)) finish(sd, made, cfg);
        // The hardest difficulty that can still go on chooses the move. An easier one that is
        // over (won sooner) takes no more moves; a harder one still going plays on to its own
        // end, as it would alone.
        size_t g = 0;
        while (g < sides.size() && sides[g].over) ++g;
        if (g == sides.size()) break;
        const BoardModel& m = sides[g].m;
        const Limits& lim = sides[g].lim;
        const double points = sides[g].points;
        // The popup is opened only when an added candy could be placed at once.
        std::optional<Offer> offer;
        if (gates.add && stock.adds > 0 && m.nextQueueKind() == 0 && !m.emptyCells().empty())
            offer = openPopup(m.colorNum(), popup);
        const Offer* off = offer ? &*offer : nullptr;
        const std::vector<Move> moves = legalMoves(m, stock, gates, off);
        if (moves.empty()) break;
        struct Scored {
            double v;
            size_t i;
        };
        std::vector<Scored> first;
        first.reserve(moves.size());
        // Scratch boards are assigned rather than built, so their storage is reused.
        BoardModel c = m, d = m;
        for (size_t i = 0; i < moves.size(); ++i) {
            c = m;
            apply(c, moves[i], unused, false, off);
            // A little noise breaks ties differently on every run, as players do.
            double v = judge(c, trios, movesLeftOf(c, made + 1, lim), points) -
                       boosterCost(moves[i]) + jitter.unit() * 0.01;
            if (seen.count(boardKey(c))) v -= 60;
            first.push_back({v, i});
        }
        std::sort(first.begin(), first.end(), [](const Scored& a, const Scored& b) { return a.v > b.v; });
        size_t best = first.front().i;
        if (first.front().v < 1e7 - kBoosterCost) {
            const std::optional<int> left = limitLeft(m, made, lim);
            const int width = left && *left <= cfg.endgameMoves
                                  ? std::max(cfg.lookahead, cfg.endgameLookahead)
                                  : cfg.lookahead;
            double bestV = -1e18;
            const size_t k = std::min(first.size(), size_t(std::max(1, width)));
            for (size_t t = 0; t < k; ++t) {
                const Move& mv = moves[first[t].i];
                c = m;
                apply(c, mv, unused, false, off);
                double v2 = first[t].v;
                if (mayMove(c, made + 1, lim, cfg)) {
                    // The next popup's offer is not known yet: no added candy a move ahead.
                    for (const Move& mv2 : legalMoves(c, stock.after(mv), gates, nullptr)) {
                        d = c;
                        apply(d, mv2, unused, false, nullptr);
                        v2 = std::max(v2, judge(d, trios, movesLeftOf(d, made + 2, lim), points) -
                                              boosterCost(mv) - boosterCost(mv2));
                    }
                }
                const double v = v2 + 0.1 * first[t].v;
                if (v > bestV) {
                    bestV = v;
                    best = first[t].i;
                }
            }
        }
        const Move chosen = moves[best];
        // The harder boards that are over stay as they ended; the others take the move, each
        // drawing its refill from its own stream, so they stay alike.
        for (size_t s = g; s < sides.size(); ++s) {
            if (sides[s].over) continue;
            apply(sides[s].m, chosen, sides[s].rng, true, off);
            sides[s].out.removesUsed += chosen.kind == Move::Remove;
            sides[s].out.addsUsed += chosen.kind == Move::Add;
        }
        stock = stock.after(chosen);
        seen.insert(boardKey(sides[g].m));
        ++made;
    }
    std::vector<BotRun> runs;
    for (Side& sd : sides) {
        if (!sd.over) finish(sd, made, cfg);
        runs.push_back(sd.out);
    }
    return runs;
}

BotRun botPlay(const LevelRecord& level, int diffLevel, uint64_t seed, const BotConfig& cfg) {
    return botPlayAll(level, diffLevel, seed, cfg).back();
}

std::vector<BotSummary> botEvaluateAll(const LevelRecord& level, int diffLevel, int runs,
                                       uint64_t seed, const BotConfig& cfg) {
    std::vector<BotSummary> out;
    std::vector<double> score, left;
    std::vector<int> leftRuns;
    for (int i = 0; i < runs; ++i) {
        const std::vector<BotRun> all = botPlayAll(level, diffLevel, seed + uint64_t(i) * 7919, cfg);
        out.resize(all.size());
        score.resize(all.size());
        left.resize(all.size());
        leftRuns.resize(all.size());
        for (size_t k = 0; k < all.size(); ++k) {
            const BotRun& r = all[k];
            BotSummary& s = out[k];
            s.runs += 1;
            s.wins += r.won ? 1 : 0;
            s.boostersUsed += r.removesUsed + r.addsUsed;
            score[k] += r.score;
            if (r.won && (r.movesLeft || r.secondsLeft)) {
                double l = r.movesLeft ? *r.movesLeft : 1e9;
                if (r.secondsLeft) l = std::min(l, *r.secondsLeft / cfg.secondsPerMove);
                left[k] += l;
                ++leftRuns[k];
            }
        }
    }
    for (size_t k = 0; k < out.size(); ++k) {
        out[k].meanScore = runs > 0 ? score[k] / runs : 0;
        out[k].meanMovesLeft = leftRuns[k] > 0 ? left[k] / leftRuns[k] : 0;
    }
    if (out.empty()) out.resize(cfg.followHarder ? size_t(std::max(1, diffLevel)) : 1);
    return out;
}

BotSummary botEvaluate(const LevelRecord& level, int diffLevel, int runs, uint64_t seed,
                       const BotConfig& cfg) {
    return botEvaluateAll(level, diffLevel, runs, seed, cfg).back();
}
