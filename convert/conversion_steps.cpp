#include "convert/conversion_steps.h"

#include <cerrno>
#include <limits>

namespace voxthin {

VocPrefix readVocPrefix(FileAccess& files, FileHandle source, Failure& failure,
                        const std::string& sourceName) {
    VocPrefix prefix;
    prefix.fill(BufferFillByte);
    files.fileRead(source, prefix.data(), prefix.size());
    // A source shorter than the prefix is converted all the same; its missing bytes
    // stay 128.
    if (files.fileErrorCode() != codeForSystemError(SystemError::ShortRead)) {
        files.recordFailure(FailedStep::Read, sourceName, failure);
    }
    return prefix;
}

bool openSource(ConversionJob& job, FileAccess& files, SourceFile& source, Failure& failure) {
    // A source that its caller opened already (standard input) is not opened again.
    if (!source.isOpen() && !source.open(job.sourcePath, job.sourceName)) {
        failure = source.failure();
        return false;
    }
    job.prefix = readVocPrefix(files, source.handle(), failure, job.sourceName);
    if (failure.failed()) {
        return false;
    }
    job.bytesCompleted = static_cast<std::int32_t>(VocPrefixSize);  // the prefix counts as done
    // The size from the look at the open source: no call of its own.
    const off_t size = source.opened().st_size;
    if (size > std::numeric_limits<std::int32_t>::max()) {
        failure = ownFailure(FailedStep::Size, job.sourceName, FailureReason::TooLarge, EOVERFLOW);
        failure.code = codeForHostError(EOVERFLOW, HostCall::Seek);
        return false;
    }
    job.sourceSize = static_cast<std::int32_t>(size);
    job.sourceRate = rateFromTimeConstant(job.prefix[VocTimeConstantOffset]);
    return true;
}

bool createTarget(ConversionJob& job, float requestedRate, const SourceFile& source,
                  TargetFile& target, const TargetRules& rules, Failure& failure) {
    job.requestedRate = requestedRate;
    return createTarget(job, targetRateOfTimeConstant(timeConstantForRate(requestedRate)), source,
                        target, rules, failure);
}

bool createTarget(ConversionJob& job, const TargetRate& rate, const SourceFile& source,
                  TargetFile& target, const TargetRules& rules, Failure& failure, bool voiceFile) {
    job.newTimeConstant = rate.timeConstant;
    job.newRate = rate.rate;
    job.targetRate = rate.exactRate;
    job.targetBlock = rate.block;
    job.stepRatio = stepRatioFor(job.sourceRate, job.newRate);

    // The source's own block length and time constant go along; commit() replaces them
    // once the samples are written.
    if (!target.create(job.targetPath, job.targetName, source, rules) ||
        (voiceFile && !target.writePrefix(job.prefix, job.targetBlock))) {
        failure = target.failure();
        return false;
    }
    return true;
}

}  // namespace voxthin
