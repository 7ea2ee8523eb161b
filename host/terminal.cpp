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
#include "host/input_decoder.h"
#include "host/pc_colours.h"
#include "host/signal_guard.h"
#include "host/terminal_size.h"
#include "host/terminal_type.h"

// Curses defines macros with common names (timeout, erase, ...); it stays in .cpp files.
#include <ncursesw/curses.h>

namespace voxthin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto FrameInterval = std::chrono::microseconds(1000000 / FramesPerSecond);
// The terminal is not read more often than this: the conversion asks for ESC after
// every byte, and a read costs a system call. Its size is looked at less often.
constexpr auto ReadInterval = std::chrono::milliseconds(1);
constexpr auto SizeCheckInterval = std::chrono::milliseconds(50);
// The most bytes taken from the terminal in one read.
constexpr std::size_t ReadChunk = 256;

// Presses, releases and movement with a button held, reported in the SGR form where the
// terminal has it (X10's otherwise), on terminals whose description knows a mouse.
constexpr const char* MouseReportingOn = "\033[?1000h\033[?1002h\033[?1006h";
constexpr const char* MouseReportingOff = "\033[?1003l\033[?1002l\033[?1006l\033[?1000l";
// A paste arrives between markers, so that its line breaks are not taken as Enter.
constexpr const char* BracketedPasteOn = "\033[?2004h";
constexpr const char* BracketedPasteOff = "\033[?2004l";

// The key strings of terminal descriptions; the decoder takes those it does not know.
struct DescribedKey {
    const char* capability;  // terminfo name
    Key key;
};

