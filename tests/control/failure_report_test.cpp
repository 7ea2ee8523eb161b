/*
 * Checks the exact words a run gives for its failures and for oddities in its source. The first
 * test walks the shared rows of failureOfEveryReason(), finds each row's expected line by the
 * row's name and compares it with runFailureText. It then checks the table from the other side,
 * for lines without a row and reasons without one. The second test fills a SourceDefects step by
 * step and compares the list of warnings that runWarningLines returns.
 */
#include "control/failure_report.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "failure_rows.h"

namespace voxthin {
namespace {

// Every reason's line after "voxthin: ", row by row: a reason without a row here, or a
// row whose words change, fails.
TEST(RunFailureText, WordsEveryReasonByItsOwnRow) {
    // The keys are the `what` texts of the shared rows, letter for letter, so renaming a row there
    // means renaming it here. Keying by name rather than by reason lets rows with the same reason
    // have different lines.
    const std::map<std::string, std::string> lines = {
        {"a host's failure", "write OUT.VOC: No space left on device"},
        {"an empty name", "open: the name is empty"},
        {"a name too long", "open LONG.VOC: name is longer than 64 bytes"},
        {"a short read", "read SONG.VOC: fewer bytes read than asked"},
        {"a short write", "write OUT.VOC: fewer bytes written than asked"},
        {"an empty buffer", "write OUT.VOC: read or write of an empty buffer"},
        {"a device's handle", "close OUT.VOC: invalid handle"},
        {"a create refused, no such name",
         "create OUT.VOC: create refused and the name does not exist"},
        {"a create refused, read-only", "create OUT.VOC: create refused and the file is read-only"},
        {"too many open files", "open SONG.VOC: too many open files"},
        {"a source too large", "BIG.VOC: is 2 GiB or more; sizes below 2 GiB are converted"},
        {"out of memory", "out of memory"},
        {"a source that is a directory", "open D.VOC: is a directory, not a voice file"},
        {"a source that is no plain file", "open F.VOC: is not a plain file"},
        {"a sound refused", "E.VOC: is empty"},
        {"no directory", "use OUT: is not a directory"},
        {"the filter refusing", "S.VOC: cannot be filtered: invalid io_rate"},
        {"blocks that cannot be joined",
         "TWO.VOC: cannot join its blocks: block type 1 (sound data) at offset 132: changes the "
         "rate (time constant 165, the first block has 211); blocks of one rate only are joined"},
        {"joined samples too many",
         "HUGE.VOC: its joined samples come to 2 GiB or more; joined sources below 2 GiB are "
         "converted"},
        {"a target that is the source", "replace OUT.VOC: target is the source file"},
        {"a target that is a directory", "replace OUT.VOC: target is a directory"},
        {"a target that is no file",
         "replace OUT.VOC: target is a device, FIFO or socket, not a regular file"},
        {"a target that is a link to nothing",
         "replace OUT.VOC: target is a symbolic link to nothing"},
        {"a source that is a terminal", "open standard input: source is a terminal"},
        {"a target that is a terminal", "create standard output: target is a terminal"},
        {"a target that exists", "replace OUT.VOC: target exists"},
        {"a target without write permission", "delete OUT.VOC: Permission denied"},
        {"a target that cannot be replaced", "replace OUT.VOC: Operation not permitted"},
        {"a directory that refuses a file", "create in the current directory: Permission denied"},
        {"a target ending in a block header",
         "finalise OUT.VOC: target ends inside a continuation block header"},
        {"no terminal", "no terminal on standard input and output"},
        {"the terminal's modes",
         "cannot read the terminal's modes: Inappropriate ioctl for device"},
        {"an unknown terminal type", "cannot use the terminal type \"xyz\""},
        {"a terminal type without cursor addressing",
         "cannot use the terminal type \"xyz\": it cannot place the cursor"},
        {"a terminal type without colour",
         "cannot use the terminal type \"xyz\": it has neither colours nor reverse video"},
    };
    // The reasons of the batch converter's own options (target types, rates kept, loops
    // added, targets for one reader), which the full-screen program has none of.
    auto ofTheBatchOptions = [](FailureReason reason) {
        // Used twice, to pass over rows in the loop and to excuse the same reasons in the final
        // check. A reason that only the batch converter gives has to be listed here, or a line is
        // demanded for it above.
        return reason == FailureReason::TargetFormatRefused ||
               reason == FailureReason::RateNotKept || reason == FailureReason::MarkRefused ||
               reason == FailureReason::LongerThanReaderReads;
    };
    std::set<FailureReason> covered;
    // Counts rows, not reasons: the set keeps a reason once however many rows give it, so its size
    // could not be compared with the table's.
    std::size_t rows = 0;
    for (const testing::FailureRow& row : testing::failureOfEveryReason()) {
        SCOPED_TRACE(row.what);
        // Passed over before counting, so these rows add neither to the number of rows nor to the
        // reasons covered.
        if (ofTheBatchOptions(row.failure.reason)) {
            continue;
        }
        ++rows;
        covered.insert(row.failure.reason);
        const auto line = lines.find(row.what);
        // An ASSERT and not an EXPECT, because the next line reads through the iterator, which
        // must not be done at the end of the map.
        ASSERT_NE(line, lines.end());
        EXPECT_EQ(runFailureText(row.failure), line->second);
    }
    // Each row has found its line by now, so a larger table means a line that no row uses, such as
    // one left behind when its row was removed.
    EXPECT_EQ(lines.size(), rows);
    // The missing reasons come back as numbers, so a failure prints which values of FailureReason
    // have no row.
    EXPECT_EQ(testing::reasonsWithoutARow(covered, ofTheBatchOptions), std::vector<int>{});
}

TEST(RunWarningLines, SaysEachThingOddAboutASourceOnALineOfItsOwn) {
    SourceDefects defects;
    // Defects with nothing filled in must give no lines at all, so an ordinary source causes no
    // warning.
    EXPECT_TRUE(runWarningLines("SONG.VOC", defects).empty());
    // Fewer samples found than declared is what calls for the first warning: 713 of 1000.
    defects.samplesFound = 713;
    defects.samplesDeclared = 1000;
    VocOddityNote unterminated;
    unterminated.kind = VocOddity::NoTerminator;
    // Agrees with the count above: 32 bytes stand before the samples, and 32 + 713 = 745 is where
    // the file ends.
    unterminated.offset = 745;
    defects.notes.push_back(unterminated);
    // The name holds a real newline, which must come out as the four characters \x0a; printed raw,
    // it would break one warning over two lines. The missing samples are reported first, then the
    // notes.
    EXPECT_EQ(runWarningLines("a\nb.voc", defects),
              (std::vector<std::string>{
                  "a\\x0ab.voc: warning: ends after 713 of the 1000 samples its header "
                  "declares, which are converted",
                  "a\\x0ab.voc: warning: no terminator block: the file ends at offset 745"}));
}

}  // namespace
}  // namespace voxthin
