/*
 * Turns key events into board keys and runs them through a small cursor state machine.
 * boardInputOf names the key; stepCursor changes the BoardCursor it is given and returns what the
 * scene must do, without touching the board itself. The cursor is placed, then shown, and may then
 * hold a candy until the next key swaps or drops it.
 */
#include "play/boardKeys.h"

#include <cstdlib>
#include <limits>

BoardInput boardInputOf(const pf::KeyEvent& e) {
    if (e.alt || e.ctrl || e.shift) return {};
    const std::string& k = e.keyName;
    if (k == "up" || k == "w") return {BoardKey::Up};
    if (k == "down" || k == "s") return {BoardKey::Down};
    if (k == "left" || k == "a") return {BoardKey::Left};
    if (k == "right" || k == "d") return {BoardKey::Right};
    if (k == "space" || k == "enter") return {BoardKey::Select};
    if (k.size() == 1 && k[0] >= '1' && k[0] < '1' + kBoosterKeys) return {BoardKey::Booster, k[0] - '0'};
    return {};
}

void placeCursorInMiddle(BoardCursor& cursor, const CursorBoard& board) {
    cursor.col = cursor.row = 0;
    // Twice the distance, so that the middle of an even board needs no fractions.
    int best = std::numeric_limits<int>::max();
    for (int r = 1; r <= board.rows; ++r) {
        for (int c = 1; c <= board.cols; ++c) {
            if (!board.isCell(c, r)) continue;
            // On 8 columns, 4 and 5 both give 1. Only a strictly smaller sum replaces the best, so
            // a tie goes to the lower row number, then the lower column: an 8 by 8 board full of
            // cells starts at (4, 4).
            const int d = std::abs(2 * c - board.cols - 1) + std::abs(2 * r - board.rows - 1);
            if (d < best) {
                best = d;
                cursor.col = c;
                cursor.row = r;
            }
        }
    }
}

namespace {

void directionOf(BoardKey key, int& dc, int& dr) {
    dc = key == BoardKey::Left ? -1 : key == BoardKey::Right ? 1 : 0;
    dr = key == BoardKey::Up ? -1 : key == BoardKey::Down ? 1 : 0;
}

bool onBoard(const CursorBoard& b, int c, int r) {
    return c >= 1 && c <= b.cols && r >= 1 && r <= b.rows;
}

}  // namespace

CursorStep stepCursor(BoardCursor& cursor, BoardInput in, const CursorBoard& board) {
    CursorStep out;
    if (in.key == BoardKey::None) return out;
    if (in.key == BoardKey::Booster) {
        out.what = CursorDo::Booster;
        out.booster = in.booster;
        return out;
    }
    // A cursor not yet placed, or left on what is now a hole, starts over from the middle; a board
    // without cells leaves column 0 and the key does nothing.
    if (!onBoard(board, cursor.col, cursor.row) || !board.isCell(cursor.col, cursor.row)) {
        placeCursorInMiddle(cursor, board);
        cursor.picked = false;
        if (cursor.col == 0) return out;
    }
    out.fromCol = out.toCol = cursor.col;
    out.fromRow = out.toRow = cursor.row;
    if (!cursor.shown) {
        cursor.shown = true;
        cursor.picked = false;
        out.what = CursorDo::Shown;
        return out;
    }
    // With a removal armed, Select taps even on a candy instead of picking it up.
    if (in.key == BoardKey::Select) {
        if (cursor.picked) {
            cursor.picked = false;
            out.what = CursorDo::Dropped;
        } else if (board.hasCandy(cursor.col, cursor.row) && !board.removeArmed) {
            cursor.picked = true;
            out.what = CursorDo::Picked;
        } else {
            out.what = CursorDo::Tap;
        }
        return out;
    }
    int dc = 0, dr = 0;
    directionOf(in.key, dc, dr);
    if (cursor.picked) {
        // A direction ends the hold and leaves the cursor where it is; judging the swap is left to
        // the caller.
        cursor.picked = false;
        // The candy may have gone while it was held (a line of the level's start).
        if (!board.hasCandy(cursor.col, cursor.row)) {
            out.what = CursorDo::Dropped;
            return out;
        }
        out.what = CursorDo::Swap;
        out.toCol = cursor.col + dc;
        out.toRow = cursor.row + dr;
        return out;
    }
    // Holes are stepped over, as the eye does; the edge stops the cursor.
    for (int c = cursor.col + dc, r = cursor.row + dr; onBoard(board, c, r); c += dc, r += dr) {
        if (!board.isCell(c, r)) continue;
        cursor.col = out.toCol = c;
        cursor.row = out.toRow = r;
        out.what = CursorDo::Moved;
        return out;
    }
    return out;
}
