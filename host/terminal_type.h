#pragma once
// Whether the terminal type named by TERM can show the full screen at all.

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

}  // namespace voxthin
