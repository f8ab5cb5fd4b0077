// The lessons played by keyboard, with the keys of the game's board: the keys end in the moves
// a finger makes here (trySwap towards the neighbour, tapCell), so the lessons judge them alike.
#include "screens/tutorial.h"

bool Tutorial::onKeyboard(const pf::KeyEvent& e) {
    const BoardInput in = boardInputOf(e);
    // The tutorial has no boosters; Tab and Enter on it go to the Skip button.
    if (in.key == BoardKey::None || in.key == BoardKey::Booster) return false;
    if (!model || levelEnded || skipped) return false;
    if (e.phase != pf::KeyPhase::Down) return true;
    // Both lessons are boards of one size: one cursor serves them.
    if (!keyCursor.view()) keyCursor.build(*this, layer("fg"), offX);

    CursorBoard board;
    board.cols = cols;
    board.rows = rows;
    board.isCell = [this](int c, int r) { return gridCell(c, r) != nullptr; };
    board.hasCandy = [this](int c, int r) {
        const CellView* cell = gridCell(c, r);
        return cell && cell->point;
    };
    const CursorStep s = stepCursor(cursor, in, board);
    if (s.what == CursorDo::Swap) {
        CellView* a = gridCell(s.fromCol, s.fromRow);
        if (a && a->point && actionRunning) {
            cursor.picked = true;
        } else if (a && a->point) {
            std::optional<CellPos> target;
            if (gridCell(s.toCol, s.toRow)) target = CellPos{s.toCol, s.toRow};
            const bool swaps = model->judgeSwap(CellPos{s.fromCol, s.fromRow}, target, 0) == SwapVerdict::Swap;
            actionRunning = actionTriggered = true;
            m_shookThisTouch = false;
            bool shook = false;
            const pf::Vec2 to = cellCentre({s.toCol, s.toRow});
            if (!trySwap(*a, to.x, to.y, shook)) actionRunning = false;
            if (swaps) {
                cursor.col = s.toCol;
                cursor.row = s.toRow;
            }
        }
    } else if (s.what == CursorDo::Tap) {
        CellView* cell = gridCell(s.fromCol, s.fromRow);
        if (cell && !actionRunning) {
            actionRunning = actionTriggered = true;
            if (!tapCell(*cell)) actionRunning = false;
        }
    }
    if (s.what != CursorDo::Nothing && cursor.shown) {
        keyCursor.showAt(cellCentre({cursor.col, cursor.row}));
        keyCursor.setPicked(cursor.picked);
    }
    return true;
}
