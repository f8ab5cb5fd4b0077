/*
 * Keeps the rules of a candy board without drawing it: cells, queue, refill buffer, stains, score
 * and steps. A play call changes the board, then closeMove groups equal neighbours, hands out
 * groups of three or more, plays their removals and scores on a simulated clock and updates the
 * streak. Removed cells go back to m_emptyCells, from which a refill picks its place. Groups
 * describe the board only until it changes, so swaps, placements and single removals clear them
 * first.
 */
#include "play/boardModel.h"

#include <algorithm>

#include "core/consts.h"

BoardModel::BoardModel(const LevelRecord& level, int diffLevel)
    : m_cols(level.cols()),
      m_rows(level.rows()),
      m_colorNum(level.colorNum),
      m_diff(diffLevel),
      m_cells(size_t(std::max(0, level.cols() * level.rows()))),
      m_steps(level.stepsLimit),
      m_minScoreLimit(level.minScoreLimit) {
    for (int c = 1; c <= m_cols; ++c) {
        for (int r = 1; r <= m_rows; ++r) {
            const LevelCell* lc = level.cell(c, r);
            if (!lc || lc->type != Consts::cellType.Point) continue;
            Cell& cell = m_cells[size_t(at({c, r}))];
            cell.point = true;
            // Kinds beyond the level's colours are pulled into range: 9 with 5 colours becomes 5.
            // 0 stays an empty cell.
            cell.id = int8_t(std::clamp(lc->id, 0, m_colorNum));
            // The order of this list matters: a refill picks from it by index and hash() mixes it
            // in, so another scan order would give other refills for the same draws.
            if (cell.id == 0) m_emptyCells.push_back({c, r});
            if (lc->taintId) {
                cell.taint = int8_t(*lc->taintId);
                ++m_stainsLeft;
            }
        }
    }
    // The draws alternate, queue slot then refill entry, so a queueSeed names both.
    pf::Random rng{uint64_t(level.queueSeed)};
    for (int i = 0; i < level.queueSize; ++i) {
        m_queue.push_back(rng.range(1, m_colorNum));
        m_cmp.push_back(rng.range(1, m_colorNum));
    }
    m_queueNum = int(m_queue.size());
}

BoardModel::BoardModel(const LevelRecord& board, std::vector<int> queue, std::vector<int> refill)
    : BoardModel(board, Consts::DefaultDiffLevel) {
    m_queue = std::move(queue);
    m_queueNum = int(m_queue.size());
    m_cmp = std::move(refill);
    m_cmpHead = 0;
    // The level's own empty cells are forgotten here, so only cells emptied by later removals can
    // be refilled.
    m_emptyCells.clear();
}

bool BoardModel::isPoint(CellPos p) const { return inside(p) && m_cells[size_t(at(p))].point; }

int BoardModel::kindAt(CellPos p) const { return isPoint(p) ? m_cells[size_t(at(p))].id : 0; }

std::optional<int> BoardModel::taintAt(CellPos p) const {
    if (!isPoint(p) || m_cells[size_t(at(p))].taint < 0) return std::nullopt;
    return m_cells[size_t(at(p))].taint;
}

int BoardModel::nextQueueKind() const {
    // The index counts from 1. Past the end the answer is 0, which placeFromQueue takes as a queue
    // used up.
    return m_useQueueIndex <= int(m_queue.size()) ? m_queue[size_t(m_useQueueIndex - 1)] : 0;
}

std::vector<int> BoardModel::refillBuffer() const {
    return {m_cmp.begin() + std::ptrdiff_t(m_cmpHead), m_cmp.end()};
}

bool BoardModel::canAct() const { return !m_levelEnded && (!m_steps || *m_steps > 0); }

std::vector<MatchGroup> BoardModel::groups() const {
    std::vector<MatchGroup> out;
    for (size_t g = 0; g < m_groupIds.size(); ++g)
        if (m_groupLive[g]) out.push_back(groupAt(g));
    return out;
}

// Folds in each value byte by byte, lowest first, so the order of the mix calls is part of the
// result. Of the queue and refill buffer only the positions reached go in.
uint64_t BoardModel::hash() const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](int64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= uint64_t(v >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    };
    mix(m_cols);
    mix(m_rows);
    // The casts to uint8_t keep a taint of -1 at 255 in its own byte instead of setting all the
    // bits above.
    for (const Cell& c : m_cells)
        mix(int64_t(c.point) | int64_t(uint8_t(c.id)) << 8 | int64_t(uint8_t(c.taint)) << 16);
    for (const CellPos& p : m_emptyCells) mix(at(p));
    mix(m_useQueueIndex);
    mix(m_queueNum);
    mix(int64_t(m_cmpHead));
    mix(m_score);
    mix(m_scoreMult);
    mix(m_steps.value_or(-1));
    return h;
}

