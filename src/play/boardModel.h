#pragma once
// The rules of play as a pure model: the board, the queue and refill buffer, moves, matching,
// scoring, the streak, moves left and the win. No display, no timers, no sound: the game scene
// calls these steps from its own timers and animates what each one reports; headless players
// (the bot, tests) use the `play...` drivers, which run the same steps in the scene's order.
#include <cstdint>
#include <optional>
#include <vector>

#include "levels/LevelBuilder.h"
#include "platform/Random.h"

// Kind of a finished move.
enum class StepType { Remove = 1, Swap = 2, Queue = 3 };

// A board position, counted from 1.
struct CellPos {
    int col = 0;
    int row = 0;
    bool operator==(const CellPos&) const = default;
};

// A connected group of equal candies, cells in the order in which they joined.
struct MatchGroup {
    int id = 0;
    std::vector<CellPos> cells;
};

// One removal of candies: what left the board, what it is worth, which stains it cleared.
struct Removal {
    std::vector<CellPos> cells;
    std::vector<int> kinds;  // the kind of each removed candy, same order
    int value = 0;           // score the removal adds when it arrives
    std::vector<CellPos> clearedStains;
};

// A queue candy put on the board.
struct Placement {
    CellPos cell;
    int kind = 0;
    int queueIndex = 0;  // position in the queue, from 1
};

// The refill that follows a placement.
struct Refill {
    std::optional<CellPos> cell;  // none when no empty cell was left
    int kind = 0;
    bool bufferEmpty = false;  // a refill was due but the buffer had run out
};

// What a drag or swipe from a candy onto a target does.
enum class SwapVerdict {
    Swap,    // orthogonal neighbour of another kind: the candies change places
    Ignore,  // a candy of another kind that is not an orthogonal neighbour: nothing happens
    Shake,   // the same kind, an empty cell, a hole or off the board: the candy shakes
};

// Everything one whole move did, in the order the scene shows it.
struct MoveReport {
    StepType type = StepType::Swap;
    std::optional<Placement> placement;
    std::optional<Refill> refill;
    std::vector<Removal> removals;  // the move's groups, then the clearance of a won level
    int groupsRemoved = 0;          // removals made by the move itself (drives the streak)
    bool won = false;               // this move won the level
};

class BoardModel {
public:
    // Delays of the scene's removal sequence, milliseconds.
    static constexpr int kFirstRemovalDelay = 1;
    static constexpr int kRemovalGap = 150;
    static constexpr int kScoreDelay = 300;

    // Builds the board of a completed level on difficulty `diffLevel`, with the queue and
    // refill buffer drawn from the level's queueSeed.
    BoardModel(const LevelRecord& level, int diffLevel);
    // A board whose queue and refill buffer are given in order (the tutorial's lessons; the
    // level's queueSize should be 0). Cells that start empty take no refill until a removal
    // has emptied them.
    BoardModel(const LevelRecord& board, std::vector<int> queue, std::vector<int> refill);

    int cols() const { return m_cols; }
    int rows() const { return m_rows; }
    int colorNum() const { return m_colorNum; }
    int diffLevel() const { return m_diff; }
    bool isPoint(CellPos p) const;
    // Kind of the candy on the cell; 0 when empty or not a playable cell.
    int kindAt(CellPos p) const;
    // The stain of the cell: none, 0 (any kind clears it) or the one kind that does.
    std::optional<int> taintAt(CellPos p) const;
    int stainsLeft() const { return m_stainsLeft; }

    // The whole queue in order (added candies at the end); the next is at useQueueIndex.
    const std::vector<int>& queue() const { return m_queue; }
    int useQueueIndex() const { return m_useQueueIndex; }
    int queueNum() const { return m_queueNum; }
    // Kind of the next queue candy, 0 when the queue is used up.
    int nextQueueKind() const;
    // Refill kinds still to be dropped, first next.
    std::vector<int> refillBuffer() const;
    const std::vector<CellPos>& emptyCells() const { return m_emptyCells; }

    std::optional<int> steps() const { return m_steps; }
    std::optional<int> minScoreLimit() const { return m_minScoreLimit; }
    int score() const { return m_score; }
    int scoreMult() const { return m_scoreMult; }
    std::optional<StepType> lastStepType() const { return m_lastStepType; }
    bool levelEnded() const { return m_levelEnded; }
    bool levelCleared() const { return m_levelCleared; }
    // Whether a touch may start an action: the level runs and moves are left.
    bool canAct() const;

    // Groups of the last grouping still on the board, in the order they were formed.
    std::vector<MatchGroup> groups() const;
    // A hash of the board, queue position, score and streak: equal states hash equal.
    uint64_t hash() const;

