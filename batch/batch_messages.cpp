/*
 * Turns a failed conversion, or the defects of a source that was converted anyway, into the text
 * of one printed line. A failure is matched by its reason first; reasons without wording of their
 * own are then worded by the step that failed, and after that by the stage. A warning is gathered
 * clause by clause and joined with semicolons. The functions keep no state and print nothing:
 * callers add the program's name in front and the line break behind.
 */
#include "batch/batch_messages.h"

#include <cerrno>
#include <vector>

namespace voxthin {
namespace {

// "NAME: what", the batch's way of saying what is wrong with a file.
std::string aboutFile(const Failure& failure, const std::string& what) {
    return printableFileName(failure.fileName) + ": " + what;
}

// The shared table can answer null for a reason; the fallback keeps a string from being built from
// a null pointer.
std::string words(const Failure& failure) {
    const char* shared = sharedReasonWords(failure);
    return shared != nullptr ? shared : "unexpected failure";
}

// A source that cannot be opened because its name leads nowhere says only that.
bool nameLeadsNowhere(const Failure& failure) {
    // hostError is compared with errno values only for a Host failure, so other reasons leave
    // before it is looked at.
    if (failure.reason != FailureReason::Host) {
        return false;
    }
    const int error = failure.hostError;
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG;
}

// "1 sample", "2 samples".
std::string samples(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " sample" : " samples");
}

}  // namespace

// Works from the specific to the general. The step tests come before the stage test, so a failed
// output directory or target creation is described as such whatever stage was passed.
std::string batchFailureText(const Failure& failure, BatchStage stage) {
    switch (failure.reason) {
        case FailureReason::NameEmpty:
            // With an empty name there is nothing to quote, so the failed step decides: Open means
            // a source, any other step the target.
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
            return aboutFile(failure, failure.detail);
        case FailureReason::NotADirectory:
            return aboutFile(failure, "is not a directory");
        case FailureReason::JoinRefused:
            return aboutFile(failure, "cannot join its blocks: " + failure.detail);
        case FailureReason::JoinedTooLarge:
            return aboutFile(failure,
                             "its joined samples come to 2 GiB or more; joined sources below "
                             "2 GiB are converted");
        case FailureReason::FilterRefused:
            return aboutFile(failure, "cannot be filtered: " + failure.detail);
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
        // Only a missing directory gets the hint: for "out" the line is "out: the output directory
        // does not exist (mkdir -p 'out' makes it)". Other errors, such as a lack of permission,
        // take the general wording below.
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

// Clauses keep a fixed order: where the sound ends, values that are not numbers, values beyond
// full scale, clipped samples, then the notes. A count of zero adds no clause.
std::string batchWarningText(const SourceDefects& defects) {
    std::vector<std::string> parts;
    const std::string ends = defects.damaged ? "is damaged after " : "ends after ";
    // A source both cut short and damaged gets one clause, and the damage changes only its
    // opening: 713 found of 1000000 declared reads "is damaged after 713 of the 1000000 samples
    // its header declares, which are converted". The second branch is for damage without a
    // shortfall.
    if (defects.cutShort()) {
        parts.push_back(ends + std::to_string(defects.samplesFound) + " of the " +
                        samples(defects.samplesDeclared) +
                        " its header declares, which are converted");
    } else if (defects.damaged) {
        parts.push_back(ends + samples(defects.samplesFound) + ", which are converted");
    }
    if (defects.notANumber > 0) {
        parts.push_back(samples(defects.notANumber) + " not a number, taken as silence");
    }
    if (defects.beyondFullScale > 0) {
        parts.push_back(samples(defects.beyondFullScale) +
                        " infinite or beyond full scale, clipped to full scale");
    }
    if (defects.clipped > 0) {
        parts.push_back(samples(defects.clipped) + " clipped at the limits of 8 bits");
    }
    parts.insert(parts.end(), defects.notes.begin(), defects.notes.end());
    if (parts.empty()) {
        return {};
    }
    // Starting the loop at 1 puts "; " between clauses and none at the end.
    std::string line = "warning: " + parts.front();
    for (std::size_t n = 1; n < parts.size(); ++n) {
        line += "; " + parts[n];
    }
    return line;
}

}  // namespace voxthin
