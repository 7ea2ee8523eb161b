/*
 * Keeps the grid as one vector, row after row, and lets through only writes inside it. Each write
 * is compared with what is stored, so that `changeCount_` moves only when the picture or cursor
 * does.
 */
#include "host/cell_screen.h"

#include <algorithm>
#include <cstddef>

namespace voxthin {

// The vector's size uses the clamped members, which must therefore stay declared before `cells_`.
CellScreen::CellScreen(int columns, int rows)
    : columns_(std::max(columns, 1)),
      rows_(std::max(rows, 1)),
      cells_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), UndrawnCell) {}

Cell CellScreen::cell(int column, int row) const {
    if (!contains(column, row)) {
        return UndrawnCell;
    }
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(column)];
}

void CellScreen::setCell(int column, int row, Cell cell) {
    if (!contains(column, row)) {
        return;
    }
    Cell& target = cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                          static_cast<std::size_t>(column)];
    if (target != cell) {
        target = cell;
        ++changeCount_;
    }
}

// The new Cell has `terminalDefault` false, so giving an undrawn cell even 0x07 counts as a
// change.
void CellScreen::setAttribute(int column, int row, std::uint8_t attribute) {
    setCell(column, row, Cell{cell(column, row).character, attribute});
}

// The position is stored unchecked and may lie outside the grid.
void CellScreen::placeCursor(int column, int row) {
    if (column != cursorColumn_ || row != cursorRow_) {
        cursorColumn_ = column;
        cursorRow_ = row;
        ++changeCount_;
    }
}

void CellScreen::setCursorVisible(bool visible) {
    if (visible != cursorVisible_) {
        cursorVisible_ = visible;
        ++changeCount_;
    }
}

}  // namespace voxthin