// Without from, the candy comes from the queue. An empty target or one of the same kind shakes at
// any distance, as that is tested before adjacency. After that only direct neighbours swap: (2,3)
// to (3,3) sums to 1, while (2,3) to (3,4) sums to 2 and is ignored.
SwapVerdict BoardModel::judgeSwap(std::optional<CellPos> from, std::optional<CellPos> target,
                                  int queueKind) const {
    const int kind = from ? kindAt(*from) : queueKind;
    const int other = target ? kindAt(*target) : 0;
    if (other == 0 || other == kind) return SwapVerdict::Shake;
    if (!from) return SwapVerdict::Ignore;
    const int dc = std::abs(from->col - target->col), dr = std::abs(from->row - target->row);
    return dc + dr == 1 ? SwapVerdict::Swap : SwapVerdict::Ignore;
}

bool BoardModel::swapPoints(CellPos a, CellPos b) {
    // judgeSwap does not turn down an empty start cell, so that is tested here. Only the ids
    // change places afterwards; stains stay with their cells.
    if (kindAt(a) == 0 || judgeSwap(a, b) != SwapVerdict::Swap) return false;
    clearGroups();
    std::swap(m_cells[size_t(at(a))].id, m_cells[size_t(at(b))].id);
    return true;
}

std::optional<Placement> BoardModel::placeFromQueue(CellPos c) {
    // The queue is checked before the cell leaves the empty list, so that a placement with
    // the queue used up leaves the cell where a refill can still find it.
    const int kind = nextQueueKind();
    if (kind == 0 || !isPoint(c) || kindAt(c) != 0) return std::nullopt;
    clearGroups();
    m_emptyCells.erase(std::remove(m_emptyCells.begin(), m_emptyCells.end(), c),
                       m_emptyCells.end());
    m_cells[size_t(at(c))].id = int8_t(kind);
    Placement p{c, kind, m_useQueueIndex};
    m_queueNum -= 1;
    m_useQueueIndex += 1;
    return p;
}

Refill BoardModel::refillFromBuffer(pf::Random& rng) {
    Refill out;
    if (m_emptyCells.empty()) return out;
    if (m_cmpHead >= m_cmp.size()) {
        out.bufferEmpty = true;
        return out;
    }
    // Both early returns leave rng untouched. The draw counts from 1, hence the minus one.
    const int pick = rng.upTo(int(m_emptyCells.size())) - 1;
    const CellPos r = m_emptyCells[size_t(pick)];
    m_emptyCells.erase(m_emptyCells.begin() + pick);
    out.cell = r;
    out.kind = m_cmp[m_cmpHead++];
    m_cells[size_t(at(r))].id = int8_t(out.kind);
    return out;
}

std::optional<Removal> BoardModel::removeCandy(CellPos c) {
    if (kindAt(c) == 0) return std::nullopt;
    clearGroups();
    return removePoints({c});
}

void BoardModel::finishStep(StepType type) {
    m_lastStepType = type;
    groupAll();
    if (m_steps) *m_steps -= 1;
}

void BoardModel::clearGroups() {
    for (Cell& c : m_cells) c.grp = -1;
    m_groupIds.clear();
    // One leading 0 lets group g span m_groupStart[g] up to m_groupStart[g + 1]: groups of 3 and 1
    // cells give 0, 3, 4. Pending marks are kept, as those candies still wait for removal.
    m_groupStart.assign(1, 0);
    m_groupCells.clear();
    m_groupLive.clear();
    m_groupsStale = true;
}

void BoardModel::visit(int i, int g) {
    const CellPos p = posOf(i);
    const CellPos next[4] = {{p.col - 1, p.row}, {p.col + 1, p.row}, {p.col, p.row - 1},
                             {p.col, p.row + 1}};
    for (const CellPos& q : next) {
        if (!inside(q)) continue;
        const int j = at(q);
        Cell& n = m_cells[size_t(j)];
        if (!n.point || n.pending || n.id != m_groupIds[size_t(g)] || n.grp >= 0) continue;
        // Marked before the recursion, or two neighbours would visit each other for ever. The
        // depth can reach the size of the group.
        n.grp = int16_t(g);
        m_groupCells.push_back(j);
        visit(j, g);
    }
}

