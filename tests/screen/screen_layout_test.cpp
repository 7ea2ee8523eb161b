/*
 * Opens the screen layout over a patterned screen and compares single cells: frames, shadows,
 * fixed texts, status lines and the opening animation. The pattern makes a cell that is
 * overwritten, shifted or not restored show up. Two windows overlap: TitleBox lies across the top
 * left corner of MainPanel and casts its shadow on it, so checks of the panel's own border leave
 * out the cells hidden there. Status and message lines are written into the open panel, and
 * closing the layout has to bring back the first screen.
 */
#include "screen/screen_layout.h"

#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <string>
#include <vector>

#include "screen_fixture.h"

namespace voxthin {
namespace {

// The layout stays closed at first, so a test can note the screen before opening it.
class ScreenLayoutTest : public ::testing::Test, protected PatternScreen {
  protected:
    ScreenLayout layout{kit};
};

// 1-based screen cells, as the layout is described.
bool inRectangle(int column, int row, int left, int top, int right, int bottom) {
    return column >= left && column <= right && row >= top && row <= bottom;
}
// The shadow is one row below and one column to the right, each moved on by one cell. For 8,8 to
// 58,22 that is row 23 from column 9 to 59 and column 59 from row 9 to 22.
bool inShadowOf(int column, int row, int left, int top, int right, int bottom) {
    return (row == bottom + 1 && column >= left + 1 && column <= right + 1) ||
           (column == right + 1 && row >= top + 1 && row <= bottom + 1);
}
bool inMainPanel(int c, int r) {
    return inRectangle(c, r, 8, 8, 58, 22);
}
bool inTitleBox(int c, int r) {
    return inRectangle(c, r, 5, 4, 34, 8);
}
bool inMainShadow(int c, int r) {
    return inShadowOf(c, r, 8, 8, 58, 22);
}
bool inTitleShadow(int c, int r) {
    return inShadowOf(c, r, 5, 4, 34, 8);
}

TEST_F(ScreenLayoutTest, LeavesEveryCellOutsideTheWindowsAndShadowsAlone) {
    layout.openScreen();
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const bool covered = inMainPanel(column, row) || inTitleBox(column, row) ||
                                 inMainShadow(column, row) || inTitleShadow(column, row);
            if (!covered) {
                // patternCell counts from 0 and at() from 1, hence the minus one.
                EXPECT_EQ(at(column, row), patternCell(column - 1, row - 1))
                    << "cell " << column << "," << row;
            }
        }
    }
    // These loops repeat part of the check with plain numbers, so that a wrong rectangle helper
    // cannot hide a changed cell: the shadows reach no further than row 23 and column 59.
    for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(at(column, 24), patternCell(column - 1, 23)) << "row 24, column " << column;
        EXPECT_EQ(at(column, 25), patternCell(column - 1, 24)) << "row 25, column " << column;
    }
    for (int row = 1; row <= 25; ++row) {
        for (int column = 60; column <= 80; ++column) {
            EXPECT_EQ(at(column, row), patternCell(column - 1, row - 1))
                << "cell " << column << "," << row;
        }
    }
}

TEST_F(ScreenLayoutTest, MainPanelShadowKeepsTheCharactersInDarkGrey) {
    layout.openScreen();
    for (int column = 9; column <= 59; ++column) {
        EXPECT_EQ(at(column, 23), (Cell{patternCell(column - 1, 22).character, ShadowColour}))
            << "row 23, column " << column;
    }
    for (int row = 9; row <= 23; ++row) {
        EXPECT_EQ(at(59, row), (Cell{patternCell(58, row - 1).character, ShadowColour}))
            << "column 59, row " << row;
    }
    EXPECT_EQ(at(8, 23), patternCell(7, 22));  // the shadow starts one column in
    EXPECT_EQ(at(59, 8), patternCell(58, 7));  // and one row down
}

