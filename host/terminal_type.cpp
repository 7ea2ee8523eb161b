#include "host/terminal_type.h"

// The low-level terminfo interface; its header defines macros with common names
// (columns, lines, ...), so it stays in this file.
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include <cerrno>

namespace voxthin {

namespace {

bool hasString(const char* name) {
    const char* value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<char*>(-1) && *value != '\0';
}

}  // namespace

bool hasAlternateScreen(std::string_view type, bool enters, bool leaves) {
    constexpr std::string_view LinuxConsole = "linux";
    const bool linuxConsole =
        type.substr(0, LinuxConsole.size()) == LinuxConsole &&
        (type.size() == LinuxConsole.size() || type[LinuxConsole.size()] == '-');
    return enters && leaves && !linuxConsole;
}

TerminalTypeProblem terminalTypeProblem(int fd) {
    int error = 0;
    errno = 0;
    if (setupterm(nullptr, fd, &error) != OK) {
        // Curses says only that it failed; an allocation that failed leaves ENOMEM.
        return errno == ENOMEM ? TerminalTypeProblem::OutOfMemory : TerminalTypeProblem::Unknown;
    }
    const bool addressing = hasString("cup");
    const int colours = tigetnum("colors");
    const bool reverse = hasString("rev");
    del_curterm(cur_term);
    if (!addressing) {
        return TerminalTypeProblem::NoCursorAddressing;
    }
    if (colours < FewestColours && !reverse) {
        return TerminalTypeProblem::NoColourNorReverse;
    }
    return TerminalTypeProblem::None;
}

}  // namespace voxthin