void BoardModel::groupAll() {
    clearGroups();
    for (int c = 1; c <= m_cols; ++c) {
        for (int r = 1; r <= m_rows; ++r) {
            const int i = at({c, r});
            Cell& cell = m_cells[size_t(i)];
            // Candies already handed out for removal are on their way off the board.
            if (!cell.point || cell.id == 0 || cell.pending || cell.grp >= 0) continue;
            const int g = int(m_groupIds.size());
            m_groupIds.push_back(cell.id);
            m_groupLive.push_back(1);
            cell.grp = int16_t(g);
            m_groupCells.push_back(i);
            visit(i, g);
            m_groupStart.push_back(int(m_groupCells.size()));
        }
    }
    m_groupsStale = false;
}

MatchGroup BoardModel::groupAt(size_t g) const {
    MatchGroup out{m_groupIds[g], {}};
    for (int k = m_groupStart[g]; k < m_groupStart[g + 1]; ++k)
        out.cells.push_back(posOf(m_groupCells[size_t(k)]));
    return out;
}

// Handing out a group does not empty its cells; removePoints does so later. Until then the dead
// group and the pending marks keep the same candies from being handed out twice.
void BoardModel::takeGroup(size_t g) {
    m_groupLive[g] = 0;
    for (int k = m_groupStart[g]; k < m_groupStart[g + 1]; ++k)
        m_cells[size_t(m_groupCells[size_t(k)])].pending = true;
}

std::vector<MatchGroup> BoardModel::removeGroups() {
    std::vector<MatchGroup> out;
    for (size_t g = m_groupIds.size(); g-- > 0;) {
        if (!m_groupLive[g] || m_groupStart[g + 1] - m_groupStart[g] < 3) continue;
        out.push_back(groupAt(g));
        takeGroup(g);
    }
    return out;
}

Removal BoardModel::removePoints(const std::vector<CellPos>& cells) {
    Removal out;
    for (const CellPos& p : cells) {
        // A cell already empty is skipped, so a repeated position counts once.
        if (kindAt(p) == 0) continue;
        Cell& c = m_cells[size_t(at(p))];
        const int kind = c.id;
        m_emptyCells.push_back(p);
        c.id = 0;
        c.grp = -1;
        c.pending = false;
        out.cells.push_back(p);
        out.kinds.push_back(kind);
        // A stain of 0 goes with any candy, another only with its own kind: stain 2 stays when a
        // candy of kind 3 leaves.
        if (c.taint == 0 || c.taint == kind) {
            c.taint = -1;
            --m_stainsLeft;
            out.clearedStains.push_back(p);
        }
    }
    const int count = int(out.cells.size());
    // Fewer than three candies get no streak multiplier. The value is only returned; addScore must
    // be called to count it.
    out.value = Consts::calcSeqScore(count, count < 3 ? 0 : m_scoreMult, m_diff);
    return out;
}

bool BoardModel::addScore(int value) {
    m_score += value;
    const bool wasEnded = m_levelEnded;
    checkWin();
    return !wasEnded && m_levelCleared;
}

void BoardModel::checkWin() {
    if (m_levelEnded) return;
    // A level without a score limit is won by its stains alone. The test runs as a score lands, so
    // clearing the last stain wins only then.
    if (m_stainsLeft == 0 && (!m_minScoreLimit || m_score >= *m_minScoreLimit)) {
        m_levelEnded = true;
        m_levelCleared = true;
        m_clearancePending = true;
    }
}

std::vector<MatchGroup> BoardModel::takeClearanceGroups() {
    std::vector<MatchGroup> out;
    if (!m_clearancePending) return out;
    m_clearancePending = false;
    // A win reached between the start of an action and its grouping (the remove-candy
    // booster's own removal) finds the groups cleared; the board is grouped again so that
    // the candies left still leave for points.
    if (m_groupsStale) groupAll();
    // Unlike removeGroups, this also takes single candies and pairs.
    for (size_t g = m_groupIds.size(); g-- > 0;) {
        if (!m_groupLive[g]) continue;
        out.push_back(groupAt(g));
        takeGroup(g);
    }
    return out;
}

void BoardModel::closeStreak(int groupsRemoved) {
    // The multiplier rises after the move: following a move without a match, the next matching
    // move scores with 0 and the one after it with 1.
    m_scoreMult = groupsRemoved > 0 ? m_scoreMult + 1 : 0;
}

