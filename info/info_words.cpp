/*
 * Builds the one-line messages about pictures that are not drawn or not written, from a Failure or
 * from file names alone. File names pass through printableFileName before they enter a line.
 * pictureFailureText words some reasons itself and leaves the others to the words the programs
 * share; noPictureText asks for the shared refusal of a source first. Nothing is printed here and
 * no state is kept, so the caller adds the program's name and the line break.
 */
#include "info/info_words.h"

#include "words/source_words.h"

namespace voxthin {

namespace {

// sharedReasonWords can give a null pointer, and a std::string must not be built from one; the
// fixed words stand in for it.
std::string reasonWords(const Failure& failure) {
    const char* shared = sharedReasonWords(failure);
    return shared != nullptr ? shared : "unexpected failure";
}

}  // namespace

std::string pictureFailureText(const Failure& failure) {
    const std::string name = printableFileName(failure.fileName) + ": ";
    switch (failure.reason) {
        case FailureReason::TargetIsSource:
            return name + "is the source itself; a source is never written over";
        case FailureReason::TargetIsDirectory:
            return name + "is a directory; the picture is not written";
        case FailureReason::TargetNotAFile:
            return name + "is a device, FIFO or socket, not a regular file; it is not replaced";
        case FailureReason::TargetDanglingLink:
            return name + "is a symbolic link to nothing; it is not replaced";
        case FailureReason::TargetWriteProtected:
            return name + "has no write permission; it is not replaced";
        case FailureReason::TargetUnwritable:
            return name + "cannot be replaced: " + reasonWords(failure);
        case FailureReason::DirectoryRefused:
            return name + "cannot be written in: " + reasonWords(failure);
        case FailureReason::NotADirectory:
            return name + "is not a directory";
        default:
            break;
    }
    // Reached by the reasons without a case above. The step then decides whether the line speaks
    // of the directory or of the picture.
    if (failure.step == FailedStep::UseDirectory) {
        return name + "cannot hold the pictures: " + reasonWords(failure);
    }
    return name + "the picture cannot be written: " + reasonWords(failure);
}

std::string noPictureText(const std::string& sourceName, const Failure& failure) {
    // An empty refusal means that the shared words have no sentence for this failure; the line
    // then falls back to "cannot be read: " and the reason.
    const std::string refusal = sourceRefusalWords(failure);
    return printableFileName(sourceName) + ": no picture: " +
           (refusal.empty() ? "cannot be read: " + reasonWords(failure) : refusal);
}

std::string picturesWithoutDirectoryText(const std::string& given) {
    return "with several FILEs, --picture names a directory, and " + printableFileName(given) +
           " is none";
}

std::string picturesClashText(const std::string& first, const std::string& second,
                              const std::string& picture) {
    return printableFileName(first) + " and " + printableFileName(second) +
           " would both be drawn to " + printableFileName(picture) + "; nothing is shown";
}

std::string pictureOverSourceText(const std::string& picture, const std::string& source) {
    return printableFileName(picture) + " is the FILE " + printableFileName(source) +
           "; a source is never written over";
}

}  // namespace voxthin
