#pragma once
// The form for the source and target file names on MainPanel.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "screen/field_editor.h"
#include "screen/window_kit.h"

namespace voxthin {

// Every name is shown, edited and given back within this many characters.
constexpr std::size_t FileNameLength = 30;
// Letters, digits and signs taken whatever their class, letters as capitals, Home, End,
// Ins and Del.
constexpr std::uint16_t FileNameOptions = 302;

constexpr std::string_view SourceFileLabel = "Source File:";
constexpr std::string_view TargetFileLabel = "Target File:";
// Window-relative places of the labels on MainPanel.
constexpr std::int16_t FileLabelColumn = 2;
constexpr std::int16_t SourceFileRow = 2;
constexpr std::int16_t TargetFileRow = 5;

enum class FileNamesResult {
    Accepted,   // the target is not empty and the validator took both names
    Cancelled,  // ESC in either field, or MainPanel is not open
    Stopped,    // the key source gave a Stop event
};

// The caller's answer on a pair of names that the form accepted.
enum class NamesVerdict {
    Accept,
    BlankSource,  // the form comes back with the source field blank
    BlankTarget,  // the form comes back with the target field blank
};

// Tests the names (code page 437, as the form holds them; the target is not empty).
using NamesValidator =
    std::function<NamesVerdict(const std::string& sourceName, const std::string& targetName)>;

// A field text: the name filled up with blanks, or cut, to FileNameLength characters.
std::string fileNameFieldText(std::string_view name);
// The name in a field text: the text without its trailing blanks (leading ones stay).
std::string fileNameOfFieldText(std::string_view text);

// Runs the form on MainPanel until the user accepts two names that pass the checks, or
// cancels. `sourceName` and `targetName` (code page 437 bytes) come in as the fields'
// first texts and go out as accepted (after a cancel they are of no further use). Enter
// in the source field goes to the target field; Enter there ends the form, and then an
// empty target brings the form back with the source as typed; otherwise `validator`
// decides: accepted, or the form back with the field it names blank. The cursor is
// hidden at the end.
FileNamesResult askFileNames(WindowKit& kit, std::string& sourceName, std::string& targetName,
                             const NamesValidator& validator);

}  // namespace voxthin
