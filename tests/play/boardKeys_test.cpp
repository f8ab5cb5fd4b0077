/*
 * Checks keyboard play in two stages: boardInputOf turns a key event into a BoardKey with a
 * booster number, and stepCursor applies such an input to a cursor over a board. stepCursor
 * changes the cursor it is given, so the tests read both the returned CursorStep and the cursor
 * afterwards. Boards are built from rows of text by TextBoard, whose callbacks tell stepCursor
 * which cells exist and which hold a candy. Columns and rows count from 1, and the column comes
 * first.
 */
#include "play/boardKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Modifiers default to off and follow the order shift, ctrl, alt, so key("w", false, true) is w
// with ctrl held.
pf::KeyEvent key(const std::string& name, bool shift = false, bool ctrl = false, bool alt = false) {
    pf::KeyEvent e;
    e.keyName = name;
    e.shift = shift;
    e.ctrl = ctrl;
    e.alt = alt;
    return e;
}

TEST(BoardKeys, KeysAndTheirMeaningOnTheBoard) {
    struct Case {
        pf::KeyEvent e;
        BoardKey want;
        // Stays 0 for whatever is not a booster key. A booster digit carries its own value: "4"
        // gives 4, while "5" and "0" fall outside the range and give None with 0.
        int booster;
    };
    const Case cases[] = {
        {key("up"), BoardKey::Up, 0},         {key("w"), BoardKey::Up, 0},
        {key("down"), BoardKey::Down, 0},     {key("s"), BoardKey::Down, 0},
        {key("left"), BoardKey::Left, 0},     {key("a"), BoardKey::Left, 0},
        {key("right"), BoardKey::Right, 0},   {key("d"), BoardKey::Right, 0},
        {key("space"), BoardKey::Select, 0},  {key("enter"), BoardKey::Select, 0},
        {key("1"), BoardKey::Booster, 1},     {key("4"), BoardKey::Booster, 4},
        {key("5"), BoardKey::None, 0},        {key("0"), BoardKey::None, 0},
        {key("tab"), BoardKey::None, 0},      {key("back"), BoardKey::None, 0},
        {key("f1"), BoardKey::None, 0},       {key("question"), BoardKey::None, 0},
        // Held modifiers belong to the desktop and the window, never to the board.
        {key("tab", true), BoardKey::None, 0}, {key("w", false, true), BoardKey::None, 0},
        {key("enter", false, false, true), BoardKey::None, 0}, {key("up", true), BoardKey::None, 0},
    };
    for (const Case& c : cases) {
        // Some key names occur both with and without a modifier, such as "tab", so the trace adds
        // the held modifiers to tell the rows apart.
        SCOPED_TRACE(c.e.keyName + (c.e.shift ? " shift" : "") + (c.e.ctrl ? " ctrl" : "") + (c.e.alt ? " alt" : ""));
        const BoardInput in = boardInputOf(c.e);
        EXPECT_EQ(in.key, c.want);
        EXPECT_EQ(in.booster, c.booster);
    }
}

// A board from rows of text: '#' a hole, '.' an empty cell, a digit a candy.
struct TextBoard {
    std::vector<std::string> rows;
    bool armed = false;
    // The callbacks capture this and read rows on each call, so the returned board must not
    // outlive its TextBoard. That is why the tests keep the TextBoard in a named local and call
    // board() afresh for each step.
    CursorBoard board() const {
        CursorBoard b;
        b.rows = int(rows.size());
        // The width comes from the first row alone, so a board needs at least one row and the
        // others must be as long as it.
        b.cols = int(rows[0].size());
        // Positions are 1-based while the strings are 0-based, hence the r - 1 and c - 1. Only
        // positions inside the board may be asked for.
        b.isCell = [this](int c, int r) { return rows[size_t(r - 1)][size_t(c - 1)] != '#'; };
        b.hasCandy = [this](int c, int r) {
            const char ch = rows[size_t(r - 1)][size_t(c - 1)];
            return ch >= '1' && ch <= '9';
        };
        b.removeArmed = armed;
        return b;
    }
};

