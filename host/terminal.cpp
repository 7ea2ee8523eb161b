#include "host/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "host/code_page_437.h"
#include "host/curses_input.h"
#include "host/pc_colours.h"
#include "host/signal_guard.h"

// Curses defines macros with common names (timeout, erase, ...); it stays in .cpp files.
#include <ncursesw/curses.h>

namespace voxthin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto FrameInterval = std::chrono::microseconds(1000000 / FramesPerSecond);
// A read that found nothing is not repeated sooner than this: the conversion asks for
// ESC after every byte, and a read costs a system call.
constexpr auto ReadInterval = std::chrono::milliseconds(1);

// Curses enables plain button reports only; dragging needs the button-motion mode of
// xterm-like terminals, switched on and off here.
constexpr const char* DragReportingOn = "\033[?1002h";
constexpr const char* MouseReportingOff = "\033[?1003l\033[?1002l\033[?1006l\033[?1000l";

// A terminfo string without its delays ("$<5>"); empty when the terminal lacks it.
std::string capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) {
        return {};
    }
    std::string bytes;
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* close = std::strchr(p, '>');
            if (close != nullptr) {
                p = close;
                continue;
            }
        }
        bytes += *p;
    }
    return bytes;
}

}  // namespace

struct Terminal::Curses {
    explicit Curses(CellScreen& cells) : screen(cells) {}

    CellScreen& screen;
    std::FILE* ownTty = nullptr;  // /dev/tty, when standard input or output is not it
    std::FILE* input = nullptr;
    std::FILE* output = nullptr;
    int inputFd = -1;
    int outputFd = -1;
    SCREEN* cursesScreen = nullptr;
    std::optional<SignalGuard> guard;
    termios savedModes{};
    std::string failure;
    bool inUse = false;
    bool ended = false;
    bool unicode = false;
    bool mouseReporting = false;
    int colourCount = 0;
    // Colour pairs made so far, by terminal foreground * 16 + background; 0 = not made.
    std::array<short, 256> pairOfColours{};
    short nextPair = 1;
    int cursorShown = -1;
    CursesInput keys;
    std::optional<InputEvent> lookahead;
    std::uint64_t shownChanges = 0;
    bool everShown = false;
    bool repaintAll = true;
    Clock::time_point lastShown{};
    Clock::time_point lastEmptyRead{};

    bool takeOverIfDrawn() {
        if (inUse) {
            return true;
        }
        if (ended || !failure.empty() || screen.changeCount() == 0) {
            return false;
        }
        return takeOver();
    }

    bool takeOver() {
        if (isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1) {
            input = stdin;
            output = stdout;
        } else {
            ownTty = std::fopen("/dev/tty", "r+e");
            if (ownTty == nullptr) {
                failure = std::string("no terminal to draw on: ") + std::strerror(errno);
                return false;
            }
            input = ownTty;
            output = ownTty;
        }
        inputFd = fileno(input);
        outputFd = fileno(output);
        if (tcgetattr(outputFd, &savedModes) != 0) {
            failure = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
            releaseTty();
            return false;
        }
        // What the program wrote before belongs to the shell's screen.
        std::fflush(stdout);
        std::fflush(stderr);
        std::setlocale(LC_CTYPE, "");
        unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
        // The handlers come first: curses installs its own, which end the program, only
        // where it finds none.
        guard.emplace();
        const HeldSignals held;
        cursesScreen = newterm(nullptr, output, input);
        if (cursesScreen == nullptr) {
            guard.reset();
            const char* type = std::getenv("TERM");
            failure = std::string("cannot use the terminal type \"") +
                      (type != nullptr ? type : "") + "\"";
            releaseTty();
            return false;
        }
        set_term(cursesScreen);
        keys.setUp();
        if (has_colors() && start_color() == OK) {
            colourCount = COLORS;
        }
        curs_set(0);
        cursorShown = 0;
        std::string restore;
        if (!capability("kmous").empty()) {
            sendNow(DragReportingOn);
            mouseReporting = true;
            restore += MouseReportingOff;
        }
        restore +=
            capability("sgr0") + capability("cnorm") + capability("rmkx") + capability("rmcup");
        guard->armRestore(outputFd, savedModes, restore);
        inUse = true;
        repaintAll = true;
        return true;
    }

    void giveBack() {
        if (ended) {
            return;
        }
        ended = true;
        lookahead.reset();
        if (!inUse) {
            return;
        }
        inUse = false;
        const HeldSignals held;
        guard->disarmRestore();
        if (!SignalGuard::restoredBySignal()) {
            if (mouseReporting) {
                sendNow(MouseReportingOff);
            }
            // Leaves the alternate screen, shows the cursor and resets the modes; the
            // modes read at the start are set once more so that they are exactly those.
            endwin();
            tcsetattr(outputFd, TCSADRAIN, &savedModes);
        }
        delscreen(cursesScreen);
        cursesScreen = nullptr;
        guard.reset();
        releaseTty();
    }

    // Bytes of the program's own, past curses' buffer (curses has sent all it holds:
    // this runs right after set-up or right before the end).
    void sendNow(const char* bytes) {
        std::fputs(bytes, output);
        std::fflush(output);
    }

    void releaseTty() {
        if (ownTty != nullptr) {
            std::fclose(ownTty);
            ownTty = nullptr;
        }
    }

    bool drawingAllowed() const { return inUse && !SignalGuard::restoredBySignal(); }

