/*
 * Runs the sample rate prompt on a simulated screen with scripted keys and compares the rate
 * returned, the six field cells and the cursor. The tables feed ask, which loads the events,
 * arranges the stop for when they run out and calls the prompt. Some tests call the prompt
 * directly, to look at the screen while it waits or to call it twice. Within a test the screen and
 * keyboard are shared by all attempts, so every case has to use up its keys. The last test covers
 * the digit conversion alone.
 */
#include "screen/rate_prompt.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "key_script.h"
#include "screen/screen_layout.h"
#include "screen_fixture.h"
#include "terminal_keys.h"

namespace voxthin {
namespace {

// The field's cells: screen columns 31..36 of row 18 (1-based).
constexpr int RateFieldColumn = 31;
constexpr int RateFieldRow = 18;

class RatePromptTest : public ::testing::Test, protected PatternScreen {
  protected:
    // The prompt needs the panel on the screen. The base PatternScreen is built before the layout
    // member, so kit exists when layout takes it.
    RatePromptTest() { layout.openScreen(); }

    // Runs the prompt with the keys; it stops once they are used up.
    std::optional<float> ask(const Events& events) {
        load(keys, events);
        // A rejected attempt makes the prompt ask again, so a script such as 3999 and Enter ends
        // by running out of keys, which gives nothing.
        keys.stopWhenEmpty();
        return askNewRate(kit);
    }

    std::string shownField() const { return textAt(RateFieldColumn, RateFieldRow, 6); }

