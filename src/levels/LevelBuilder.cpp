/*
 * Generates the puzzle levels, stores them as JSON files, reads them back with strict checks and
 * prepares them for play. Generation is trial and error: a level's number, band and position in
 * the band fix its parameters, then whole boards are drawn until one has a new shape, enough cells
 * and no isolated stain. Limits and queue size are derived from the board that passed. A separate
 * check walks the shipped levels, replaces unusable ones and tightens limits that recorded play
 * has shown to be loose. All draws come from one generator, so the order of the calls to it is
 * part of the result.
 */
#include "levels/LevelBuilder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>

#include "core/consts.h"

namespace {

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
int nearest(double x) { return int(std::floor(x + 0.5)); }

using LevelGrid = std::vector<std::vector<LevelCell>>;

// Kinds are drawn cell by cell, columns first; a kind that would make three in a row with its left
// and upper neighbours is redrawn. `count` gets the number of cells of each kind.
LevelGrid fillGrid(pf::Random& rng, int cols, int rows, int colorNum, int blockPct, std::vector<int>& count) {
    const auto& ct = Consts::cellType;
    LevelGrid grid(size_t(cols), std::vector<LevelCell>(size_t(rows), LevelCell{}));
    for (int c = 1; c <= cols; ++c) {
        for (int r = 1; r <= rows; ++r) {
            LevelCell& cell = grid[size_t(c - 1)][size_t(r - 1)];
            // The comparison is strict, so a blockPct of 20 makes a block for 19 draws in 100.
            // Blocks get a kind as well and are included in `count`.
            cell.type = rng.range(1, 100) < blockPct ? ct.Block : ct.Point;
            LevelCell* left = c > 1 ? &grid[size_t(c - 2)][size_t(r - 1)] : nullptr;
            LevelCell* up = r > 1 ? &grid[size_t(c - 1)][size_t(r - 2)] : nullptr;
            // The weight a cell would have for each kind: 1 plus the weights of the neighbours of
            // that kind. A left neighbour of kind 2 and weight 2 gives kind 2 a score of 3, so it
            // is redrawn.
            std::vector<int> score(size_t(colorNum) + 1, 1);
            if (left) score[size_t(left->id)] += left->weight;
            if (up) score[size_t(up->id)] += up->weight;
            // Two neighbours can rule out at most two kinds, so the redraw needs colorNum of at
            // least 3 to be sure of an end; runSingle keeps to that. A redraw steps 1 to 3 kinds
            // on and wraps: from kind 5 of 5, one step leads to kind 1.
            int k = rng.range(1, colorNum);
            while (score[size_t(k)] >= 3) k = (k - 1 + rng.range(1, 3)) % colorNum + 1;
            // A match raises both neighbours, even one of another kind. The next column reads the
            // raised weight of the upper cell again; the left cell's is not read again in this
            // loop.
            if (score[size_t(k)] > 1) {
                if (left) left->weight += 1;
                if (up) up->weight += 1;
            }
            cell.id = k;
            cell.weight = score[size_t(k)];
            cell.col = c;
            cell.row = r;
            // Counts along the rows from 1, although the loops go down the columns: column 2, row
            // 3 of a board 5 wide is 12.
            cell.index = (r - 1) * cols + c;
            count[size_t(k)] += 1;
        }
    }
    return grid;
}

// Names the board's playable cells, so one run never ships two levels of the same shape.
std::string pointLayoutKey(const LevelGrid& grid, int& points) {
    // Lists the coordinates of the Point cells, such as "1x1_1x2_2x1_". Kinds and stains are left
    // out, so two boards that differ in colours alone count as the same shape.
    std::string key;
    points = 0;
    for (const auto& column : grid) {
        for (const auto& cell : column) {
            if (cell.type != Consts::cellType.Point) continue;
            key += std::to_string(cell.col) + "x" + std::to_string(cell.row) + "_";
            ++points;
        }
    }
    return key;
}

// Stain kinds to draw from: entry 0 (any kind clears it) always, plus `colouredKinds` kinds of the
// board, each usable for half of its cells. `slots` index `entries`; more slots, more often drawn.
struct StainPool {
    struct Entry {
        int kind;
        int uses;
    };
    // Entry 0 has more uses than a board from run() can need: the largest stain count there is 8 +
    // 30 = 38.
    std::vector<Entry> entries{{0, 100}};
    std::vector<size_t> slots{0};
};

StainPool stainPool(pf::Random& rng, const std::vector<int>& count, int colorNum, int colouredKinds, int n) {
    StainPool pool;
    if (colouredKinds <= 0) return pool;
    std::vector<StainPool::Entry> candidates;
    // A kind with 9 cells may colour 4 stains. Blocks are in the count too.
    for (int k = 1; k <= colorNum; ++k) candidates.push_back({k, count[size_t(k)] / 2});
    for (int i = 0; i < colouredKinds; ++i) {
        // Drawing without putting back keeps the kinds distinct. It needs colouredKinds to be at
        // most colorNum, which runSingle ensures.
        const int pick = rng.range(1, int(candidates.size())) - 1;
        pool.entries.push_back(candidates[size_t(pick)]);
        pool.slots.push_back(pool.entries.size() - 1);
        candidates.erase(candidates.begin() + pick);
    }
    // Integer division makes the factor 1 for n below 300, 0 from 300 and negative from 400, when
    // the loop does nothing. With 2 coloured kinds at n = 50 there are 5 slots, 3 of them for "any
    // kind".
    const int extra = colouredKinds * std::min(1, 3 - n / 100);
    for (int i = 0; i < extra; ++i) pool.slots.push_back(0);
    return pool;
}

// `placed` includes the coloured ones, so a coloured stain is counted in both fields.
struct StainsPlaced {
    int placed = 0;
    int coloured = 0;
};

// A drawn slot whose kind is used up leaves the pool and stains its cell with "any kind" instead.
StainsPlaced placeStains(pf::Random& rng, LevelGrid& grid, StainPool& pool, int taintNum) {
    const int cols = int(grid.size()), rows = grid.empty() ? 0 : int(grid.front().size());
    StainsPlaced out;
    // Cells are tried at random until enough are stained, so the board must have at least taintNum
    // Point cells. tryAttempt checks that before calling.
    while (out.placed < taintNum) {
        const int c = rng.range(1, cols);
        const int r = rng.range(1, rows);
        LevelCell& cell = grid[size_t(c - 1)][size_t(r - 1)];
        // Tests whether a stain is present, not its value: 0 is a stain that any kind clears, and
        // such a cell must not be stained twice.
        if (cell.type != Consts::cellType.Point || cell.taintId) continue;
        const int at = rng.range(1, int(pool.slots.size())) - 1;
        StainPool::Entry& e = pool.entries[pool.slots[size_t(at)]];
        if (e.uses > 0) {
            cell.taintId = e.kind;
            e.uses -= 1;
        } else {
            // Just the slot goes. Erasing the entry would shift the indices that the other slots
            // hold, and would invalidate `e`.
            pool.slots.erase(pool.slots.begin() + at);
            cell.taintId = 0;
        }
        ++out.placed;
        if (*cell.taintId > 0) ++out.coloured;
    }
    return out;
}

// Steps and the score to reach grow with the stains to clear and with the level's number.
void setLimits(pf::Random& rng, LevelRecord& rec, int n, StainsPlaced stains) {
    // The draws stay as they were, so a pinned clock still makes the same levels; the ranges
    // describe them.
    const int s = int(std::ceil(n / 10.0));
    // Taking s off the range's lower end leaves its base, to which s to 2s is added. At n = 100
    // with 10 stains, 4 of them coloured, the base is 14 and s is 10, so the steps fall between 24
    // and 34.
    rec.steps = LevelBuilder::stepsRange(n, stains.placed, stains.coloured).first - s + rng.range(s, 2 * s);
    const int m = int(std::ceil(n / 3.0));
    // Two draws make up the spread: m to 2m here and 1 to 10 on the next line. Together they span
    // exactly the range that minScoreRange gives.
    rec.minScore = LevelBuilder::minScoreRange(n, rec.cols(), rec.rows()).first - m - 1 + rng.range(m, 2 * m);
    rec.minScore += rng.range(1, 10);
}

// Adds a random share of each kind's cells. With queueMin 3, a kind with 9 cells adds 3 to 8, and
// a kind with a single cell adds 0, because the lower bound gives way to the upper one.
int queueSizeFor(pf::Random& rng, const std::vector<int>& count, int colorNum, int queueMin) {
    int queueSize = 0;
    for (int k = 1; k <= colorNum; ++k) {
        const int hi = count[size_t(k)] - 1;
        // A kind that never appeared on the board adds nothing rather than taking one away.
        queueSize += std::max(0, rng.range(std::min(queueMin, hi), hi));
    }
    return queueSize;
}

// Levels per band, 240 in all. Level numbers, and so the file names, depend on these sizes through
// run and bandOf.
constexpr int kBandSizes[5] = {15, 45, 60, 60, 60};

// Whole values print without decimals, 12 and not 12.0. The size test comes before the cast, so
// huge or infinite values go through the stream instead of overflowing int64_t.
std::string numberText(double v) {
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(int64_t(v));
    std::ostringstream ss;
    ss << v;
    return ss.str();
}

// Seconds allowed per step, fewer in later packs: 3.5 in pack 3, and the floor of 2.8 from pack 6
// on.
double timeFactor(int pack) { return std::max(2.8, 4.5 - pack / 3.0); }

// Candy kinds live in 8 bits on the board; a queue slot is a display object each. Past these a
// level file is damaged, not hard.
constexpr int kMaxKinds = 127;
constexpr int kMaxQueueSize = 10000;
// The limits are computed from `steps`: at the easiest difficulty and the slowest pack the time
// limit is at most 1000 x 4.5 x 1.21 = 5445 s, within what the clock shows (99:59) and far from
// int's end. A file past it is damaged, not hard.
constexpr int kMaxSteps = 1000;

// Accepts fractions and cuts them towards zero, so 3.7 reads as 3. The range is checked before the
// cast, since converting a double outside int's range is undefined.
std::optional<int> wholeNumber(const pf::Json& v) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d) || d < double(INT_MIN) || d > double(INT_MAX)) return std::nullopt;
    return int(d);
}

