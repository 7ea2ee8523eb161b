/*
 * Turns what curses reads into PC keys and mouse events. setUp prepares the current screen and
 * fills `codes_` with the run-time codes of the Ctrl keys, so it has to come before read. read
 * serves queued mouse events first, then asks curses, and passes over input without a meaning
 * until it has an event or curses has no more. decodeTerminalBytes runs the same two steps on a
 * screen of its own, fed through a pipe.
 */
#include "host/curses_input.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/code_page_437.h"

// Curses defines macros with common names (timeout, erase, ...); it stays in .cpp files.
#include <ncursesw/curses.h>

namespace voxthin {

namespace {

// One row ties a key's terminfo name and fallback bytes to the member of ModifiedKeyCodes that
// receives its code.
struct ModifiedKeyDefinition {
    const char* capability;  // terminfo name
    const char* xtermBytes;  // what xterm-like terminals send when the description has none
    int ModifiedKeyCodes::*code;
};

// The 5 after the semicolon is xterm's modifier parameter, 1 + 4 for Ctrl.
constexpr ModifiedKeyDefinition ModifiedKeys[] = {
    {"kLFT5", "\033[1;5D", &ModifiedKeyCodes::ctrlLeft},
    {"kRIT5", "\033[1;5C", &ModifiedKeyCodes::ctrlRight},
    {"kEND5", "\033[1;5F", &ModifiedKeyCodes::ctrlEnd},
    {"kHOM5", "\033[1;5H", &ModifiedKeyCodes::ctrlHome},
    {"kPRV5", "\033[5;5~", &ModifiedKeyCodes::ctrlPgUp},
    {"kNXT5", "\033[6;5~", &ModifiedKeyCodes::ctrlPgDn},
};

// A key code that no key of the current screen uses yet.
int unusedKeyCode() {
    // Codes above KEY_MAX are free of curses' fixed keys but may already serve keys from the
    // description. A code bound by define_key is found taken next time, so two missing keys get
    // different codes.
    for (int code = KEY_MAX + 1; code < KEY_MAX + 4096; ++code) {
        char* bound = keybound(code, 0);
        if (bound == nullptr) {
            return code;
        }
        // keybound returns an allocated copy, which the caller has to free.
        std::free(bound);
    }
    return -1;
}

// Prefers the code curses already has for the key and defines a new one only as a last resort. It
// needs a current screen, because descriptions and key bindings belong to one.
int codeOfModifiedKey(const ModifiedKeyDefinition& key) {
    const char* bytes = tigetstr(key.capability);
    // tigetstr reports a missing capability in two ways, a null pointer or the pointer value -1;
    // neither may be read as a string.
    if (bytes != nullptr && bytes != reinterpret_cast<char*>(-1)) {
        const int code = key_defined(bytes);
        if (code > 0) {
            return code;
        }
    }
    // The description lacks the key (screen, linux): accept xterm's form, which most
    // terminals emulate, unless it would clash with a key defined already.
    const int existing = key_defined(key.xtermBytes);
    if (existing > 0) {
        return existing;
    }
    // A negative result means that these bytes begin a longer key sequence; defining them would
    // get in its way.
    if (existing < 0) {
        return -1;
    }
    const int code = unusedKeyCode();
    if (code < 0 || define_key(key.xtermBytes, code) != OK) {
        return -1;
    }
    return code;
}

InputEvent scan(std::uint8_t code) {
    return InputEvent::ofKey(Key::ofScanCode(code));
}

InputEvent character(std::uint8_t c) {
    return InputEvent::ofKey(Key::ofCharacter(c));
}

InputEvent keyOfCode(int code, const ModifiedKeyCodes& codes) {
    if (code >= KEY_F(1) && code <= KEY_F(10)) {
        // F1 to F10 have consecutive scan codes: KEY_F(3) gives F1 + 2. F11 and F12 lie apart and
        // have cases of their own below.
        return scan(static_cast<std::uint8_t>(ScanCode::F1 + (code - KEY_F(1))));
    }
    switch (code) {
        case KEY_LEFT:
            return scan(ScanCode::Left);
        case KEY_RIGHT:
            return scan(ScanCode::Right);
        case KEY_UP:
            return scan(ScanCode::Up);
        case KEY_DOWN:
            return scan(ScanCode::Down);
        case KEY_HOME:
        case KEY_A1:
        case KEY_FIND:
            return scan(ScanCode::Home);
        case KEY_END:
        case KEY_C1:
        case KEY_SELECT:
            return scan(ScanCode::End);
        case KEY_PPAGE:
        case KEY_A3:
            return scan(ScanCode::PgUp);
        case KEY_NPAGE:
        case KEY_C3:
            return scan(ScanCode::PgDn);
        case KEY_IC:
            return scan(ScanCode::Ins);
        case KEY_DC:
            return scan(ScanCode::Del);
        case KEY_BTAB:
            return scan(ScanCode::ShiftTab);
        case KEY_F(11):
            return scan(ScanCode::F11);
        case KEY_F(12):
            return scan(ScanCode::F12);
        case KEY_BACKSPACE:
            return character(KeyCharacter::Backspace);
        case KEY_ENTER:
            return character(KeyCharacter::Enter);
        default:
            break;
    }
    // These codes are known only at run time and so can't be case labels.
    const std::pair<int, std::uint8_t> modified[] = {
        {codes.ctrlLeft, ScanCode::CtrlLeft}, {codes.ctrlRight, ScanCode::CtrlRight},
        {codes.ctrlEnd, ScanCode::CtrlEnd},   {codes.ctrlHome, ScanCode::CtrlHome},
        {codes.ctrlPgUp, ScanCode::CtrlPgUp}, {codes.ctrlPgDn, ScanCode::CtrlPgDn},
    };
    for (const auto& [known, scanCode] : modified) {
        // A key the terminal lacks holds -1 and must match nothing.
        if (known > 0 && code == known) {
            return scan(scanCode);
        }
    }
    return InputEvent::nothing();
}

}  // namespace

// Key codes and characters share one number range, so `isKeyCode` has to be tested before the
// value means anything.
InputEvent keyOfCursesInput(bool isKeyCode, std::uint32_t value, const ModifiedKeyCodes& codes) {
    if (isKeyCode) {
        return keyOfCode(static_cast<int>(value), codes);
    }
    if (value == 0) {
        return InputEvent::nothing();
    }
    if (value == 127) {
        return character(KeyCharacter::Backspace);
    }
    // ASCII passes unchanged, control characters such as Tab (9) and Escape (27) included;
    // cp437OfUnicode would not find those.
    if (value < 0x80) {
        return character(static_cast<std::uint8_t>(value));
    }
    // For example é, U+00E9, becomes byte 130, while the euro sign has no byte and is dropped.
    const int byte = cp437OfUnicode(static_cast<char32_t>(value));
    if (byte < 0) {
        return InputEvent::nothing();
    }
    return character(static_cast<std::uint8_t>(byte));
}

void CursesInput::setUp() {
    cbreak();
    noecho();
    nonl();  // Enter arrives as 13, not turned into 10
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    // Makes wget_wch return ERR when no input waits, which is how read learns that it is done.
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(EscapeDelayMilliseconds);
    for (const ModifiedKeyDefinition& key : ModifiedKeys) {
        // Writes through the row's member pointer; a key that can't be had stores -1.
        codes_.*key.code = codeOfModifiedKey(key);
    }
    // Press and release come as they happen (no waiting to make clicks of them);
    // movement is reported so that dragging can be followed.
    mouseinterval(0);
    mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | REPORT_MOUSE_POSITION, nullptr);
}

