#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/consts.h"
#include "levels/LevelBuilder.h"

namespace support {

// A board from rows of text, top row first: '#' is a hole (a Block cell), anything else a
// Point; a digit 1-9 is the candy kind at the start, any other character none. `mark` sees each
// cell with its character, for what a test's own alphabet means.
inline LevelRecord levelFromRows(const std::vector<std::string>& rows,
                                 const std::function<void(LevelCell&, char)>& mark = {}) {
    LevelRecord l;
    const int nr = int(rows.size()), nc = int(rows[0].size());
    l.size = {nc, nr};
    for (int c = 1; c <= nc; ++c) {
        std::vector<LevelCell> col;
        for (int r = 1; r <= nr; ++r) {
            const char ch = rows[size_t(r - 1)][size_t(c - 1)];
            LevelCell cell;
            cell.col = c;
            cell.row = r;
            cell.index = (r - 1) * nc + c;
            cell.type = ch == '#' ? Consts::cellType.Block : Consts::cellType.Point;
            cell.id = ch >= '1' && ch <= '9' ? ch - '0' : 0;
            if (mark) mark(cell, ch);
            col.push_back(cell);
        }
        l.grid.push_back(col);
    }
    return l;
}

// A stain on the cell at (col, row): 0 any kind clears it, k only kind k.
struct Stain {
    int col, row, taintId;
};

inline void addStains(LevelRecord& l, const std::vector<Stain>& stains) {
    for (const Stain& s : stains) l.grid[size_t(s.col - 1)][size_t(s.row - 1)].taintId = s.taintId;
}

}  // namespace support