// A missing field and an unusable one look the same to the caller. For optional fields this means
// the default applies in both cases.
std::optional<int> intField(const pf::Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) return std::nullopt;
    return wholeNumber(*it);
}

}  // namespace

bool LevelRecord::hasCond(int cond) const {
    return std::find(conds.begin(), conds.end(), cond) != conds.end();
}

// Coordinates count from 1. Off the board the result is null, so callers can probe neighbours
// without checking the edges. The pointer is into the grid and lasts as long as the grid is
// unchanged.
const LevelCell* LevelRecord::cell(int col, int row) const {
    if (col < 1 || row < 1 || col > int(grid.size())) return nullptr;
    const auto& column = grid[size_t(col - 1)];
    if (row > int(column.size())) return nullptr;
    return &column[size_t(row - 1)];
}

pf::Json LevelRecord::toJson() const {
    pf::Json j;
    j["size"] = size;
    j["conds"] = conds;
    pf::Json g = pf::Json::array();
    for (const auto& column : grid) {
        pf::Json col = pf::Json::array();
        for (const auto& c : column) {
            pf::Json cj{{"col", c.col},     {"row", c.row}, {"type", c.type},
                        {"index", c.index}, {"id", c.id},   {"weight", c.weight}};
            // Written only when present, so that a file keeps the difference between no stain and
            // stain 0, which any kind clears.
            if (c.taintId) cj["taintId"] = *c.taintId;
            col.push_back(std::move(cj));
        }
        g.push_back(std::move(col));
    }
    j["grid"] = std::move(g);
    j["steps"] = steps;
    j["minScore"] = minScore;
    j["queueSize"] = queueSize;
    j["queueSeed"] = queueSeed;
    j["colorNum"] = colorNum;
    return j;
}

