/*
 * Edits one field of a form at a time and gives control back to its polling caller between keys.
 * beginForm makes empty slots, addFormField draws a field and fills its slot, and runForm then
 * feeds waiting events to the current field's editor until one of them ends the editing. A change
 * of current field after beginForm goes through switchTo, which moves the activation and sets both
 * flags. Those flags carry the state from one runForm call to the next: started_ says whether the
 * field still needs activating, editing_ whether it must be shown again.
 */
#include "screen/form.h"

#include <cstddef>
#include <string>

namespace voxthin {

void Form::beginForm(WindowNumber window, std::int16_t fieldCount, std::int16_t currentField) {
    window_ = window;
    fields_.clear();
    // Clearing before resizing leaves each slot without an editor, so a field counts as undefined
    // until addFormField fills it. A negative count gives a form without fields.
    fields_.resize(fieldCount > 0 ? static_cast<std::size_t>(fieldCount) : 0);
    // Without fields this still becomes 1, but editorOf finds nothing there and runForm answers
    // FormNotReady.
    current_ = currentField >= 1 && currentField <= fieldCount ? currentField : 1;
    started_ = false;
    editing_ = false;
}

void Form::addFormField(std::int16_t field, std::int16_t column, std::int16_t row,
                        std::string_view label, std::uint8_t labelColour, std::uint16_t options,
                        std::uint16_t exitKeys, std::string_view allowedCharacters,
                        std::string_view text, std::uint8_t boxStyle, std::uint8_t boxColour) {
    if (field < 1 || field > fieldCount() || text.empty() || !kit_.isOpen(window_)) {
        return;
    }
    kit_.writeCells(window_, column, row, labelColour, label);
    const int labelEnd = column + static_cast<int>(label.size());
    kit_.writeCells(window_, labelEnd, row, labelColour, " ");
    // A 12-character label at column 2 ends before column 14, so the blank is at 14 and the first
    // cell at 15. With 30 characters of text the last cell is 44 and the frame runs from 14 to 46,
    // its left edge over the blank.
    const int first = labelEnd + 1;
    const int last = first + static_cast<int>(text.size()) - 1;
    // The free cell after the last one is where the cursor stands after a full field.
    kit_.drawFrame(window_, first - 1, row - 1, last + 2, row + 1, boxStyle, boxColour);

    const auto fieldOptions =
        static_cast<std::uint16_t>((options & ~FormOptionsRemoved) | FormOptionsAdded);
    const auto fieldExitKeys = static_cast<std::uint16_t>(exitKeys | FormExitKeysAdded);
    std::optional<FieldEditor>& slot = fields_[static_cast<std::size_t>(field - 1)];
    // Defining a field again replaces its editor, so the text edited so far is lost unless the
    // caller passes it in.
    slot.emplace(kit_, window_, WindowCell{first, row}, std::string(text),
                 FieldRules{fieldOptions, fieldExitKeys, std::string(allowedCharacters)}, deleted_);
    slot->setUp(0);
    if (field == current_) {
        // A field defined again after it was activated starts afresh.
        started_ = false;
        editing_ = false;
    }
}

// Gives null both for a number out of range and for a slot not yet defined, so callers need one
// test only.
FieldEditor* Form::editorOf(std::int16_t field) {
    if (field < 1 || field > fieldCount()) {
        return nullptr;
    }
    std::optional<FieldEditor>& slot = fields_[static_cast<std::size_t>(field - 1)];
    return slot ? &*slot : nullptr;
}

const FieldEditor* Form::fieldEditor(std::int16_t field) const {
    // editorOf only looks the slot up, so taking const away here changes nothing in the form.
    return const_cast<Form*>(this)->editorOf(field);
}

std::string_view Form::fieldText(std::int16_t field) const {
    const FieldEditor* editor = fieldEditor(field);
    return editor != nullptr ? std::string_view(editor->text()) : std::string_view();
}

// Undefined fields are stepped over. With fields 1 and 3 of three defined, +1 leads from 1 to 3
// and from 3 back to 1. At most one full round is made, so a lone field comes back as its own
// neighbour.
std::int16_t Form::neighbourOf(std::int16_t field, int direction) const {
    const int count = fieldCount();
    int candidate = field;
    for (int step = 0; step < count; ++step) {
        candidate += direction;
        if (candidate > count) {
            candidate = 1;
        } else if (candidate < 1) {
            candidate = count;
        }
        if (fieldEditor(static_cast<std::int16_t>(candidate)) != nullptr) {
            return static_cast<std::int16_t>(candidate);
        }
    }
    return field;
}

// Gives 0 when no defined field contains the press; where fields overlap, the lowest number wins.
std::int16_t Form::fieldAt(const MouseEvent& press) const {
    for (std::int16_t field = 1; field <= fieldCount(); ++field) {
        const FieldEditor* editor = fieldEditor(field);
        if (editor != nullptr && editor->contains(press.column, press.row)) {
            return field;
        }
    }
    return 0;
}

void Form::switchTo(std::int16_t field) {
    FieldEditor* next = editorOf(field);
    if (next == nullptr) {
        return;
    }
    // On the first activation old and new are the same editor, which must not be deactivated.
    if (FieldEditor* old = editorOf(current_); old != nullptr && old != next) {
        old->deactivate();
    }
    current_ = field;
    next->activate();
    started_ = true;
    editing_ = true;
}

void Form::gotoFormField(std::int16_t field) {
    if (field <= 0 || field == current_) {
        return;
    }
    switchTo(field > fieldCount() ? 1 : field);
}

void Form::runForm(std::int16_t& field, std::int16_t& status, std::uint16_t& key) {
    // The answers are set before anything can return, so an early return already reads as "same
    // field, no key".
    field = current_;
    status = 0;
    key = 0;
    FieldEditor* editor = editorOf(current_);
    if (editor == nullptr || !kit_.isOpen(window_)) {
        status = FormNotReady;
        return;
    }
    if (!started_) {
        switchTo(current_);
    } else if (!editing_) {
        // After a key such as Enter ended the editing, the field is already active and only needs
        // showing, not a new activation.
        editor->show();
        editing_ = true;
    }
    KeySource& keys = kit_.keys();
    for (;;) {
        const InputEvent event = keys.pollInput();
        if (event.isStop()) {
            status = FormStopped;
            return;
        }
        if (event.isNothing()) {
            // A key that arrives during the wait is left for the next call, which finds editing_
            // still set and goes straight to polling.
            keys.waitForInput(IdleWait);
            return;
        }
        const std::optional<EditEnd> ended = editor->handle(event);
        if (!ended) {
            continue;
        }
        editing_ = false;
        // Only a press on another defined field moves the form; the key stays 0, so the caller
        // learns of the move from the field number.
        if (ended->status == FieldStatus::ClickedOutside) {
            const std::int16_t pressed = fieldAt(ended->press);
            if (pressed != 0 && pressed != current_) {
                switchTo(pressed);
                field = current_;
                return;
            }
            // A press beside the fields: the same field goes on being edited.
            editor->show();
            editing_ = true;
            continue;
        }
        if (ended->key == KeyCharacter::Tab ||
            ended->key == Key::ofScanCode(ScanCode::ShiftTab).code()) {
            switchTo(neighbourOf(current_, ended->key == KeyCharacter::Tab ? 1 : -1));
            field = current_;
            return;
        }
        // editing_ stays false here, so the next runForm shows the field again unless
        // gotoFormField has switched to another one first.
        key = ended->key;
        return;
    }
}

}  // namespace voxthin
