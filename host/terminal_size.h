#pragma once
// The terminal's size, and the test that it can hold the screen layout at all.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace voxthin {

struct TerminalSize {
    int columns = 0;
    int rows = 0;
};

// The layout needs this many cells; it is laid out for 80 x 25.
constexpr int MinimumColumns = 59;
constexpr int MinimumRows = 23;

// The exit status of a program that ends because its terminal is too small.
constexpr int TerminalTooSmallExitStatus = 1;

// The size of the terminal on `fd`; nothing when `fd` is no terminal or gives no size.
std::optional<TerminalSize> sizeOfTerminal(int fd);

// The size of the terminal on standard output, standard input or /dev/tty (the first
// that answers), else the COLUMNS and LINES settings, else 80 x 25.
TerminalSize measureTerminalSize();

bool terminalHoldsLayout(TerminalSize size);

// The one line that explains why `program` does not start, without a line break.
std::string terminalTooSmallMessage(std::string_view program, TerminalSize size);

// For the start of a full-screen program, before anything is drawn: 0 when the layout
// fits; otherwise the message goes to `errors` as one line and the result is
// TerminalTooSmallExitStatus, the status the program should end with.
int checkTerminalSize(std::string_view program, TerminalSize size, std::FILE* errors);

}  // namespace voxthin