// All or nothing: one bad required field rejects the whole level, so a caller never gets a
// half-filled record. The pack, level index and play limits are not read here; completeLevel fills
// them in.
std::optional<LevelRecord> LevelRecord::fromJson(const pf::Json& j) {
    if (!j.is_object()) return std::nullopt;
    LevelRecord r;
    auto sz = j.find("size");
    auto cd = j.find("conds");
    auto gr = j.find("grid");
    if (sz == j.end() || !sz->is_array() || sz->size() != 2 || cd == j.end() || !cd->is_array() ||
        gr == j.end() || !gr->is_array())
        return std::nullopt;
    auto cols = wholeNumber((*sz)[0]), rows = wholeNumber((*sz)[1]);
    if (!cols || !rows) return std::nullopt;
    r.size = {*cols, *rows};
    for (const auto& v : *cd) {
        auto cond = wholeNumber(v);
        if (!cond) return std::nullopt;
        r.conds.push_back(*cond);
    }
    auto steps = intField(j, "steps");
    auto minScore = intField(j, "minScore");
    auto queueSize = intField(j, "queueSize");
    auto colorNum = intField(j, "colorNum");
    auto seed = j.find("queueSeed");
    if (!steps || !minScore || !queueSize || !colorNum || seed == j.end() || !seed->is_number())
        return std::nullopt;
    if (*colorNum < 1 || *colorNum > kMaxKinds || *queueSize < 0 || *queueSize > kMaxQueueSize) return std::nullopt;
    if (*steps < 0 || *steps > kMaxSteps) return std::nullopt;
    // A seed written as a floating-point number must fit int64_t before it is cast. The negated
    // comparison also catches NaN, for which every comparison is false.
    if (!seed->is_number_integer() && !(std::fabs(seed->get<double>()) < 9e18)) return std::nullopt;
    r.steps = *steps;
    r.minScore = *minScore;
    r.queueSize = *queueSize;
    r.colorNum = *colorNum;
    r.queueSeed = seed->is_number_integer() ? seed->get<int64_t>() : int64_t(seed->get<double>());
    // The grid must match the stated size, in columns here and in rows for each column, because
    // later code takes its loop bounds from the size.
    if (int(gr->size()) != r.cols()) return std::nullopt;
    for (const auto& column : *gr) {
        if (!column.is_array() || int(column.size()) != r.rows()) return std::nullopt;
        std::vector<LevelCell> cells;
        for (const auto& cj : column) {
            if (!cj.is_object()) return std::nullopt;
            LevelCell c;
            auto col = intField(cj, "col"), row = intField(cj, "row"), type = intField(cj, "type");
            if (!col || !row || !type) return std::nullopt;
            c.col = *col;
            c.row = *row;
            c.type = *type;
            // An absent index is worked out from the cell's own column and row, with the same
            // formula as in generation.
            c.index = intField(cj, "index").value_or((c.row - 1) * r.cols() + c.col);
            c.id = intField(cj, "id").value_or(1);
            c.weight = intField(cj, "weight").value_or(1);
            c.taintId = intField(cj, "taintId");
            // A stain must name a kind the board has, or 0. colorNum therefore has to be read
            // before the cells.
            if (c.taintId && (*c.taintId < 0 || *c.taintId > r.colorNum)) return std::nullopt;
            cells.push_back(c);
        }
        r.grid.push_back(std::move(cells));
    }
    return r;
}

