#include "fileio/file_failure.h"

namespace voxthin {

std::string FileFailure::describe() const {
    std::string text = operation;
    if (!fileName.empty()) {
        text += ' ';
        text += fileName;
    }
    text += ": ";
    text += describeFileError(code, hostError);
    return text;
}

}  // namespace voxthin
