/*
 * Serves both halves of a completeness check on a table of words. failureOfEveryReason supplies
 * the sample failures, each with the fields its wording may draw on, and reasonsWithoutARow takes
 * the set of reasons a test has covered and returns those left over. The two meet only in the
 * test: the second function knows nothing of the rows, and goes by the range of the enumeration up
 * to LastFailureReason. No state is kept, so each call builds its rows afresh and a caller may
 * change its copy freely.
 */
#pragma once
// One failure of every reason there is, as the layers below the programs report it, for
// the tests that walk each program's table of words row by row.
#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "conversion/source_conversion.h"
#include "convert/target_rate.h"
#include "fileio/failure.h"
#include "voc/voc_format.h"

namespace voxthin::testing {

// The last reason of FailureReason: a table that covers up to it covers every one.
constexpr FailureReason LastFailureReason = FailureReason::TerminalTypeWithoutColour;

// A sample failure with a phrase to tell its row from the others, which matters because several
// rows can carry the same reason.
struct FailureRow {
    // Not owned: the rows below point at string literals, which outlive every copy of a row. A
    // pointer into a temporary string would dangle.
    const char* what;
    Failure failure;
};

// Failures that need more than step, name, reason and errno are prepared first, then listed with
// the plain ones. A reason has several rows where other fields vary too: TargetFormatRefused has
// two, RateNotKept three and MarkRefused four, so the number of rows is not the number of reasons.
inline std::vector<FailureRow> failureOfEveryReason() {
    // The error stays 0 unless a row passes an errno value, as the rows with EACCES, EPERM and
    // ENOTTY do.
    auto own = [](FailedStep step, const char* name, FailureReason reason, int error = 0) {
        return ownFailure(step, name, reason, error);
    };
    // soundRefusal is given no file name, so it is filled in afterwards, here and for the join
    // below.
    Failure refused = soundRefusal(SoundProblem::Empty);
    refused.fileName = "E.VOC";
    // Starts as a refusal for RateChanges and then has only its reason replaced, so the sound
    // problem behind the refused join stays in the failure. The two problem codes differ, so words
    // that swapped them would read differently.
    Failure join = soundRefusal(SoundProblem::RateChanges, 132, SoundDataBlockType);
    join.reason = FailureReason::JoinRefused;
    join.fileName = "TWO.VOC";
    join.problemCode = 165;
    join.otherProblemCode = 211;
    Failure filter = own(FailedStep::Filter, "S.VOC", FailureReason::FilterRefused);
    filter.detail = "invalid io_rate";
    // The detail must be set before the two copies below are taken: all three terminal rows then
    // carry "xyz" and differ in the reason alone.
    Failure terminal = own(FailedStep::None, "", FailureReason::TerminalTypeUnknown);
    terminal.detail = "xyz";
    Failure cannotAddress = terminal;
    cannotAddress.reason = FailureReason::TerminalTypeCannotAddress;
    Failure colourless = terminal;
    colourless.reason = FailureReason::TerminalTypeWithoutColour;
    Failure format = own(FailedStep::Create, "OUT.FLAC", FailureReason::TargetFormatRefused);
    format.detail = "Bad format field in SF_INFO struct";
    // Keeps the reason of the row it is copied from. Only the problem and the detail set the two
    // apart, so words chosen by reason alone would be the same for both.
    Failure formatLibrary = format;
    formatLibrary.problem = SoundProblem::LibraryUnloadable;
    formatLibrary.detail = "libsndfile.so.1: cannot open shared object file";
    // The rate travels in `first` and the rule, as a number, in `problemCode`; a reader of the
    // failure has to cast it back to RateRule. The three rows use a different rule each.
    auto rateNotKept = [&](double rate, RateRule rule) {
        Failure failure = own(FailedStep::None, "SONG.WAV", FailureReason::RateNotKept);
        failure.first = rate;
        failure.problemCode = static_cast<std::uint32_t>(rule);
        return failure;
    };
    // `first` is the larger of the two figures, 26589140 against 16777213, in keeping with a
    // target that is too long for the reader named in `detail`.
    Failure longerThanReaderReads =
        own(FailedStep::None, "LONG.VOC", FailureReason::LongerThanReaderReads);
    longerThanReaderReads.detail = "libsndfile";
    longerThanReaderReads.first = 26589140;
    longerThanReaderReads.second = 16777213;
    // `otherProblemCode` tells a loop (1) from a marker (0), and `problemCode` holds the
    // AddedMarkProblem. What `first` and `second` mean depends on that problem: for Outside they
    // are a position and the smaller figure it exceeds, such as 99999 and 52000. The rows given in
    // decimals agree with 11000 samples a second: 9.5 gives 104500, and 1.0 and 1.00001 both come
    // to 11000, which leaves the loop empty.
    auto markRefused = [&](bool loop, const char* text, AddedMarkProblem problem, double first,
                           double second) {
        Failure failure = own(FailedStep::None, "SONG.VOC", FailureReason::MarkRefused);
        failure.otherProblemCode = loop ? 1 : 0;
        failure.detail = text;
        failure.problemCode = static_cast<std::uint32_t>(problem);
        failure.first = first;
        failure.second = second;
        return failure;
    };
    // The first row is made by hostFailure, which takes an errno value and no reason; the others
    // pass through `own`, soundRefusal or a copy of such a failure.
    return {
        {"a host's failure", hostFailure(FailedStep::Write, "OUT.VOC", ENOSPC)},
        {"an empty name", own(FailedStep::Open, "", FailureReason::NameEmpty)},
        {"a name too long", own(FailedStep::Open, "LONG.VOC", FailureReason::NameTooLong)},
        {"a short read", own(FailedStep::Read, "SONG.VOC", FailureReason::ShortRead)},
        {"a short write", own(FailedStep::Write, "OUT.VOC", FailureReason::ShortWrite)},
        {"an empty buffer", own(FailedStep::Write, "OUT.VOC", FailureReason::EmptyBuffer)},
        {"a device's handle", own(FailedStep::Close, "OUT.VOC", FailureReason::DeviceHandle)},
        {"a create refused, no such name",
         own(FailedStep::Create, "OUT.VOC", FailureReason::CreateRefusedMissing)},
        {"a create refused, read-only",
         own(FailedStep::Create, "OUT.VOC", FailureReason::CreateRefusedReadOnly)},
        {"too many open files", own(FailedStep::Open, "SONG.VOC", FailureReason::TooManyOpenFiles)},
        {"a source too large", own(FailedStep::Open, "BIG.VOC", FailureReason::TooLarge)},
        {"out of memory", own(FailedStep::None, "", FailureReason::OutOfMemory)},
        {"a source that is a directory",
         own(FailedStep::Open, "D.VOC", FailureReason::SourceIsDirectory)},
        {"a source that is no plain file",
         own(FailedStep::Open, "F.VOC", FailureReason::SourceNotAFile)},
        {"a sound refused", refused},
        {"no directory", own(FailedStep::UseDirectory, "OUT", FailureReason::NotADirectory)},
        {"the filter refusing", filter},
        {"blocks that cannot be joined", join},
        {"joined samples too many",
         own(FailedStep::Decode, "HUGE.VOC", FailureReason::JoinedTooLarge)},
        {"a target that is the source",
         own(FailedStep::Replace, "OUT.VOC", FailureReason::TargetIsSource)},
        {"a target that is a directory",
         own(FailedStep::Replace, "OUT.VOC", FailureReason::TargetIsDirectory)},
        {"a target that is no file",
         own(FailedStep::Replace, "OUT.VOC", FailureReason::TargetNotAFile)},
        {"a target that is a link to nothing",
         own(FailedStep::Replace, "OUT.VOC", FailureReason::TargetDanglingLink)},
        {"a source that is a terminal",
         own(FailedStep::Open, "standard input", FailureReason::SourceIsTerminal)},
        {"a target that is a terminal",
         own(FailedStep::Create, "standard output", FailureReason::TargetIsTerminal)},
        {"a target that exists", own(FailedStep::Replace, "OUT.VOC", FailureReason::TargetExists)},
        {"a target without write permission",
         own(FailedStep::Delete, "OUT.VOC", FailureReason::TargetWriteProtected, EACCES)},
        {"a target that cannot be replaced",
         own(FailedStep::Replace, "OUT.VOC", FailureReason::TargetUnwritable, EPERM)},
        {"a directory that refuses a file",
         own(FailedStep::Create, ".", FailureReason::DirectoryRefused, EACCES)},
        {"a target ending in a block header",
         own(FailedStep::Finalise, "OUT.VOC", FailureReason::UnfinishedBlock)},
        {"a target format refused", format},
        {"a target format without libsndfile", formatLibrary},
        {"a rate that only other rules keep", rateNotKept(44100, RateRule::Below)},
        {"a rate above every rule", rateNotKept(96000, RateRule::Nearest)},
        {"a rate below every rule", rateNotKept(2000, RateRule::Exact)},
        {"a loop past the end",
         markRefused(true, "100-99999", AddedMarkProblem::Outside, 99999, 52000)},
        {"a marker past the end",
         markRefused(false, "9.5", AddedMarkProblem::Outside, 104500, 52000)},
        {"a loop of no sample",
         markRefused(true, "1.0-1.00001", AddedMarkProblem::Empty, 11000, 11000)},
        {"a loop over another", markRefused(true, "100-500", AddedMarkProblem::Overlaps, 400, 900)},
        {"a target longer than its reader's one block", longerThanReaderReads},
        {"no terminal", own(FailedStep::None, "", FailureReason::NoTerminal)},
        {"the terminal's modes",
         own(FailedStep::None, "", FailureReason::TerminalModesUnreadable, ENOTTY)},
        {"an unknown terminal type", terminal},
        {"a terminal type without cursor addressing", cannotAddress},
        {"a terminal type without colour", colourless},
    };
}

// The reasons (Host to the last) that `covered` lacks, but for those that `excused` lets
// a table leave out.
inline std::vector<int> reasonsWithoutARow(
    const std::set<FailureReason>& covered,
    const std::function<bool(FailureReason)>& excused = [](FailureReason) { return false; }) {
    // Stays empty when nothing is lacking, so a test can compare the result with an empty list.
    // Otherwise the numbers come in ascending order.
    std::vector<int> missing;
    // Counts in int because the enumeration has no increment of its own. Both ends are included,
    // and a value without an enumerator in between would be reported as missing. A reason added
    // behind LastFailureReason is not looked at until that constant is moved.
    for (int reason = static_cast<int>(FailureReason::Host);
         reason <= static_cast<int>(LastFailureReason); ++reason) {
        const auto value = static_cast<FailureReason>(reason);
        // `excused` is asked only about reasons that `covered` lacks, so excusing one that has a
        // row changes nothing.
        if (covered.count(value) == 0 && !excused(value)) {
            missing.push_back(reason);
        }
    }
    return missing;
}

}  // namespace voxthin::testing
