// voxthin-screendemo: the screen layout on the real terminal, without a conversion.
// Opens the windows, counts the "Completed: " line up in many small steps, shows each
// key (character and scan code, in hex) or mouse event on the message line, and closes
// the windows at ESC. The end-to-end tests drive it in tmux.
#include <chrono>
#include <cstdio>
#include <string>

#include "demo_screen.h"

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
    DemoScreen demo(size);
    Terminal& terminal = demo.terminal;
    ScreenLayout& layout = demo.layout;

    layout.openScreen();
    layout.showSourceRate(22222);
    layout.showFileSize(123456);
    for (std::int32_t count = 32; count <= FinalCount; ++count) {
        layout.showCompleted(count);
        terminal.flushIfDue();
    }

    for (;;) {
        if (const std::optional<int> status = demo.endStatus(ProgramName)) {
            return *status;
        }
        const InputEvent event = terminal.pollInput();
        if (event.isStop()) {
            continue;  // the checks above tell why
        }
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