LevelBuilder::LevelBuilder(Folders folders)
    : m_folders(std::move(folders)), m_rng(uint64_t(pf::wallClockSeconds())) {}

int LevelBuilder::bandSize(int band) { return band >= 1 && band <= 5 ? kBandSizes[band - 1] : 0; }

// Walks the bands with `first` as each one's first level number. Level 61 passes bands 1 (1 to 15)
// and 2 (16 to 60) and is position 1 of band 3. Numbers past 240 stay in band 5 with the position
// running on: 241 is position 61.
std::pair<int, int> LevelBuilder::bandOf(int n) {
    int first = 1;
    for (int b = 1; b <= 5; ++b) {
        if (n < first + kBandSizes[b - 1]) return {b, n - first + 1};
        first += kBandSizes[b - 1];
    }
    return {5, n - (first - kBandSizes[4]) + 1};
}

// From position 20 on, one level in ten gets two conditions. Otherwise half the draws give Steps,
// two in ten Time and the rest Score; before position 20 a draw of 1 falls through to Score as
// well.
std::vector<int> LevelBuilder::chooseConds(int pos, pf::Random& rng) {
    const auto& sc = Consts::stopConds;
    int r = rng.range(1, 10);
    if (r == 1 && pos >= 20) {
        int r2 = rng.range(1, 10);
        if (r2 <= 3) return {sc.Steps, sc.Time};
        if (r2 <= 6) return {sc.Time, sc.Score};
        return {sc.Steps, sc.Score};
    }
    if (r <= 3) return {sc.Score};
    if (r <= 5) return {sc.Time};
    return {sc.Steps};
}