    void show(bool onlyIfDue) {
        if (!takeOverIfDrawn() || !drawingAllowed()) {
            return;
        }
        if (!repaintAll && screen.changeCount() == shownChanges) {
            return;
        }
        const Clock::time_point now = Clock::now();
        if (onlyIfDue && everShown && now - lastShown < FrameInterval) {
            return;
        }
        const HeldSignals held;
        if (!SignalGuard::restoredBySignal()) {
            paint();
        }
        lastShown = now;
        everShown = true;
    }

    void paint() {
        if (repaintAll) {
            werase(stdscr);
        }
        const int shownRows = std::min(screen.rows(), LINES);
        const int shownColumns = std::min(screen.columns(), COLS);
        for (int row = 0; row < shownRows; ++row) {
            for (int column = 0; column < shownColumns; ++column) {
                putCell(column, row, screen.cell(column, row));
            }
        }
        const bool cursorOn = screen.cursorVisible() && screen.cursorColumn() >= 0 &&
                              screen.cursorRow() >= 0 && screen.cursorColumn() < shownColumns &&
                              screen.cursorRow() < shownRows;
        if (cursorOn) {
            leaveok(stdscr, FALSE);
            wmove(stdscr, screen.cursorRow(), screen.cursorColumn());
        } else {
            leaveok(stdscr, TRUE);
        }
        const int wanted = cursorOn ? 1 : 0;
        if (wanted != cursorShown) {
            curs_set(wanted);
            cursorShown = wanted;
        }
        wnoutrefresh(stdscr);
        doupdate();
        shownChanges = screen.changeCount();
        repaintAll = false;
    }

    void putCell(int column, int row, Cell cell) {
        const TerminalColours colours = terminalColoursOf(cell.attribute, colourCount);
        attr_t attributes = A_NORMAL;
        if (colours.bold) {
            attributes |= A_BOLD;
        }
        if (colours.reverse) {
            attributes |= A_REVERSE;
        }
        const short pair = colourCount >= 8 ? pairOf(colours) : 0;
        if (unicode) {
            const wchar_t text[2] = {static_cast<wchar_t>(unicodeOfCp437(cell.character)), L'\0'};
            cchar_t shown{};
            setcchar(&shown, text, attributes, pair, nullptr);
            mvwadd_wch(stdscr, row, column, &shown);
        } else {
            const NarrowGlyph glyph = narrowGlyphOfCp437(cell.character);
            const chtype character =
                glyph.lineDrawing != 0
                    ? NCURSES_ACS(glyph.lineDrawing)
                    : static_cast<chtype>(static_cast<unsigned char>(glyph.ascii));
            mvwaddch(stdscr, row, column,
                     character | attributes | static_cast<chtype>(COLOR_PAIR(pair)));
        }
    }

    short pairOf(const TerminalColours& colours) {
        const std::size_t index =
            static_cast<std::size_t>((colours.foreground & 15) * 16 + (colours.background & 15));
        short& pair = pairOfColours[index];
        if (pair == 0) {
            if (nextPair >= COLOR_PAIRS || nextPair > 255 ||
                init_pair(nextPair, static_cast<short>(colours.foreground),
                          static_cast<short>(colours.background)) != OK) {
                return 0;
            }
            pair = nextPair++;
        }
        return pair;
    }

    InputEvent readKey() {
        bool resized = false;
        const InputEvent event = keys.read(resized);
        if (resized) {
            repaintAll = true;
            show(false);
        }
        return event;
    }
};

Terminal::Terminal(CellScreen& screen) : curses_(std::make_unique<Curses>(screen)) {}

Terminal::~Terminal() {
    end();
}

void Terminal::flush() {
    curses_->show(false);
}

void Terminal::flushIfDue() {
    curses_->show(true);
}

void Terminal::end() {
    curses_->giveBack();
}

bool Terminal::inUse() const {
    return curses_->inUse;
}

int Terminal::arrivedSignal() const {
    return SignalGuard::arrivedSignal();
}

const std::string& Terminal::failure() const {
    return curses_->failure;
}

InputEvent Terminal::pollInput() {
    Curses& c = *curses_;
    c.show(true);
    // Nothing more can be shown or read: whoever polls is to finish.
    if (arrivedSignal() != 0 || !c.failure.empty()) {
        return InputEvent::stop();
    }
    if (!c.drawingAllowed()) {
        return InputEvent::nothing();
    }
    if (c.lookahead) {
        const InputEvent event = *c.lookahead;
        c.lookahead.reset();
        return event;
    }
    const Clock::time_point now = Clock::now();
    if (now - c.lastEmptyRead < ReadInterval) {
        return InputEvent::nothing();
    }
    const InputEvent event = c.readKey();
    if (event.isNothing()) {
        c.lastEmptyRead = now;
    }
    return event;
}

void Terminal::waitForInput(std::chrono::milliseconds limit) {
    Curses& c = *curses_;
    c.show(false);
    if (!c.drawingAllowed()) {
        // No keys can be read; sleeping keeps the caller's loop from spinning.
        std::this_thread::sleep_for(limit);
        return;
    }
    if (c.lookahead) {
        return;
    }
    // Curses may hold bytes that it read already; only when it has none is the
    // descriptor worth waiting for.
    const InputEvent event = c.readKey();
    if (!event.isNothing()) {
        c.lookahead = event;
        return;
    }
    pollfd waiting{c.inputFd, POLLIN, 0};
    // Whatever poll returns (input, a signal, the time limit), the caller polls next.
    (void)poll(&waiting, 1,
               static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, limit.count())));
}

}  // namespace voxthin
