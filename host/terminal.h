#pragma once
// The user's terminal as the PC screen and keyboard: shows a CellScreen through curses
// (the wide-character library) and reads keys and the mouse in PC terms. Curses only
// draws and sets the modes; the bytes the terminal sends are read from standard input
// and decoded by the program's own InputDecoder (host/input_decoder.h), with the key
// strings of the terminal's description as a hint. Cells that nothing was drawn on keep
// the terminal's own colours.
//
// It needs a terminal on standard input and output whose type can place the cursor and
// has colours or at least reverse video; otherwise refusal() says why and nothing is
// drawn.
//
// The terminal is left alone until something has been drawn: the first flush or read
// after the screen's first change takes it over (the alternate screen, as full-screen
// programs do, with its own modes). end(), the destructor, or the first SIGINT, SIGTERM,
// SIGHUP or SIGQUIT give it back as it was: the shell's screen, the modes, the cursor.
// A terminal without an alternate screen (the Linux console, a vt100) is given back
// cleared in its own colours, the cursor at the top left, as the shell's screen is lost.
//
// Drawing calls never touch the terminal; it is brought up to date from the cells at
// most FramesPerSecond times a second while the program polls the keyboard, and at once
// by flush() (which the clock calls before it sleeps and waitForInput() before it waits).
// A terminal that changes its size is redrawn from the cells. Taking the terminal over
// sets the LC_CTYPE locale from the environment, which tells whether it speaks UTF-8
// (code page 437 is shown in Unicode) or not (line drawing and ASCII stand-ins).
#include <chrono>
#include <memory>
#include <string>

#include "host/cell_screen.h"
#include "host/key_source.h"

namespace voxthin {

constexpr int FramesPerSecond = 30;

class Terminal final : public KeySource {
  public:
    // `screen` must outlive the terminal.
    explicit Terminal(CellScreen& screen);
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Shows the cells now if they changed since they were last shown.
    void flush();
    // Shows the cells if they changed and were last shown a frame ago or longer.
    void flushIfDue();
    // Gives the terminal back. Afterwards nothing more is shown and no key is read;
    // calling it again does nothing.
    void end();

    // True between taking the terminal over and giving it back.
    bool inUse() const;
    // The signal that arrived while the terminal was in use (SIGINT, SIGTERM, SIGHUP,
    // SIGQUIT), 0 if none. It has given the terminal back already; the program should
    // call end() and finish.
    int arrivedSignal() const;
    // Why the terminal could not be taken over; None when it could or has not been
    // tried. The cells are kept up to date anyway. The program words it.
    enum class Refusal {
        None,
        NoTerminal,          // none on standard input and output
        ModesUnreadable,     // its modes cannot be read; refusalError() says why
        UnknownType,         // the system has no description of TERM's type
        NoCursorAddressing,  // the type cannot place the cursor
        NoColourNorReverse,  // the type has neither colours nor reverse video
        OutOfMemory,         // curses could not allocate what it needs
    };
    Refusal refusal() const;
    // The errno behind ModesUnreadable.
    int refusalError() const;

    // A Stop event once a recorded signal has arrived or the terminal could not be
    // taken over.
    InputEvent pollInput() override;
    void waitForInput(std::chrono::milliseconds limit) override;

  private:
    struct Curses;
    std::unique_ptr<Curses> curses_;
};

}  // namespace voxthin
