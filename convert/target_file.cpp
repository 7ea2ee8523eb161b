#include "convert/target_file.h"

#include <unistd.h>

#include <cerrno>
#include <limits>
#include <vector>

#include "convert/conversion_failure.h"
#include "convert/target_blocks.h"
#include "fileio/scratch_file.h"

namespace voxthin {
namespace {

constexpr std::uint8_t TerminatorBlock = 0;

}  // namespace

TargetFile::TargetFile(FileAccess& files) : files_(files), place_(files) {}

TargetFile::~TargetFile() {
    discard();
}

int TargetFile::discard() {
    if (!toStandardOutput_) {
        return place_.discard();
    }
    if (scratch_ != NoFileHandle) {
        files_.fileClose(scratch_);  // it has no name: closed, it is gone
        scratch_ = NoFileHandle;
    }
    return 0;
}

void TargetFile::bindToStandardOutput(std::function<bool()> stop) {
    toStandardOutput_ = true;
    stop_ = std::move(stop);
}

bool TargetFile::refuse(TargetRefusal refusal, const char* operation, int hostError) {
    refusal_ = refusal;
    return fail(operation, hostError);
}

bool TargetFile::fail(const char* operation, int hostError) {
    failure_ = FileFailure{operation, shownName_, 0, hostError};
    return false;
}

bool TargetFile::create(const std::string& path, const std::string& shownName,
                        const struct stat& source, const TargetRules& rules) {
    shownName_ = shownName;
    rules_ = rules;
    if (toStandardOutput_) {
        FileErrorCode code = 0;
        int hostError = 0;
        if (!createScratchFile(files_, scratch_, code, hostError)) {
            failure_ = FileFailure{"create", shownName_, code, hostError};
            return false;
        }
        writer_.emplace(files_, scratch_, shownName_, failure_);
        return true;
    }
    SystemCalls& calls = files_.systemCalls();
    if (const int error = place_.openDirectory(path); error != 0) {
        failure_ =
            FileFailure{"create", shownName_, codeForHostError(error, HostCall::Create), error};
        return false;
    }
    TargetState state;
    if (const int error = inspectTarget(calls, place_.directoryFd(), place_.finalName(), state);
        error != 0) {
        failure_ =
            FileFailure{"create", shownName_, codeForHostError(error, HostCall::Status), error};
        return false;
    }
    switch (state.kind) {
        case TargetKind::Nothing:
            break;
        case TargetKind::Directory:
            return refuse(TargetRefusal::Directory, "replace", DirectoryRefusal);
        case TargetKind::OtherFile:
            return refuse(TargetRefusal::NotAFile, "replace", NotAFileRefusal);
        case TargetKind::DanglingLink:
            return refuse(TargetRefusal::DanglingLink, "replace", DanglingLinkRefusal);
        case TargetKind::RegularFile:
        case TargetKind::LinkToRegularFile:
            // Whatever name or link leads there: replacing it would lose the source.
            if (sameFile(state.file, source)) {
                return refuse(TargetRefusal::IsSource, "replace", SameFileRefusal);
            }
            if (rules.keepExisting) {
                return refuse(TargetRefusal::Exists, "replace", ExistingTargetRefusal);
            }
            if (!rules.replaceWriteProtected) {
                // As the deletion of a read-only file fails.
                if (const int error =
                        writePermission(calls, place_.directoryFd(), place_.finalName(), state);
                    error != 0) {
                    return refuse(TargetRefusal::WriteProtected, "delete", error);
                }
            }
            existing_ = state.file;
            break;
    }
    FileErrorCode code = 0;
    int hostError = 0;
    if (!place_.create(code, hostError)) {
        failure_ = FileFailure{"create", shownName_, code, hostError};
        return false;
    }
    writer_.emplace(files_, handle(), shownName_, failure_);
    return true;
}

bool TargetSampleWriter::write(const std::uint8_t* samples, std::size_t length) {
    if (!blocks_.write(samples, length)) {
        return false;
    }
    sinceWriteback_ += length;
    if (sinceWriteback_ >= WritebackBytes) {
        sinceWriteback_ = 0;
        (void)calls_.startWriteback(handle_);  // a hint; the flush at the end is checked
    }
    return true;
}

bool TargetFile::writePrefix(const VocPrefix& prefix) {
    files_.fileWrite(handle(), prefix.data(), prefix.size());
    return !recordLayerFailure(files_, "write", shownName_, failure_);
}

bool TargetFile::commit(TimeConstant timeConstant) {
    const FileHandle handle = this->handle();
    files_.fileWrite(handle, &TerminatorBlock, 1);
    if (recordLayerFailure(files_, "write", shownName_, failure_)) {
        return false;
    }
    const std::int64_t length = files_.fileLength(handle);
    if (recordLayerFailure(files_, "size", shownName_, failure_)) {
        return false;
    }
    // The file's own length decides every length field.
    std::vector<BlockLengthField> lengths;
    if (!targetBlockLengths(length, lengths)) {
        return fail("finalise", UnfinishedBlockError);
    }
    auto writeLength = [&](const BlockLengthField& field) {
        std::uint8_t bytes[3];
        writeLength24(bytes, field.value);
        files_.fileWriteAt(handle, field.offset, bytes, sizeof bytes);
        return !recordLayerFailure(files_, "write", shownName_, failure_);
    };
    if (!writeLength(lengths.front())) {
        return false;
    }
    files_.fileWriteAt(handle, static_cast<std::int64_t>(VocTimeConstantOffset), &timeConstant, 1);
    if (recordLayerFailure(files_, "write", shownName_, failure_)) {
        return false;
    }
    for (std::size_t at = 1; at < lengths.size(); ++at) {
        if (!writeLength(lengths[at])) {
            return false;
        }
    }
    if (toStandardOutput_) {
        return copyToStandardOutput();
    }
    if (const int error = place_.takeAttributes(existing_ ? &*existing_ : nullptr); error != 0) {
        return fail("mode", error);
    }
    const char* step = nullptr;
    if (const int error = place_.place(rules_.keepExisting, step); error != 0) {
        if (error == EEXIST && rules_.keepExisting) {
            return refuse(TargetRefusal::Exists, "replace", ExistingTargetRefusal);
        }
        return fail(step, error);
    }
    return true;
}

bool TargetFile::copyToStandardOutput() {
    SystemCalls& calls = files_.systemCalls();
    if (calls.lseek(scratch_, 0, SEEK_SET) != 0) {
        failure_ = FileFailure{"read", shownName_, codeForHostError(errno, HostCall::Seek), errno};
        return false;
    }
    std::uint64_t copied = 0;
    if (const int error = copyStream(calls, scratch_, STDOUT_FILENO,
                                     std::numeric_limits<std::uint64_t>::max(), stop_, copied);
        error != 0) {
        failure_ =
            FileFailure{"write", shownName_, codeForHostError(error, HostCall::Write), error};
        return false;
    }
    streamed_ = true;
    discard();
    return true;
}

}  // namespace voxthin
