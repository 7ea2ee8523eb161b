/*
 * Writes a target and puts it in place once it is complete. create() checks what is there already
 * and makes the file to write to; writePrefix() and the samples follow, and a commit ends the
 * blocks, patches their lengths and places the file or copies it to standard output. The bytes
 * stay in memory until they outgrow a limit, so the patching works on memory or on the file,
 * whichever holds them. bindToStandardOutput() has to come before create(), which chooses its way
 * by it.
 */
#include "convert/target_file.h"

#include <unistd.h>

#include <algorithm>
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

// Puts in the name for the report, which is why the callers here build their failures with an
// empty one. Returns false so that they can return its result directly.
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
            // Makes a second call harmless: copyToStandardOutput() discards after its copy, and
            // the destructor does so again.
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
    // Passes on the source's open handle and status, so the check against overwriting it compares
    // the file itself and not its name.
    return create(path, shownName, source.handle(), source.opened(), rules);
}

bool TargetFile::create(const std::string& path, const std::string& shownName, int sourceFd,
                        const struct stat& sourceOpened, const TargetRules& rules) {
    shownName_ = shownName;
    rules_ = rules;
    // Standard output has no earlier target to inspect, so the checks below do not apply; the
    // scratch file collects the bytes until the commit.
    if (toStandardOutput_) {
        if (!createScratchFile(files_, shownName_, scratch_, failure_)) {
            return false;
        }
        bytes_.emplace(files_, scratch_, shownName_, failure_, staged_);
        writer_.emplace(files_.systemCalls(), scratch_, *bytes_);
        return true;
    }
    SystemCalls& calls = files_.systemCalls();
    // A directory handle that is already set is used as it is; otherwise the directory is opened
    // from the path. The checks below look the name up through that handle.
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
                                sourceFd, sourceOpened, directoryMatching_)) {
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
            // Kept for place(), which takes the attributes of the new file from it.
            existing_ = state.file;
            break;
    }
    // Comes after all the refusals, so a refused target leaves no new file behind.
    if (Failure failure = place_.create(); failure.failed()) {
        return fail(std::move(failure));
    }
    bytes_.emplace(files_, place_.handle(), shownName_, failure_, staged_);
    writer_.emplace(files_.systemCalls(), place_.handle(), *bytes_);
    return true;
}

bool TargetBytes::write(const std::uint8_t* bytes, std::size_t length) {
    if (length == 0) {
        return true;  // the layer refuses an empty string; there is nothing to write
    }
    // This test keeps staged_ within StagedBytes, so the subtraction does not wrap.
    if (staging_ && length <= StagedBytes - staged_.size()) {
        staged_.insert(staged_.end(), bytes, bytes + length);
        return true;
    }
    // What is staged must reach the file first, or the bytes would be out of order. From here on
    // each write goes straight to the file.
    if (!flush()) {
        return false;
    }
    files_.fileWrite(handle_, bytes, length);
    return recorded();
}

bool TargetBytes::writeAt(std::int64_t offset, const std::uint8_t* bytes, std::size_t length) {
    if (staging_) {
        // While staging, a patch can change bytes that are there but cannot add any. With 100
        // bytes staged, 3 at offset 27 are replaced and 3 at offset 98 are refused. The sign is
        // tested first, since a negative offset would turn into a huge one in the cast.
        if (offset < 0 || static_cast<std::uint64_t>(offset) + length > staged_.size()) {
            failure_ = ownFailure(FailedStep::Write, name_, FailureReason::ShortWrite);
            return false;
        }
        std::copy(bytes, bytes + length, staged_.begin() + offset);
        return true;
    }
    files_.fileWriteAt(handle_, offset, bytes, length);
    return recorded();
}

std::int64_t TargetBytes::length() {
    // Nothing has gone to the file yet, so the staged bytes are the whole target.
    if (staging_) {
        return static_cast<std::int64_t>(staged_.size());
    }
    const std::int64_t length = files_.fileLength(handle_);
    // A length is not negative, so -1 can stand for the failure, whose details are in failure_.
    return files_.recordFailure(FailedStep::Size, name_, failure_) ? -1 : length;
}

bool TargetBytes::flush() {
    if (!staging_) {
        return true;
    }
    // Cleared before the write, so staging ends whether the write succeeds or not, and a later
    // call finds nothing to do.
    staging_ = false;
    if (staged_.empty()) {
        return true;
    }
    files_.fileWrite(handle_, staged_.data(), staged_.size());
    // Swapping with an empty vector gives the memory back; clear() would keep it allocated.
    std::vector<std::uint8_t>().swap(staged_);
    return recorded();
}