std::pair<int, int> LevelBuilder::stepsRange(int n, int stains, int coloured) {
    // Moves allowed per stain, fewer as levels go on: about 1.33 at level 1 and exactly 1 at level
    // 100. A coloured stain counts twice in the base, since it is also in `stains`.
    const double per = (4 - n / 100.0) / 3;
    const int s = int(std::ceil(n / 10.0));
    const int base = nearest(stains * per + coloured * per);
    return {base + s, base + 2 * s};
}

std::pair<int, int> LevelBuilder::minScoreRange(int n, int cols, int rows) {
    const int m = int(std::ceil(n / 3.0));
    // For a 7 by 7 board at n = 100 the base is 49 x 2 = 98 and m is 34, which gives a range of
    // 133 to 176.
    const int base = int(std::floor(cols * rows * (1 + n / 100.0)));
    return {base + m + 1, base + 2 * m + 10};
}

// A stained Point cell needs at least one Point cell beside it, above or below; diagonals do not
// count. A single stain without one fails the level, while a level without stains passes.
bool LevelBuilder::taintCheck(const LevelRecord& level) {
    const int point = Consts::cellType.Point;
    for (int c = 1; c <= level.cols(); ++c) {
        for (int r = 1; r <= level.rows(); ++r) {
            const LevelCell* cell = level.cell(c, r);
            if (!cell || cell->type != point || !cell->taintId) continue;
            const int dc[4] = {-1, 1, 0, 0}, dr[4] = {0, 0, -1, 1};
            bool reachable = false;
            for (int k = 0; k < 4 && !reachable; ++k) {
                const LevelCell* nb = level.cell(c + dc[k], r + dr[k]);
                reachable = nb && nb->type == point;
            }
            if (!reachable) return false;
        }
    }
    return true;
}

std::vector<LevelRecord> LevelBuilder::run() {
    // Starts an empty set of used shapes. Until run has been called there is no set, and
    // tryAttempt skips the comparison.
    m_usedLayouts.emplace();
    std::vector<LevelRecord> levels;
    int n = 1;
    for (int b = 1; b <= 5; ++b) {
        for (int j = 1; j <= kBandSizes[b - 1]; ++j) {
            levels.push_back(runSingle(n, b, j));
            writeLevel(levels.back(), n);
            ++n;
        }
    }
    return levels;
}