constexpr DescribedKey DescribedKeys[] = {
    {"kcuu1", Key::ofScanCode(ScanCode::Up)},
    {"kcud1", Key::ofScanCode(ScanCode::Down)},
    {"kcub1", Key::ofScanCode(ScanCode::Left)},
    {"kcuf1", Key::ofScanCode(ScanCode::Right)},
    {"khome", Key::ofScanCode(ScanCode::Home)},
    {"kend", Key::ofScanCode(ScanCode::End)},
    {"ka1", Key::ofScanCode(ScanCode::Home)},
    {"kc1", Key::ofScanCode(ScanCode::End)},
    {"ka3", Key::ofScanCode(ScanCode::PgUp)},
    {"kc3", Key::ofScanCode(ScanCode::PgDn)},
    {"kich1", Key::ofScanCode(ScanCode::Ins)},
    {"kdch1", Key::ofScanCode(ScanCode::Del)},
    {"kpp", Key::ofScanCode(ScanCode::PgUp)},
    {"knp", Key::ofScanCode(ScanCode::PgDn)},
    {"kcbt", Key::ofScanCode(ScanCode::ShiftTab)},
    {"kf1", Key::ofScanCode(ScanCode::F1)},
    {"kf2", Key::ofScanCode(ScanCode::F1 + 1)},
    {"kf3", Key::ofScanCode(ScanCode::F1 + 2)},
    {"kf4", Key::ofScanCode(ScanCode::F1 + 3)},
    {"kf5", Key::ofScanCode(ScanCode::F1 + 4)},
    {"kf6", Key::ofScanCode(ScanCode::F1 + 5)},
    {"kf7", Key::ofScanCode(ScanCode::F1 + 6)},
    {"kf8", Key::ofScanCode(ScanCode::F1 + 7)},
    {"kf9", Key::ofScanCode(ScanCode::F1 + 8)},
    {"kf10", Key::ofScanCode(ScanCode::F10)},
    {"kf11", Key::ofScanCode(ScanCode::F11)},
    {"kf12", Key::ofScanCode(ScanCode::F12)},
    {"kLFT5", Key::ofScanCode(ScanCode::CtrlLeft)},
    {"kRIT5", Key::ofScanCode(ScanCode::CtrlRight)},
    {"kEND5", Key::ofScanCode(ScanCode::CtrlEnd)},
    {"kHOM5", Key::ofScanCode(ScanCode::CtrlHome)},
    {"kPRV5", Key::ofScanCode(ScanCode::CtrlPgUp)},
    {"kNXT5", Key::ofScanCode(ScanCode::CtrlPgDn)},
    {"kent", Key::ofCharacter(KeyCharacter::Enter)},
};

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
    std::FILE* input = nullptr;
    std::FILE* output = nullptr;
    int inputFd = -1;
    int outputFd = -1;
    SCREEN* cursesScreen = nullptr;
    std::optional<SignalGuard> guard;
    termios savedModes{};
    Terminal::Refusal refusal = Terminal::Refusal::None;
    int refusalError = 0;
    bool inUse = false;
    bool ended = false;
    bool unicode = false;
    bool mouseReporting = false;
    // Sent when the terminal is given back, where it has no alternate screen: a clean
    // screen in its own colours, the cursor at the top left. Empty otherwise.
    std::string clearAtEnd;
    int colourCount = 0;
    // Colour pairs made so far, by terminal foreground * 16 + background; 0 = not made.
    std::array<short, 256> pairOfColours{};
    short nextPair = 1;
    int cursorShown = -1;
    std::optional<InputDecoder> decoder;
    std::uint64_t shownChanges = 0;
    bool everShown = false;
    bool repaintAll = true;
    Clock::time_point lastShown{};
    Clock::time_point lastRead{};
    Clock::time_point lastSizeCheck{};

    bool takeOverIfDrawn() {
        if (inUse) {
            return true;
        }
        if (ended || refusal != Terminal::Refusal::None || screen.changeCount() == 0) {
            return false;
        }
        return takeOver();
    }

    bool takeOver() {
        if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
            return refuse(Terminal::Refusal::NoTerminal);
        }
        input = stdin;
        output = stdout;
        inputFd = STDIN_FILENO;
        outputFd = STDOUT_FILENO;
        if (tcgetattr(outputFd, &savedModes) != 0) {
            refusalError = errno;
            return refuse(Terminal::Refusal::ModesUnreadable);
        }
        // The description is read before curses writes anything: a terminal that cannot
        // show the screen is refused as one of an unknown type is.
        switch (terminalTypeProblem(outputFd)) {
            case TerminalTypeProblem::None:
                break;
            case TerminalTypeProblem::Unknown:
                return refuse(Terminal::Refusal::UnknownType);
            case TerminalTypeProblem::NoCursorAddressing:
                return refuse(Terminal::Refusal::NoCursorAddressing);
            case TerminalTypeProblem::NoColourNorReverse:
                return refuse(Terminal::Refusal::NoColourNorReverse);
            case TerminalTypeProblem::OutOfMemory:
                return refuse(Terminal::Refusal::OutOfMemory);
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
        errno = 0;
        cursesScreen = newterm(nullptr, output, input);
        if (cursesScreen == nullptr) {
            const bool outOfMemory = errno == ENOMEM;
            guard.reset();
            return refuse(outOfMemory ? Terminal::Refusal::OutOfMemory
                                      : Terminal::Refusal::UnknownType);
        }
        set_term(cursesScreen);
        setUpInput();
        if (has_colors() && start_color() == OK) {
            colourCount = COLORS;
            // Cells that nothing was drawn on keep the terminal's own colours.
            use_default_colors();
        }
        curs_set(0);
        cursorShown = 0;
        std::string restore = BracketedPasteOff;
        sendNow(BracketedPasteOn);
        if (!capability("kmous").empty()) {
            sendNow(MouseReportingOn);
            mouseReporting = true;
            restore += MouseReportingOff;
        }
        restore +=
            capability("sgr0") + capability("cnorm") + capability("rmkx") + capability("rmcup");
        // Without an alternate screen the windows would stay, with the shell's prompt
        // among them; what stood before them cannot come back, so the nearest is a clean
        // screen.
        const char* type = std::getenv("TERM");
        if (!hasAlternateScreen(type != nullptr ? type : "", !capability("smcup").empty(),
                                !capability("rmcup").empty())) {
            clearAtEnd = capability("sgr0") + capability("clear");
            restore += clearAtEnd;
        }
        guard->armRestore(outputFd, savedModes, restore);
        inUse = true;
        repaintAll = true;
        return true;
    }

    bool refuse(Terminal::Refusal why) {
        refusal = why;
        return false;
    }

    // Keys are read as bytes and decoded by the program itself; curses only sets the
    // modes (single keys without echo, Enter as 13, the keypad in application mode) and
    // never reads.
    void setUpInput() {
        cbreak();
        noecho();
        nonl();
        intrflush(stdscr, FALSE);
        keypad(stdscr, TRUE);
        meta(stdscr, TRUE);
        // Curses would otherwise stop drawing a frame whenever input waits.
        typeahead(-1);
        decoder.emplace(unicode);
        for (const DescribedKey& described : DescribedKeys) {
            const std::string bytes = capability(described.capability);
            if (!bytes.empty()) {
                decoder->addKeyString(KeyString{bytes, described.key});
            }
        }
    }

    // Everything the terminal has sent so far, to the decoder.
    void readWaitingBytes(Clock::time_point now) {
        char bytes[ReadChunk];
        for (;;) {
            pollfd waiting{inputFd, POLLIN, 0};
            if (poll(&waiting, 1, 0) != 1 || (waiting.revents & POLLIN) == 0) {
                return;
            }
            const ssize_t count = read(inputFd, bytes, sizeof bytes);
            if (count <= 0) {
                return;  // interrupted, or the terminal has gone
            }
            decoder->feed(std::string_view(bytes, static_cast<std::size_t>(count)), now);
            if (static_cast<std::size_t>(count) < sizeof bytes) {
                return;
            }
        }
    }

    // A terminal that changed its size is drawn again from the cells.
    void followSize(Clock::time_point now) {
        if (now - lastSizeCheck < SizeCheckInterval) {
            return;
        }
        lastSizeCheck = now;
        const std::optional<TerminalSize> size = sizeOfTerminal(outputFd);
        if (!size || (size->rows == LINES && size->columns == COLS)) {
            return;
        }
        resizeterm(size->rows, size->columns);
        repaintAll = true;
        show(false);
    }

    void giveBack() {
        if (ended) {
            return;
        }
        ended = true;
        if (!inUse) {
            return;
        }
        inUse = false;
        const HeldSignals held;
        guard->disarmRestore();
        if (!SignalGuard::restoredBySignal()) {
            sendNow(BracketedPasteOff);
            if (mouseReporting) {
                sendNow(MouseReportingOff);
            }
            // Leaves the alternate screen, shows the cursor and resets the modes; the
            // modes read at the start are set once more so that they are exactly those.
            endwin();
            tcsetattr(outputFd, TCSADRAIN, &savedModes);
            if (!clearAtEnd.empty()) {
                sendNow(clearAtEnd.c_str());
            }
        }
        delscreen(cursesScreen);
        cursesScreen = nullptr;
        guard.reset();
    }

    // Bytes of the program's own, past curses' buffer (curses has sent all it holds:
    // this runs right after set-up or right before the end).
    void sendNow(const char* bytes) {
        std::fputs(bytes, output);
        std::fflush(output);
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
        short pair = 0;  // the terminal's own colours
        if (!cell.terminalDefault) {
            if (colours.bold) {
                attributes |= A_BOLD;
            }
            if (colours.reverse) {
                attributes |= A_REVERSE;
            }
            pair = colourCount >= FewestColours ? pairOf(colours) : 0;
        }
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

Terminal::Refusal Terminal::refusal() const {
    return curses_->refusal;
}

int Terminal::refusalError() const {
    return curses_->refusalError;
}

InputEvent Terminal::pollInput() {
    Curses& c = *curses_;
    c.show(true);
    // Nothing more can be shown or read: whoever polls is to finish.
    if (arrivedSignal() != 0 || c.refusal != Refusal::None) {
        return InputEvent::stop();
    }
    if (!c.drawingAllowed()) {
        return InputEvent::nothing();
    }
    const Clock::time_point now = Clock::now();
    if (const InputEvent decoded = c.decoder->next(now); !decoded.isNothing()) {
        return decoded;
    }
    if (now - c.lastRead < ReadInterval && !c.decoder->holdsBytes()) {
        return InputEvent::nothing();
    }
    c.lastRead = now;
    c.followSize(now);
    c.readWaitingBytes(now);
    InputEvent event = c.decoder->next(now);
    // A sequence has begun (a lone ESC, say): its rest comes within the short delay or
    // it is taken as it stands, so that ESC acts at this poll, as the conversion needs.
    while (event.isNothing() && c.decoder->holdsBytes()) {
        const auto untilDue = std::chrono::ceil<std::chrono::milliseconds>(
            c.decoder->deadline().value_or(now) - Clock::now());
        pollfd waiting{c.inputFd, POLLIN, 0};
        (void)poll(&waiting, 1,
                   static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, untilDue.count())));
        const Clock::time_point later = Clock::now();
        c.readWaitingBytes(later);
        event = c.decoder->next(later);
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
    // Bytes held back by the decoder are taken as they stand after a short wait; the
    // caller should poll by then.
    std::chrono::milliseconds wait = limit;
    if (const std::optional<Clock::time_point> due = c.decoder->deadline()) {
        const auto untilDue = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
        wait = std::min(wait, untilDue);
    }
    pollfd waiting{c.inputFd, POLLIN, 0};
    // Whatever poll returns (input, a signal, the time limit), the caller polls next.
    (void)poll(&waiting, 1,
               static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count())));
}

}  // namespace voxthin
