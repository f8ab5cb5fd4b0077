#pragma once
// Keyboard play of a board, without a scene: which keys mean what on the board, and where the
// cursor goes and what it asks for. The scene carries the asks out through the same moves a
// touch makes, so the rules are never asked twice in different ways.
//
//   BoardCursor cursor;
//   const CursorStep s = stepCursor(cursor, boardInputOf(e), board);
//   if (s.what == CursorDo::Swap) trySwapTowards(s.from, s.to);
#include <functional>

#include "platform/Touch.h"

enum class BoardKey { None, Up, Down, Left, Right, Select, Booster };

struct BoardInput {
    BoardKey key = BoardKey::None;
    int booster = 0;  // 1..kBoosterKeys when key is Booster
};

// The number keys 1 to 4 press the boosters in their order on screen.
constexpr int kBoosterKeys = 4;

// Arrows and W A S D move, Space and Enter select, 1 to 4 press a booster; any modifier makes
// the key no board key (Ctrl+W, Alt+Enter belong to the desktop and the window).
BoardInput boardInputOf(const pf::KeyEvent& e);

// What the scene is to do after a board key.
enum class CursorDo {
    Nothing,  // the key changes nothing (an edge, a hole all the way)
    Shown,    // the cursor appears where it was; the first key only shows it
    Moved,    // the cursor is now on (col, row)
    Picked,   // the candy under the cursor is held, waiting for a direction
    Dropped,  // the held candy is let go again
    Swap,     // swipe the candy of `from` towards `to`, which may be a hole or off the board
    Tap,      // tap the cell under the cursor (place the next candy, or the armed removal)
    Booster,  // press booster `booster`
};

struct CursorStep {
    CursorDo what = CursorDo::Nothing;
    int fromCol = 0, fromRow = 0;
    int toCol = 0, toRow = 0;
    int booster = 0;
};

// The board as the cursor sees it; columns and rows counted from 1.
struct CursorBoard {
    int cols = 0, rows = 0;
    std::function<bool(int col, int row)> isCell;    // a playable cell (not a hole)
    std::function<bool(int col, int row)> hasCandy;  // a candy lies on it
    bool removeArmed = false;                         // the next tap on a candy removes it
};

struct BoardCursor {
    int col = 0, row = 0;  // 0: not placed yet
    bool shown = false;
    bool picked = false;
};

// The cell nearest the middle of the board; (0, 0) on a board without cells.
void placeCursorInMiddle(BoardCursor& cursor, const CursorBoard& board);

// Applies one board key to the cursor and says what the scene has to do.
CursorStep stepCursor(BoardCursor& cursor, BoardInput in, const CursorBoard& board);
