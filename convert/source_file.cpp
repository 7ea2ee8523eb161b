/*
 * Opens the source of a conversion and keeps its handle, its status and a reader over it. A named
 * file is opened and checked directly, while standard input is first copied into a scratch file,
 * so that both give a handle that can seek and has a known length. The reader is made last, so
 * samples() may be used after a success only.
 */
#include "convert/source_file.h"

#include <unistd.h>

#include <cerrno>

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
    files_.fileOpenForReading(path, handle_, &opened_);
    if (files_.recordFailure(FailedStep::Open, shownName, failure_)) {
        // A directory that the host refuses to open gets the same reason as one that opens and
        // fails the check of its type below.
        if (failure_.reason == FailureReason::Host && failure_.hostError == EISDIR) {
            failure_.reason = FailureReason::SourceIsDirectory;
        }
        return false;
    }
    if (!S_ISREG(opened_.st_mode)) {
        failure_ = ownFailure(FailedStep::Open, shownName,
                              S_ISDIR(opened_.st_mode) ? FailureReason::SourceIsDirectory
                                                       : FailureReason::SourceNotAFile);
        return false;
    }
    reader_.emplace(files_, handle_, shownName, failure_);
    return true;
}

bool SourceFile::openStandardInput(const std::string& shownName, std::uint64_t limit,
                                   const std::function<bool()>& stop) {
    shownName_ = shownName;
    if (!createScratchFile(files_, shownName, handle_, failure_)) {
        return false;
    }
    SystemCalls& calls = files_.systemCalls();
    std::uint64_t copied = 0;
    if (const int error = copyStream(calls, STDIN_FILENO, handle_, limit, stop, copied);
        error != 0) {
        failure_ = hostFailure(FailedStep::Read, shownName, error,
                               codeForHostError(error, HostCall::Read));
        return false;
    }
    // The copy left the position at the end, and the reader starts from wherever the handle
    // stands. The status is taken after the copy, so that its size counts all the bytes copied; it
    // describes the scratch file, not the standard input.
    if (calls.lseek(handle_, 0, SEEK_SET) != 0 || calls.fstat(handle_, &opened_) != 0) {
        const int error = errno;
        failure_ = hostFailure(FailedStep::Read, shownName, error,
                               codeForHostError(error, HostCall::Seek));
        return false;
    }
    reader_.emplace(files_, handle_, shownName, failure_);
    return true;
}

}  // namespace voxthin