LevelRecord LevelBuilder::runSingle(int n, int band, int pos) {
    const double now = double(pf::wallClockSeconds());
    // The divisor is drawn from the generator's previous state, so levels made within the same
    // second can still get different seeds.
    m_rng.setSeed(uint64_t(nearest(now / m_rng.range(17, 33))));
    const int rows = 3 + band;
    const int cols = rows;
    // The divisions by position here and below are integer ones, so difficulty rises in stages. In
    // band 5, with 8 rows, queueMin goes up by one every 7 positions and reaches 9 at position 60.
    const int queueMin = 1 + pos / (15 - rows);
    // One or two kinds fewer than rows, but at least 3, which fillGrid needs to find a kind it can
    // place.
    const int colorNum = std::max(3, rows - m_rng.range(1, 2));
    const int blockPct = m_rng.range(5, 20);
    // Grows with the position and shrinks as blocks take up room. Band 5, position 60 with
    // blockPct 5 gives 8 + 30 = 38 stains.
    const int taintNum =
        rows + int(std::floor(double(pos) / (6 - rows / 2) * (55 - blockPct) * 2 / 100));
    // Negative at the start of the early bands, hence the clamp to 0. In band 3 the first coloured
    // kind comes at position 27: 3 - 5 + 27 / 9 = 1. The upper clamp keeps stainPool from drawing
    // more kinds than exist.
    const int colouredKinds =
        std::min(colorNum, std::max(0, band - 5 + pos / (12 - rows / 2)));

    LevelRecord rec;
    rec.size = {cols, rows};
    rec.conds = chooseConds(pos, m_rng);
    // Size, conditions and parameters stay the same over the attempts; what changes is the draws,
    // as the generator moves on.
    while (!tryAttempt(rec, n, colorNum, blockPct, taintNum, colouredKinds, queueMin)) {
    }
    return rec;
}

// One try at a board. On false, `rec` may hold parts of the rejected board; the next attempt
// overwrites them, so it must not be used before a try succeeds.
bool LevelBuilder::tryAttempt(LevelRecord& rec, int n, int colorNum, int blockPct, int taintNum,
                              int colouredKinds, int queueMin) {
    std::vector<int> count(size_t(colorNum) + 1, 0);
    LevelGrid grid = fillGrid(m_rng, rec.cols(), rec.rows(), colorNum, blockPct, count);

    int points = 0;
    const std::string key = pointLayoutKey(grid, points);
    // The shape is recorded even if a later check rejects the board, so the same shape is not
    // tried again in this run.
    if (m_usedLayouts && !m_usedLayouts->insert(key).second) return false;

    rec.steps = 0;
    rec.minScore = 0;
    // A board with fewer cells than stains would never finish placing them.
    if (points < taintNum) return false;

    StainPool pool = stainPool(m_rng, count, colorNum, colouredKinds, n);
    const StainsPlaced stains = placeStains(m_rng, grid, pool, taintNum);
    // The board moves into the record first because taintCheck reads it from there. `grid` must
    // not be used after this.
    rec.grid = std::move(grid);
    if (!taintCheck(rec)) return false;

    setLimits(m_rng, rec, n, stains);
    rec.queueSize = queueSizeFor(m_rng, count, colorNum, queueMin);
    rec.queueSeed = int64_t(std::floor(double(pf::wallClockSeconds()) / m_rng.range(1000, 10000)));
    rec.colorNum = colorNum;
    return true;
}

void LevelBuilder::writeLevel(const LevelRecord& rec, int n) const {
    // An empty documents folder turns writing off, and the levels then exist in memory alone.
    if (!m_folders.documentsDir.empty()) writeLevelFile(m_folders.documentsDir, rec, n);
}

bool LevelBuilder::writeLevelFile(const std::string& folder, const LevelRecord& rec, int n) {
    // One cell record per line keeps the files readable and their diffs small.
    pf::Json j = rec.toJson();
    std::string out = "{\n";
    // The fields are written by hand in this order, with the grid last, and each name must be a
    // key that toJson sets.
    const char* order[] = {"size", "conds", "steps", "minScore", "queueSize", "queueSeed",
                           "colorNum"};
    for (const char* k : order) out += "  \"" + std::string(k) + "\": " + j[k].dump() + ",\n";
    out += "  \"grid\": [\n";
    for (size_t c = 0; c < j["grid"].size(); ++c) {
        out += "    [\n";
        const auto& column = j["grid"][c];
        for (size_t r = 0; r < column.size(); ++r)
            out += "      " + column[r].dump() + (r + 1 < column.size() ? ",\n" : "\n");
        out += c + 1 < j["grid"].size() ? "    ],\n" : "    ]\n";
    }
    out += "  ]\n}\n";
    return pf::Storage::atomicReplace(folder + "/" + levelFileName(n), out);
}

