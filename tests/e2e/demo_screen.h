#pragma once
// What the demo programs share: the terminal, clock, window kit and layout, set up as the
// full-screen program sets them up, and the end after a signal or a terminal that could
// not be used.
#include <cstdint>
#include <cstdio>
#include <optional>

#include "host/cell_screen.h"
#include "host/terminal.h"
#include "host/terminal_size.h"
#include "host/tick_clock.h"
#include "screen/screen_layout.h"
#include "screen/window_kit.h"

namespace voxthin {

struct DemoScreen {
    explicit DemoScreen(TerminalSize size)
        : cells(size.columns, size.rows),
          terminal(cells),
          clock([this] { terminal.flush(); }),
          kit(cells, clock, terminal),
          layout(kit) {
        std::int16_t mode = 4;
        kit.initWindowKit(mode);
    }
    DemoScreen(const DemoScreen&) = delete;
    DemoScreen& operator=(const DemoScreen&) = delete;

    // The exit status once a signal arrived (128 + its number) or the terminal could not
    // be used (2), having said so on standard error; nothing while the demo may go on.
    std::optional<int> endStatus(const char* program) {
        if (const int signalNumber = terminal.arrivedSignal(); signalNumber != 0) {
            terminal.end();
            std::fprintf(stderr, "%s: ended by signal %d\n", program, signalNumber);
            return 128 + signalNumber;
        }
        if (terminal.refusal() != Terminal::Refusal::None) {
            std::fprintf(stderr, "%s: the terminal cannot be used\n", program);
            return 2;
        }
        return std::nullopt;
    }

    CellScreen cells;
    Terminal terminal;
    MonotonicTickClock clock;
    WindowKit kit;
    ScreenLayout layout;
};

}  // namespace voxthin