// Empties curses' mouse queue into `pending_`. `buttonDown_` lasts between calls, since a drag may
// be spread over many reports.
void CursesInput::takeMouseEvents() {
    // Reports that arrive close together come as one KEY_MOUSE; getmouse hands them
    // out newest first.
    constexpr int MostAtOnce = 64;
    MEVENT taken[MostAtOnce];
    int count = 0;
    while (count < MostAtOnce && getmouse(&taken[count]) == OK) {
        ++count;
    }
    // Walks back to the oldest report first. For press, move, release, `taken` holds release,
    // move, press; handled in that order, the move would find the button up and be lost as a drag.
    for (int i = count - 1; i >= 0; --i) {
        const MEVENT& mouse = taken[i];
        const mmask_t state = mouse.bstate;
        // A click reported as one event passes both this test and the next, giving a Press and a
        // Release at the same place.
        if ((state & (BUTTON1_PRESSED | BUTTON1_CLICKED)) != 0) {
            buttonDown_ = true;
            pending_.push_back(
                InputEvent::ofMouse(MouseEvent{MouseAction::Press, mouse.x, mouse.y}));
        }
        if ((state & (BUTTON1_RELEASED | BUTTON1_CLICKED)) != 0) {
            buttonDown_ = false;
            pending_.push_back(
                InputEvent::ofMouse(MouseEvent{MouseAction::Release, mouse.x, mouse.y}));
        } else if ((state & REPORT_MOUSE_POSITION) != 0 && buttonDown_) {
            pending_.push_back(
                InputEvent::ofMouse(MouseEvent{MouseAction::Drag, mouse.x, mouse.y}));
        }
    }
}