    // Steps the scene calls, each applied at once.
    // The verdict for a drag from the board cell `from` (none for a queue slot, whose candy is
    // of `queueKind`) onto `target` (none outside the board).
    SwapVerdict judgeSwap(std::optional<CellPos> from, std::optional<CellPos> target,
                          int queueKind = 0) const;
    // Exchanges the candies; false (nothing done) unless judgeSwap says Swap.
    bool swapPoints(CellPos a, CellPos b);
    // Puts the next queue candy on an empty cell; nothing when the queue is used up or the
    // cell is not an empty playable cell.
    std::optional<Placement> placeFromQueue(CellPos c);
    // Drops the next refill candy into a random empty cell; `rng` picks the cell.
    Refill refillFromBuffer(pf::Random& rng);
    // The armed remove-candy booster's removal of one candy; nothing when the cell is empty.
    std::optional<Removal> removeCandy(CellPos c);
    // Closes a move: records its type, groups the board and spends a move.
    void finishStep(StepType type);
    // Groups every candy by flood fill (columns left to right, rows top to bottom; neighbours
    // left, right, up, down, depth first).
    void groupAll();
    void clearGroups();
    // Takes every group of 3 or more out of the grouping, last formed first: the removals
    // the scene then makes one by one with removePoints.
    std::vector<MatchGroup> removeGroups();
    // Removes candies, clears the stains that allow their kinds and gives the removal's value
    // at the present streak. The score is not added until addScore.
    Removal removePoints(const std::vector<CellPos>& cells);
    // A removal's score arrives; the win test runs. True when this arrival won the level;
    // the clearance groups are then ready in takeClearanceGroups.
    bool addScore(int value);
    // After a won level: every group still on the board, last formed first, each to be removed
    // and scored like any removal.
    std::vector<MatchGroup> takeClearanceGroups();
    // After a move's removals: raises the streak when the move removed something, else resets it.
    void closeStreak(int groupsRemoved);
    // The add-candy booster: a candy of `kind` at the end of the queue, `refillKind` at the end
    // of the refill buffer.
    void addQueueCandy(int kind, int refillKind);
    // Bought moves.
    void addSteps(int v);
    // Ends the level without a win (a limit reached, or the player left).
    void finishLevel() { m_levelEnded = true; }

    // Whole steps in the scene's order, for headless play.
    // The first grouping and removal after the board is built (no move: streak unchanged).
    // The others give nothing, and change nothing, when the move is not allowed.
    MoveReport playStart();
    std::optional<MoveReport> playSwap(CellPos a, CellPos b);
    // Without `refill` the hidden refill is left out: what a player can foresee of a placement.
    std::optional<MoveReport> playPlacement(CellPos c, pf::Random& rng, bool refill = true);
    std::optional<MoveReport> playRemoveCandy(CellPos c);

private:
    struct Cell {
        bool point = false;
        int8_t id = 0;      // 0: empty
        int8_t taint = -1;  // -1: no stain
        int16_t grp = -1;   // index into m_groupIds, -1: none
        bool pending = false;  // handed out for removal, not yet removed
    };
    int at(CellPos p) const { return (p.row - 1) * m_cols + (p.col - 1); }
    bool inside(CellPos p) const {
        return p.col >= 1 && p.row >= 1 && p.col <= m_cols && p.row <= m_rows;
    }
    CellPos posOf(int i) const { return {i % m_cols + 1, i / m_cols + 1}; }
    void visit(int i, int g);
    MatchGroup groupAt(size_t g) const;
    void takeGroup(size_t g);
    void checkWin();
    // Runs removals on the scene's time line: removal k at 1 + 150 k ms, its score 300 ms
    // later, a win's clearance from the moment of the win.
    void runRemovals(std::vector<MatchGroup> groups, MoveReport& report);
    void closeMove(StepType type, MoveReport& report);

    int m_cols = 0, m_rows = 0, m_colorNum = 0, m_diff = 2;
    std::vector<Cell> m_cells;
    int m_stainsLeft = 0;

    // Grouping: the kind and cells of each group formed, and whether it is still on the board.
    std::vector<int> m_groupIds;
    std::vector<int> m_groupStart;  // offsets into m_groupCells, one past the end last
    std::vector<int> m_groupCells;
    std::vector<char> m_groupLive;
    bool m_groupsStale = true;

    std::vector<int> m_queue;
    int m_useQueueIndex = 1;
    int m_queueNum = 0;
    std::vector<int> m_cmp;
    size_t m_cmpHead = 0;
    std::vector<CellPos> m_emptyCells;

    std::optional<int> m_steps;
    std::optional<int> m_minScoreLimit;
    int m_score = 0;
    int m_scoreMult = 0;
    std::optional<StepType> m_lastStepType;
    bool m_levelEnded = false;
    bool m_levelCleared = false;
    bool m_clearancePending = false;
};
