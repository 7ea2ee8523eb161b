/*
 * Exercises the window kit on a patterned screen: starting it, opening and closing windows,
 * printing, placing the cursor and mapping screen cells to window cells. The kit must be
 * initialised before a window opens, and openWindow reports through its number argument, which
 * keeps its value on success and holds a refusal code otherwise. Corners are 1-based screen cells,
 * while printing and cursor calls use 0-based cells inside the frame: for a window at 10,10 the
 * inner cell 0,0 is screen cell 11,11. Closing brings back what the window and its shadow covered.
 */
#include "screen/window_kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_fixture.h"

namespace voxthin {
namespace {

class WindowKitTest : public ::testing::Test, protected PatternScreen {
  protected:
    // Opens window `number` and returns what openWindow left in the number.
    WindowNumber open(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                      std::uint8_t style = 0x01, WindowNumber number = 1,
                      std::string_view title = "") {
        kit.openWindow(left, top, right, bottom, style, 0x1F, title, number);
        return number;
    }
};

TEST(WindowKitInit, ModeFourGivesReadyAndOutOfRangeModesAreRefused) {
    const std::pair<std::int16_t, std::int16_t> cases[] = {
        {4, KitReady},       {2, KitReady},       {5, KitReady},        {1, KitModeRefused},
        {0, KitModeRefused}, {6, KitModeRefused}, {-4, KitModeRefused},
    };
    for (const auto& [mode, status] : cases) {
        CellScreen screen(80, 25);
        SteppingTickClock clock;
        ScriptedKeys keys;
        WindowKit kit(screen, clock, keys);
        // The call replaces the mode with a status, so it needs a copy it may change.
        std::int16_t value = mode;
        kit.initWindowKit(value);
        EXPECT_EQ(value, status) << "mode " << mode;
        EXPECT_EQ(screen.changeCount(), 0u) << "mode " << mode;
    }
}

TEST(WindowKitInit, NoWindowOpensBeforeTheKitIsReady) {
    CellScreen screen(80, 25);
    SteppingTickClock clock;
    ScriptedKeys keys;
    WindowKit kit(screen, clock, keys);
    std::int16_t mode = 1;
    kit.initWindowKit(mode);
    WindowNumber number = 1;
    kit.openWindow(1, 1, 10, 5, 0x01, 0x1F, "", number);
    EXPECT_EQ(number, KitNotInitialised);
    EXPECT_EQ(screen.changeCount(), 0u);
}

TEST_F(WindowKitTest, RefusesBadCornersAndNumbersWithoutDrawing) {
    struct RefusalCase {
        std::int16_t left, top, right, bottom;
        WindowNumber number;
        WindowNumber expected;
    };
    // Each row breaks one rule, several of them just past the limit: column 81, row 26, number 17.
    // Number 2 fails because its window is open.
    const RefusalCase cases[] = {
        {0, 1, 10, 5, 3, CornersOutsideScreen},  {1, 0, 10, 5, 3, CornersOutsideScreen},
        {11, 1, 10, 5, 3, CornersOutsideScreen}, {1, 6, 10, 5, 3, CornersOutsideScreen},
        {1, 1, 81, 5, 3, CornersOutsideScreen},  {1, 1, 10, 26, 3, CornersOutsideScreen},
        {1, 1, 10, 5, 0, WindowNumberUnusable},  {1, 1, 10, 5, 17, WindowNumberUnusable},
        {1, 1, 10, 5, -2, WindowNumberUnusable}, {1, 1, 10, 5, 2, WindowNumberUnusable},
    };
    ASSERT_EQ(open(20, 10, 30, 15, 0x01, 2), 2);  // window 2 is open already
    const std::vector<Cell> before = screen.cells();
    for (const RefusalCase& c : cases) {
        EXPECT_EQ(open(c.left, c.top, c.right, c.bottom, 0x01, c.number), c.expected)
            << c.left << "," << c.top << "-" << c.right << "," << c.bottom << " #" << c.number;
    }
    EXPECT_EQ(screen.cells(), before);
    EXPECT_EQ(open(1, 1, 80, 25, 0x01, 16), 16);  // the whole screen and the last number
}

TEST_F(WindowKitTest, DrawsSingleAndDoubleFramesAroundABlankInterior) {
    ASSERT_EQ(open(3, 2, 8, 5, 0x01, 1), 1);
    EXPECT_EQ(textAt(3, 2, 6), "\xDA\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(textAt(3, 3, 6), "\xB3    \xB3");
    EXPECT_EQ(textAt(3, 5, 6), "\xC0\xC4\xC4\xC4\xC4\xD9");
    ASSERT_EQ(open(13, 2, 18, 4, 0x02, 2), 2);
    EXPECT_EQ(textAt(13, 2, 6), "\xC9\xCD\xCD\xCD\xCD\xBB");
    EXPECT_EQ(textAt(13, 3, 6), "\xBA    \xBA");
    EXPECT_EQ(textAt(13, 4, 6), "\xC8\xCD\xCD\xCD\xCD\xBC");
    for (int column = 3; column <= 8; ++column) {
        EXPECT_EQ(at(column, 3).attribute, 0x1F);
    }
    // A window from 3,2 to 8,5 is 6 by 4 cells; the frame takes one on each side and leaves 4 by
    // 2.
    EXPECT_EQ(kit.interiorWidth(1), 4);
    EXPECT_EQ(kit.interiorHeight(1), 2);
    EXPECT_EQ(at(2, 2), patternCell(1, 1));  // just outside: untouched
    EXPECT_EQ(at(9, 6), patternCell(8, 5));  // no shadow without style bit 4
}

TEST_F(WindowKitTest, WritesTheTitleCentredInTheTopBorder) {
    // Ten columns leave 8 between the corners; a title of 2 takes the middle with 3 border cells
    // on each side.
    ASSERT_EQ(open(1, 1, 10, 4, 0x01, 1, "AB"), 1);
    EXPECT_EQ(textAt(1, 1, 10),
              "\xDA\xC4\xC4\xC4"
              "AB"
              "\xC4\xC4\xC4\xBF");
    ASSERT_EQ(open(1, 10, 6, 12, 0x01, 2, "TOO LONG"), 2);
    EXPECT_EQ(textAt(1, 10, 6),
              "\xDA"
              "TOO "
              "\xBF");  // cut between the corners
}

TEST_F(WindowKitTest, SeeThroughShadowKeepsCharactersAndSolidShadowBlanksThem) {
    // Style 0x31 holds bit 4 for the shadow and bit 5 for keeping the characters; 0x11 further
    // down has bit 4 without bit 5. The low bits choose the frame.
    ASSERT_EQ(open(3, 3, 10, 6, 0x31, 1), 1);
    for (int column = 4; column <= 11; ++column) {
        EXPECT_EQ(at(column, 7), (Cell{patternCell(column - 1, 6).character, ShadowColour}));
    }
    for (int row = 4; row <= 7; ++row) {
        EXPECT_EQ(at(11, row), (Cell{patternCell(10, row - 1).character, ShadowColour}));
    }
    EXPECT_EQ(at(3, 7), patternCell(2, 6));    // left of the shadow's row
    EXPECT_EQ(at(11, 3), patternCell(10, 2));  // above the shadow's column
    ASSERT_EQ(open(30, 3, 40, 6, 0x11, 2), 2);
    EXPECT_EQ(at(41, 5), (Cell{' ', ShadowColour}));
    EXPECT_EQ(at(35, 7), (Cell{' ', ShadowColour}));
}

TEST_F(WindowKitTest, ShadowBeyondTheScreenEdgeIsLeftOut) {
    const std::vector<Cell> before = screen.cells();
    // The window ends at column 80 and row 25, so its shadow would fall on column 81 and row 26.
    // Opening must skip those cells and closing must not put them back.
    ASSERT_EQ(open(70, 20, 80, 25, 0x31, 1), 1);
    kit.closeWindow(1);
    EXPECT_EQ(screen.cells(), before);
}

TEST_F(WindowKitTest, ClosingPutsBackEveryCoveredCellIncludingTheShadow) {
    const std::vector<Cell> before = screen.cells();
    ASSERT_EQ(open(5, 5, 30, 12, 0x32, 1), 1);
    kit.printAt(1, 0, 0, 0x1E, "text");
    ASSERT_EQ(open(20, 8, 50, 20, 0x31, 2), 2);
    // Window 2 covers part of window 1, so the windows close in reverse order: the first close
    // brings back window 1's cells, the second the pattern.
    kit.closeWindow(2);
    kit.closeWindow(1);
    EXPECT_EQ(screen.cells(), before);
    EXPECT_FALSE(kit.isOpen(1));
}

TEST_F(WindowKitTest, ClosingAWindowThatIsNotOpenChangesNothing) {
    const std::uint64_t before = screen.changeCount();
    // Number 1 is valid but not open; the others lie outside 1 to 16.
    for (const WindowNumber number :
         {WindowNumber{1}, WindowNumber{0}, WindowNumber{17}, WindowNumber{-1}}) {
        kit.closeWindow(number);
    }
    EXPECT_EQ(screen.changeCount(), before);
}

TEST_F(WindowKitTest, ClosedNumberCanBeOpenedAgain) {
    ASSERT_EQ(open(5, 5, 30, 12, 0x01, 1), 1);
    kit.closeWindow(1);
    // An open number is refused, so getting 1 back shows that closing released it.
    EXPECT_EQ(open(5, 5, 30, 12, 0x01, 1), 1);
}

struct PrintCase {
    const char* what;
    std::int16_t column;
    std::int16_t row;
    std::string text;
    std::vector<std::string> interior;  // the 6 x 3 interior afterwards
};

TEST_F(WindowKitTest, PrintsWithWrappingNewRowsAndScrolling) {
    // A new row starts at column 0 whatever the first column was: ab printed at column 2, then 13,
    // puts cd at the left edge. Wrapping waits for the next character, which is why z in the last
    // cell does not scroll. In the 14-letter case the letters fill rows 1 and 2, and mn forces one
    // scroll that pushes the blank top row out. A start outside the 6 x 3 interior prints nothing.
    const PrintCase cases[] = {
        {"plain", 1, 0, "abc", {" abc  ", "      ", "      "}},
        {"wraps at the right edge", 4, 0, "abcd", {"    ab", "cd    ", "      "}},
        {"13 starts a new row", 2, 0, "ab\rcd", {"  ab  ", "cd    ", "      "}},
        {"10 starts a new row", 0, 1, "ab\ncd", {"      ", "ab    ", "cd    "}},
        {"126 starts a new row", 0, 0, "a~b", {"a     ", "b     ", "      "}},
        {"13 then 10 are two rows", 0, 0, "a\r\nb", {"a     ", "      ", "b     "}},
        {"scrolls up past the bottom", 0, 1, "abcdefghijklmn", {"abcdef", "ghijkl", "mn    "}},
        {"scrolls at a new row on the bottom", 0, 2, "ab\ncd", {"      ", "ab    ", "cd    "}},
        {"the last cell does not scroll", 5, 2, "z", {"      ", "      ", "     z"}},
        {"empty text", 0, 0, "", {"      ", "      ", "      "}},
        {"start beyond the right edge", 6, 0, "x", {"      ", "      ", "      "}},
        {"start below the bottom", 0, 3, "x", {"      ", "      ", "      "}},
        {"negative start", -1, 0, "x", {"      ", "      ", "      "}},
    };
    for (const PrintCase& c : cases) {
        WindowNumber number = 1;
        kit.openWindow(10, 10, 17, 14, 0x01, 0x1F, "", number);
        kit.printAt(1, c.column, c.row, 0x1E, c.text);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(textAt(11, 11 + row, 6), c.interior[static_cast<std::size_t>(row)])
                << c.what << ", row " << row;
        }
        EXPECT_EQ(at(10, 11).character, 0xB3) << c.what;  // the frame stays
        kit.closeWindow(1);
    }
}

TEST_F(WindowKitTest, PrintUsesTheGivenColourOrTheTextColourForZero) {
    ASSERT_EQ(open(10, 10, 20, 14, 0x01, 1), 1);
    kit.setWindowColour(1, 0x1B);
    kit.printAt(1, 0, 0, 0x4E, "a");
    kit.printAt(1, 1, 0, 0, "b");
    EXPECT_EQ(at(11, 11), (Cell{'a', 0x4E}));
    EXPECT_EQ(at(12, 11), (Cell{'b', 0x1B}));
    kit.printAt(1, 0, 2, 0, "\n");  // scrolling blanks the bottom row in the text colour
    EXPECT_EQ(at(11, 13), (Cell{' ', 0x1B}));
}

TEST_F(WindowKitTest, ClearWindowBlanksInTheTextColourAndHomesTheCursor) {
    ASSERT_EQ(open(10, 10, 20, 14, 0x01, 1), 1);
    kit.printAt(1, 2, 1, 0x4E, "xyz");
    // The cursor is moved away from 0,0 so that the homing can be seen.
    kit.placeCursor(1, 3, 2);
    // This comes before clearing, because clearing takes the colour of its blanks from it.
    kit.setWindowColour(1, 0x1B);
    kit.clearWindow(1);
    for (int row = 11; row <= 13; ++row) {
        for (int column = 11; column <= 19; ++column) {
            EXPECT_EQ(at(column, row), (Cell{' ', 0x1B}));
        }
    }
    EXPECT_EQ(at(10, 10), (Cell{0xDA, 0x1F}));  // the frame keeps its colour
    EXPECT_EQ(kit.windowCursor(1).column, 0);
    EXPECT_EQ(kit.windowCursor(1).row, 0);
}

TEST_F(WindowKitTest, PlaceCursorTakesCellsUpToTheEdgesOnly) {
    ASSERT_EQ(open(10, 10, 20, 14, 0x01, 1), 1);  // interior 9 x 3
    // Interior columns run from 0 to 8 and rows from 0 to 2, yet one step past each edge is
    // accepted: 9,3 is taken, 10,0 and 0,4 are not.
    const struct {
        std::int16_t column, row;
        bool taken;
    } cases[] = {{0, 0, true},   {8, 2, true},  {9, 2, true},   {9, 3, true},
                 {10, 0, false}, {0, 4, false}, {-1, 0, false}, {0, -1, false}};
    for (const auto& c : cases) {
        // This gives a known start: after a refusal the cursor is still at 1,1, which is not among
        // the cases, so taken and refused cannot be confused.
        kit.placeCursor(1, 1, 1);
        kit.placeCursor(1, c.column, c.row);
        const WindowCell cursor = kit.windowCursor(1);
        const bool taken = cursor.column == c.column && cursor.row == c.row;
        EXPECT_EQ(taken, c.taken) << c.column << "," << c.row;
    }
}

TEST_F(WindowKitTest, DrawingHidesTheCursorThatAnEditorShowed) {
    ASSERT_EQ(open(10, 10, 20, 14, 0x01, 1), 1);
    kit.showCursor(1, 2, 1);
    EXPECT_TRUE(screen.cursorVisible());
    // Column 10 is the frame, so window column 2 is screen column 13, or 12 counted from 0.
    EXPECT_EQ(screen.cursorColumn(), 12);  // 0-based screen cell of window cell 2,1
    EXPECT_EQ(screen.cursorRow(), 11);
    kit.printAt(1, 0, 0, 0x1B, "x");
    EXPECT_FALSE(screen.cursorVisible());
}

TEST_F(WindowKitTest, WriteCellsWritesEveryByteAndStopsAtTheEdge) {
    ASSERT_EQ(open(10, 10, 17, 14, 0x01, 1), 1);  // interior 6 x 3
    // Unlike with printAt, 126 and 13 are stored as characters and start no new row. From column 2
    // the six-column interior has four cells left, so cdef is dropped.
    kit.writeCells(1, 2, 1, 0x1B, "a~\rbcdef");
    EXPECT_EQ(textAt(11, 12, 6), "  a~\rb");
    EXPECT_EQ(textAt(11, 13, 6), "      ");
    EXPECT_EQ(at(17, 12).character, 0xB3);
}

TEST_F(WindowKitTest, DrawFrameStaysInsideTheInteriorAndLeavesItsInside) {
    ASSERT_EQ(open(10, 10, 20, 16, 0x02, 1), 1);  // interior 9 x 5
    kit.printAt(1, 2, 2, 0x1B, "x");
    // Window cells 1,1 to 3,3 lie at screen cells 12,12 to 14,14, so the x at 2,2 is in the middle
    // and has to survive.
    kit.drawFrame(1, 1, 1, 3, 3, SingleLineFrame, 0x1B);
    EXPECT_EQ(textAt(12, 12, 3), "\xDA\xC4\xBF");
    EXPECT_EQ(textAt(12, 13, 3), "\xB3x\xB3");
    EXPECT_EQ(textAt(12, 14, 3), "\xC0\xC4\xD9");
    kit.drawFrame(1, 7, 3, 10, 6, SingleLineFrame, 0x1B);  // cut at the interior
    // Column 7 of the window is screen column 18: the corner and one line cell fit, and column 20
    // still shows the window's own double border.
    EXPECT_EQ(textAt(18, 14, 3), "\xDA\xC4\xBA");
}

TEST_F(WindowKitTest, InteriorCellAtMapsScreenCellsIntoTheWindow) {
    ASSERT_EQ(open(10, 10, 20, 14, 0x01, 1), 1);
    const auto inside = kit.interiorCellAt(1, 10, 10);  // 0-based: screen cell 11,11
    ASSERT_TRUE(inside.has_value());
    EXPECT_EQ(inside->column, 0);
    EXPECT_EQ(inside->row, 0);
    // An empty result stands both for a cell on the frame and for a window that is not open, so a
    // caller cannot tell the two apart.
    EXPECT_FALSE(kit.interiorCellAt(1, 9, 10).has_value());   // on the frame
    EXPECT_FALSE(kit.interiorCellAt(1, 19, 12).has_value());  // on the frame
    EXPECT_FALSE(kit.interiorCellAt(2, 12, 12).has_value());  // no such window
}

}  // namespace
}  // namespace voxthin
