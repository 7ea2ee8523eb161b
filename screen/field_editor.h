#pragma once
// The kit's single-line field editor. A field is a row of cells in a window, as wide as
// its text, edited in place. What the editor accepts and which keys end the editing come
// only from the field option word, the exit key word and the list of allowed characters,
// so the file-name form and the new-rate prompt use the same editor with other words.
//
// A field's text holds code page 437 bytes, one per cell.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/key_source.h"
#include "screen/window_kit.h"

namespace voxthin {

// The field option word: bit values.
namespace FieldOption {
constexpr std::uint16_t KeepText = 1u << 0;        // when clear the text is blanked at set-up
constexpr std::uint16_t LettersRefused = 1u << 1;  // letters and blank, by class
constexpr std::uint16_t DigitsRefused = 1u << 2;   // by class
constexpr std::uint16_t SignsRefused = 1u << 3;    // ".", "+" and "-", by class
// Characters outside the three classes are refused, and the classes decide; when clear,
// every character from 32 up is taken whatever the three bits above say.
constexpr std::uint16_t ClassesDecide = 1u << 4;
constexpr std::uint16_t Capitals = 1u << 5;        // a-z typed become A-Z (not with SmallLetters)
constexpr std::uint16_t SmallLetters = 1u << 6;    // A-Z typed become a-z (not with Capitals)
constexpr std::uint16_t BeepOnRefusal = 1u << 7;   // this kit has no bell: no effect
constexpr std::uint16_t EditingKeys = 1u << 8;     // Home, End, Ins and Del work
constexpr std::uint16_t Selection = 1u << 9;       // Ctrl+Left, Ctrl+Right and dragging select
constexpr std::uint16_t SelectAtSetUp = 1u << 10;  // with Selection: set-up selects the text
constexpr std::uint16_t InsertMode = 1u << 11;     // start in insert mode
constexpr std::uint16_t ClickOutsideEnds = 1u << 12;  // a mouse press outside ends the editing
constexpr std::uint16_t LastCellEnds = 1u << 13;      // typing into the last cell acts as Enter
constexpr std::uint16_t ShowOnly = 1u << 14;          // set-up only shows the field
}  // namespace FieldOption

// The exit key word: bit i set makes key i end the editing. Only Tab and Escape are
// decided by the word; the other keys with a scan code that the editor has no use for
// end the editing in any case.
namespace ExitKey {
constexpr std::uint16_t F1 = 1u << 0;  // F1 to F10 are bits 0 to 9
constexpr std::uint16_t F10 = 1u << 9;
constexpr std::uint16_t PgUp = 1u << 10;
constexpr std::uint16_t PgDn = 1u << 11;
constexpr std::uint16_t ShiftTab = 1u << 12;
constexpr std::uint16_t Tab = 1u << 13;
constexpr std::uint16_t Escape = 1u << 14;
}  // namespace ExitKey

// editField's operation: set the field up, then edit it.
constexpr std::int16_t SetUpAndEdit = 1;

// What editing a field ended with.
namespace FieldStatus {
constexpr std::int16_t ShownOnly = 0;       // set up with ShowOnly; nothing was edited
constexpr std::int16_t Entered = 1;         // Enter, or typing into the last cell (LastCellEnds)
constexpr std::int16_t ExitKeyPressed = 2;  // a key that ends the editing
constexpr std::int16_t ClickedOutside = 3;  // a mouse press outside the field (ClickOutsideEnds)
constexpr std::int16_t Stopped = -1;        // the key source gave a Stop event
constexpr std::int16_t Refused = -2;        // no such window, empty text or unknown operation
}  // namespace FieldStatus

// How long an editor that finds no key waiting lets the key source sleep before it
// looks again.
constexpr auto IdleWait = std::chrono::milliseconds(50);

// The text last removed with Del, for Ins. One store serves all fields of a form.
constexpr std::size_t DeletedTextCapacity = 600;

class DeletedText {
  public:
    // Keeps the first DeletedTextCapacity characters of `text`.
    void hold(std::string_view text) {
        text_.assign(text.substr(0, DeletedTextCapacity));
        held_ = true;
    }
    // False until something was removed with Del.
    bool holdsText() const { return held_; }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
    bool held_ = false;
};

struct FieldRules {
    std::uint16_t options = 0;      // the field option word
    std::uint16_t exitKeys = 0;     // the exit key word
    std::string allowedCharacters;  // when not empty, the only characters taken
};

// How the editing of a field ended.
struct EditEnd {
    std::int16_t status = FieldStatus::Entered;
    // 13 for Enter, the character of Tab or ESC, the scan code times 256 for a key
    // without a character; 0 for a mouse press.
    std::uint16_t key = 0;
    MouseEvent press{};  // the press outside the field, for ClickedOutside
};

// The colour of a highlighted cell: `colour` with foreground and background exchanged.
constexpr std::uint8_t highlightColourOf(std::uint8_t colour) {
    return static_cast<std::uint8_t>(((colour & 0x0F) << 4) | (colour >> 4));
}

class FieldEditor {
  public:
    // A field of `text.size()` cells from `origin` of `window`. The kit and the store
    // must outlive the editor. Nothing is drawn before setUp().
    FieldEditor(WindowKit& kit, WindowNumber window, WindowCell origin, std::string text,
                FieldRules rules, DeletedText& store);

