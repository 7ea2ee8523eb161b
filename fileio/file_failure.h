#pragma once
// What a failed file operation of a conversion leaves for the error report.
#include <string>
#include <string_view>

#include "fileio/file_access.h"

namespace voxthin {

struct FileFailure {
    std::string operation;   // "open", "read", "create", "write", "size", "close", "delete", ...
    std::string fileName;    // the name as the user gave it
    FileErrorCode code = 0;  // the layer's code, 0 for operations outside the layer
    int hostError = 0;       // errno, 0 when the layer refused by its own rule

    bool failed() const { return !operation.empty(); }
    // "write OUT.VOC: No space left on device"
    std::string describe() const;
};

// The one recorder of the layer's failures: describes the last operation of `files` in
// `failure` when it failed, and says whether it did.
bool recordLayerFailure(const FileAccess& files, const char* operation, const std::string& name,
                        FileFailure& failure);

// A file name as a message shows it: control characters (and DEL) as \xNN, so that a
// name cannot move the cursor, clear the screen or end the line of the report.
std::string printableFileName(std::string_view name);

}  // namespace voxthin
