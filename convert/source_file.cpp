#include "convert/source_file.h"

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

}  // namespace voxthin