// A missing file and a damaged one both give nothing, and existingLevelsCheck replaces the level
// in either case.
std::optional<LevelRecord> LevelBuilder::readLevelFile(const std::string& levelsDir, int n) {
    auto j = pf::Storage::readJson(levelsDir + "/" + levelFileName(n));
    if (!j) return std::nullopt;
    return LevelRecord::fromJson(*j);
}

LevelRecord LevelBuilder::completeLevel(LevelRecord level, int packId, int levelIndex,
                                        int diffLevel, int resFrames, pf::Random& rng) {
    const auto& sc = Consts::stopConds;
    level.packId = packId;
    level.levelIndex = levelIndex;
    // Each difficulty level above 1 adds 10 percent, compounded: 1, 1.1, 1.21.
    const double d = std::pow(1.1, diffLevel - 1);
    // Limits from an earlier call are cleared, since only those named in `conds` are set again
    // below.
    level.stepsLimit.reset();
    level.maxTimeLimit.reset();
    level.minScoreLimit.reset();
    // Each step towards Easy gives at least one move more: 1.1 alone rounds 5 and 6 moves to
    // the same limit on Standard and Easy. The score target follows the scores themselves,
    // which shrink faster than limits grow (Consts::scoreTargetFor).
    const int64_t oneMore = std::min<int64_t>(INT_MAX, int64_t(level.steps) + std::max(0, diffLevel - 1));
    // With 5 steps, level 2 gives 6 both ways; at level 3 the factor gives 6.05, rounded to 6, and
    // oneMore lifts it to 7.
    const int steps = int(std::max<int64_t>(nearest(level.steps * d), oneMore));
    for (int cond : level.conds) {
        if (cond == sc.Steps) level.stepsLimit = steps;
        // Uses the stored steps, not the raised ones, so the difficulty factor is applied once: 20
        // steps in pack 3 at difficulty 1 give 70 seconds.
        if (cond == sc.Time) level.maxTimeLimit = nearest(level.steps * timeFactor(packId) * d);
        if (cond == sc.Score) level.minScoreLimit = Consts::scoreTargetFor(level.minScore, diffLevel);
    }
    // Images are drawn without repeats, so no two kinds look alike. If there are fewer images than
    // kinds, the list ends up shorter than colorNum.
    std::vector<LevelImage> candidates;
    for (int f = 6; f <= resFrames; ++f) candidates.push_back({"res", f});
    candidates.push_back({"heart", 1});
    level.resList.clear();
    while (int(level.resList.size()) < level.colorNum && !candidates.empty()) {
        const int pick = rng.range(1, int(candidates.size())) - 1;
        level.resList.push_back(candidates[size_t(pick)]);
        candidates.erase(candidates.begin() + pick);
    }
    return level;
}

