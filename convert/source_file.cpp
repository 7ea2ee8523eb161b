#include "convert/source_file.h"

#include <unistd.h>

#include "fileio/scratch_file.h"

namespace voxthin {

SourceFile::SourceFile(FileAccess& files) : files_(files) {}

SourceFile::~SourceFile() {
    if (handle_ != NoFileHandle) {
        files_.fileClose(handle_);  // only read: nothing can be lost by a failed close
    }
}

bool SourceFile::open(const std::string& path, const std::string& shownName) {
    shownName_ = shownName;
    // The source is only ever read, so a read-only one converts.
    files_.fileOpenForReading(path, handle_);
    if (recordLayerFailure(files_, "open", shownName, failure_)) {
        return false;
    }
    if (files_.systemCalls().fstat(handle_, &opened_) != 0) {
        failure_ = FileFailure{"open", shownName, codeForHostError(errno, HostCall::Status), errno};
        return false;
    }
    reader_.emplace(files_, handle_, shownName, failure_);
    return true;
}

bool SourceFile::openStandardInput(const std::string& shownName, std::uint64_t limit,
                                   const std::function<bool()>& stop) {
    shownName_ = shownName;
    FileErrorCode code = 0;
    int hostError = 0;
    if (!createScratchFile(files_, handle_, code, hostError)) {
        failure_ = FileFailure{"create", shownName, code, hostError};
        return false;
    }
    SystemCalls& calls = files_.systemCalls();
    std::uint64_t copied = 0;
    if (const int error = copyStream(calls, STDIN_FILENO, handle_, limit, stop, copied);
        error != 0) {
        failure_ = FileFailure{"read", shownName, codeForHostError(error, HostCall::Read), error};
        return false;
    }
    if (calls.lseek(handle_, 0, SEEK_SET) != 0 || calls.fstat(handle_, &opened_) != 0) {
        failure_ = FileFailure{"read", shownName, codeForHostError(errno, HostCall::Seek), errno};
        return false;
    }
    reader_.emplace(files_, handle_, shownName, failure_);
    return true;
}

}  // namespace voxthin