BoardInput in(BoardKey k, int booster = 0) {
    return {k, booster};
}

TEST(BoardCursor, FirstKeyShowsTheCursorInTheMiddleWithoutActing) {
    struct Case {
        std::vector<std::string> rows;
        std::pair<int, int> middle;
    };
    // With the hole at (2, 2), four neighbours are equally near. Expecting (2, 1) also fixes which
    // of them wins the tie.
    const Case cases[] = {
        {{"...", "...", "..."}, {2, 2}},
        {{"....", "....", "....", "...."}, {2, 2}},  // the first of the four middle cells
        {{"...", ".#.", "..."}, {2, 1}},             // a hole in the middle: the nearest cell
        {{"###", "##.", "###"}, {3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows[0]);
        TextBoard t{c.rows};
        for (BoardKey k : {BoardKey::Select, BoardKey::Left}) {
            // Each key gets a new, hidden cursor, because the first step leaves it shown and a
            // second would then act. Left ending on the middle itself, not one cell beside it,
            // proves that the press was spent on showing.
            BoardCursor cur;
            const CursorStep s = stepCursor(cur, in(k), t.board());
            EXPECT_EQ(s.what, CursorDo::Shown);
            EXPECT_EQ(std::make_pair(cur.col, cur.row), c.middle);
            EXPECT_TRUE(cur.shown);
            EXPECT_FALSE(cur.picked);
        }
    }
    // A board of holes has no cell to put the cursor on, so the key has no effect.
    TextBoard none{{"##", "##"}};
    BoardCursor cur;
    EXPECT_EQ(stepCursor(cur, in(BoardKey::Up), none.board()).what, CursorDo::Nothing);
}

TEST(BoardCursor, MovesStepOverHolesAndStopAtTheEdge) {
    TextBoard t{{"1.#.", "####", "..#1"}};
    BoardCursor cur{1, 1, true, false};
    struct Move {
        BoardKey k;
        CursorDo what;
        int col, row;
    };
    // The moves run in sequence on one cursor, so each row starts where the row before it ended.
    // Adding or removing one shifts the start of those after it. Where nothing happens, the
    // expected cell repeats the previous one.
    const Move moves[] = {
        {BoardKey::Up, CursorDo::Nothing, 1, 1},     // the top edge
        {BoardKey::Left, CursorDo::Nothing, 1, 1},   // the left edge
        {BoardKey::Right, CursorDo::Moved, 2, 1},
        {BoardKey::Right, CursorDo::Moved, 4, 1},    // over the hole at (3, 1)
        {BoardKey::Down, CursorDo::Moved, 4, 3},     // over the row of holes
        {BoardKey::Left, CursorDo::Moved, 2, 3},
        {BoardKey::Up, CursorDo::Moved, 2, 1},
        {BoardKey::Down, CursorDo::Moved, 2, 3},
        {BoardKey::Down, CursorDo::Nothing, 2, 3},   // the bottom edge
    };
    for (const Move& m : moves) {
        const CursorStep s = stepCursor(cur, in(m.k), t.board());
        EXPECT_EQ(s.what, m.what) << m.col << "," << m.row;
        EXPECT_EQ(cur.col, m.col);
        EXPECT_EQ(cur.row, m.row);
        if (m.what == CursorDo::Moved) {
            EXPECT_EQ(s.toCol, m.col);
            EXPECT_EQ(s.toRow, m.row);
        }
    }
}

TEST(BoardCursor, SelectPicksACandyAndAnArrowSwipesItEvenOffTheBoard) {
    TextBoard t{{"12", ".#"}};
    BoardCursor cur{1, 1, true, false};
    EXPECT_EQ(stepCursor(cur, in(BoardKey::Select), t.board()).what, CursorDo::Picked);
    EXPECT_TRUE(cur.picked);
    // The swipe goes where the arrow points, whatever lies there: the rules judge it.
    const std::pair<BoardKey, std::pair<int, int>> swipes[] = {
        {BoardKey::Right, {2, 1}}, {BoardKey::Left, {0, 1}}, {BoardKey::Up, {1, 0}}, {BoardKey::Down, {1, 2}}};
    for (const auto& [k, to] : swipes) {
        // A swipe clears picked, so the held state is set up again for each arrow. From (1, 1) the
        // four targets are a candy, column 0, row 0 and an empty cell, and they give the same Swap
        // result.
        cur = BoardCursor{1, 1, true, true};
        const CursorStep s = stepCursor(cur, in(k), t.board());
        EXPECT_EQ(s.what, CursorDo::Swap);
        EXPECT_EQ(std::make_pair(s.fromCol, s.fromRow), std::make_pair(1, 1));
        EXPECT_EQ(std::make_pair(s.toCol, s.toRow), to);
        EXPECT_FALSE(cur.picked);
        EXPECT_EQ(std::make_pair(cur.col, cur.row), std::make_pair(1, 1)) << "the scene moves it once the swap is made";
    }
    // A second Select lets the candy go.
    cur = BoardCursor{1, 1, true, true};
    EXPECT_EQ(stepCursor(cur, in(BoardKey::Select), t.board()).what, CursorDo::Dropped);
    EXPECT_FALSE(cur.picked);
}

TEST(BoardCursor, SelectTapsAnEmptyCellOrTheCandyAnArmedRemovalTakes) {
    struct Case {
        const char* what;
        int col;
        bool armed;
        CursorDo want;
    };
    // In the row ".3" the column picks the content: 1 is the empty cell, 2 the candy. Arming
    // changes the result only for the candy, from Picked to Tap.
    const Case cases[] = {
        {"empty cell", 1, false, CursorDo::Tap},
        {"empty cell, removal armed", 1, true, CursorDo::Tap},
        {"candy", 2, false, CursorDo::Picked},
        {"candy, removal armed", 2, true, CursorDo::Tap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextBoard t{{".3"}, c.armed};
        BoardCursor cur{c.col, 1, true, false};
        const CursorStep s = stepCursor(cur, in(BoardKey::Select), t.board());
        EXPECT_EQ(s.what, c.want);
        EXPECT_EQ(s.fromCol, c.col);
    }
}

TEST(BoardCursor, AHeldCandyThatWentAwayIsDroppedNotSwiped) {
    TextBoard t{{"..", ".."}};
    // The cursor claims to hold a candy at (1, 1), but the board has none there. The held state
    // therefore has to be checked against the board on a key press, before the arrow is taken as a
    // swipe.
    BoardCursor cur{1, 1, true, true};
    EXPECT_EQ(stepCursor(cur, in(BoardKey::Right), t.board()).what, CursorDo::Dropped);
    EXPECT_FALSE(cur.picked);
}

TEST(BoardCursor, BoosterKeysActWhereverTheCursorIs) {
    TextBoard t{{"1."}};
    BoardCursor hidden;
    // Unlike Select and the arrows, a booster key is not used up by showing a hidden cursor. Its
    // number passes through to the step unchanged.
    const CursorStep s = stepCursor(hidden, in(BoardKey::Booster, 3), t.board());
    EXPECT_EQ(s.what, CursorDo::Booster);
    EXPECT_EQ(s.booster, 3);
    EXPECT_FALSE(hidden.shown) << "a booster key needs no cursor";
    BoardCursor held{1, 1, true, true};
    EXPECT_EQ(stepCursor(held, in(BoardKey::Booster, 1), t.board()).what, CursorDo::Booster);
    EXPECT_TRUE(held.picked) << "the held candy stays held";
}

}  // namespace