bool TargetSampleWriter::write(const std::uint8_t* samples, std::size_t length) {
    if (!blocks_.write(samples, length)) {
        return false;
    }
    // Counts the samples handed in, without the block headers, which is near enough for deciding
    // when to start another writeback.
    sinceWriteback_ += length;
    if (sinceWriteback_ >= WritebackBytes) {
        sinceWriteback_ = 0;
        (void)calls_.startWriteback(handle_);  // a hint; the flush at the end is checked
    }
    return true;
}

bool TargetFile::writePrefix(const VocPrefix& prefix, const TargetSoundBlock& block) {
    block_ = block;
    // The writer made by create() knew nothing of this layout. The new one starts with the room of
    // this block, so the prefix must be written before the first sample. block_ is kept for the
    // commit, which works out the lengths from it.
    writer_.emplace(files_.systemCalls(), handle(), *bytes_, block);
    if (block.hasTimeConstant()) {
        return bytes_->write(prefix.data(), prefix.size());
    }
    const std::vector<std::uint8_t> bytes = block.prefix();
    return bytes_->write(bytes.data(), bytes.size());
}

bool TargetFile::commit(TimeConstant timeConstant) {
    // The terminator goes in before the length is taken, because targetBlockLengths() counts it.
    if (!bytes_->write(&TerminatorBlock, 1)) {
        return false;
    }
    const std::int64_t length = bytes_->length();
    if (length < 0) {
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
    if (!bytes_->write(&TerminatorBlock, 1)) {
        return false;
    }
    // patchAndPlace() takes the first field without looking, so an empty list must stop here. This
    // overload uses the caller's fields and does not ask for the file's length.
    if (lengths.empty()) {
        return refuse(FailedStep::Finalise, FailureReason::UnfinishedBlock);
    }
    return patchAndPlace(timeConstant, lengths);
}

bool TargetFile::patchAndPlace(TimeConstant timeConstant,
                               const std::vector<BlockLengthField>& lengths) {
    auto writeLength = [&](const BlockLengthField& field) {
        std::uint8_t bytes[3];
        writeLength24(bytes, field.value);
        return bytes_->writeAt(field.offset, bytes, sizeof bytes);
    };
    if (!writeLength(lengths.front())) {
        return false;
    }
    // A new-format block has its rate among the settings there, which this byte would overwrite.
    if (block_.hasTimeConstant() &&
        !bytes_->writeAt(static_cast<std::int64_t>(VocTimeConstantOffset), &timeConstant, 1)) {
        return false;
    }
    for (std::size_t at = 1; at < lengths.size(); ++at) {
        if (!writeLength(lengths[at])) {
            return false;
        }
    }
    // Placing comes after every patch, so a target with open length fields does not get its final
    // name or reach standard output.
    return place();
}

bool TargetFile::commitAsWritten() {
    // Adds no terminator and patches nothing: the bytes written must already be the complete file.
    return place();
}

bool TargetFile::place() {
    // A small target may still be wholly in memory; it has to be in the file before that is copied
    // or given its name.
    if (bytes_ && !bytes_->flush()) {
        return false;
    }
    if (toStandardOutput_) {
        return copyToStandardOutput();
    }
    // Done while the file is not yet in place, so that it appears with its attributes set. Null
    // means that there was no file to take them from.
    if (Failure failure = place_.takeAttributes(existing_ ? &*existing_ : nullptr);
        failure.failed()) {
        return fail(std::move(failure));
    }
    // The rule is passed on again because a file may have appeared under the name since create()
    // looked.
    if (Failure failure = place_.place(rules_.keepExisting); failure.failed()) {
        return fail(std::move(failure));
    }
    return true;
}

bool TargetFile::copyToStandardOutput() {
    SystemCalls& calls = files_.systemCalls();
    // Writing left the position at the end of the scratch file, and the copy starts from where the
    // handle stands.
    if (calls.lseek(scratch_, 0, SEEK_SET) != 0) {
        const int error = errno;
        return fail(
            hostFailure(FailedStep::Write, {}, error, codeForHostError(error, HostCall::Seek)));
    }
    std::uint64_t copied = 0;
    // The largest value serves as no limit, since the scratch file holds just the target. This is
    // the first output to the stream, so a conversion that fails before its commit sends nothing
    // there.
    if (const int error = copyStream(calls, scratch_, STDOUT_FILENO,
                                     std::numeric_limits<std::uint64_t>::max(), stop_, copied);
        error != 0) {
        return fail(
            hostFailure(FailedStep::Write, {}, error, codeForHostError(error, HostCall::Write)));
    }
    // Set once the whole target has been copied; a copy that failed has returned by now.
    streamed_ = true;
    discard();
    return true;
}

}  // namespace voxthin
