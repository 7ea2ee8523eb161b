/*
 * Pins down what a CellScreen reads as before anything is drawn, which writes move its change
 * count, and what happens at coordinates outside it. The count rises only when a cell or the
 * cursor really changes, so a repeated write must leave it alone.
 */
#include "host/cell_screen.h"

#include <gtest/gtest.h>

namespace voxthin {
namespace {

TEST(CellScreen, StartsBlankInTheTerminalsColoursWithTheCursorHidden) {
    const CellScreen screen(80, 25);
    EXPECT_EQ(screen.cells().size(), 80u * 25u);
    EXPECT_EQ(screen.cell(79, 24), (Cell{' ', 0x07, true}));
    EXPECT_EQ(screen.cell(0, 0), UndrawnCell);
    // The two blanks differ only in the third member of Cell, so comparing character and attribute
    // alone would confuse them.
    EXPECT_NE(screen.cell(0, 0), (Cell{' ', 0x07}));  // grey on black drawn is not undrawn
    EXPECT_FALSE(screen.cursorVisible());
    EXPECT_EQ(screen.changeCount(), 0u);
}

TEST(CellScreen, CountsOnlyWritesThatChangeSomething) {
    CellScreen screen(10, 5);
    screen.setCell(3, 2, Cell{'x', 0x1F});
    EXPECT_EQ(screen.changeCount(), 1u);
    screen.setCell(3, 2, Cell{'x', 0x1F});
    screen.setAttribute(3, 2, 0x1F);
    screen.setCursorVisible(false);
    screen.placeCursor(0, 0);
    EXPECT_EQ(screen.changeCount(), 1u);
    screen.setAttribute(3, 2, 0x08);
    screen.placeCursor(4, 4);
    screen.setCursorVisible(true);
    // One from the first write, then one each for the attribute, the cursor's place and its
    // visibility.
    EXPECT_EQ(screen.changeCount(), 4u);
    EXPECT_EQ(screen.cell(3, 2), (Cell{'x', 0x08}));
    // A shadow's colour on a cell that nothing was drawn on replaces the terminal's own.
    screen.setAttribute(5, 1, 0x08);
    EXPECT_EQ(screen.cell(5, 1), (Cell{' ', 0x08}));
}

TEST(CellScreen, IgnoresWritesOutsideAndReadsThemBlank) {
    CellScreen screen(10, 5);
    // Each pair lies just one step past a different edge.
    for (const auto& [column, row] : {std::pair{-1, 0}, {0, -1}, {10, 0}, {0, 5}}) {
        screen.setCell(column, row, Cell{'x', 0x1F});
        EXPECT_EQ(screen.cell(column, row), UndrawnCell) << column << "," << row;
    }
    EXPECT_EQ(screen.changeCount(), 0u);
}

}  // namespace
}  // namespace voxthin
