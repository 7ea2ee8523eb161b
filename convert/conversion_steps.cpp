#include "convert/conversion_steps.h"

#include <cerrno>
#include <vector>

#include "convert/conversion_failure.h"
#include "convert/target_blocks.h"

namespace voxthin {

namespace {

constexpr std::uint8_t TerminatorBlock = 0;

void fillFailure(FileFailure& failure, const char* operation, const std::string& name,
                 FileErrorCode code, int hostError) {
    failure.operation = operation;
    failure.fileName = name;
    failure.code = code;
    failure.hostError = hostError;
}

// Describes the layer's last failure; false when the last operation succeeded.
bool layerFailed(const FileAccess& files, const char* operation, const std::string& name,
                 FileFailure& failure) {
    if (files.fileErrorCode() == 0) {
        return false;
    }
    fillFailure(failure, operation, name, files.fileErrorCode(), files.lastHostError());
    return true;
}

// Patches the first sound block's length and time constant in the reopened target
// `fd`, then the length of each continuation block. The file's own length decides them.
bool patchSoundBlocks(const HostFiles& host, int fd, const ConversionJob& job,
                      FileFailure& failure) {
    int error = 0;
    const std::int64_t targetLength = host.length(fd, error);
    if (targetLength < 0) {
        fillFailure(failure, "size", job.targetName, 0, error);
        return false;
    }
    std::vector<BlockLengthField> lengths;
    if (!targetBlockLengths(targetLength, lengths)) {
        fillFailure(failure, "finalise", job.targetName, 0, UnfinishedBlockError);
        return false;
    }
    auto writeLength = [&](const BlockLengthField& field) {
        std::uint8_t bytes[3];
        writeLength24(bytes, field.value);
        return host.writeAt(fd, field.offset, bytes, sizeof bytes);
    };
    error = writeLength(lengths.front());
    if (error == 0) {
        error = host.writeAt(fd, static_cast<std::int64_t>(VocTimeConstantOffset),
                             &job.newTimeConstant, 1);
    }
    for (std::size_t at = 1; error == 0 && at < lengths.size(); ++at) {
        error = writeLength(lengths[at]);
    }
    if (error != 0) {
        fillFailure(failure, "write", job.targetName, 0, error);
        return false;
    }
    return true;
}

// Removes a plain file that bears the target's name; a directory of that name stays,
// and creating the target then fails.
bool removeExistingTarget(const ConversionJob& job, const HostFiles& host, FileFailure& failure) {
    const std::int16_t exists = host.fileExists(job.targetName);
    if (exists < 0) {
        fillFailure(failure, "delete", job.targetName, 0, -exists);
        return false;
    }
    if (exists != static_cast<std::int16_t>(ExistsResult::PlainFile)) {
        return true;
    }
    const int error = host.deleteFile(job.targetName);
    // Gone already is what the deletion is for. The deletion takes the name literally,
    // so a name whose wildcards matched another file removes nothing else.
    if (error != 0 && error != ENOENT) {
        fillFailure(failure, "delete", job.targetName, 0, error);
        return false;
    }
    return true;
}

}  // namespace

VocPrefix readVocPrefix(FileAccess& files, FileHandle source, FileFailure& failure,
                        const std::string& sourceName) {
    VocPrefix prefix;
    prefix.fill(BufferFillByte);
    files.fileRead(source, prefix.data(), prefix.size());
    // A source shorter than the prefix is converted all the same; its missing bytes
    // stay 128.
    if (files.fileErrorCode() != codeForSystemError(SystemError::ShortRead)) {
        layerFailed(files, "read", sourceName, failure);
    }
    return prefix;
}

bool prepareConversion(ConversionJob& job, FileAccess& files, const HostFiles& host,
                       ConversionDisplay& display, RatePrompt& prompt, FileFailure& failure) {
    // The source is only ever read, so a read-only one converts.
    files.fileOpenForReading(job.sourceName, job.sourceHandle);
    if (layerFailed(files, "open", job.sourceName, failure)) {
        return false;
    }
    job.prefix = readVocPrefix(files, job.sourceHandle, failure, job.sourceName);
    if (failure.failed()) {
        return false;
    }
    job.bytesCompleted = static_cast<std::int32_t>(VocPrefixSize);  // the prefix counts as done
    // Taken before the target is touched, so that a source too large to convert (2 GiB or
    // more) does not cost an existing target; it is shown after the target is made.
    job.sourceSize = files.fileSize(job.sourceHandle);
    if (job.sourceSize < 0) {
        if (!layerFailed(files, "size", job.sourceName, failure)) {
            fillFailure(failure, "size", job.sourceName, 0, EOVERFLOW);
        }
        return false;
    }

    job.sourceRate = rateFromTimeConstant(job.prefix[VocTimeConstantOffset]);
    display.showSourceRate(shownRate(job.sourceRate));
    job.newRate = prompt.askNewRate();
    job.newTimeConstant = timeConstantForRate(job.newRate);
    // From here on newRate is the rate the target really gets.
    job.newRate = rateFromTimeConstant(job.newTimeConstant);
    job.stepRatio = stepRatioFor(job.sourceRate, job.newRate);

    // Replacing the target would delete or truncate the source before a byte of it
    // is read; nothing has been touched yet.
    if (host.sameFile(job.sourceName, job.targetName)) {
        fillFailure(failure, "replace", job.targetName, 0, SameFileRefusal);
        return false;
    }
    if (!removeExistingTarget(job, host, failure)) {
        return false;
    }
    files.fileCreate(job.targetName);
    if (layerFailed(files, "create", job.targetName, failure)) {
        return false;
    }
    job.targetCreated = true;
    files.fileOpen(job.targetName, job.targetHandle);
    if (layerFailed(files, "open", job.targetName, failure)) {
        return false;
    }

    display.showFileSize(job.sourceSize);
    display.showCompleted(job.bytesCompleted);

    // The source's own block length and time constant go along; finaliseTarget
    // replaces them once the samples are written.
    files.fileWrite(job.targetHandle, job.prefix.data(), job.prefix.size());
    return !layerFailed(files, "write", job.targetName, failure);
}

bool finaliseTarget(ConversionJob& job, FileAccess& files, const HostFiles& host,
                    FileFailure& failure) {
    files.fileWrite(job.targetHandle, &TerminatorBlock, 1);
    if (layerFailed(files, "write", job.targetName, failure)) {
        return false;
    }
    files.fileClose(job.targetHandle);
    // Whatever the close reports, the handle is not to be used again.
    job.targetHandle = NoFileHandle;
    if (layerFailed(files, "close", job.targetName, failure)) {
        return false;
    }

    int error = 0;
    const int fd = host.openExisting(job.targetName, error);
    if (fd < 0) {
        fillFailure(failure, "open", job.targetName, 0, error);
        return false;
    }
    const bool patched = patchSoundBlocks(host, fd, job, failure);
    const int closeError = host.close(fd);
    if (!patched) {
        return false;
    }
    if (closeError != 0) {
        fillFailure(failure, "close", job.targetName, 0, closeError);
        return false;
    }
    return true;
}

int discardTarget(ConversionJob& job, FileAccess& files, const HostFiles& host) {
    if (job.targetHandle != NoFileHandle) {
        // The file goes anyway; a failed close changes nothing for the deletion.
        files.fileClose(job.targetHandle);
        job.targetHandle = NoFileHandle;
    }
    if (!job.targetCreated) {
        return 0;
    }
    const int error = host.deleteFile(job.targetName);
    if (error == 0) {
        job.targetCreated = false;
    }
    return error;
}

}  // namespace voxthin