void BoardModel::addQueueCandy(int kind, int refillKind) {
    m_queue.push_back(kind);
    m_cmp.push_back(refillKind);
    m_queueNum += 1;
}

void BoardModel::addSteps(int v) {
    if (m_steps) *m_steps += v;
}

void BoardModel::runRemovals(std::vector<MatchGroup> groups, MoveReport& report) {
    struct Event {
        int time;
        int seq;
        bool isScore;
        int payload;  // group index, or score value
    };
    // Events carry an index into all, because a win appends more groups while events are still
    // waiting.
    std::vector<MatchGroup> all = std::move(groups);
    std::vector<Event> events;
    int seq = 0;
    for (size_t k = 0; k < all.size(); ++k)
        events.push_back({kFirstRemovalDelay + kRemovalGap * int(k), seq++, false, int(k)});
    // Timers due at the same moment run in the order they were set.
    auto later = [](const Event& a, const Event& b) {
        return a.time != b.time ? a.time > b.time : a.seq > b.seq;
    };
    // The comparison is reversed, so the heap's front is the earliest event, and on equal times
    // the one with the lower seq.
    std::make_heap(events.begin(), events.end(), later);
    while (!events.empty()) {
        std::pop_heap(events.begin(), events.end(), later);
        const Event e = events.back();
        events.pop_back();
        if (!e.isScore) {
            Removal r = removePoints(all[size_t(e.payload)].cells);
            events.push_back({e.time + kScoreDelay, seq++, true, r.value});
            std::push_heap(events.begin(), events.end(), later);
            report.removals.push_back(std::move(r));
            continue;
        }
        // Only the score that wins gets past this line; later ones still add up. Removals queued
        // before the win still run, and the leftover groups join them, timed from this moment: the
        // first leaves at e.time + kFirstRemovalDelay, the next kRemovalGap later.
        if (!addScore(e.payload)) continue;
        report.won = true;
        std::vector<MatchGroup> rest = takeClearanceGroups();
        for (size_t i = 0; i < rest.size(); ++i) {
            all.push_back(std::move(rest[i]));
            events.push_back({e.time + kFirstRemovalDelay + kRemovalGap * int(i), seq++, false,
                              int(all.size() - 1)});
            std::push_heap(events.begin(), events.end(), later);
        }
    }
}

// closeStreak comes last because removePoints reads m_scoreMult: this move's groups must score
// with the streak built before it.
void BoardModel::closeMove(StepType type, MoveReport& report) {
    finishStep(type);
    std::vector<MatchGroup> gs = removeGroups();
    report.groupsRemoved = int(gs.size());
    runRemovals(std::move(gs), report);
    closeStreak(report.groupsRemoved);
}

// Matches already on the board leave without a step spent or the streak changed.
MoveReport BoardModel::playStart() {
    MoveReport report;
    groupAll();
    std::vector<MatchGroup> gs = removeGroups();
    report.groupsRemoved = int(gs.size());
    runRemovals(std::move(gs), report);
    return report;
}

std::optional<MoveReport> BoardModel::playSwap(CellPos a, CellPos b) {
    if (!canAct() || !swapPoints(a, b)) return std::nullopt;
    MoveReport report;
    report.type = StepType::Swap;
    closeMove(StepType::Swap, report);
    return report;
}

std::optional<MoveReport> BoardModel::playPlacement(CellPos c, pf::Random& rng, bool refill) {
    if (!canAct()) return std::nullopt;
    std::optional<Placement> p = placeFromQueue(c);
    if (!p) return std::nullopt;
    MoveReport report;
    report.type = StepType::Queue;
    report.placement = p;
    // Done before the grouping, so that the refilled candy can join a match of this move.
    if (refill) report.refill = refillFromBuffer(rng);
    closeMove(StepType::Queue, report);
    return report;
}

std::optional<MoveReport> BoardModel::playRemoveCandy(CellPos c) {
    if (!canAct()) return std::nullopt;
    std::optional<Removal> r = removeCandy(c);
    if (!r) return std::nullopt;
    MoveReport report;
    report.type = StepType::Remove;
    const int value = r->value;
    report.removals.push_back(std::move(*r));
    // The removal's score lands in the same frame as its fade ends; timers run before
    // animation completions, so the win test sees it before the move is closed.
    if (addScore(value)) {
        report.won = true;
        runRemovals(takeClearanceGroups(), report);
    }
    // Runs after a win as well, so a limited level still spends the step; candies removed by
    // runRemovals are already gone from the new grouping.
    closeMove(StepType::Remove, report);
    return report;
}
