/*
 * Compares the batch converter's words for failures and for odd sources with whole expected
 * strings. The failures come from testing::failureOfEveryReason(), and the expected words from a
 * map keyed by the names of its rows. A row outside the terminal's reasons is worded twice, once
 * for the converting stage and once for the look at the source. What the loop collects on its way
 * then shows whether rows, map and reasons match. The warning test stands apart and fills a
 * SourceDefects by hand.
 */
#include "batch/batch_messages.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "failure_rows.h"

namespace voxthin {
namespace {

// Every reason's line after "voxthin-batch: ", row by row, once the conversion has begun
// and while the source is looked at: a reason without a row here, or a row whose words
// change, fails.
TEST(BatchFailureText, WordsEveryReasonByItsOwnRow) {
    // The two expected wordings of one row. An empty checkingSource makes the loop below expect
    // the words of converting in both stages.
    struct Lines {
        // Not explicit, so that an inner brace in the map, such as {"out of memory"}, builds a
        // Lines from one string.
        Lines(std::string onConverting, std::string onCheckingSource = {})
            : converting(std::move(onConverting)), checkingSource(std::move(onCheckingSource)) {}
        std::string converting;
        std::string checkingSource;  // the same where empty
    };
    // The keys have to repeat FailureRow::what letter for letter, since rows are looked up by it.
    // They must also differ from one another: std::map holds one entry per key, so a repeated key
    // would drop one of the wordings without a message.
    const std::map<std::string, Lines> lines = {
        {"a host's failure",
         {"write OUT.VOC: No space left on device",
          "OUT.VOC: cannot be read: No space left on device"}},
        {"an empty name", {"a source's name is empty"}},
        {"a name too long",
         {"open LONG.VOC: name is longer than 64 bytes",
          "LONG.VOC: cannot be read: name is longer than 64 bytes"}},
        {"a short read",
         {"read SONG.VOC: fewer bytes read than asked",
          "SONG.VOC: cannot be read: fewer bytes read than asked"}},
        {"a short write",
         {"write OUT.VOC: fewer bytes written than asked",
          "OUT.VOC: cannot be read: fewer bytes written than asked"}},
        {"an empty buffer",
         {"write OUT.VOC: read or write of an empty buffer",
          "OUT.VOC: cannot be read: read or write of an empty buffer"}},
        {"a device's handle",
         {"close OUT.VOC: invalid handle", "OUT.VOC: cannot be read: invalid handle"}},
        {"a create refused, no such name",
         {"OUT.VOC: cannot be written: create refused and the name does not exist"}},
        {"a create refused, read-only",
         {"OUT.VOC: cannot be written: create refused and the file is read-only"}},
        {"too many open files",
         {"open SONG.VOC: too many open files", "SONG.VOC: cannot be read: too many open files"}},
        {"a source too large", {"BIG.VOC: is 2 GiB or more; sizes below 2 GiB are converted"}},
        {"out of memory", {"out of memory"}},
        {"a source that is a directory", {"D.VOC: is a directory, not a voice file"}},
        {"a source that is no plain file", {"F.VOC: is not a plain file"}},
        {"a sound refused", {"E.VOC: is empty"}},
        {"no directory", {"OUT: is not a directory"}},
        {"the filter refusing", {"S.VOC: cannot be filtered: invalid io_rate"}},
        {"blocks that cannot be joined",
         {"TWO.VOC: cannot join its blocks: block type 1 (sound data) at offset 132: changes "
          "the rate (time constant 165, the first block has 211); blocks of one rate only are "
          "joined"}},
        {"joined samples too many",
         {"HUGE.VOC: its joined samples come to 2 GiB or more; joined sources below 2 GiB are "
          "converted"}},
        {"a target that is the source",
         {"OUT.VOC: is the source itself; the source is never overwritten"}},
        {"a target that is a directory", {"OUT.VOC: is a directory"}},
        {"a target that is no file",
         {"OUT.VOC: is a device, FIFO or socket, not a regular file; it is not replaced"}},
        {"a target that is a link to nothing",
         {"OUT.VOC: is a symbolic link to nothing; it is not replaced"}},
        {"a source that is a terminal",
         {"standard input: is a terminal; a voice file is not read from it"}},
        {"a target that is a terminal",
         {"standard output: is a terminal; a voice file is not written to it"}},
        {"a target that exists", {"OUT.VOC: exists; skipped (--no-clobber)"}},
        {"a target without write permission",
         {"OUT.VOC: cannot be replaced without --force: Permission denied"}},
        {"a target that cannot be replaced",
         {"OUT.VOC: cannot be replaced: Operation not permitted"}},
        {"a directory that refuses a file", {".: cannot be written in: Permission denied"}},
        {"a target ending in a block header",
         {"finalise OUT.VOC: target ends inside a continuation block header"}},
        {"a target format refused",
         {"OUT.FLAC: cannot be written: libsndfile refused the format: Bad format field in "
          "SF_INFO struct"}},
        {"a target format without libsndfile",
         {"OUT.FLAC: cannot be written without libsndfile: libsndfile.so.1: cannot open shared "
          "object file"}},
        {"a rate that only other rules keep",
         {"SONG.WAV: its rate, 44100 Hz, is above 23000; --rate-rule=nearest or exact keep "
          "rates up to 48000, or give --rate"}},
        {"a rate above every rule",
         {"SONG.WAV: its rate, 96000 Hz, is above 48000, the highest a voice file takes here; "
          "give --rate"}},
        {"a rate below every rule",
         {"SONG.WAV: its rate, 2000 Hz, is below 4000, the lowest a voice file takes here; give "
          "--rate"}},
        {"a loop past the end",
         {"SONG.VOC: --loop=100-99999 reaches sample 99999, outside the sound of 52000 samples"}},
        {"a marker past the end",
         {"SONG.VOC: --marker=9.5 reaches sample 104500, outside the sound of 52000 samples"}},
        {"a loop of no sample",
         {"SONG.VOC: --loop=1.0-1.00001 holds no sample: it runs from sample 11000 to 11000"}},
        {"a loop over another",
         {"SONG.VOC: --loop=100-500 overlaps the repeated part from sample 400 to 900"}},
        {"a target longer than its reader's one block",
         {"LONG.VOC: its target for libsndfile would hold 26589140 samples, more than the "
          "16777213 of the one sound block that libsndfile reads; nothing is written"}},
    };
    // The reasons of the full-screen program's terminal, which the batch converter has none of.
    auto ofTheTerminal = [](FailureReason reason) {
        // A range of enumerators, both ends included, so it depends on their order in
        // FailureReason: a reason declared between these two counts as the terminal's and is
        // skipped.
        return reason >= FailureReason::NoTerminal &&
               reason <= FailureReason::TerminalTypeWithoutColour;
    };
    // A set, because rows may share a reason; the rows themselves are counted apart, for the
    // comparison with the map's size.
    std::set<FailureReason> covered;
    std::size_t rows = 0;
    for (const testing::FailureRow& row : testing::failureOfEveryReason()) {
        SCOPED_TRACE(row.what);
        // Comes before the count and the lookup, as the map has no words for these reasons.
        if (ofTheTerminal(row.failure.reason)) {
            continue;
        }
        ++rows;
        covered.insert(row.failure.reason);
        const auto line = lines.find(row.what);
        // Has to end the test on a missing line, since the iterator is dereferenced below.
        ASSERT_NE(line, lines.end());
        EXPECT_EQ(batchFailureText(row.failure, BatchStage::Converting), line->second.converting);
        // For "out of memory" both stages must say the same; for "too many open files" the stage
        // above begins with "open SONG.VOC:" and this one with "SONG.VOC: cannot be read:".
        EXPECT_EQ(batchFailureText(row.failure, BatchStage::CheckingSource),
                  line->second.checkingSource.empty() ? line->second.converting
                                                      : line->second.checkingSource);
    }
    // Each counted row has found its line, so with row names that differ, equal numbers mean that
    // the map holds no line without a row.
    EXPECT_EQ(lines.size(), rows);
    // The predicate is passed on because the terminal's reasons were skipped above and are missing
    // from covered.
    EXPECT_EQ(testing::reasonsWithoutARow(covered, ofTheTerminal), std::vector<int>{});
}

TEST(BatchWarningText, SaysEverythingOddAboutASourceInOneLine) {
    SourceDefects defects;
    // With nothing odd the text is empty, without even the word "warning:".
    EXPECT_EQ(batchWarningText(defects), "");
    defects.samplesFound = 713;
    defects.samplesDeclared = 1000;
    // One, so that the singular "1 sample clipped" is checked.
    defects.clipped = 1;
    VocOddityNote header;
    header.kind = VocOddity::HeaderCutOff;
    header.offset = 745;
    // The note comes last in the line, after the shortfall and the clipping; the parts are joined
    // by "; " behind a single "warning: ".
    defects.notes.push_back(header);
    EXPECT_EQ(batchWarningText(defects),
              "warning: ends after 713 of the 1000 samples its header declares, which are "
              "converted; 1 sample clipped at the limits of 8 bits; no terminator block: the "
              "file ends inside the block header at offset 745");
}

}  // namespace
}  // namespace voxthin
