#pragma once
// What a failed file operation of a conversion leaves for the error report.
#include <string>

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

}  // namespace voxthin
