/*
 * Learns how many character cells the terminal has and words the refusal when they are too few for
 * the layout. The search goes from the standard streams to the controlling terminal and then to
 * the environment. checkTerminalSize() judges the size its caller passes in and measures nothing
 * itself.
 */
#include "host/terminal_size.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace voxthin {

namespace {

bool sizeOfDescriptor(int fd, TerminalSize& size) {
    winsize window{};
    // A terminal can answer the call and still report 0 columns or rows; that counts as no answer,
    // so the caller moves on to its next source.
    if (ioctl(fd, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0) {
        return false;
    }
    size = TerminalSize{window.ws_col, window.ws_row};
    return true;
}

int positiveSetting(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr) {
        return 0;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The whole text must be a number from 1 to 10000: "132" passes, while "80x", "0" and an empty
    // text give 0, which stands for not set. A number too big for long comes back as LONG_MAX and
    // fails the upper bound.
    if (end == text || *end != '\0' || value <= 0 || value > 10000) {
        return 0;
    }
    return static_cast<int>(value);
}

}  // namespace

std::optional<TerminalSize> sizeOfTerminal(int fd) {
    TerminalSize size;
    if (!sizeOfDescriptor(fd, size)) {
        return std::nullopt;
    }
    return size;
}

TerminalSize measureTerminalSize() {
    TerminalSize size;
    if (sizeOfDescriptor(STDOUT_FILENO, size) || sizeOfDescriptor(STDIN_FILENO, size)) {
        return size;
    }
    const int tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) {
        const bool known = sizeOfDescriptor(tty, size);
        close(tty);
        if (known) {
            return size;
        }
    }
    const int columns = positiveSetting("COLUMNS");
    const int rows = positiveSetting("LINES");
    // Each setting falls back alone: COLUMNS=132 without LINES gives 132 x 25.
    return TerminalSize{columns > 0 ? columns : 80, rows > 0 ? rows : 25};
}

bool terminalHoldsLayout(TerminalSize size) {
    return size.columns >= MinimumColumns && size.rows >= MinimumRows;
}

std::string terminalTooSmallMessage(std::string_view program, TerminalSize size) {
    return std::string(program) + ": the terminal has " + std::to_string(size.columns) +
           " columns and " + std::to_string(size.rows) + " rows; at least " +
           std::to_string(MinimumColumns) + " columns and " + std::to_string(MinimumRows) +
           " rows are needed";
}

int checkTerminalSize(std::string_view program, TerminalSize size, std::FILE* errors) {
    if (terminalHoldsLayout(size)) {
        return 0;
    }
    std::fprintf(errors, "%s\n", terminalTooSmallMessage(program, size).c_str());
    std::fflush(errors);
    return TerminalTooSmallExitStatus;
}

}  // namespace voxthin
