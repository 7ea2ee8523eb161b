/*
 * Words a file failure as one text: refusals with a fixed meaning get a plain sentence, and
 * everything else falls back to the failure's own describe().
 */
#include "convert/conversion_failure.h"

namespace voxthin {
namespace {

const char* refusalText(const FileFailure& failure) {
    // Fixed texts apply only where code is 0; null tells the caller to use describe().
    if (failure.code != 0) {
        return nullptr;
    }
    // The operation is matched together with hostError, so the same value under another operation
    // gets no text from this list.
    if (failure.operation == "replace") {
        switch (failure.hostError) {
            case SameFileRefusal:
                return "target is the source file";
            case DirectoryRefusal:
                return "target is a directory";
            case NotAFileRefusal:
                return "target is a device, FIFO or socket, not a regular file";
            case DanglingLinkRefusal:
                return "target is a symbolic link to nothing";
            case ExistingTargetRefusal:
                return "target exists";
            default:
                return nullptr;
        }
    }
    if (failure.operation == "finalise" && failure.hostError == UnfinishedBlockError) {
        return "target ends inside a continuation block header";
    }
    return nullptr;
}

}  // namespace

std::string describeConversionFailure(const FileFailure& failure) {
    if (const char* text = refusalText(failure)) {
        return failure.operation + " " + printableFileName(failure.fileName) + ": " + text;
    }
    return failure.describe();
}

}  // namespace voxthin
