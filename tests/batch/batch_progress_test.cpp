/*
 * Checks the text a running batch shows, from its parts to the whole: byte counts, shortened
 * names, the progress line, the summary, and last the bytes RunProgress writes to a terminal. The
 * formatting functions are pure text and are compared exactly; RunProgress draws into a temporary
 * file that stands for the terminal, with a fixed width of 40 columns.
 */
#include "batch/batch_progress.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace voxthin {
namespace {

// The unit is chosen after rounding: 99950 gives 100 kB and not 100.0 kB, and 999500 gives 1.0 MB
// and not 1000 kB. Beyond TB there is no larger unit, so the number grows instead.
TEST(BatchProgress, CountsBytesInThreeFigures) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1.0 kB"},
        {99949, "99.9 kB"},
        {99950, "100 kB"},
        {999499, "999 kB"},
        {999500, "1.0 MB"},
        {12345678, "12.3 MB"},
        {150000033, "150 MB"},
        {2147483647, "2.1 GB"},
        {UINT64_MAX, "18446744 TB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(formatByteCount(bytes), text) << bytes;
    }
}

// The dots take three bytes and the start gets the odd one of the rest: width 8 leaves five, three
// for the start and two for the end. Where the third byte would split an "é", the start keeps two
// and the result is one byte short of the width.
TEST(BatchProgress, ShortensANameInTheMiddle) {
    const struct {
        std::string name;
        std::size_t width;
        std::string shown;
    } cases[] = {
        {"abcdefghij", 10, "abcdefghij"},
        {"abcdefghij", 20, "abcdefghij"},
        {"abcdefghij", 9, "abc...hij"},
        {"abcdefghij", 8, "abc...ij"},
        {"abcdefghij", 4, "a..."},
        {"abcdefghij", 3, "..."},
        {"abcdefghij", 1, "."},
        {"abcdefghij", 0, ""},
        // A UTF-8 character is never cut in two: "é" is two bytes.
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9xyz", 8, "\xc3\xa9...yz"},
        {"abc\xc3\xa9\xc3\xa9\xc3\xa9", 8, "abc...\xc3\xa9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " in " + std::to_string(c.width));
        const std::string shown = shortenInMiddle(c.name, c.width);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(shown.size(), c.width);
    }
}

TEST(BatchProgress, TheLineFitsEveryWidth) {
    ProgressFigures figures;
    figures.filesDone = 3;
    figures.files = 2000;
    figures.bytesDone = 12345678;
    figures.bytes = 150000033;
    figures.currentFile = "sounds/" + std::string(100, 'n') + "_end.voc";
    for (int columns = 0; columns <= 200; ++columns) {
        SCOPED_TRACE(columns);
        const std::string line = formatProgressLine(figures, columns);
        // The line stays one column short of the width, and is empty at widths 0 and 1.
        EXPECT_LT(static_cast<int>(line.size()), std::max(columns, 1));
        if (columns >= 40) {
            EXPECT_NE(line.find("3/2000"), std::string::npos) << line;
            EXPECT_NE(line.find("  8%"), std::string::npos) << line;
            // The name's start and end, its middle left out.
            EXPECT_NE(line.find("  sou"), std::string::npos) << line;
            // The name has 115 bytes and the figures before it 36, so the whole line of 151 needs
            // 152 columns; up to 150 the name must be shortened.
            if (columns <= 150) {
                EXPECT_NE(line.find("...", line.find("  sou")), std::string::npos) << line;
            }
            EXPECT_EQ(line.substr(line.size() - 4), ".voc") << line;
        }
        if (columns >= 60) {
            EXPECT_NE(line.find("12.3 MB/150 MB"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(formatProgressLine(figures, 40), "3/2000 12.3 MB/150 MB   8%  soun....voc");
    EXPECT_EQ(formatProgressLine(figures, 80),
              "3/2000 files  12.3 MB/150 MB    8%  sounds/nnnnnnnnnnnnn...nnnnnnnnnnnn_end.voc");
}

TEST(BatchProgress, ShowsTheEndAndNamesThatWouldBreakTheLine) {
    ProgressFigures figures;
    figures.filesDone = 42;
    figures.files = 42;
    figures.bytesDone = 1300000;
    figures.bytes = 1300000;
    EXPECT_EQ(formatProgressLine(figures, 80), "42/42 files  1.3 MB/1.3 MB  100%");
    figures.filesDone = 1;
    figures.bytesDone = 0;
    // The line break and the escape character each become a question mark, so a file name can
    // neither split the line nor send the terminal a command.
    figures.currentFile = "a\nb\033[2Jc.voc";
    EXPECT_EQ(formatProgressLine(figures, 80), "1/42 files  0 B/1.3 MB    0%  a?b?[2Jc.voc");
    // Only empty files: the files tell how far the run is.
    figures.bytes = 0;
    figures.filesDone = 21;
    figures.currentFile.clear();
    EXPECT_EQ(formatProgressLine(figures, 80), "21/42 files  0 B/0 B   50%");
}

// The full summary has 42 characters and, like the progress line, needs one column more: it fits
// 43 columns, and at 42 the time is dropped.
TEST(BatchProgress, TheSummaryLine) {
    EXPECT_EQ(formatRunSummary(42, 0, 0, 1.26), "42 converted, 0 skipped, 0 failed in 1.3 s");
    EXPECT_EQ(formatRunSummary(1, 2, 3, 0.0), "1 converted, 2 skipped, 3 failed in 0.0 s");
    // On a narrow terminal the time goes first.
    EXPECT_EQ(formatRunSummary(42, 0, 0, 1.26, 43), "42 converted, 0 skipped, 0 failed in 1.3 s");
    EXPECT_EQ(formatRunSummary(42, 0, 0, 1.26, 42), "42 converted, 0 skipped, 0 failed");
    EXPECT_EQ(formatRunSummary(42, 0, 0, 1.26, 40), "42 converted, 0 skipped, 0 failed");
}

// What the terminal gets: every state of the line fits, a message line takes the line
// off first, and the run ends at 100% with a line break.
TEST(BatchProgress, DrawsOnTheTerminalAndGetsOutOfTheWayOfMessages) {
    std::FILE* terminal = std::tmpfile();
    std::FILE* messages = std::tmpfile();
    const std::string name(100, 'x');
    {
        // Two files of 5000 and 7000 bytes, so the total reads 12.0 kB.
        RunProgress progress(terminal, [] { return 40; }, {5000, 7000}, {name, "b.voc"});
        progress.fileStarted(0);
        // The file ends after 4096 of its 5000 bytes were reported, yet the last line must show
        // the full total.
        progress.fileRead(0, 4096);
        progress.printLine(messages, "voxthin-batch: b.voc: not a voice file\n");
        progress.fileFinished(0);
        progress.fileStarted(1);
        progress.fileRead(1, 9000);  // more than its size: counted as its size
        progress.fileFinished(1);
        progress.finish();
    }
    const std::string shown = testing::takeText(terminal);
    EXPECT_EQ(testing::takeText(messages), "voxthin-batch: b.voc: not a voice file\n");
    ASSERT_FALSE(shown.empty());
    // Searching backwards from position 0 matches at the very start or nowhere, so this tests a
    // prefix.
    EXPECT_EQ(shown.rfind("\r0/2 0 B/12.0 kB   0%  xxxxxxx...xxxxxxx\033[K", 0), 0u) << shown;
    // The message took the line off: a carriage return and an erase.
    EXPECT_NE(shown.find("\033[K\r\033[K"), std::string::npos) << shown;
    const std::string end = "\r2/2 files  12.0 kB/12.0 kB  100%\033[K\n";
    ASSERT_GE(shown.size(), end.size());
    EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << shown;
}

}  // namespace
}  // namespace voxthin
