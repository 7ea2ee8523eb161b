/*
 * Fills in Failure values and supplies the words for them that the programs share. hostFailure and
 * ownFailure set the common fields, and soundRefusal builds on the latter. For the words,
 * sharedReasonWords goes by the reason: an errno is worded by hostWords, most of the file layer's
 * own refusals by way of codeForLayerReason and the error table. stepOnFile joins the step's word
 * to the name as printableFileName shows it.
 */
#include "fileio/failure.h"

#include <cerrno>
#include <cstring>

namespace voxthin {

// The step must not be None, since Failure::failed() looks at the step alone.
Failure hostFailure(FailedStep step, std::string fileName, int hostError, FileErrorCode code) {
    Failure failure;
    failure.step = step;
    failure.fileName = std::move(fileName);
    failure.reason = FailureReason::Host;
    failure.hostError = hostError;
    failure.code = code;
    return failure;
}

// Leaves the code at 0; FileAccess::lastFailure sets it afterwards on the value returned.
Failure ownFailure(FailedStep step, std::string fileName, FailureReason reason, int hostError) {
    Failure failure;
    failure.step = step;
    failure.fileName = std::move(fileName);
    failure.reason = reason;
    failure.hostError = hostError;
    return failure;
}

// With the name left empty, stepOnFile gives just "decode" until a caller sets fileName.
Failure soundRefusal(SoundProblem problem, std::uint64_t offset, int blockType) {
    Failure failure = ownFailure(FailedStep::Decode, {}, FailureReason::SoundRefused);
    failure.problem = problem;
    failure.offset = offset;
    failure.blockType = blockType;
    return failure;
}

// Several reasons may share a code, as the two name refusals do, so the reason cannot be recovered
// from the code.
FileErrorCode codeForLayerReason(FailureReason reason) {
    switch (reason) {
        case FailureReason::NameEmpty:
        case FailureReason::NameTooLong:
            return codeForSystemError(SystemError::NameRefused);
        case FailureReason::ShortRead:
            return codeForSystemError(SystemError::ShortRead);
        case FailureReason::ShortWrite:
            return codeForSystemError(SystemError::ShortWrite);
        case FailureReason::EmptyBuffer:
            return codeForSystemError(SystemError::EmptyBuffer);
        case FailureReason::DeviceHandle:
            return codeForSystemError(SystemError::InvalidHandle);
        case FailureReason::CreateRefusedMissing:
            return codeForSystemError(SystemError::CreateRefusedMissing);
        case FailureReason::CreateRefusedReadOnly:
            return codeForSystemError(SystemError::CreateRefusedReadOnly);
        case FailureReason::TooManyOpenFiles:
            return codeForSystemError(SystemError::TooManyOpenFiles);
        default:
            // Host ends here too, as its code depends on the errno and the call.
            // FileAccess::recordFailure takes code 0 for no failure, so a new reason of the file
            // layer needs a case above.
            return 0;
    }
}

// There is no default case, so a compiler can warn when a new step has no word.
const char* stepWord(FailedStep step) {
    switch (step) {
        case FailedStep::None:
            return "";
        case FailedStep::Open:
            return "open";
        case FailedStep::Read:
            return "read";
        case FailedStep::Create:
            return "create";
        case FailedStep::Write:
            return "write";
        case FailedStep::Size:
            return "size";
        case FailedStep::Close:
            return "close";
        case FailedStep::Delete:
            return "delete";
        case FailedStep::Replace:
            return "replace";
        case FailedStep::Finalise:
            return "finalise";
        case FailedStep::Mode:
            return "mode";
        case FailedStep::Sync:
            return "sync";
        case FailedStep::Rename:
            return "rename";
        case FailedStep::Decode:
            return "decode";
        case FailedStep::Filter:
            return "filter";
        case FailedStep::UseDirectory:
            return "use";
    }
    return "";
}

// A Write on a name holding A, a newline and B gives "write A\x0aB", all on one line.
std::string stepOnFile(const Failure& failure) {
    std::string text = stepWord(failure.step);
    if (!failure.fileName.empty()) {
        text += ' ';
        text += printableFileName(failure.fileName);
    }
    return text;
}

namespace {

// The host's words for an errno, but for the few that the programs say plainly.
const char* hostWords(int hostError) {
    // The per-process and the system-wide limit of open files read the same to the user.
    switch (hostError) {
        case EMFILE:
        case ENFILE:
            return "too many open files";
        case ENOMEM:
            return "out of memory";
        default:
            // A later strerror call may overwrite this text, so a caller that keeps it must copy
            // it.
            return std::strerror(hostError);
    }
}

}  // namespace

// The result can be nullptr, which must be tested for before a string is made of it.
const char* sharedReasonWords(const Failure& failure) {
    switch (failure.reason) {
        // These four are worded by their errno alone, so whoever builds such a failure must fill
        // in hostError.
        case FailureReason::Host:
        case FailureReason::TargetWriteProtected:
        case FailureReason::TargetUnwritable:
        case FailureReason::DirectoryRefused:
            return hostWords(failure.hostError);
        case FailureReason::NameEmpty:
            return "the name is empty";
        case FailureReason::NameTooLong:
            return "name is longer than 64 bytes";
        case FailureReason::ShortRead:
            // A file that merely ended early has no errno, and the table's message serves; where
            // there is one, the host's words tell more.
            return failure.hostError != 0
                       ? hostWords(failure.hostError)
                       : fileErrorMessage(codeForSystemError(SystemError::ShortRead));
        case FailureReason::ShortWrite:
        case FailureReason::EmptyBuffer:
        case FailureReason::DeviceHandle:
        case FailureReason::CreateRefusedMissing:
        case FailureReason::CreateRefusedReadOnly:
            return fileErrorMessage(codeForLayerReason(failure.reason));
        case FailureReason::TooManyOpenFiles:
            // A fixed errno, so the words are right even when hostError was left at 0; the same
            // holds for OutOfMemory below.
            return hostWords(EMFILE);
        case FailureReason::OutOfMemory:
            return hostWords(ENOMEM);
        case FailureReason::TooLarge:
            return "is 2 GiB or more; sizes below 2 GiB are converted";
        default:
            return nullptr;
    }
}

std::string printableFileName(std::string_view name) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(name.size());
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters. As unsigned they are copied unchanged, which keeps UTF-8 names
        // whole.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            // High half first: 0x1B becomes \x1b, four characters for one byte.
            shown += Hex[byte >> 4];
            shown += Hex[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace voxthin
