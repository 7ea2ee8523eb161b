#pragma once
// Keys for the dialog tests as terminals send them, read through the program's decoder.
#include <string_view>

#include "host/input_decoder.h"
#include "key_script.h"

namespace voxthin {

// What the program reads when a terminal sends `bytes` at once and then pauses.
inline Events fromTerminal(std::string_view bytes) {
    return decodeInput(bytes);
}

// Home and End as the terminals in use send them: xterm, xterm's application mode, the
// Linux console, tmux, screen and PuTTY, rxvt.
struct HomeAndEnd {
    const char* terminal;
    const char* home;
    const char* end;
};
inline const HomeAndEnd HomeAndEndOfTerminals[] = {
    {"xterm", "\033[H", "\033[F"},
    {"xterm, application mode", "\033OH", "\033OF"},
    {"linux, tmux, screen, PuTTY", "\033[1~", "\033[4~"},
    {"rxvt", "\033[7~", "\033[8~"},
};

}  // namespace voxthin
