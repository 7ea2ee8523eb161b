#pragma once
// The PC colour text screen as an in-memory grid. Every drawing of the window kit goes
// here, and the terminal backend (or a test) reads it back; nothing that draws knows
// about the terminal.
#include <cstdint>
#include <vector>

namespace voxthin {

// One character cell: a code page 437 character and a PC text attribute (low nibble the
// foreground colour, high nibble the background colour, bit 7 a bright background).
struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;
    // Nothing was ever drawn here: the terminal shows the cell in its own default colours,
    // where the PC would show `attribute` (light grey on black). Drawing on the cell
    // (its colour included) clears it; a window that puts back the cells it saved puts
    // it back with them.
    bool terminalDefault = false;

    friend bool operator==(Cell a, Cell b) {
        return a.character == b.character && a.attribute == b.attribute &&
               a.terminalDefault == b.terminalDefault;
    }
    friend bool operator!=(Cell a, Cell b) { return !(a == b); }
};

// A cell of a new screen: blank, in the terminal's own colours.
constexpr Cell UndrawnCell{' ', 0x07, true};

// A grid of columns x rows cells with a text cursor. Positions are 0-based column and
// row; positions outside the grid are ignored when written and read as an UndrawnCell.
class CellScreen {
  public:
    // Every cell an UndrawnCell, the cursor hidden at 0,0. Sizes below 1 are taken as 1.
    CellScreen(int columns, int rows);

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    bool contains(int column, int row) const {
        return column >= 0 && row >= 0 && column < columns_ && row < rows_;
    }

    Cell cell(int column, int row) const;
    void setCell(int column, int row, Cell cell);
    // Changes the colour only; the character stays.
    void setAttribute(int column, int row, std::uint8_t attribute);
    // All cells, row after row.
    const std::vector<Cell>& cells() const { return cells_; }

    void placeCursor(int column, int row);
    void setCursorVisible(bool visible);
    int cursorColumn() const { return cursorColumn_; }
    int cursorRow() const { return cursorRow_; }
    bool cursorVisible() const { return cursorVisible_; }

    // Grows by one with every write that changes a cell or the cursor; writing what is
    // there already does not count. A display compares it with the value it last showed.
    std::uint64_t changeCount() const { return changeCount_; }

  private:
    int columns_;
    int rows_;
    std::vector<Cell> cells_;
    int cursorColumn_ = 0;
    int cursorRow_ = 0;
    bool cursorVisible_ = false;
    std::uint64_t changeCount_ = 0;
};

}  // namespace voxthin
