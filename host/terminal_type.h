#pragma once
// Whether the terminal type named by TERM can show the full screen at all, and whether it
// can give the shell's screen back afterwards.
#include <string_view>

namespace voxthin {

// With this many colours the PC colours are shown; with fewer, bold and reverse video
// stand for them.
constexpr int FewestColours = 8;

enum class TerminalTypeProblem {
    None,
    Unknown,             // the system has no description of the type
    NoCursorAddressing,  // it cannot place the cursor (dumb)
    NoColourNorReverse,  // neither colours nor reverse video show the windows apart
    OutOfMemory,         // the description could not be read for want of memory
};

// What keeps the terminal on `fd`, of the type TERM names, from showing the screen.
// Reads the description only; nothing is written to the terminal.
TerminalTypeProblem terminalTypeProblem(int fd);

// Whether a terminal of `type`, whose description has the strings that enter and leave
// the alternate screen (smcup, rmcup) or not, shows the shell's screen again when the
// program ends. The Linux console ("linux", "linux-16color", ...) has no alternate screen
// whatever a description says.
bool hasAlternateScreen(std::string_view type, bool enters, bool leaves);

}  // namespace voxthin
