/*
 * Checks the smallest terminal that holds the layout, 59 columns by 23 rows, and the message and
 * exit status for a smaller one.
 */
#include "host/terminal_size.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace voxthin {
namespace {

TEST(TerminalSize, HoldsTheLayoutFrom59By23) {
    const std::pair<TerminalSize, bool> cases[] = {
        {{80, 25}, true},  {{59, 23}, true},  {{58, 23}, false},
        {{59, 22}, false}, {{200, 60}, true}, {{0, 0}, false},
    };
    for (const auto& [size, holds] : cases) {
        EXPECT_EQ(terminalHoldsLayout(size), holds) << size.columns << "x" << size.rows;
    }
}

// A temporary file takes the place of stderr; it has to be rewound before reading, and closing it
// deletes it.
std::string checkInto(TerminalSize size, int& status) {
    std::FILE* errors = std::tmpfile();
    EXPECT_NE(errors, nullptr);
    status = checkTerminalSize("voxthin", size, errors);
    std::rewind(errors);
    std::string written;
    for (int c = std::fgetc(errors); c != EOF; c = std::fgetc(errors)) {
        written += static_cast<char>(c);
    }
    std::fclose(errors);
    return written;
}

TEST(TerminalSize, TooSmallGivesOneLineAndTheExitStatus) {
    int status = -1;
    // Only the columns fall short here, by one, yet the message names both needs.
    const std::string written = checkInto({58, 24}, status);
    EXPECT_EQ(status, TerminalTooSmallExitStatus);
    EXPECT_EQ(written,
              "voxthin: the terminal has 58 columns and 24 rows; at least 59 columns and 23 "
              "rows are needed\n");
}

TEST(TerminalSize, LargeEnoughSaysNothing) {
    int status = -1;
    EXPECT_EQ(checkInto({59, 23}, status), "");
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace voxthin
