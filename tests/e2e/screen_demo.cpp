// voxthin-screendemo: the screen layout on the real terminal, without a conversion.
// Opens the windows, counts the "Completed: " line up in many small steps, shows each
// key (character and scan code, in hex) or mouse event on the message line, and closes
// the windows at ESC. The end-to-end tests drive it in tmux.
#include <chrono>
#include <cstdio>
#include <string>

#include "host/cell_screen.h"
#include "host/terminal.h"
#include "host/terminal_size.h"
#include "host/tick_clock.h"
#include "screen/screen_layout.h"
#include "screen/window_kit.h"

namespace {

constexpr const char* ProgramName = "voxthin-screendemo";
constexpr std::int32_t FinalCount = 100000;
constexpr std::size_t MessageWidth = 19;  // as wide as "Press [ESC] to Exit"

std::string describe(const voxthin::InputEvent& event) {
    char text[32];
    if (event.isKey()) {
        std::snprintf(text, sizeof text, "Key %02X %02X", event.key.character, event.key.scanCode);
    } else {
        const char* action = event.mouse.action == voxthin::MouseAction::Press  ? "press"
                             : event.mouse.action == voxthin::MouseAction::Drag ? "drag"
                                                                                : "release";
        std::snprintf(text, sizeof text, "%s %d,%d", action, event.mouse.column, event.mouse.row);
    }
    std::string line(text);
    line.resize(MessageWidth, ' ');
    return line;
}

}  // namespace

int main() {
    using namespace voxthin;
    const TerminalSize size = measureTerminalSize();
    if (const int status = checkTerminalSize(ProgramName, size, stderr); status != 0) {
        return status;
    }
    CellScreen cells(size.columns, size.rows);
    Terminal terminal(cells);
    MonotonicTickClock clock([&terminal] { terminal.flush(); });
    WindowKit kit(cells, clock, terminal);
    std::int16_t mode = 4;
    kit.initWindowKit(mode);
    ScreenLayout layout(kit);

    layout.openScreen();
    layout.showSourceRate(22222);
    layout.showFileSize(123456);
    for (std::int32_t count = 32; count <= FinalCount; ++count) {
        layout.showCompleted(count);
        terminal.flushIfDue();
    }

    for (;;) {
        if (const int signalNumber = terminal.arrivedSignal(); signalNumber != 0) {
            terminal.end();
            std::fprintf(stderr, "%s: ended by signal %d\n", ProgramName, signalNumber);
            return 128 + signalNumber;
        }
        if (!terminal.failure().empty()) {
            std::fprintf(stderr, "%s: %s\n", ProgramName, terminal.failure().c_str());
            return 2;
        }
        const InputEvent event = terminal.pollInput();
        if (event.isNothing()) {
            terminal.waitForInput(std::chrono::milliseconds(100));
            continue;
        }
        if (event.isKey() && event.key.character == KeyCharacter::Escape) {
            break;
        }
        layout.showMessageLine(describe(event));
    }

    layout.closeScreen();
    terminal.flush();
    terminal.end();
    std::printf("%s: closed\n", ProgramName);
    return 0;
}