// `resized` is only ever set here, so the caller clears it before the call. It may come back true
// together with an event or with nothing.
InputEvent CursesInput::read(bool& resized) {
    for (;;) {
        if (!pending_.empty()) {
            const InputEvent next = pending_.front();
            pending_.pop_front();
            return next;
        }
        wint_t value = 0;
        const int status = wget_wch(stdscr, &value);
        if (status == ERR) {
            return InputEvent::nothing();
        }
        const bool isKeyCode = status == KEY_CODE_YES;
        if (isKeyCode && value == KEY_RESIZE) {
            resized = true;
            continue;
        }
        if (isKeyCode && value == KEY_MOUSE) {
            takeMouseEvents();
            // The reports may have queued nothing, such as movement with the button up, so the
            // loop looks again instead of returning.
            continue;
        }
        const InputEvent event =
            keyOfCursesInput(isKeyCode, static_cast<std::uint32_t>(value), codes_);
        // Returning a meaningless key as nothing would tell the caller that the input is empty
        // while more may wait.
        if (!event.isNothing()) {
            return event;
        }
    }
}

std::vector<InputEvent> decodeTerminalBytes(std::string_view bytes,
                                            const std::string& terminalType) {
    std::vector<InputEvent> events;
    int ends[2];
    if (pipe(ends) != 0) {
        return events;
    }
    // The bytes fit into the pipe at once; curses then finds the end of the input where
    // a terminal would have paused.
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(ends[1], bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // With the writing end closed, reading past the last byte meets the end of the input instead
    // of an open pipe.
    close(ends[1]);
    std::FILE* input = fdopen(ends[0], "r");
    std::FILE* output = std::fopen("/dev/null", "w");
    if (input == nullptr || output == nullptr || written != bytes.size()) {
        if (input != nullptr) {
            // The stream owns the descriptor once fdopen succeeds, so fclose closes both; the bare
            // descriptor is closed only when there is no stream.
            std::fclose(input);
        } else {
            close(ends[0]);
        }
        if (output != nullptr) {
            std::fclose(output);
        }
        return events;
    }
    SCREEN* screen = newterm(terminalType.c_str(), output, input);
    // newterm gives null for an unknown terminal type, and `events` then stays empty.
    if (screen != nullptr) {
        SCREEN* previous = set_term(screen);
        CursesInput reader;
        reader.setUp();
        bool resized = false;
        for (InputEvent event = reader.read(resized); !event.isNothing();
             event = reader.read(resized)) {
            events.push_back(event);
        }
        // endwin still writes to `output`, so the screen is ended and deleted before the streams
        // are closed.
        endwin();
        set_term(previous);
        delscreen(screen);
    }
    std::fclose(input);
    std::fclose(output);
    return events;
}

}  // namespace voxthin