TEST_F(ScreenLayoutTest, MainPanelIsADoubleFrameAroundAPanelColouredInterior) {
    layout.openScreen();
    EXPECT_EQ(at(58, 8), (Cell{187, WindowColour}));
    EXPECT_EQ(at(8, 22), (Cell{200, WindowColour}));
    EXPECT_EQ(at(58, 22), (Cell{188, WindowColour}));
    // The top border is checked from column 36, since TitleBox covers it up to 34 and its shadow
    // falls on 35. The panel's top left corner at 8,8 is hidden too.
    for (int column = 36; column <= 57; ++column) {
        EXPECT_EQ(at(column, 8), (Cell{205, WindowColour})) << column;
    }
    for (int column = 9; column <= 57; ++column) {
        EXPECT_EQ(at(column, 22), (Cell{205, WindowColour})) << column;
    }
    for (int row = 10; row <= 21; ++row) {
        EXPECT_EQ(at(8, row), (Cell{186, WindowColour})) << row;
        EXPECT_EQ(at(58, row), (Cell{186, WindowColour})) << row;
    }
    EXPECT_EQ(at(9, 10), (Cell{' ', PanelTextColour}));
    EXPECT_EQ(at(57, 21), (Cell{' ', PanelTextColour}));
    EXPECT_EQ(at(30, 16), (Cell{' ', PanelTextColour}));
}

TEST_F(ScreenLayoutTest, TitleBoxCoversTheCornerAndCastsItsShadowOnThePanel) {
    layout.openScreen();
    EXPECT_EQ(textAt(5, 4, 30), "\xDA" + std::string(28, '\xC4') + "\xBF");
    EXPECT_EQ(textAt(5, 8, 30), "\xC0" + std::string(28, '\xC4') + "\xD9");
    for (int row = 5; row <= 7; ++row) {
        EXPECT_EQ(at(5, row), (Cell{179, WindowColour}));
        EXPECT_EQ(at(34, row), (Cell{179, WindowColour}));
    }
    // Shadow: row 9 from column 6 to 35 and column 35 from row 5 to 9.
    EXPECT_EQ(at(6, 9), (Cell{patternCell(5, 8).character, ShadowColour}));
    EXPECT_EQ(at(7, 9), (Cell{patternCell(6, 8).character, ShadowColour}));
    // A see-through shadow changes the colour and keeps the character, so the panel's border and
    // blanks remain beneath it.
    EXPECT_EQ(at(8, 9), (Cell{186, ShadowColour}));  // MainPanel's left border
    for (int column = 9; column <= 35; ++column) {
        EXPECT_EQ(at(column, 9), (Cell{' ', ShadowColour})) << column;  // first interior row
    }
    for (int row = 5; row <= 7; ++row) {
        EXPECT_EQ(at(35, row), (Cell{patternCell(34, row - 1).character, ShadowColour})) << row;
    }
    EXPECT_EQ(at(35, 8), (Cell{205, ShadowColour}));  // MainPanel's top border
    EXPECT_EQ(at(36, 8), (Cell{205, WindowColour}));
    EXPECT_EQ(at(36, 9), (Cell{' ', PanelTextColour}));
    EXPECT_EQ(at(5, 9), patternCell(4, 8));
    EXPECT_EQ(at(35, 4), patternCell(34, 3));
    EXPECT_EQ(at(35, 10), (Cell{' ', PanelTextColour}));
}

