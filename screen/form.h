#pragma once
// The kit's form: labelled, boxed fields on one window, edited one at a time with the
// field editor, Tab and Shift+Tab (and a mouse press) moving between them. The form's
// caller polls it: runForm returns whenever no key is waiting.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "screen/field_editor.h"
#include "screen/window_kit.h"

namespace voxthin {

// runForm's status when there is no field to edit (no form begun, the current field not
// defined, or the window closed). Every other answer has status 0.
constexpr std::int16_t FormNotReady = -1;
// runForm's status when the key source gave a Stop event.
constexpr std::int16_t FormStopped = -2;

// What addFormField makes of the option and exit key words it is given: the text is
// kept, selection, a press outside ends the editing, set-up only shows the field, and no
// selection at set-up (activating a field selects instead); Shift+Tab, Tab and ESC end
// the editing.
constexpr std::uint16_t FormOptionsAdded = FieldOption::KeepText | FieldOption::Selection |
                                           FieldOption::ClickOutsideEnds | FieldOption::ShowOnly;
constexpr std::uint16_t FormOptionsRemoved = FieldOption::SelectAtSetUp;
constexpr std::uint16_t FormExitKeysAdded = ExitKey::ShiftTab | ExitKey::Tab | ExitKey::Escape;

class Form {
  public:
    // The kit must outlive the form.
    explicit Form(WindowKit& kit) : kit_(kit) {}
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Starts a form of `fieldCount` fields on `window` with field `currentField` (1 when
    // out of range) current first; forgets the fields defined before.
    void beginForm(WindowNumber window, std::int16_t fieldCount, std::int16_t currentField);

    // Defines field `field` (1..fieldCount): writes `label` at column,row in
    // `labelColour` and a blank after it; the field's cells start at column + label
    // length + 1 and are as many as `text` has characters; a frame of `boxStyle` in
    // `boxColour` runs from the cell before the first cell to two cells after the last,
    // one row above to one row below; the text shows in the window's text colour.
    // `options` and `exitKeys` get the form's own bits added and removed (302 becomes
    // 21295). An empty text, a field number out of range or a closed window are refused
    // and nothing is drawn.
    void addFormField(std::int16_t field, std::int16_t column, std::int16_t row,
                      std::string_view label, std::uint8_t labelColour, std::uint16_t options,
                      std::uint16_t exitKeys, std::string_view allowedCharacters,
                      std::string_view text, std::uint8_t boxStyle, std::uint8_t boxColour);

    // Edits the current field with the keys that wait; the first call after beginForm
    // activates the current field first. Returns when a key ends the editing or when no
    // key waits (after letting the key source sleep up to IdleWait). `field` is the
    // current field afterwards and `status` 0 (FormNotReady without a field to edit);
    // `key` is 13 for Enter, 27 for ESC, the scan code times 256 for another key that
    // ends the editing, and 0 when no key waited or the current field changed (Tab,
    // Shift+Tab, a press on another field). The field's cursor stays where it was
    // between calls.
    void runForm(std::int16_t& field, std::int16_t& status, std::uint16_t& key);

    // Makes `field` current: the old field loses its highlight and the new one is
    // activated. 0, negative numbers, the current field and undefined fields do
    // nothing; a number above the field count means field 1.
    void gotoFormField(std::int16_t field);

    // The text of a defined field as edited so far; empty for others.
    std::string_view fieldText(std::int16_t field) const;
    // The editor of a defined field, for looking at cursor and highlight; null for others.
    const FieldEditor* fieldEditor(std::int16_t field) const;
    std::int16_t currentField() const { return current_; }

  private:
    FieldEditor* editorOf(std::int16_t field);
    std::int16_t fieldCount() const { return static_cast<std::int16_t>(fields_.size()); }
    // The next defined field after `field` in `direction` (+1 or -1), wrapping around.
    std::int16_t neighbourOf(std::int16_t field, int direction) const;
    std::int16_t fieldAt(const MouseEvent& press) const;
    void switchTo(std::int16_t field);

    WindowKit& kit_;
    WindowNumber window_ = 0;
    std::vector<std::optional<FieldEditor>> fields_;  // [0] is field 1
    std::int16_t current_ = 0;
    bool started_ = false;  // the current field has been activated
    bool editing_ = false;  // the current field shows its cursor
    DeletedText deleted_;   // shared by the fields; survives beginForm
};

}  // namespace voxthin
