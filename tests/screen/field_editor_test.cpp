/*
 * Exercises the field editor at two levels. Most tests hand events straight to a FieldEditor, one
 * at a time, and compare its text, cursor, highlight and ending with a table row; the later ones
 * call editField, which reads a key script until something ends the editing. The rows of a table
 * share one screen, but each has its own editor and its own store of deleted text. After a row the
 * cells on the screen are compared with the editor's account, so state and drawing have to agree.
 */
#include "screen/field_editor.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "key_script.h"
#include "screen/screen_layout.h"
#include "screen_fixture.h"

namespace voxthin {
namespace {

// The file-name fields' words as the form hands them to the editor, and the rate
// field's.
constexpr std::uint16_t NameOptions = 21295;
// Escape and Tab end the editing only where their bits are set. The rate field has no exit bits
// and ignores both, yet Shift+Tab, Up, PgDn and the function keys end it all the same.
constexpr std::uint16_t NameExitKeys = ExitKey::ShiftTab | ExitKey::Tab | ExitKey::Escape;
const FieldRules NameFieldRules{NameOptions, NameExitKeys, ""};
// With an option word of 0 the old text is blanked at set-up, nothing can be selected, and Home,
// End, Ins and Del do nothing. The list of digits alone decides which characters are taken.
const FieldRules RateRules{0, 0, "0123456789"};

// The field sits where the source name sits: window cell 15,2 of MainPanel, screen
// cells 24.. of row 11 (1-based).
constexpr WindowCell FieldOrigin{15, 2};
// Columns and rows count from 1 here and in the mouse events, but the screen reports its cursor
// from 0, hence the subtractions of 1 in the cursor checks.
constexpr int FirstScreenColumn = 24;
constexpr int ScreenRow = 11;

// A half-open range of cell indexes: 0 and 3 cover cells 0, 1 and 2. Equal ends mean that nothing
// is highlighted.
struct Highlight {
    int first;
    int last;
};

// One row of a key or mouse table. Only the rate field's loop reads start; the loops for the
// file-name fields call setUp(0) and then activate, whatever the row says.
struct EditCase {
    const char* name;
    FieldRules rules;
    std::string text;  // the text handed in; its length is the field's width
    // Where the editing starts: the cursor index for setUp, or -1 to activate the field
    // (as the form does) after setting it up.
    int start;
    Events events;
    std::string expectedText;
    int expectedCursor;
    Highlight expectedHighlight;
    std::optional<EditEnd> expectedEnd;  // of the last event
};

class FieldEditorTest : public ::testing::Test, protected PatternScreen {
  protected:
    // GoogleTest builds a new fixture for each test, so every test starts with freshly opened
    // windows, while the rows within one test draw over each other's fields.
    FieldEditorTest() { layout.openScreen(); }

    // The cells of the field as shown: text and whether each is highlighted, checked
    // against the editor's own account.
    void expectShown(const FieldEditor& editor, const std::string& what) {
        const auto [first, last] = editor.highlight();
        // The whole width is checked, trailing blanks included, so a character left behind by a
        // deletion or by the previous row is noticed.
        for (int i = 0; i < editor.width(); ++i) {
            const Cell cell = at(FirstScreenColumn + i, ScreenRow);
            // The cast is needed for characters such as 0x82 and 0xFF, which are negative where
            // char is signed and would not equal the cell's value.
            EXPECT_EQ(cell.character, static_cast<std::uint8_t>(editor.text()[i]))
                << what << ", cell " << i;
            EXPECT_EQ(cell.attribute, i >= first && i < last ? HighlightedField : PlainField)
                << what << ", cell " << i;
        }
    }

