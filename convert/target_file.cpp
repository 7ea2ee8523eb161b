#include "convert/target_file.h"

#include <unistd.h>

#include <cerrno>
#include <limits>
#include <vector>

#include "convert/target_blocks.h"
#include "fileio/name_matching.h"
#include "fileio/scratch_file.h"

namespace voxthin {
namespace {

constexpr std::uint8_t TerminatorBlock = 0;

}  // namespace

TargetFile::TargetFile(FileAccess& files) : files_(files), place_(files) {}

TargetFile::~TargetFile() {
    discard();
}

bool TargetFile::fail(Failure failure) {
    // A refusal of the directory names the directory.
    failure.fileName = failure.reason == FailureReason::DirectoryRefused
                           ? directoryOfPath(shownName_)
                           : shownName_;
    failure_ = std::move(failure);
    return false;
}

bool TargetFile::refuse(FailedStep step, FailureReason reason, int hostError) {
    return fail(ownFailure(step, {}, reason, hostError));
}

void TargetFile::bindToStandardOutput(std::function<bool()> stop) {
    toStandardOutput_ = true;
    stop_ = std::move(stop);
}

Failure TargetFile::discard() {
    if (toStandardOutput_) {
        if (scratch_ != NoFileHandle) {
            files_.fileClose(scratch_);  // it has no name: closed, it is gone
            scratch_ = NoFileHandle;
        }
        return {};
    }
    Failure failure = place_.discard();
    if (failure.failed()) {
        failure.fileName = shownName_;
    }
    return failure;
}

bool TargetFile::create(const std::string& path, const std::string& shownName,
                        const SourceFile& source, const TargetRules& rules) {
    shownName_ = shownName;
    rules_ = rules;
    if (toStandardOutput_) {
        if (!createScratchFile(files_, shownName_, scratch_, failure_)) {
            return false;
        }
        writer_.emplace(files_, scratch_, shownName_, failure_);
        bytes_.emplace(files_, scratch_, shownName_, failure_);
        return true;
    }
    SystemCalls& calls = files_.systemCalls();
    if (Failure failure = directoryFd_ >= 0 ? place_.useDirectory(directoryFd_, path)
                                            : place_.openDirectory(path);
        failure.failed()) {
        return fail(std::move(failure));
    }
    TargetState state;
    if (const int error = inspectTarget(calls, place_.directoryFd(), place_.finalName(), state);
        error != 0) {
        return fail(
            hostFailure(FailedStep::Create, {}, error, codeForHostError(error, HostCall::Status)));
    }
    switch (state.kind) {
        case TargetKind::Nothing:
            break;
        case TargetKind::Directory:
            return refuse(FailedStep::Replace, FailureReason::TargetIsDirectory);
        case TargetKind::OtherFile:
            return refuse(FailedStep::Replace, FailureReason::TargetNotAFile);
        case TargetKind::DanglingLink:
            return refuse(FailedStep::Replace, FailureReason::TargetDanglingLink);
        case TargetKind::RegularFile:
        case TargetKind::LinkToRegularFile:
            // Whatever name, case or link leads there: replacing it would lose the source.
            if (entryIsOpenFile(calls, place_.directoryFd(), place_.finalName(), state.file,
                                source.handle(), source.opened(), directoryMatching_)) {
                return refuse(FailedStep::Replace, FailureReason::TargetIsSource);
            }
            if (rules.keepExisting) {
                return refuse(FailedStep::Replace, FailureReason::TargetExists);
            }
            if (!rules.replaceWriteProtected) {
                // As the deletion of a read-only file would fail; nothing is deleted
                // before the new target is complete, so the step is the replacement.
                // Only a missing write permission is the user's to override; a file
                // system that is read-only, or a file that is immutable, refuses whoever
                // asks.
                if (const int error =
                        writePermission(calls, place_.directoryFd(), place_.finalName(), state);
                    error != 0) {
                    return refuse(FailedStep::Replace,
                                  error == EACCES ? FailureReason::TargetWriteProtected
                                                  : FailureReason::TargetUnwritable,
                                  error);
                }
            }
            existing_ = state.file;
            break;
    }
    if (Failure failure = place_.create(); failure.failed()) {
        return fail(std::move(failure));
    }
    writer_.emplace(files_, place_.handle(), shownName_, failure_);
    bytes_.emplace(files_, place_.handle(), shownName_, failure_);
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

bool TargetFile::writePrefix(const VocPrefix& prefix, const TargetSoundBlock& block) {
    block_ = block;
    if (block.hasTimeConstant()) {
        files_.fileWrite(handle(), prefix.data(), prefix.size());
    } else {
        const std::vector<std::uint8_t> bytes = block.prefix();
        files_.fileWrite(handle(), bytes.data(), bytes.size());
    }
    writer_.emplace(files_, handle(), shownName_, failure_, block);
    return !files_.recordFailure(FailedStep::Write, shownName_, failure_);
}

bool TargetFile::commit(TimeConstant timeConstant) {
    const FileHandle handle = this->handle();
    files_.fileWrite(handle, &TerminatorBlock, 1);
    if (files_.recordFailure(FailedStep::Write, shownName_, failure_)) {
        return false;
    }
    const std::int64_t length = files_.fileLength(handle);
    if (files_.recordFailure(FailedStep::Size, shownName_, failure_)) {
        return false;
    }
    // The file's own length decides every length field.
    std::vector<BlockLengthField> lengths;
    if (!targetBlockLengths(length, block_, lengths)) {
        return refuse(FailedStep::Finalise, FailureReason::UnfinishedBlock);
    }
    return patchAndPlace(timeConstant, lengths);
}

bool TargetFile::commit(TimeConstant timeConstant, const std::vector<BlockLengthField>& lengths) {
    files_.fileWrite(handle(), &TerminatorBlock, 1);
    if (files_.recordFailure(FailedStep::Write, shownName_, failure_)) {
        return false;
    }
    if (lengths.empty()) {
        return refuse(FailedStep::Finalise, FailureReason::UnfinishedBlock);
    }
    return patchAndPlace(timeConstant, lengths);
}

bool TargetFile::patchAndPlace(TimeConstant timeConstant,
                               const std::vector<BlockLengthField>& lengths) {
    const FileHandle handle = this->handle();
    auto writeLength = [&](const BlockLengthField& field) {
        std::uint8_t bytes[3];
        writeLength24(bytes, field.value);
        files_.fileWriteAt(handle, field.offset, bytes, sizeof bytes);
        return !files_.recordFailure(FailedStep::Write, shownName_, failure_);
    };
    if (!writeLength(lengths.front())) {
        return false;
    }
    if (block_.hasTimeConstant()) {
        files_.fileWriteAt(handle, static_cast<std::int64_t>(VocTimeConstantOffset), &timeConstant,
                           1);
        if (files_.recordFailure(FailedStep::Write, shownName_, failure_)) {
            return false;
        }
    }
    for (std::size_t at = 1; at < lengths.size(); ++at) {
        if (!writeLength(lengths[at])) {
            return false;
        }
    }
    return place();
}

bool TargetFile::commitAsWritten() {
    return place();
}

bool TargetFile::place() {
    if (toStandardOutput_) {
        return copyToStandardOutput();
    }
    if (Failure failure = place_.takeAttributes(existing_ ? &*existing_ : nullptr);
        failure.failed()) {
        return fail(std::move(failure));
    }
    if (Failure failure = place_.place(rules_.keepExisting); failure.failed()) {
        return fail(std::move(failure));
    }
    return true;
}

bool TargetFile::copyToStandardOutput() {
    SystemCalls& calls = files_.systemCalls();
    if (calls.lseek(scratch_, 0, SEEK_SET) != 0) {
        const int error = errno;
        return fail(
            hostFailure(FailedStep::Write, {}, error, codeForHostError(error, HostCall::Seek)));
    }
    std::uint64_t copied = 0;
    if (const int error = copyStream(calls, scratch_, STDOUT_FILENO,
                                     std::numeric_limits<std::uint64_t>::max(), stop_, copied);
        error != 0) {
        return fail(
            hostFailure(FailedStep::Write, {}, error, codeForHostError(error, HostCall::Write)));
    }
    streamed_ = true;
    discard();
    return true;
}

}  // namespace voxthin