TEST_F(ScreenLayoutTest, FixedTextsStandAtTheirCellsInTheirColours) {
    layout.openScreen();
    const struct {
        const char* text;
        int column, row;
        std::uint8_t colour;
    } cases[] = {
        {"Sample Rate:", 18, 17, PanelTextColour},
        {" New Rate:", 20, 18, PanelTextColour},
        {"File Size:", 20, 19, PanelTextColour},
        {"Completed:", 20, 20, PanelTextColour},
        {"Press [ESC] to Exit", 38, 21, PanelTextColour},
        {"Sonoslim V. 1.4", 8, 5, WindowColour},
        {FirstCreditLine.data(), 16, 6, WindowColour},
        {SecondCreditLine.data(), 24, 7, WindowColour},
    };
    for (const auto& c : cases) {
        // The text is read up to a null byte, so the credit lines whose data() is used in the
        // table must end with one.
        const std::string text(c.text);
        EXPECT_EQ(textAt(c.column, c.row, text.size()), text);
        for (std::size_t i = 0; i < text.size(); ++i) {
            EXPECT_EQ(at(c.column + static_cast<int>(i), c.row).attribute, c.colour) << text;
        }
        // Blanks on both sides show that the text starts and ends exactly here.
        EXPECT_EQ(at(c.column - 1, c.row).character, ' ') << text;
        EXPECT_EQ(at(c.column + static_cast<int>(text.size()), c.row).character, ' ') << text;
    }
    // The first credit line names the program and its version.
    EXPECT_TRUE(std::regex_match(std::string(FirstCreditLine),
                                 std::regex("voxthin [0-9]+\\.[0-9]+\\.[0-9]+")))
        << FirstCreditLine;
    // The credit lines stay inside TitleBox's 28-cell interior.
    EXPECT_LE(10 + FirstCreditLine.size(), 28u);
    // The interior starts at column 6, so a text at column 24 has 24 - 6 = 18 cells before it and
    // at most 10 for itself.
    EXPECT_LE(18 + SecondCreditLine.size(), 28u);
}

TEST_F(ScreenLayoutTest, MainPanelGrowsInSixStepsOfOneTickEach) {
    struct Rectangle {
        int left, top, right, bottom;
        std::uint8_t corner;  // the character at the top left
    };
    std::vector<Rectangle> steps;
    // The clock calls this at each tick, between the steps of the animation, so each call records
    // one size of the growing frame. The start values lie outside the screen and give way to the
    // first cell found.
    SteppingTickClock watching([&] {
        // The latest rectangle is the largest in the window's colour so far.
        Rectangle r{81, 26, 0, 0, 0};
        for (int row = 1; row <= 25; ++row) {
            for (int column = 1; column <= 80; ++column) {
                if (at(column, row).attribute == WindowColour) {
                    r = {std::min(r.left, column), std::min(r.top, row), std::max(r.right, column),
                         std::max(r.bottom, row), 0};
                }
            }
        }
        r.corner = at(r.left, r.top).character;
        steps.push_back(r);
    });
    // A second kit on the same screen carries the watching clock; the fixture's own layout stays
    // closed.
    WindowKit watchedKit(screen, watching, keys);
    std::int16_t mode = 4;
    watchedKit.initWindowKit(mode);
    ScreenLayout watchedLayout(watchedKit);
    watchedLayout.openScreen();

    // Each step adds 10 columns and 4 rows until the full 51 x 15 is reached: the fourth height
    // would be 17 and is cut to 15, and the sixth step repeats the full size.
    const std::pair<int, int> sizes[] = {{11, 5}, {21, 9}, {31, 13}, {41, 15}, {51, 15}, {51, 15}};
    ASSERT_EQ(steps.size(), 6u);  // TitleBox opens at once
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Rectangle& r = steps[i];
        EXPECT_EQ(r.right - r.left + 1, sizes[i].first) << "step " << i + 1;
        EXPECT_EQ(r.bottom - r.top + 1, sizes[i].second) << "step " << i + 1;
        // The widths are odd, so the centre is exact: the first step spans columns 28 to 38.
        EXPECT_EQ((r.left + r.right) / 2, 33) << "step " << i + 1;  // centred on column 33
        EXPECT_EQ(r.corner, 201) << "step " << i + 1;
    }
    EXPECT_EQ(steps.back().left, 8);
    EXPECT_EQ(steps.back().top, 8);
}

