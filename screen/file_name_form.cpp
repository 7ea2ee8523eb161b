/*
 * Lets the user edit a source and a target name in a two-field form until the validator takes
 * both. Each round pads the names to field width, runs the form, trims the texts back into the
 * caller's strings and judges them. A refused name is cleared and the form is built again from the
 * strings, which is how the other name survives. Cancelling or stopping leaves the strings as the
 * previous round left them.
 */
#include "screen/file_name_form.h"

#include "screen/form.h"
#include "screen/screen_layout.h"

namespace voxthin {

namespace {

constexpr std::int16_t SourceField = 1;
constexpr std::int16_t TargetField = 2;

void defineFields(Form& form, const std::string& sourceName, const std::string& targetName) {
    form.beginForm(MainPanel, 2, SourceField);
    form.addFormField(SourceField, FileLabelColumn, SourceFileRow, SourceFileLabel, PanelTextColour,
                      FileNameOptions, 0, "", fileNameFieldText(sourceName), SingleLineFrame,
                      PanelTextColour);
    form.addFormField(TargetField, FileLabelColumn, TargetFileRow, TargetFileLabel, PanelTextColour,
                      FileNameOptions, 0, "", fileNameFieldText(targetName), SingleLineFrame,
                      PanelTextColour);
}

enum class FormEnd { Done, Cancelled, Stopped };

// Sorts what runForm() reports: a Stop first, then any other status but 0 as Done, and the key
// just for status 0. A key that is neither Escape nor Enter runs the form again.
FormEnd runUntilDone(Form& form) {
    for (;;) {
        std::int16_t field = 0;
        std::int16_t status = 0;
        std::uint16_t key = 0;
        form.runForm(field, status, key);
        if (status == FormStopped) {
            return FormEnd::Stopped;
        }
        if (status != 0) {
            return FormEnd::Done;
        }
        if (key == KeyCharacter::Escape) {
            return FormEnd::Cancelled;
        }
        if (key == KeyCharacter::Enter) {
            if (field == TargetField) {
                return FormEnd::Done;
            }
            // Enter in the source field moves on to the target instead of finishing, so both
            // fields are passed before Enter accepts.
            form.gotoFormField(TargetField);
        }
    }
}

}  // namespace

// Cuts a longer name and pads a shorter one, so the field is FileNameLength cells wide whatever
// the name.
std::string fileNameFieldText(std::string_view name) {
    std::string text(name.substr(0, FileNameLength));
    text.resize(FileNameLength, ' ');
    return text;
}

// Removes just the blanks at the end: " A B  " gives " A B", and a blank field gives an empty
// name.
std::string fileNameOfFieldText(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(last == std::string_view::npos ? std::string_view()
                                                      : text.substr(0, last + 1));
}

FileNamesResult askFileNames(WindowKit& kit, std::string& sourceName, std::string& targetName,
                             const NamesValidator& validator) {
    Form form(kit);
    for (;;) {
        // Without the window nothing can be edited, and the form would come back for ever.
        if (!kit.isOpen(MainPanel)) {
            kit.hideCursor();
            return FileNamesResult::Cancelled;
        }
        defineFields(form, sourceName, targetName);
        const FormEnd end = runUntilDone(form);
        if (end != FormEnd::Done) {
            kit.hideCursor();
            return end == FormEnd::Cancelled ? FileNamesResult::Cancelled
                                             : FileNamesResult::Stopped;
        }
        // Stored before any check, so that a repeated round shows what was typed.
        sourceName = fileNameOfFieldText(form.fieldText(SourceField));
        targetName = fileNameOfFieldText(form.fieldText(TargetField));
        if (targetName.empty()) {
            continue;  // the source is not looked at
        }
        const NamesVerdict verdict = validator(sourceName, targetName);
        if (verdict == NamesVerdict::BlankSource) {
            // Clearing this one name makes its field come back blank, while the target stays
            // filled in.
            sourceName.clear();
            continue;
        }
        if (verdict == NamesVerdict::BlankTarget) {
            targetName.clear();
            continue;
        }
        kit.hideCursor();
        return FileNamesResult::Accepted;
    }
}

}  // namespace voxthin