    ScreenLayout layout{kit};
};

struct RateCase {
    const char* name;
    Events events;
    std::optional<float> rate;  // nothing: every attempt was rejected
    std::string shown;          // the field at the end
};

TEST_F(RatePromptTest, AttemptsUntilTheRateIsWithinBounds) {
    const std::string blank(6, ' ');
    // The field has six cells and the cursor starts on the second. In the case with a blank, left
    // goes to cell 1, 11 fills cells 1 and 2, right skips cell 3 and 025 fills cells 4 to 6,
    // giving "11 025" and the rate 11025. The Backspace case returns to cell 2 and deletes the
    // blank before it, which pulls the digits one cell left. Cases without Enter show that the
    // listed key ends the input itself.
    const RateCase cases[] = {
        {"4000", typed("4000") + Enter, 4000.0f, " 4000 "},
        {"23000", typed("23000") + Enter, 23000.0f, " 23000"},
        {"3999", typed("3999") + Enter, std::nullopt, blank},
        {"23001", typed("23001") + Enter, std::nullopt, blank},
        {"an empty field", Enter, std::nullopt, blank},
        {"11025 from the first cell around a blank",
         left() + typed("11") + right() + typed("025") + Enter, 11025.0f, "11 025"},
        {"811025 is rejected",
         typed("11025") + left(6) + typed("8") + Enter + typed("7000") + Enter, 7000.0f, " 7000 "},
        {"Backspace from the second cell", typed("8000") + left(4) + Backspace + Enter, 8000.0f,
         "8000  "},
        {"Up after 8000", typed("8000") + scan(ScanCode::Up), 8000.0f, " 8000 "},
        {"Down", typed("8000") + scan(ScanCode::Down), 8000.0f, " 8000 "},
        {"F1", typed("8000") + scan(ScanCode::F1), 8000.0f, " 8000 "},
        {"F10", typed("8000") + scan(ScanCode::F10), 8000.0f, " 8000 "},
        {"PgUp", typed("8000") + scan(ScanCode::PgUp), 8000.0f, " 8000 "},
        {"PgDn", typed("8000") + scan(ScanCode::PgDn), 8000.0f, " 8000 "},
        {"Shift+Tab", typed("8000") + ShiftTab, 8000.0f, " 8000 "},
        {"ESC is ignored", typed("1") + Escape + typed("2000") + Enter, 12000.0f, " 12000"},
        {"Tab is ignored", typed("1") + Tab + typed("2000") + Enter, 12000.0f, " 12000"},
        {"letters, blanks and signs are ignored", typed("-1.2a0 0+0Z") + Enter, 12000.0f, " 12000"},
        {"Home, End, Ins, Del are ignored",
         typed("12") + scan(ScanCode::Home) + scan(ScanCode::Del) + scan(ScanCode::Ins) +
             scan(ScanCode::End) + typed("000") + Enter,
         12000.0f, " 12000"},
        {"blanks among the digits", left() + typed("1") + right() + typed("2000") + Enter, 12000.0f,
         "1 2000"},
        {"a rejected attempt leaves nothing behind",
         typed("3999") + Enter + typed("5") + Enter + typed("5000") + Enter, 5000.0f, " 5000 "},
        {"Ctrl+End inserts", typed("2000") + left(4) + scan(ScanCode::CtrlEnd) + typed("1") + Enter,
         12000.0f, " 12000"},
    };
    for (const RateCase& c : cases) {
        EXPECT_EQ(ask(c.events), c.rate) << c.name;
        // Leftover keys would mean the prompt ended too early, and they would run into the next
        // case.
        EXPECT_TRUE(keys.empty()) << c.name;
        EXPECT_EQ(shownField(), c.shown) << c.name;
        EXPECT_FALSE(screen.cursorVisible()) << c.name;
    }
}

TEST_F(RatePromptTest, KeysAsTerminalsSendThem) {
    // An octal escape takes at most three digits, so \0331 is ESC followed by the digit 1. X10
    // reports add 32 to each value: \101 is 65 for column 33 and \062 is 50 for row 18.
    std::vector<RateCase> cases = {
        {"keypad 8 0 0 0 and keypad Enter", fromTerminal("\033Ox\033Op\033Op\033Op\033OM"), 8000.0f,
         " 8000 "},
        {"Alt+1 ends the input as Enter does, typing nothing",
         typed("8000") + fromTerminal("\0331"), 8000.0f, " 8000 "},
        {"Alt+X", typed("8000") + fromTerminal("\033x"), 8000.0f, " 8000 "},
        {"an unknown sequence ends the input", typed("8000") + fromTerminal("\033[99;9~"), 8000.0f,
         " 8000 "},
        {"ESC alone, then digits", typed("1") + fromTerminal("\033") + typed("2000") + Enter,
         12000.0f, " 12000"},
        // A click inside the field, at the cell after the 8, as SGR and as X10 reports:
        // the next digit still goes after the 800.
        {"an SGR click between digits is ignored",
         typed("800") + fromTerminal("\033[<0;33;18M\033[<0;33;18m") + typed("0") + Enter, 8000.0f,
         " 8000 "},
        {"an X10 click between digits is ignored",
         typed("800") + fromTerminal("\033[M\040\101\062\033[M\043\101\062") + typed("0") + Enter,
         8000.0f, " 8000 "},
        {"keypad signs are ignored",
         typed("1") + fromTerminal("\033Ok\033Om\033On") + typed("2000") + Enter, 12000.0f,
         " 12000"},
    };
    for (const HomeAndEnd& terminal : HomeAndEndOfTerminals) {
        cases.push_back({terminal.terminal,
                         typed("12") + fromTerminal(terminal.home) + fromTerminal(terminal.end) +
                             typed("000") + Enter,
                         12000.0f, " 12000"});
    }
    for (const RateCase& c : cases) {
        EXPECT_EQ(ask(c.events), c.rate) << c.name;
        EXPECT_TRUE(keys.empty()) << c.name;
        EXPECT_EQ(shownField(), c.shown) << c.name;
    }
}

TEST_F(RatePromptTest, TheFieldIsSixBlankCellsWithTheCursorOnTheSecond) {
    bool looked = false;
    // The callback runs while the prompt is waiting with no key left, the moment when the empty
    // field and its cursor can be seen; looked proves that these checks ran.
    keys.whenExhausted([&] {
        looked = true;
        EXPECT_EQ(shownField(), std::string(6, ' '));
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(at(RateFieldColumn + i, RateFieldRow).attribute, PanelTextColour)
                << "cell " << i;
        }
        EXPECT_TRUE(screen.cursorVisible());
        EXPECT_EQ(screen.cursorColumn() + 1, RateFieldColumn + 1);
        EXPECT_EQ(screen.cursorRow() + 1, RateFieldRow);
    });
    keys.stopWhenEmpty();
    EXPECT_EQ(askNewRate(kit), std::nullopt);
    EXPECT_TRUE(looked);
    EXPECT_EQ(textAt(20, RateFieldRow, 10), " New Rate:");
}

TEST_F(RatePromptTest, ThePromptGivesTheRateOrNothingOnceStopped) {
    load(keys, typed("11000") + Enter);
    keys.stopWhenEmpty();
    EXPECT_EQ(askNewRate(kit), 11000.0f);
    // The second call finds no keys, so the rate accepted before must not be returned again.
    EXPECT_EQ(askNewRate(kit), std::nullopt);
}

TEST_F(RatePromptTest, WithoutMainPanelThereIsNoRate) {
    layout.closeScreen();
    EXPECT_EQ(askNewRate(kit), std::nullopt);
}

TEST(ValueOfDigits, DigitsAsOneNumberBlanksIgnored) {
    // Six digits stay below 2^24, so a float holds each of these values exactly and the comparison
    // needs no tolerance.
    const std::pair<const char*, float> cases[] = {
        {"", 0.0f},           {"      ", 0.0f},   {" 12 34", 1234.0f}, {"811025", 811025.0f},
        {"1 1 0 2", 1102.0f}, {"000400", 400.0f},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(valueOfDigits(text), value) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace voxthin
