/*
 * Builds report text and prints nothing: the callers put "voxthin: " in front and add the line
 * break. A failure's reason picks the shape of its line, with or without a step and a name, and
 * shared helpers supply the wording where they have it. Reasons they have no words for fall back
 * to a table here.
 */
#include "control/failure_report.h"

#include "words/source_words.h"

namespace voxthin {
namespace {

// The program's own words for the reasons that the file layer and the host do not give.
const char* ownWords(FailureReason reason) {
    switch (reason) {
        case FailureReason::TargetIsSource:
            return "target is the source file";
        case FailureReason::TargetIsDirectory:
            return "target is a directory";
        case FailureReason::TargetNotAFile:
            return "target is a device, FIFO or socket, not a regular file";
        case FailureReason::TargetDanglingLink:
            return "target is a symbolic link to nothing";
        case FailureReason::TargetExists:
            return "target exists";
        case FailureReason::TargetIsTerminal:
            return "target is a terminal";
        case FailureReason::SourceIsTerminal:
            return "source is a terminal";
        case FailureReason::UnfinishedBlock:
            return "target ends inside a continuation block header";
        case FailureReason::NotADirectory:
            return "is not a directory";
        // Keeps the result from ever being null, so the caller can append it unchecked even for a
        // reason missing from both tables.
        default:
            return "unexpected failure";
    }
}

// The type named as the terminal's description has it.
std::string terminalType(const Failure& failure) {
    // The detail is the value of TERM, set in main.cpp; when TERM is unset it is empty and the
    // quotes stand empty.
    return "cannot use the terminal type \"" + printableFileName(failure.detail) + "\"";
}

}  // namespace

std::string runFailureText(const Failure& failure) {
    switch (failure.reason) {
        case FailureReason::OutOfMemory:
            return sharedReasonWords(failure);
        case FailureReason::TooLarge:
            // A limit of the program's, not a step that failed: said as the batch says it.
            return printableFileName(failure.fileName) + ": " + sharedReasonWords(failure);
        case FailureReason::DirectoryRefused:
            // The file name here is a directory, so "." is spelled out: the line reads "in the
            // current directory: " and then the reason.
            return stepWord(failure.step) + std::string(" in ") +
                   (failure.fileName == "." ? std::string("the current directory")
                                            : printableFileName(failure.fileName)) +
                   ": " + sharedReasonWords(failure);
        case FailureReason::SourceIsDirectory:
        case FailureReason::SourceNotAFile:
            return stepOnFile(failure) + ": " + sourceRefusalWords(failure);
        case FailureReason::SoundRefused:
        case FailureReason::JoinRefused:
        case FailureReason::JoinedTooLarge:
        case FailureReason::FilterRefused:
            return printableFileName(failure.fileName) + ": " + sourceRefusalWords(failure);
        case FailureReason::NoTerminal:
            return "no terminal on standard input and output";
        case FailureReason::TerminalModesUnreadable:
            // The reason only says which call failed, so a host failure is made from the error
            // number alone to get the system's words for it.
            return std::string("cannot read the terminal's modes: ") +
                   sharedReasonWords(hostFailure(FailedStep::None, {}, failure.hostError));
        case FailureReason::TerminalTypeUnknown:
            return terminalType(failure);
        case FailureReason::TerminalTypeCannotAddress:
            return terminalType(failure) + ": it cannot place the cursor";
        case FailureReason::TerminalTypeWithoutColour:
            return terminalType(failure) + ": it has neither colours nor reverse video";
        default:
            break;
    }
    // Null means the shared table has no words for this reason, and ownWords steps in. The cases
    // above that append shared words do not test for null, so a reason moved up there needs an
    // entry in that table.
    const char* shared = sharedReasonWords(failure);
    return stepOnFile(failure) + ": " + (shared != nullptr ? shared : ownWords(failure.reason));
}

std::vector<std::string> runWarningLines(const std::string& sourceName,
                                         const SourceDefects& defects) {
    std::vector<std::string> lines;
    // Two defects in SONG.VOC give two lines, each starting "SONG.VOC: warning: "; no parts give
    // an empty list, and the run then prints nothing.
    for (const std::string& part : warningParts(defects)) {
        lines.push_back(printableFileName(sourceName) + ": warning: " + part);
    }
    return lines;
}

}  // namespace voxthin
