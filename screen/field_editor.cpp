/*
 * Edits a fixed-width row of cells in place: text shifts within the field and blanks fill its end,
 * so the width does not change. An event enters through handle() and goes on to the mouse,
 * character key or scan key method. That method changes text, cursor and anchor and redraws,
 * ignores the event, or calls end(), which draws the field plain and reports why editing ended.
 * The selection is derived from anchor and cursor whenever it is needed. setUp() comes before the
 * first event; editField() runs the whole sequence for a single field.
 */
#include "screen/field_editor.h"

#include <algorithm>

namespace voxthin {

namespace {

constexpr std::uint8_t Blank = ' ';

bool isSmallLetter(std::uint8_t c) {
    return c >= 'a' && c <= 'z';
}
bool isCapital(std::uint8_t c) {
    return c >= 'A' && c <= 'Z';
}
bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

}  // namespace

FieldEditor::FieldEditor(WindowKit& kit, WindowNumber window, WindowCell origin, std::string text,
                         FieldRules rules, DeletedText& store)
    : kit_(kit),
      window_(window),
      origin_(origin),
      text_(std::move(text)),
      rules_(std::move(rules)),
      store_(store) {}

// The text is blanked before the cursor is placed. A blanked field with SelectAtSetUp therefore
// gets cursor 0 and anchor 0, which highlight() takes as nothing selected.
void FieldEditor::setUp(int cursorIndex) {
    if (!has(FieldOption::KeepText)) {
        text_.assign(text_.size(), static_cast<char>(Blank));
    }
    insertMode_ = has(FieldOption::InsertMode);
    dragging_ = false;
    if (has(FieldOption::Selection) && has(FieldOption::SelectAtSetUp)) {
        cursor_ = afterLastNonBlank();
        anchor_ = 0;
    } else {
        cursor_ = std::clamp(cursorIndex, 0, width());
        anchor_ = -1;
    }
    if (has(FieldOption::ShowOnly)) {
        draw();
    } else {
        show();
    }
}

// Unlike setUp(), this leaves the text and the insert mode alone, so coming back to a field keeps
// its edits and a Ctrl+End toggle.
void FieldEditor::activate() {
    cursor_ = afterLastNonBlank();
    anchor_ = has(FieldOption::Selection) ? 0 : -1;
    dragging_ = false;
    show();
}

void FieldEditor::deactivate() {
    removeHighlight();
    dragging_ = false;
    draw();
}

void FieldEditor::show() {
    draw();
    kit_.showCursor(window_, origin_.column + cursor_, origin_.row);
}

void FieldEditor::draw() {
    // Drawing hides the cursor; show() puts it back.
    const std::uint8_t plain = kit_.textColour(window_);
    // Exchanging the halves turns 0x1F into 0xF1. Cells are written one at a time below because
    // the colour may change between neighbours.
    const std::uint8_t highlighted = highlightColourOf(plain);
    const auto [first, last] = highlight();
    for (int i = 0; i < width(); ++i) {
        const bool inHighlight = i >= first && i < last;
        kit_.writeCells(window_, origin_.column + i, origin_.row, inHighlight ? highlighted : plain,
                        std::string_view(&text_[static_cast<std::size_t>(i)], 1));
    }
}

// Puts the two ends in order, since the cursor may lie on either side of the anchor: anchor 5 and
// cursor 2 give 2, 5, which covers cells 2, 3 and 4.
std::pair<int, int> FieldEditor::highlight() const {
    if (anchor_ < 0 || anchor_ == cursor_) {
        return {0, 0};
    }
    return {std::min(anchor_, cursor_), std::max(anchor_, cursor_)};
}

bool FieldEditor::contains(int screenColumn, int screenRow) const {
    const std::optional<WindowCell> cell = kit_.interiorCellAt(window_, screenColumn, screenRow);
    // The upper bound is inclusive because the cursor may stand on the cell after the last one, so
    // a click there has to count as inside.
    return cell && cell->row == origin_.row && cell->column >= origin_.column &&
           cell->column <= origin_.column + width();
}

std::optional<EditEnd> FieldEditor::handle(const InputEvent& event) {
    if (event.isMouse()) {
        return takeMouse(event.mouse);
    }
    if (!event.isKey()) {
        return std::nullopt;
    }
    if (event.key.hasCharacter()) {
        return pressCharacterKey(event.key.character);
    }
    return pressScanKey(event.key.scanCode);
}

// Drops the highlight but leaves text and cursor as they are, so the caller can still read both
// after the editing has ended.
std::optional<EditEnd> FieldEditor::end(std::int16_t status, std::uint16_t key, MouseEvent press) {
    deactivate();
    return EditEnd{status, key, press};
}

// The order of the tests sets their rank. Control characters are refused even when listed, a list
// that is not empty overrules the class bits, and the classes count just with ClassesDecide. Under
// that bit a character of no class, such as '_' or an accented letter, is refused.
bool FieldEditor::accepts(std::uint8_t c) const {
    if (c < Blank) {
        return false;
    }
    if (!rules_.allowedCharacters.empty()) {
        return rules_.allowedCharacters.find(static_cast<char>(c)) != std::string::npos;
    }
    if (!has(FieldOption::ClassesDecide)) {
        return true;
    }
    if (isSmallLetter(c) || isCapital(c) || c == Blank) {
        return !has(FieldOption::LettersRefused);
    }
    if (isDigit(c)) {
        return !has(FieldOption::DigitsRefused);
    }
    if (c == '.' || c == '+' || c == '-') {
        return !has(FieldOption::SignsRefused);
    }
    return false;
}

// With both case bits set neither conversion applies, and the character stays as typed.
std::uint8_t FieldEditor::withCase(std::uint8_t c) const {
    const bool capitals = has(FieldOption::Capitals);
    const bool smallLetters = has(FieldOption::SmallLetters);
    if (capitals && !smallLetters && isSmallLetter(c)) {
        return static_cast<std::uint8_t>(c - 'a' + 'A');
    }
    if (smallLetters && !capitals && isCapital(c)) {
        return static_cast<std::uint8_t>(c - 'A' + 'a');
    }
    return c;
}

// Also serves as the length of the text without its trailing blanks: "AB  " gives 2, and a blank
// field gives 0. Blanks between words count.
int FieldEditor::afterLastNonBlank() const {
    const std::size_t last = text_.find_last_not_of(static_cast<char>(Blank));
    return last == std::string::npos ? 0 : static_cast<int>(last) + 1;
}

int FieldEditor::trailingBlanks() const {
    return width() - afterLastNonBlank();
}

void FieldEditor::removeSelectedText() {
    // The range has to be read before the anchor is cleared, or it would come back empty. With
    // "ABCDE", anchor 1 and cursor 3, the text becomes "ADE  " and the cursor goes to 1.
    const auto [first, last] = highlight();
    removeHighlight();
    if (first == last) {
        return;
    }
    const auto count = static_cast<std::size_t>(last - first);
    text_.erase(static_cast<std::size_t>(first), count);
    text_.append(count, static_cast<char>(Blank));
    cursor_ = first;
}

void FieldEditor::deleteAt(int index) {
    // The cursor may equal the width, where there is no cell to delete; Del there changes nothing.
    if (index < 0 || index >= width()) {
        return;
    }
    text_.erase(static_cast<std::size_t>(index), 1);
    text_.push_back(static_cast<char>(Blank));
}

// The anchor is set by the first step and kept by later ones. From cursor 3, two steps right give
// anchor 3 and cursor 5, so cells 3 and 4 are highlighted.
void FieldEditor::extendSelection(int step) {
    if (anchor_ < 0) {
        anchor_ = cursor_;
    }
    cursor_ = std::clamp(cursor_ + step, 0, width());
}

std::optional<EditEnd> FieldEditor::typeCharacter(std::uint8_t typed) {
    // The case is changed before the test, so a list holding just capitals still takes a typed 'a'
    // when Capitals is set. A refused character returns before the selection is touched.
    const std::uint8_t c = withCase(typed);
    if (!accepts(c)) {
        return std::nullopt;
    }
    removeSelectedText();
    bool placed = false;
    if (cursor_ < width()) {
        const auto at = static_cast<std::size_t>(cursor_);
        if (!insertMode_) {
            text_[at] = static_cast<char>(c);
            placed = true;
        } else if (text_.back() == static_cast<char>(Blank)) {
            // Inserting needs a blank last cell, because that cell is pushed out: "ABC " with the
            // cursor on 1 and X typed becomes "AXBC". A further character is then dropped instead
            // of pushing out the C.
            text_.insert(at, 1, static_cast<char>(c));
            text_.pop_back();
            placed = true;
        }
    }
    if (placed) {
        ++cursor_;
    }
    // Tests placed as well as the position, so a character typed with the cursor already past the
    // last cell does not end the editing.
    if (placed && cursor_ == width() && has(FieldOption::LastCellEnds)) {
        return end(FieldStatus::Entered, KeyCharacter::Enter);
    }
    show();
    return std::nullopt;
}

std::optional<EditEnd> FieldEditor::pressCharacterKey(std::uint8_t c) {
    switch (c) {
        case KeyCharacter::Enter:
            return end(FieldStatus::Entered, KeyCharacter::Enter);
        case KeyCharacter::Escape:
            if ((rules_.exitKeys & ExitKey::Escape) != 0) {
                return end(FieldStatus::ExitKeyPressed, KeyCharacter::Escape);
            }
            return std::nullopt;
        case KeyCharacter::Tab:
            if ((rules_.exitKeys & ExitKey::Tab) != 0) {
                return end(FieldStatus::ExitKeyPressed, KeyCharacter::Tab);
            }
            return std::nullopt;
        case KeyCharacter::Backspace:
            // Backspace drops the highlight without deleting the highlighted text; just the
            // character before the cursor goes.
            removeHighlight();
            if (cursor_ > 0) {
                --cursor_;
                deleteAt(cursor_);
            }
            show();
            return std::nullopt;
        default:
            return typeCharacter(c);
    }
}

std::optional<EditEnd> FieldEditor::pressScanKey(std::uint8_t scanCode) {
    const bool editingKeys = has(FieldOption::EditingKeys);
    const bool selection = has(FieldOption::Selection);
    switch (scanCode) {
        case ScanCode::Left:
            removeHighlight();
            cursor_ = std::max(cursor_ - 1, 0);
            break;
        case ScanCode::Right:
            removeHighlight();
            cursor_ = std::min(cursor_ + 1, width());
            break;
        case ScanCode::Home:
        case ScanCode::End:
            if (!editingKeys) {
                return std::nullopt;
            }
            removeHighlight();
            cursor_ = scanCode == ScanCode::Home ? 0 : afterLastNonBlank();
            break;
        case ScanCode::Del:
            if (!editingKeys) {
                return std::nullopt;
            }
            if (const auto [first, last] = highlight(); first != last) {
                // The store takes its text before the removal, while the range still fits the
                // text. A Del without a selection does not change the store.
                store_.hold(std::string_view(text_).substr(static_cast<std::size_t>(first),
                                                           static_cast<std::size_t>(last - first)));
                removeSelectedText();
            } else {
                removeHighlight();
                deleteAt(cursor_);
            }
            break;
        case ScanCode::Ins: {
            if (!editingKeys) {
                return std::nullopt;
            }
            // Removing the selection first adds its cells to the trailing blanks, which are then
            // the room for the insertion. In "ABC   " with the cursor on 1, a stored "XY" gives
            // "AXYBC ". The cursor stays in front of the inserted text.
            removeSelectedText();
            const std::string inserted = store_.holdsText() ? store_.text() : std::string(1, ' ');
            if (cursor_ < width() && static_cast<int>(inserted.size()) <= trailingBlanks()) {
                const std::size_t fieldWidth = text_.size();
                text_.insert(static_cast<std::size_t>(cursor_), inserted);
                text_.resize(fieldWidth);  // drops as many of the trailing blanks
            }
            break;
        }
        case ScanCode::CtrlEnd:
            insertMode_ = !insertMode_;
            break;
        case ScanCode::CtrlLeft:
        case ScanCode::CtrlRight:
            if (!selection) {
                return std::nullopt;
            }
            extendSelection(scanCode == ScanCode::CtrlLeft ? -1 : 1);
            break;
        // The exit key word is not consulted here, so these keys end the editing whatever its bits
        // say.
        default:
            // Shift+Tab, the arrows up and down, the function keys, PgUp, PgDn and every
            // other key without a character.
            return end(FieldStatus::ExitKeyPressed, Key::ofScanCode(scanCode).code());
    }
    show();
    return std::nullopt;
}

std::optional<EditEnd> FieldEditor::takeMouse(const MouseEvent& mouse) {
    // A field whose option word gives the mouse nothing to do, neither selecting by
    // dragging nor ending by a click outside, takes no mouse at all: a click must not
    // move the cursor between digits that are being typed.
    if (!has(FieldOption::Selection) && !has(FieldOption::ClickOutsideEnds)) {
        return std::nullopt;
    }
    if (mouse.action == MouseAction::Press) {
        dragging_ = false;
        if (!contains(mouse.column, mouse.row)) {
            if (has(FieldOption::ClickOutsideEnds)) {
                return end(FieldStatus::ClickedOutside, 0, mouse);
            }
            return std::nullopt;
        }
        // contains() has just found a cell for this same position, so the optional holds a value
        // here.
        const std::optional<WindowCell> cell =
            kit_.interiorCellAt(window_, mouse.column, mouse.row);
        removeHighlight();
        cursor_ = cell->column - origin_.column;
        dragging_ = true;
        dragStart_ = cursor_;
        // Kept so that a drag can be converted to a field position even where the window has no
        // cell. A press at screen column 30 on window column 12 gives 18. With the field at column
        // 10 and 8 cells wide, dragging to screen column 40 gives 12, clamped to 8.
        windowColumnZero_ = mouse.column - cell->column;
        show();
        return std::nullopt;
    }
    if (!dragging_) {
        return std::nullopt;
    }
    // The release ends the drag, but its position still counts as the final end of the selection
    // below.
    if (mouse.action == MouseAction::Release) {
        dragging_ = false;
    }
    if (has(FieldOption::Selection)) {
        // Wherever the pointer went, the selection reaches the nearest cell of the field.
        cursor_ = std::clamp(mouse.column - windowColumnZero_ - origin_.column, 0, width());
        anchor_ = dragStart_;
        show();
    }
    return std::nullopt;
}

void editField(WindowKit& kit, WindowNumber window, std::string& text, std::int16_t& cursorIndex,
               std::uint16_t options, std::uint16_t exitKeys, std::string_view allowedCharacters,
               std::uint16_t& key, std::int16_t operation, std::int16_t& status) {
    // A refused call still sets key and status, while text and cursorIndex keep their values.
    key = 0;
    if (operation != SetUpAndEdit || text.empty() || !kit.isOpen(window)) {
        status = FieldStatus::Refused;
        return;
    }
    // This store lives for one call, so Ins cannot bring back text deleted in an earlier call.
    DeletedText store;
    FieldEditor editor(kit, window, kit.windowCursor(window), text,
                       FieldRules{options, exitKeys, std::string(allowedCharacters)}, store);
    editor.setUp(cursorIndex);
    status = FieldStatus::ShownOnly;
    if ((options & FieldOption::ShowOnly) == 0) {
        KeySource& keys = kit.keys();
        for (;;) {
            const InputEvent event = keys.pollInput();
            if (event.isStop()) {
                // A Stop event does not go through handle(), so the field has to be drawn plain
                // here.
                editor.deactivate();
                status = FieldStatus::Stopped;
                break;
            }
            if (event.isNothing()) {
                keys.waitForInput(IdleWait);
                continue;
            }
            if (const std::optional<EditEnd> ended = editor.handle(event)) {
                status = ended->status;
                key = ended->key;
                break;
            }
        }
    }
    kit.hideCursor();
    // Copied back after ShowOnly too, so without KeepText the caller's text comes back blank.
    text = editor.text();
    cursorIndex = static_cast<std::int16_t>(editor.cursor());
}

}  // namespace voxthin
