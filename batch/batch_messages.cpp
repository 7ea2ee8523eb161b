#include "batch/batch_messages.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "words/source_words.h"

namespace voxthin {
namespace {

// "NAME: what", the batch's way of saying what is wrong with a file.
std::string aboutFile(const Failure& failure, const std::string& what) {
    return printableFileName(failure.fileName) + ": " + what;
}

std::string words(const Failure& failure) {
    const char* shared = sharedReasonWords(failure);
    return shared != nullptr ? shared : "unexpected failure";
}

// A source that cannot be opened because its name leads nowhere says only that.
bool nameLeadsNowhere(const Failure& failure) {
    if (failure.reason != FailureReason::Host) {
        return false;
    }
    const int error = failure.hostError;
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG;
}

}  // namespace

std::string batchFailureText(const Failure& failure, BatchStage stage) {
    switch (failure.reason) {
        case FailureReason::NameEmpty:
            return failure.step == FailedStep::Open ? "a source's name is empty"
                                                    : "the target's name is empty";
        case FailureReason::TooLarge:
            return aboutFile(failure, words(failure));
        case FailureReason::OutOfMemory:
            // The whole run ends for it: no one file is to blame.
            return failure.fileName.empty() ? words(failure) : aboutFile(failure, words(failure));
        case FailureReason::SourceIsDirectory:
            return aboutFile(failure, "is a directory, not a voice file");
        case FailureReason::SourceNotAFile:
            return aboutFile(failure, "is not a plain file");
        case FailureReason::SoundRefused:
        case FailureReason::JoinRefused:
        case FailureReason::JoinedTooLarge:
        case FailureReason::FilterRefused:
            return aboutFile(failure, sourceRefusalWords(failure));
        case FailureReason::NotADirectory:
            return aboutFile(failure, "is not a directory");
        case FailureReason::TargetIsSource:
            return aboutFile(failure, "is the source itself; the source is never overwritten");
        case FailureReason::TargetIsDirectory:
            return aboutFile(failure, "is a directory");
        case FailureReason::TargetNotAFile:
            return aboutFile(failure,
                             "is a device, FIFO or socket, not a regular file; it is not replaced");
        case FailureReason::TargetDanglingLink:
            return aboutFile(failure, "is a symbolic link to nothing; it is not replaced");
        case FailureReason::TargetIsTerminal:
            return aboutFile(failure, "is a terminal; a voice file is not written to it");
        case FailureReason::TargetExists:
            return aboutFile(failure, "exists; skipped (--no-clobber)");
        case FailureReason::TargetWriteProtected:
            return aboutFile(failure, "cannot be replaced without --force: " + words(failure));
        case FailureReason::TargetUnwritable:
            return aboutFile(failure, "cannot be replaced: " + words(failure));
        case FailureReason::DirectoryRefused:
            return aboutFile(failure, "cannot be written in: " + words(failure));
        case FailureReason::UnfinishedBlock:
            return "finalise " + printableFileName(failure.fileName) +
                   ": target ends inside a continuation block header";
        default:
            break;
    }
    if (failure.step == FailedStep::UseDirectory) {
        if (failure.reason == FailureReason::Host && failure.hostError == ENOENT) {
            const std::string directory = printableFileName(failure.fileName);
            return directory + ": the output directory does not exist (mkdir -p '" + directory +
                   "' makes it)";
        }
        return aboutFile(failure, "cannot be used as the output directory: " + words(failure));
    }
    if (failure.step == FailedStep::Create) {
        return aboutFile(failure, "cannot be written: " + words(failure));
    }
    if (stage == BatchStage::CheckingSource) {
        return nameLeadsNowhere(failure) ? aboutFile(failure, words(failure))
                                         : aboutFile(failure, "cannot be read: " + words(failure));
    }
    return stepOnFile(failure) + ": " + words(failure);
}

std::string batchWarningText(const SourceDefects& defects) {
    const std::vector<std::string> parts = warningParts(defects);
    if (parts.empty()) {
        return {};
    }
    std::string line = "warning: " + parts.front();
    for (std::size_t n = 1; n < parts.size(); ++n) {
        line += "; " + parts[n];
    }
    return line;
}

std::string batchFilterOnlyText(const std::string& sourceName, const MonoSoundSource& sound) {
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.3f", sound.rate());
    return printableFileName(sourceName) + ": " + soundLayoutWords(sound.layout()) + " at " + rate +
           " samples per second: only --quality high converts it, so it is used";
}

std::string batchSummaryText(const ConversionJob& job, const SourceConversion& conversion,
                             bool dither) {
    // The sample counts are those a reader of each file finds in its sound; the rate the
    // target plays at comes with what it was made from.
    const double sourceRate =
        conversion.filtered() ? conversion.sound().rate() : static_cast<double>(job.sourceRate);
    const std::string made = job.targetBlock.hasTimeConstant()
                                 ? "time constant " + std::to_string(job.newTimeConstant)
                                 : std::string("a new-format block");
    const std::string asked =
        job.requestedRate > 0.0f
            ? ", for " + std::to_string(static_cast<std::int32_t>(job.requestedRate)) + " asked"
            : std::string(", given");
    char rates[200];
    std::snprintf(rates, sizeof rates,
                  "%.3f -> %.3f samples per second (%s%s), %llu -> %llu samples%s", sourceRate,
                  job.targetRate, made.c_str(), asked.c_str(),
                  static_cast<unsigned long long>(conversion.sourceSamples()),
                  static_cast<unsigned long long>(conversion.targetSamples()),
                  !conversion.filtered() ? ""
                  : dither               ? ", band-limited, dithered"
                                         : ", band-limited, rounded");
    return printableFileName(job.sourceName) + " -> " + printableFileName(job.targetName) + ": " +
           rates;
}

std::string batchStructureText(const std::string& targetName,
                               const std::vector<StructureMark>& marks) {
    return printableFileName(targetName) + ": kept " + structureWords(marks) +
           " where they stand in the sound";
}

}  // namespace voxthin