TEST_F(ScreenLayoutTest, CloseScreenPutsBackEveryCell) {
    const std::vector<Cell> before = screen.cells();
    layout.openScreen();
    // What is written into the panel has to vanish with it, so lines of several kinds are shown
    // before closing.
    layout.showSourceRate(22222);
    layout.showFileSize(123456);
    layout.showCompleted(4096);
    layout.showMessageLine(KeepFileQuestion);
    layout.closeScreen();
    EXPECT_EQ(screen.cells(), before);
}

TEST_F(ScreenLayoutTest, CloseScreenWithNothingOpenChangesNothing) {
    const std::uint64_t before = screen.changeCount();
    layout.closeScreen();
    EXPECT_EQ(screen.changeCount(), before);
}

TEST(FormatCount, ABlankOrAMinusSignThenTheDigits) {
    // The smallest value has no positive counterpart in 32 bits, so its digits cannot be had by
    // negating it in that type.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, " 0"},
        {32, " 32"},
        {22222, " 22222"},
        {-1, "-1"},
        {-4096, "-4096"},
        {INT32_MAX, " 2147483647"},
        {INT32_MIN, "-2147483648"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(formatCount(value), text) << value;
    }
}

TEST_F(ScreenLayoutTest, StatusLinesWriteTheirHeadAndTheCount) {
    const struct {
        void (ScreenLayout::*show)(std::int32_t);
        std::int32_t value;
        int column, row;
        const char* line;
    } cases[] = {
        {&ScreenLayout::showCompleted, 32, 20, 20, "Completed:  32 "},
        {&ScreenLayout::showFileSize, 0, 20, 19, "File Size:  0 "},
        {&ScreenLayout::showSourceRate, 22222, 18, 17, "Sample Rate:  22222 "},
        {&ScreenLayout::showCompleted, -7, 20, 20, "Completed: -7 "},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh panel, because a shorter count does not clear the digits of a
        // longer one.
        layout.closeScreen();
        layout.openScreen();
        (layout.*c.show)(c.value);
        const std::string line(c.line);
        EXPECT_EQ(textAt(c.column, c.row, line.size()), line) << c.value;
        // The line ends in a blank, so size - 2 is its last digit: for the count 32 at column 20
        // that is column 20 + 15 - 2 = 33.
        EXPECT_EQ(at(c.column + static_cast<int>(line.size()) - 2, c.row).attribute,
                  PanelTextColour);
    }
}

TEST_F(ScreenLayoutTest, AShorterCountLeavesTheFormerTrailingDigits) {
    layout.openScreen();
    layout.showCompleted(100000);
    // Writing 32 replaces the first two digits of 100000 and clears nothing after them, which
    // leaves 320000 on the screen.
    layout.showCompleted(32);
    EXPECT_EQ(textAt(20, 20, 19), "Completed:  320000 ");
}

TEST_F(ScreenLayoutTest, KeepFileQuestionExactlyCoversTheEscapeHint) {
    layout.openScreen();
    std::vector<Cell> expected = screen.cells();
    for (std::size_t i = 0; i < KeepFileQuestion.size(); ++i) {
        // Cells lie row by row: row 21 and column 38 become 20 * 80 + 37 = 1637.
        expected[20 * 80 + 37 + i] =
            Cell{static_cast<std::uint8_t>(KeepFileQuestion[i]), PanelTextColour};
    }
    layout.showMessageLine(KeepFileQuestion);
    EXPECT_EQ(KeepFileQuestion.size(), EscapeHint.size());
    EXPECT_EQ(screen.cells(), expected);
    EXPECT_EQ(textAt(38, 21, 19), "Keep File? (Y/N)   ");

    // The notice must also blank the rest of the question, whose visible text is longer: 16
    // characters against 13.
    layout.showMessageLine(FileDeletedNotice);
    EXPECT_EQ(textAt(38, 21, 20), "File Deleted.       ");
}

}  // namespace
}  // namespace voxthin
