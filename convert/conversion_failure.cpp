#include "convert/conversion_failure.h"

namespace voxthin {

std::string describeConversionFailure(const FileFailure& failure) {
    if (failure.code == 0 && failure.operation == "replace" &&
        failure.hostError == SameFileRefusal) {
        return failure.operation + " " + failure.fileName + ": target is the source file";
    }
    if (failure.code == 0 && failure.operation == "finalise" &&
        failure.hostError == UnfinishedBlockError) {
        return failure.operation + " " + failure.fileName +
               ": target ends inside a continuation block header";
    }
    return failure.describe();
}

}  // namespace voxthin
