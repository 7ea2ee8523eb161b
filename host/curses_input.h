#pragma once
// Keys and mouse events read through curses' keypad mode, turned into PC keys. The
// terminal's byte sequences are decoded by curses from the terminal description
// (including its names for the modified keys, kLFT5, kRIT5, kEND5, ...); this layer
// only names the results in PC terms. No curses header is needed to use it.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_source.h"

namespace voxthin {

// ESC alone acts after this long without a following byte of a key sequence.
constexpr int EscapeDelayMilliseconds = 25;

// The codes that curses gives at run time to the modified keys it knows; -1 where the
// terminal has none.
struct ModifiedKeyCodes {
    int ctrlLeft = -1;
    int ctrlRight = -1;
    int ctrlEnd = -1;
    int ctrlHome = -1;
    int ctrlPgUp = -1;
    int ctrlPgDn = -1;
};

// The PC key for one result of curses' wide-character read: a key code of curses when
// `isKeyCode`, else a character (a Unicode code point; 128..255 from a terminal that
// does not speak UTF-8 are taken as Latin-1). Nothing for keys without a PC meaning and
// for characters that code page 437 lacks. Backspace (and DEL, 127, which terminals send
// for it) is character 8; Enter on the keypad is 13.
InputEvent keyOfCursesInput(bool isKeyCode, std::uint32_t value, const ModifiedKeyCodes& codes);

// Reading from the current curses screen.
class CursesInput {
  public:
    // Single keys without echo (Enter as 13), keypad mode, reads that do not wait, the
    // short ESC delay and the left mouse button on the current screen; looks up (or
    // defines, in the form xterm sends them) the modified keys.
    void setUp();
    // The next event, or nothing when none waits. `resized` is set when the terminal
    // changed its size meanwhile (the caller redraws).
    InputEvent read(bool& resized);
    const ModifiedKeyCodes& modifiedKeyCodes() const { return codes_; }

  private:
    void takeMouseEvents();

    ModifiedKeyCodes codes_;
    bool buttonDown_ = false;
    // Mouse events that arrived together, oldest first.
    std::deque<InputEvent> pending_;
};

// Everything that a terminal of type `terminalType` would deliver as input for `bytes`,
// decoded as CursesInput decodes it, on a private curses screen that reads from a pipe.
// Empty when the terminal type is unknown. For tests of the key tables.
std::vector<InputEvent> decodeTerminalBytes(std::string_view bytes,
                                            const std::string& terminalType);

}  // namespace voxthin