// Reads from the resource folder and writes to the documents folder, so the shipped files stay as
// they are. Without play data for a level it is still validated, and replaced if it fails; tuning
// needs a best result.
void LevelBuilder::existingLevelsCheck(const BestResultLookup& bestResults) {
    const auto& sc = Consts::stopConds;
    std::string report;
    for (int p = 1; p <= consts.packNum; ++p) {
        for (int l = 1; l <= consts.levelNumInPack; ++l) {
            const int n = (p - 1) * consts.levelNumInPack + l;
            std::string block;
            auto read = readLevelFile(m_folders.resourceDir + "/" + consts.levelsDir, n);
            const bool ok = read && taintCheck(*read);
            std::optional<LevelRecord> replacement;
            if (!ok) {
                // The band follows the level number, as when the level was first made: packs
                // and bands do not line up (pack 6 is in band 5).
                const auto [band, pos] = bandOf(n);
                replacement = runSingle(n, band, pos);
                writeLevel(*replacement, n);
            }
            block += "Level: " + std::to_string(n) + " pack" + std::to_string(p) + " L" +
                     std::to_string(l) + " isOK? " + (ok ? "true" : "false") + "\n";
            // An unreadable file has nothing to compare; its replacement stands in for it.
            LevelRecord level = read ? *read : *replacement;
            block += "conds ";
            for (int c : level.conds) {
                if (c == sc.Time) block += "Time ";
                else if (c == sc.Score) block += "Score ";
                else if (c == sc.Steps) block += "Steps ";
            }
            block += "\n";

            std::optional<LevelBestResult> best = bestResults ? bestResults(p, l) : std::nullopt;
            if (best) {
                const double tf = timeFactor(p);
                const int levelTime = nearest(level.steps * tf);
                // Kept for the report, because the steps below change `level` in place.
                const int oldMinScore = level.minScore, oldSteps = level.steps,
                          oldQueueSize = level.queueSize;
                std::string play = "Play Data: score " + numberText(best->score);
                std::string diffs, changes;
                bool changed = false;
                if (level.hasCond(sc.Score)) {
                    // A third of the cells, rounded up, is left between the best score and the new
                    // target. On a 7 by 7 board that is 17: a best of 180 against a target of 133
                    // raises it to 163.
                    const int slack = int(std::ceil(level.cols() * level.rows() / 3.0));
                    diffs += " score Diff " + numberText(best->score - level.minScore);
                    if (best->score - level.minScore > slack) {
                        level.minScore = int(best->score) - slack;
                        changes += "Modify Score: " + std::to_string(oldMinScore) + " to " +
                                   std::to_string(level.minScore) + "\n";
                        changed = true;
                    }
                }
                // A time below 0 is no time played (an old save's bought seconds); a limit
                // is never written below 1.
                if (level.hasCond(sc.Time) && best->time >= 0 && best->time < 1000000) {
                    play += " time " + numberText(best->time);
                    diffs += " time Diff " + numberText(levelTime - best->time);
                    // Ten seconds are added to the best time before it is turned back into steps.
                    // In pack 3 a best of 60 s gives 70 / 3.5 = 20 steps. A difference of a single
                    // step is left alone.
                    const int newSteps = std::max(1, nearest((best->time + 10) / tf));
                    if (level.steps - newSteps > 1) {
                        changes += "Modify time: " + std::to_string(levelTime) + " to " +
                                   numberText(best->time) + " in steps - prev " +
                                   std::to_string(level.steps) + " to " +
                                   std::to_string(newSteps) + "\n";
                        level.steps = newSteps;
                        changed = true;
                    }
                }
                if (level.hasCond(sc.Steps) && best->steps >= 0 && best->steps < 1000) {
                    play += " steps " + numberText(best->steps);
                    diffs += " steps Diff " + numberText(level.steps - best->steps);
                    const double newSteps = std::max(1.0, best->steps);
                    // With both Time and Steps as conditions, the steps may already have been
                    // lowered above; this lowers them further if the best result used fewer still.
                    if (level.steps > newSteps) {
                        changes += "Modify steps: " + std::to_string(level.steps) + " to " +
                                   numberText(newSteps) + "\n";
                        level.steps = int(newSteps);
                        changed = true;
                    }
                }
                play += " qLeft " + numberText(best->qLeft);
                if (best->qLeft > 5) {
                    diffs += " qLeft " + numberText(best->qLeft);
                    // Takes off what was left over but gives back 0 to 4 at random. A queue of 40
                    // with 8 left becomes 32 to 36.
                    level.queueSize =
                        level.queueSize - int(best->qLeft) + m_rng.range(1, 5) - 1;
                    changes += "Modify Queue Size: " + std::to_string(oldQueueSize) + " to " +
                               std::to_string(level.queueSize) + "\n";
                    changed = true;
                }
                // For a level that was replaced, the file keeps the newly made board, and the
                // changes listed above appear in the report alone.
                if (changed) writeLevel(replacement ? *replacement : level, n);
                block += "Level Data: score " + std::to_string(oldMinScore) + " time " +
                         std::to_string(levelTime) + " steps " + std::to_string(oldSteps) +
                         " qSize " + std::to_string(oldQueueSize) + "\n";
                block += play + "\n";
                block += diffs + "\n";
                block += changes + "\n";
            }
            report += block + "\n";
        }
    }
    // The report is kept in memory in any case; the text file needs a documents folder.
    m_report = report;
    if (!m_folders.documentsDir.empty())
        pf::Storage::atomicReplace(m_folders.documentsDir + "/levelsCheck.txt", report);
}

