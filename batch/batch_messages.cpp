#include "batch/batch_messages.h"

#include <cerrno>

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
        case FailureReason::OutOfMemory:
            return aboutFile(failure, words(failure));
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

}  // namespace voxthin
