#pragma once
// The form for the source and target file names on MainPanel.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "fileio/host_files.h"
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
    Accepted,   // the target is not empty and the source names a plain file
    Cancelled,  // ESC in either field, or MainPanel is not open
    Stopped,    // the stop request said so
};

// The caller's own test of the names that passed the form's checks, with the names as
// the form holds them (code page 437). False brings the form back with a blank target
// field. An empty function accepts every pair.
using TargetCheck =
    std::function<bool(const std::string& sourceName, const std::string& targetName)>;

struct FileNameFormHooks {
    TargetCheck targetAcceptable;
    StopRequest stopRequested;  // polled while no key waits
};

// A field text: the name filled up with blanks, or cut, to FileNameLength characters.
std::string fileNameFieldText(std::string_view name);
// The name in a field text: the text without its trailing blanks (leading ones stay).
std::string fileNameOfFieldText(std::string_view text);

// Runs the form on MainPanel until the user accepts two names that pass the checks, or
// cancels. `sourceName` and `targetName` (code page 437 bytes) come in as the fields'
// first texts and go out as accepted (after a cancel they are of no further use). Enter
// in the source field goes to the target field; Enter there ends the form, and then an
// empty target brings the form back with the source as typed, a source that `files`
// does not find as a plain file (looked up under its host name) brings it back with a
// blank source, and a target that `hooks.targetAcceptable` refuses brings it back with
// a blank target. The cursor is hidden at the end.
FileNamesResult askFileNames(WindowKit& kit, const HostFiles& files, std::string& sourceName,
                             std::string& targetName, const FileNameFormHooks& hooks = {});

}  // namespace voxthin