    ScreenLayout layout{kit};
    DeletedText store_;
};

// Fills a text with blanks to the width of its field, since the editor's text is always as long as
// the field. ABC at width 10 becomes ABC and seven blanks. A text longer than the width would be
// cut.
std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

const std::string Abc = padded("ABC", 10);
// No blank at the end, for the cases where inserting has no room and the cursor can stand after
// the last cell.
const std::string Full = "ABCDEFGHIJ";
// The parentheses matter: with braces this would be a string of two characters, one with code 6
// and a blank.
const std::string Blank6(6, ' ');
// The file-name and option tables require exactly 0 and 0 when nothing is selected, so an empty
// range elsewhere in the field fails there. The rate table only requires the two ends to be equal.
constexpr Highlight None{0, 0};
constexpr Highlight selected(int first, int last) {
    return Highlight{first, last};
}

// The mouse event is a filler that no test compares; where a press ends the editing, its position
// is checked separately.
std::optional<EditEnd> ended(std::int16_t status, std::uint16_t key) {
    return EditEnd{status, key, MouseEvent{}};
}

TEST_F(FieldEditorTest, KeysOfTheFileNameFields) {
    // Activation puts the cursor after the text, at 3 for ABC, and selects the text before it. The
    // first key then settles what becomes of the selection: a typed character replaces it, Del
    // removes it, Backspace and the plain movement keys drop it. For Ins after Del, ABC goes to
    // the store, 12 is typed, Home returns to cell 0 and Ins puts ABC back in front, giving ABC12
    // with the cursor still at 0.
    const EditCase cases[] = {
        {"activation", NameFieldRules, Abc, -1, {}, Abc, 3, selected(0, 3), std::nullopt},
        {"typing replaces the selection", NameFieldRules, Abc, -1, typed("x"), padded("X", 10), 1,
         None, std::nullopt},
        {"End keeps the name", NameFieldRules, Abc, -1, scan(ScanCode::End) + typed("d"),
         padded("ABCD", 10), 4, None, std::nullopt},
        {"Left keeps it and overwrites", NameFieldRules, Abc, -1, left() + typed("x"),
         padded("ABX", 10), 3, None, std::nullopt},
        {"Right keeps it", NameFieldRules, Abc, -1, right(), Abc, 4, None, std::nullopt},
        {"Home", NameFieldRules, Abc, -1, scan(ScanCode::Home) + typed("z"), padded("ZBC", 10), 1,
         None, std::nullopt},
        {"Left stops at the first cell", NameFieldRules, Abc, -1, left(5), Abc, 0, None,
         std::nullopt},
        {"Right stops after the last cell", NameFieldRules, Full, -1, right(3), Full, 10, None,
         std::nullopt},
        {"nothing is written after the last cell", NameFieldRules, Full, -1,
         scan(ScanCode::End) + typed("x"), Full, 10, None, std::nullopt},
        {"overwrite in the last cell", NameFieldRules, Full, -1, left() + typed("x"), "ABCDEFGHIX",
         10, None, std::nullopt},
        {"Backspace deletes before the cursor, not the selection", NameFieldRules, Abc, -1,
         Backspace, padded("AB", 10), 2, None, std::nullopt},
        {"Backspace on the first cell", NameFieldRules, Abc, -1, scan(ScanCode::Home) + Backspace,
         Abc, 0, None, std::nullopt},
        {"Backspace pulls the rest left", NameFieldRules, Abc, -1, left(2) + Backspace,
         padded("BC", 10), 0, None, std::nullopt},
        {"Del removes the selection", NameFieldRules, Abc, -1, scan(ScanCode::Del), padded("", 10),
         0, None, std::nullopt},
        {"Ins brings back what Del removed", NameFieldRules, Abc, -1,
         scan(ScanCode::Del) + typed("12") + scan(ScanCode::Home) + scan(ScanCode::Ins),
         padded("ABC12", 10), 0, None, std::nullopt},
        {"Del under the cursor", NameFieldRules, Abc, -1,
         scan(ScanCode::Home) + scan(ScanCode::Del), padded("BC", 10), 0, None, std::nullopt},
        {"Ins without anything deleted inserts a blank", NameFieldRules, Abc, -1,
         scan(ScanCode::Home) + scan(ScanCode::Ins), padded(" ABC", 10), 0, None, std::nullopt},
        {"Ins needs room at the end", NameFieldRules, Full, -1,
         scan(ScanCode::Home) + scan(ScanCode::Ins), Full, 0, None, std::nullopt},
        {"Ctrl+End inserts", NameFieldRules, Abc, -1,
         scan(ScanCode::CtrlEnd) + scan(ScanCode::Home) + typed("xy"), padded("XYABC", 10), 2, None,
         std::nullopt},
        {"insert mode needs a blank at the end", NameFieldRules, Full, -1,
         scan(ScanCode::CtrlEnd) + scan(ScanCode::Home) + typed("x"), Full, 0, None, std::nullopt},
        {"Ctrl+End twice overwrites again", NameFieldRules, Abc, -1,
         scan(ScanCode::CtrlEnd, 2) + scan(ScanCode::Home) + typed("x"), padded("XBC", 10), 1, None,
         std::nullopt},
        {"Ctrl+Right extends the selection", NameFieldRules, Abc, -1, scan(ScanCode::CtrlRight),
         Abc, 4, selected(0, 4), std::nullopt},
        {"Ctrl+Left from the selection's end", NameFieldRules, Abc, -1, scan(ScanCode::CtrlLeft),
         Abc, 2, selected(0, 2), std::nullopt},
        {"a selection from the cursor", NameFieldRules, Abc, -1,
         scan(ScanCode::Home) + scan(ScanCode::CtrlRight, 2) + typed("x"), padded("X", 10), 1, None,
         std::nullopt},  // "C" moved under the cursor and was overwritten
        {"control characters are ignored", NameFieldRules, Abc, -1, character(1) + character(31),
         Abc, 3, selected(0, 3), std::nullopt},
        {"every character from 32 up, letters in capitals", NameFieldRules, Abc, -1,
         typed("a~#\x82\xFF"), padded("A~#\x82\xFF", 10), 5, None, std::nullopt},
        {"Enter", NameFieldRules, Abc, -1, Enter, Abc, 3, None,
         ended(FieldStatus::Entered, KeyCharacter::Enter)},
        {"ESC", NameFieldRules, Abc, -1, Escape, Abc, 3, None,
         ended(FieldStatus::ExitKeyPressed, KeyCharacter::Escape)},
        {"Tab", NameFieldRules, Abc, -1, Tab, Abc, 3, None,
         ended(FieldStatus::ExitKeyPressed, KeyCharacter::Tab)},
        {"Shift+Tab", NameFieldRules, Abc, -1, ShiftTab, Abc, 3, None,
         ended(FieldStatus::ExitKeyPressed, 0x0F00)},
        {"F1", NameFieldRules, Abc, -1, scan(ScanCode::F1), Abc, 3, None,
         ended(FieldStatus::ExitKeyPressed, 0x3B00)},
        {"Up after an edit", NameFieldRules, Abc, -1,
         scan(ScanCode::End) + typed("d") + scan(ScanCode::Up), padded("ABCD", 10), 4, None,
         ended(FieldStatus::ExitKeyPressed, 0x4800)},
        {"F12, a key with a scan code only", NameFieldRules, Abc, -1, scan(ScanCode::F12), Abc, 3,
         None, ended(FieldStatus::ExitKeyPressed, 0x8600)},
    };
    for (const EditCase& c : cases) {
        // A store for each row keeps text deleted in one row from coming back through Ins in
        // another. The row that expects Ins to insert a blank depends on an empty store.
        DeletedText store;
        FieldEditor editor(kit, MainPanel, FieldOrigin, c.text, c.rules, store);
        // Set-up comes first and draws the field; activate then moves the cursor from 0 to the end
        // of the text and makes the selection.
        editor.setUp(0);
        editor.activate();
        std::optional<EditEnd> end;
        for (const InputEvent& event : c.events) {
            // Only the result of the last event survives the loop, so a row that expects an ending
            // must have the ending key as its last event.
            end = editor.handle(event);
        }
        EXPECT_EQ(editor.text(), c.expectedText) << c.name;
        EXPECT_EQ(editor.cursor(), c.expectedCursor) << c.name;
        EXPECT_EQ(editor.highlight().first, c.expectedHighlight.first) << c.name;
        EXPECT_EQ(editor.highlight().second, c.expectedHighlight.last) << c.name;
        // An assertion rather than an expectation, because the lines below dereference both
        // optionals. A failure here leaves the whole test, so the rows after it do not run.
        ASSERT_EQ(end.has_value(), c.expectedEnd.has_value()) << c.name;
        if (end) {
            EXPECT_EQ(end->status, c.expectedEnd->status) << c.name;
            // Keys with a character give its code; keys without one give their scan code in the
            // high byte, so F1, scan code 0x3B, arrives as 0x3B00.
            EXPECT_EQ(end->key, c.expectedEnd->key) << c.name;
            EXPECT_FALSE(screen.cursorVisible()) << c.name << ": the cursor after the end";
        } else {
            EXPECT_TRUE(screen.cursorVisible()) << c.name;
            // Cursor index 3 is expected in 0-based column 26. Index 10 gives column 33, one past
            // the field's last cell, which is allowed.
            EXPECT_EQ(screen.cursorColumn(), FirstScreenColumn - 1 + c.expectedCursor) << c.name;
            EXPECT_EQ(screen.cursorRow(), ScreenRow - 1) << c.name;
        }
        expectShown(editor, c.name);
    }
}

TEST_F(FieldEditorTest, KeysOfTheRateField) {
    // Editing starts at index 1, so a blank stays in front of what is typed. For the rate around a
    // blank, Left goes to 0, 11 fills cells 0 and 1, Right skips cell 2 and 025 fills the last
    // three, leaving the cursor at 6. For the insert row, 123 fills cells 1 to 3, three steps left
    // return to 1, and 98 pushes the digits to the end: 98123 after one blank.
    const EditCase cases[] = {
        {"set-up blanks the text", RateRules, " 00000", 1, {}, Blank6, 1, None, std::nullopt},
        {"digits", RateRules, Blank6, 1, typed("12"), " 12   ", 3, None, std::nullopt},
        {"letters, blanks, signs", RateRules, Blank6, 1, typed("a -.+eZ"), Blank6, 1, None,
         std::nullopt},
        {"Home, End, Ins, Del, Ctrl+Left, Ctrl+Right", RateRules, Blank6, 1,
         typed("12") + scan(ScanCode::Home) + scan(ScanCode::End) + scan(ScanCode::Ins) +
             scan(ScanCode::Del) + scan(ScanCode::CtrlLeft) + scan(ScanCode::CtrlRight),
         " 12   ", 3, None, std::nullopt},
        {"ESC and Tab are ignored", RateRules, Blank6, 1, typed("1") + Escape + Tab + typed("2"),
         " 12   ", 3, None, std::nullopt},
        {"11025 around a blank", RateRules, Blank6, 1,
         left() + typed("11") + right() + typed("025"), "11 025", 6, None, std::nullopt},
        {"nothing after the sixth cell", RateRules, Blank6, 1, typed("110259"), " 11025", 6, None,
         std::nullopt},
        {"811025", RateRules, Blank6, 1, typed("11025") + left(6) + typed("8"), "811025", 1, None,
         std::nullopt},
        {"Backspace from the second cell", RateRules, Blank6, 1,
         typed("8000") + left(4) + Backspace, "8000  ", 0, None, std::nullopt},
        {"Ctrl+End inserts while a blank ends the field", RateRules, Blank6, 1,
         typed("123") + left(3) + scan(ScanCode::CtrlEnd) + typed("98"), " 98123", 3, None,
         std::nullopt},
        {"Enter", RateRules, Blank6, 1, typed("8000") + Enter, " 8000 ", 5, None,
         ended(FieldStatus::Entered, 13)},
        {"Up", RateRules, Blank6, 1, scan(ScanCode::Up), Blank6, 1, None,
         ended(FieldStatus::ExitKeyPressed, 0x4800)},
        {"Shift+Tab", RateRules, Blank6, 1, ShiftTab, Blank6, 1, None,
         ended(FieldStatus::ExitKeyPressed, 0x0F00)},
        {"PgDn", RateRules, Blank6, 1, scan(ScanCode::PgDn), Blank6, 1, None,
         ended(FieldStatus::ExitKeyPressed, 0x5100)},
        {"F10", RateRules, Blank6, 1, scan(ScanCode::F10), Blank6, 1, None,
         ended(FieldStatus::ExitKeyPressed, 0x4400)},
        // The mouse has no part in this field.
        {"a press outside is ignored", RateRules, Blank6, 1, click(60, 20), Blank6, 1, None,
         std::nullopt},
        {"a press inside is ignored", RateRules, Blank6, 1, click(FirstScreenColumn + 4, 11),
         Blank6, 1, None, std::nullopt},
        {"dragging is ignored", RateRules, Blank6, 1,
         drag(FirstScreenColumn, FirstScreenColumn + 3, 11), Blank6, 1, None, std::nullopt},
        {"a press between digits leaves the cursor where typing left it", RateRules, Blank6, 1,
         typed("80") + click(FirstScreenColumn + 1, 11) + typed("00"), " 8000 ", 5, None,
         std::nullopt},
    };
    for (const EditCase& c : cases) {
        DeletedText store;
        FieldEditor editor(kit, MainPanel, FieldOrigin, c.text, c.rules, store);
        // This field is set up but not activated, so the cursor stays at the index given here and
        // nothing is selected.
        editor.setUp(c.start);
        std::optional<EditEnd> end;
        for (const InputEvent& event : c.events) {
            end = editor.handle(event);
        }
        EXPECT_EQ(editor.text(), c.expectedText) << c.name;
        EXPECT_EQ(editor.cursor(), c.expectedCursor) << c.name;
        // Without the Selection option no key or mouse event may leave a highlight, so the rows'
        // own highlight column is not consulted.
        EXPECT_EQ(editor.highlight().first, editor.highlight().second) << c.name;
        ASSERT_EQ(end.has_value(), c.expectedEnd.has_value()) << c.name;
        if (end) {
            EXPECT_EQ(end->status, c.expectedEnd->status) << c.name;
            EXPECT_EQ(end->key, c.expectedEnd->key) << c.name;
        }
        expectShown(editor, c.name);
    }
}

TEST_F(FieldEditorTest, MouseInAFileNameField) {
    const int first = FirstScreenColumn;
    // A drag selects from the pressed cell up to, but not including, the cell it reaches: from
    // cell 1 to cell 4 covers cells 1, 2 and 3, with the cursor at 4. Beyond the field's left edge
    // the position is held at cell 0 and the row is ignored, so a drag from cell 3 to the far left
    // selects 0 to 3. Movement without a press on the field leaves the selection made by
    // activation.
    const EditCase cases[] = {
        {"a press moves the cursor", NameFieldRules, Abc, -1, click(first + 2, ScreenRow), Abc, 2,
         None, std::nullopt},
        {"a press on the cell after the last", NameFieldRules, Full, -1,
         click(first + 10, ScreenRow), Full, 10, None, std::nullopt},
        {"dragging selects", NameFieldRules, Abc, -1, drag(first + 1, first + 4, ScreenRow), Abc, 4,
         selected(1, 4), std::nullopt},
        {"dragging leftwards past the field", NameFieldRules, Abc, -1,
         mouse(MouseAction::Press, first + 3, ScreenRow) +
             mouse(MouseAction::Drag, first - 9, ScreenRow + 3) +
             mouse(MouseAction::Release, first - 9, ScreenRow + 3),
         Abc, 0, selected(0, 3), std::nullopt},
        {"typing over a dragged selection", NameFieldRules, Abc, -1,
         drag(first + 1, first + 3, ScreenRow) + typed("x"), padded("AX", 10), 2, None,
         std::nullopt},
        {"movement without a press", NameFieldRules, Abc, -1,
         mouse(MouseAction::Drag, first + 5, ScreenRow), Abc, 3, selected(0, 3), std::nullopt},
        {"a press outside ends the editing", NameFieldRules, Abc, -1,
         click(first + 2, ScreenRow + 3), Abc, 3, None, ended(FieldStatus::ClickedOutside, 0)},
    };
    for (const EditCase& c : cases) {
        DeletedText store;
        FieldEditor editor(kit, MainPanel, FieldOrigin, c.text, c.rules, store);
        editor.setUp(0);
        editor.activate();
        std::optional<EditEnd> end;
        for (const InputEvent& event : c.events) {
            // Once a press outside has ended the editing, the row's remaining events are held
            // back, so they can neither reach an editor that has finished nor overwrite its
            // result.
            if (!end) {
                end = editor.handle(event);
            }
        }
        EXPECT_EQ(editor.text(), c.expectedText) << c.name;
        EXPECT_EQ(editor.cursor(), c.expectedCursor) << c.name;
        EXPECT_EQ(editor.highlight().first, c.expectedHighlight.first) << c.name;
        EXPECT_EQ(editor.highlight().second, c.expectedHighlight.last) << c.name;
        ASSERT_EQ(end.has_value(), c.expectedEnd.has_value()) << c.name;
        if (end) {
            EXPECT_EQ(end->status, c.expectedEnd->status) << c.name;
            // Both positions belong to the one row that expects an ending, pressed at first + 2
            // and ScreenRow + 3 counted from 1. Another such row at a different place would need a
            // position of its own.
            EXPECT_EQ(end->press.column, first + 1) << c.name;  // 0-based
            EXPECT_EQ(end->press.row, ScreenRow + 2) << c.name;
        }
        expectShown(editor, c.name);
    }
}

// Other option words: the same editor, other behaviour.
TEST_F(FieldEditorTest, OptionBitsDecideWhatIsTakenAndHowTheFieldStarts) {
    using namespace FieldOption;
    // No row here may end the editing, so there is no expected ending; instead the insert mode
    // after the last key is compared.
    struct OptionCase {
        const char* name;
        FieldRules rules;
        std::string text;
        Events events;
        std::string expectedText;
        int expectedCursor;
        Highlight expectedHighlight;
        bool insertMode;
    };
    const std::string blank5(5, ' ');
    // In the first row # is dropped because it belongs to none of the classes. A blank goes with
    // the letters: refused along with them in the second row, it is taken in the third, where
    // cursor 3 counts a, b and the blank. A list of characters wins over the class bits, so A and
    // B pass although letters are refused, while C and 1 do not.
    const OptionCase cases[] = {
        {"classes decide: every class taken",
         {ClassesDecide, 0, ""},
         blank5,
         typed("a1.#+"),
         "a1.+ ",
         4,
         None,
         false},
        {"letters refused",
         {ClassesDecide | LettersRefused, 0, ""},
         blank5,
         typed("a 1Z-"),
         "1-   ",
         2,
         None,
         false},
        {"digits and signs refused",
         {ClassesDecide | DigitsRefused | SignsRefused, 0, ""},
         blank5,
         typed("a1.b "),
         "ab   ",
         3,
         None,
         false},
        {"without ClassesDecide the class bits do nothing",
         {LettersRefused | DigitsRefused | SignsRefused, 0, ""},
         blank5,
         typed("#a1."),
         "#a1. ",
         4,
         None,
         false},
        {"the list overrides the classes",
         {ClassesDecide | LettersRefused, 0, "AB"},
         blank5,
         typed("ABC1"),
         "AB   ",
         2,
         None,
         false},
        {"small letters", {SmallLetters, 0, ""}, blank5, typed("AbC"), "abc  ", 3, None, false},
        {"capitals and small letters cancel",
         {Capitals | SmallLetters, 0, ""},
         blank5,
         typed("AbC"),
         "AbC  ",
         3,
         None,
         false},
        {"without KeepText the text is blanked", {0, 0, ""}, "ABC  ", {}, blank5, 0, None, false},
        {"KeepText", {KeepText, 0, ""}, "ABC  ", {}, "ABC  ", 0, None, false},
        {"selection at set-up",
         {KeepText | Selection | SelectAtSetUp, 0, ""},
         "ABC  ",
         {},
         "ABC  ",
         3,
         selected(0, 3),
         false},
        {"SelectAtSetUp needs Selection",
         {KeepText | SelectAtSetUp, 0, ""},
         "ABC  ",
         {},
         "ABC  ",
         0,
         None,
         false},
        {"insert mode first",
         {KeepText | InsertMode, 0, ""},
         "ABC  ",
         typed("x"),
         "xABC ",
         1,
         None,
         true},
        {"Ctrl+End from insert mode",
         {KeepText | InsertMode, 0, ""},
         "ABC  ",
         scan(ScanCode::CtrlEnd) + typed("x"),
         "xBC  ",
         1,
         None,
         false},
        {"Home and End need EditingKeys",
         {KeepText, 0, ""},
         "ABC  ",
         scan(ScanCode::End),
         "ABC  ",
         0,
         None,
         false},
        {"Ctrl+Right needs Selection",
         {KeepText, 0, ""},
         "ABC  ",
         scan(ScanCode::CtrlRight),
         "ABC  ",
         0,
         None,
         false},
        {"Tab and ESC need their exit bits",
         {KeepText, 0, ""},
         "ABC  ",
         Tab + Escape,
         "ABC  ",
         0,
         None,
         false},
    };
    for (const OptionCase& c : cases) {
        DeletedText store;
        FieldEditor editor(kit, MainPanel, FieldOrigin, c.text, c.rules, store);
        // There is no activate here, so the option bits alone decide how the field starts. With
        // Selection and SelectAtSetUp together the cursor ends up at 3, after ABC, although 0 is
        // passed.
        editor.setUp(0);
        for (const InputEvent& event : c.events) {
            // Checked after every event, not just the last, so a key that ends the editing midway
            // is noticed.
            EXPECT_FALSE(editor.handle(event).has_value()) << c.name;
        }
        EXPECT_EQ(editor.text(), c.expectedText) << c.name;
        EXPECT_EQ(editor.cursor(), c.expectedCursor) << c.name;
        EXPECT_EQ(editor.highlight().first, c.expectedHighlight.first) << c.name;
        EXPECT_EQ(editor.highlight().second, c.expectedHighlight.last) << c.name;
        EXPECT_EQ(editor.insertMode(), c.insertMode) << c.name;
        expectShown(editor, c.name);
    }
}

// The field has three cells, so a and b leave the editing open and c, landing in the last cell,
// ends it. The caller gets the same status and key as for Enter and cannot tell the two apart.
TEST_F(FieldEditorTest, TypingIntoTheLastCellEndsWithLastCellEnds) {
    FieldEditor editor(kit, MainPanel, FieldOrigin, "   ",
                       FieldRules{FieldOption::LastCellEnds, 0, ""}, store_);
    editor.setUp(0);
    EXPECT_FALSE(editor.handle(typed("a")[0]));
    EXPECT_FALSE(editor.handle(typed("b")[0]));
    const std::optional<EditEnd> end = editor.handle(typed("c")[0]);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, FieldStatus::Entered);
    EXPECT_EQ(end->key, KeyCharacter::Enter);
    EXPECT_EQ(editor.text(), "abc");
}

TEST_F(FieldEditorTest, ShowOnlyDrawsTheFieldWithoutTheCursor) {
    FieldEditor editor(kit, MainPanel, FieldOrigin, "NAME ",
                       FieldRules{FieldOption::KeepText | FieldOption::ShowOnly, 0, ""}, store_);
    // A valid cursor index is passed, yet the cursor must stay hidden.
    editor.setUp(2);
    EXPECT_EQ(textAt(FirstScreenColumn, ScreenRow, 5), "NAME ");
    EXPECT_FALSE(screen.cursorVisible());
}

TEST(DeletedTextStore, HoldsAtMost600Characters) {
    DeletedText store;
    EXPECT_FALSE(store.holdsText());
    // Text beyond the limit is dropped without an error, and a later hold replaces what was there
    // instead of adding to it.
    store.hold(std::string(700, 'x'));
    EXPECT_TRUE(store.holdsText());
    EXPECT_EQ(store.text(), std::string(600, 'x'));
    store.hold("AB");
    EXPECT_EQ(store.text(), "AB");
}

// For editField, which takes its keys from the script and the field's place from the window's
// cursor, where the tests above pass an origin and events directly.
class EditFieldTest : public ::testing::Test, protected PatternScreen {
  protected:
    EditFieldTest() { layout.openScreen(); }
    ScreenLayout layout{kit};
};

TEST_F(EditFieldTest, EditsAtTheWindowCursorUntilAKeyEndsIt) {
    // With no exit bits Escape is skipped, so 3 still lands behind 12, and F1 then ends the
    // editing with the cursor at 4.
    load(keys, typed("12") + Escape + typed("3") + scan(ScanCode::F1));
    // The field begins at the window's cursor. MainPanel's cell 15,2 is screen cell 24,11, so both
    // coordinates shift by 9 and 22,9 becomes 31,18.
    kit.placeCursor(MainPanel, 22, 9);
    // The length sets the field's width to six cells. The zeros vanish because the option word 0
    // does not keep the text.
    std::string text = " 00000";
    std::int16_t cursor = 1;
    std::uint16_t key = 0;
    std::int16_t status = 0;
    editField(kit, MainPanel, text, cursor, 0, 0, "0123456789", key, SetUpAndEdit, status);
    EXPECT_EQ(text, " 123  ");
    EXPECT_EQ(cursor, 4);
    EXPECT_EQ(status, FieldStatus::ExitKeyPressed);
    EXPECT_EQ(key, 0x3B00);
    EXPECT_EQ(textAt(31, 18, 6), " 123  ");  // screen columns 31..36 of row 18
    EXPECT_EQ(at(31, 18).attribute, PanelTextColour);
    EXPECT_FALSE(screen.cursorVisible());
    // All keys were consumed, Escape included, and F1 was the last one read.
    EXPECT_TRUE(keys.empty());
}

TEST_F(EditFieldTest, EnterGivesStatusOneAndTheCursorStartsWhereAsked) {
    load(keys, typed("7") + Enter);
    kit.placeCursor(MainPanel, 22, 9);
    std::string text = "      ";
    std::int16_t cursor = 1;
    std::uint16_t key = 0;
    std::int16_t status = 0;
    // Asking for a key after Enter throws, so reading on shows up as a failure instead of an
    // endless wait.
    keys.whenExhausted([] { throw std::runtime_error("editField read past Enter"); });
    editField(kit, MainPanel, text, cursor, 0, 0, "0123456789", key, SetUpAndEdit, status);
    EXPECT_EQ(status, FieldStatus::Entered);
    EXPECT_EQ(key, 13);
    EXPECT_EQ(text, " 7    ");
}

TEST_F(EditFieldTest, RefusesWhatCannotBeEdited) {
    struct RefusalCase {
        const char* name;
        WindowNumber window;
        std::string text;
        std::int16_t operation;
    };
    // Each row spoils one argument: a window that is not open, a field without cells, or an
    // operation other than SetUpAndEdit.
    const RefusalCase cases[] = {
        {"closed window", 5, "  ", SetUpAndEdit},
        {"empty text", MainPanel, "", SetUpAndEdit},
        {"other operation", MainPanel, "  ", 2},
    };
    for (const RefusalCase& c : cases) {
        // The whole screen is copied before the call, so a refusal that had already drawn
        // something would fail the comparison.
        const std::vector<Cell> before = screen.cells();
        std::string text = c.text;
        std::int16_t cursor = 0;
        std::uint16_t key = 0;
        std::int16_t status = 0;
        editField(kit, c.window, text, cursor, 0, 0, "", key, c.operation, status);
        EXPECT_EQ(status, FieldStatus::Refused) << c.name;
        EXPECT_EQ(screen.cells(), before) << c.name;
    }
}

TEST_F(EditFieldTest, ShowOnlyReturnsAtOnceAndAStopEventEndsTheWait) {
    kit.placeCursor(MainPanel, 22, 9);
    std::string text = "AB";
    std::int16_t cursor = 0;
    std::uint16_t key = 0;
    std::int16_t status = 0;
    // No keys have been loaded yet, so this call has to return without waiting for one.
    editField(kit, MainPanel, text, cursor, FieldOption::KeepText | FieldOption::ShowOnly, 0, "",
              key, SetUpAndEdit, status);
    EXPECT_EQ(status, FieldStatus::ShownOnly);
    EXPECT_EQ(textAt(31, 18, 2), "AB");

    load(keys, typed("C"));
    // After the C the script delivers a stop, which must end the wait just as a key would, but
    // with a status of its own.
    keys.stopWhenEmpty();
    editField(kit, MainPanel, text, cursor, FieldOption::KeepText, 0, "", key, SetUpAndEdit,
              status);
    EXPECT_EQ(status, FieldStatus::Stopped);
    // What was typed before the stop is kept: C overwrote the A in cell 0 and B stayed.
    EXPECT_EQ(text, "CB");
    EXPECT_FALSE(screen.cursorVisible());
}

}  // namespace
}  // namespace voxthin