    // Blanks the text unless KeepText; puts the cursor on `cursorIndex` (kept within
    // 0..width), or, with Selection and SelectAtSetUp, after the last non-blank with the
    // characters before it highlighted; starts in insert mode with InsertMode. Shows the
    // text, and the cursor unless ShowOnly.
    void setUp(int cursorIndex);
    // The field becomes the one being edited: the cursor goes after the last non-blank
    // (the first cell of a blank field) and, with Selection, the characters before it
    // are highlighted.
    void activate();
    // Shows the text plain, without highlight or cursor.
    void deactivate();
    // Shows the text with its highlight, and the cursor on its cell.
    void show();

    // Takes one key or mouse event. Gives back how the editing ended when the event
    // ends it; the text is then shown plain, without the cursor. Mouse events count
    // only in a field with Selection or ClickOutsideEnds.
    std::optional<EditEnd> handle(const InputEvent& event);

    // True for a screen cell (0-based) on the field's cells or the cell after them.
    bool contains(int screenColumn, int screenRow) const;

    const std::string& text() const { return text_; }
    int width() const { return static_cast<int>(text_.size()); }
    // 0..width: width is the cell after the last cell.
    int cursor() const { return cursor_; }
    bool insertMode() const { return insertMode_; }
    const FieldRules& rules() const { return rules_; }
    // The highlighted cells first..last-1; 0, 0 when nothing is highlighted.
    std::pair<int, int> highlight() const;

  private:
    std::optional<EditEnd> typeCharacter(std::uint8_t character);
    std::optional<EditEnd> pressCharacterKey(std::uint8_t character);
    std::optional<EditEnd> pressScanKey(std::uint8_t scanCode);
    std::optional<EditEnd> takeMouse(const MouseEvent& mouse);
    std::optional<EditEnd> end(std::int16_t status, std::uint16_t key,
                               MouseEvent press = MouseEvent{});

    bool has(std::uint16_t option) const { return (rules_.options & option) != 0; }
    bool accepts(std::uint8_t character) const;
    std::uint8_t withCase(std::uint8_t character) const;
    int afterLastNonBlank() const;
    int trailingBlanks() const;
    void removeHighlight() { anchor_ = -1; }
    void removeSelectedText();
    void deleteAt(int index);
    void extendSelection(int step);
    void draw();

    WindowKit& kit_;
    WindowNumber window_;
    WindowCell origin_;
    std::string text_;
    FieldRules rules_;
    DeletedText& store_;
    int cursor_ = 0;
    // The selection runs from the anchor to the cursor; -1: nothing is selected.
    int anchor_ = -1;
    bool insertMode_ = false;
    // While the mouse button that was pressed inside the field is held: where it went
    // down, and the screen column of the window's column 0.
    bool dragging_ = false;
    int dragStart_ = 0;
    int windowColumnZero_ = 0;
};

// Sets up a field at the window's cursor (where placeCursor put it), as wide as `text`,
// and edits it until a key ends the editing; `text` and `cursorIndex` come back as the
// editing left them. `operation` must be SetUpAndEdit. `status` and `key` receive how it
// ended: Entered with 13, ExitKeyPressed with the key's code, ClickedOutside with 0,
// ShownOnly (options with ShowOnly: only shown), Stopped on a Stop event, or
// Refused (window not open, empty text, other operation; nothing drawn). While no key
// waits the key source may sleep up to IdleWait. The cursor is hidden at the end.
void editField(WindowKit& kit, WindowNumber window, std::string& text, std::int16_t& cursorIndex,
               std::uint16_t options, std::uint16_t exitKeys, std::string_view allowedCharacters,
               std::uint16_t& key, std::int16_t operation, std::int16_t& status);

}  // namespace voxthin
