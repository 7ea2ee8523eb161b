// voxthin: the full-screen program.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/command_line.h"
#include "control/interrupting_keys.h"
#include "control/run_sequence.h"
#include "convert/conversion_steps.h"
#include "convert/program_version.h"
#include "host/cell_screen.h"
#include "host/speakers.h"
#include "host/terminal.h"
#include "host/terminal_size.h"
#include "host/tick_clock.h"
#include "screen/window_kit.h"

namespace {
// A terminal that cannot be used ends the program as one too small for the layout does.
constexpr int NoUsableTerminalStatus = voxthin::TerminalTooSmallExitStatus;
}  // namespace

int main(int argc, char** argv) {
    using namespace voxthin;
    std::setlocale(LC_ALL, "");
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    switch (informationRequest(arguments)) {
        case InformationRequest::Help:
            printUsage(stdout);
            return 0;
        case InformationRequest::Version:
            std::fputs(versionText("voxthin").c_str(), stdout);
            return 0;
        case InformationRequest::None:
            break;
    }

    const TerminalSize size = measureTerminalSize();
    CellScreen cells(size.columns, size.rows);
    Terminal terminal(cells);
    MonotonicTickClock clock([&terminal] { terminal.flush(); });
    FileAccess files(NameRules::DosNames);
    const HostFiles host(NameRules::DosNames);
    ConversionJob job;

    // A termination signal ends the run at the next keyboard poll: the terminal is given
    // back (the signal did that already), a target that was never completed is removed,
    // and the status tells which signal it was. A terminal that could not be taken over
    // (an unknown terminal type) ends it too, with status 1: nothing can be shown or read.
    InterruptingKeys keys(terminal, [&] {
        const int signalNumber = terminal.arrivedSignal();
        const bool terminalFailed = !terminal.failure().empty();
        if (signalNumber == 0 && !terminalFailed) {
            return;
        }
        terminal.end();
        discardTarget(job, files, host);
        if (signalNumber != 0) {
            std::_Exit(128 + signalNumber);
        }
        std::fprintf(stderr, "voxthin: %s\n", terminal.failure().c_str());
        std::fflush(stderr);
        std::_Exit(NoUsableTerminalStatus);
    });
    WindowKit kit(cells, clock, keys);
    const std::unique_ptr<Speaker> speaker = makeSpeaker(STDOUT_FILENO);

    RunDevices devices{kit, keys, clock, *speaker, files, host, stdout, stderr};
    devices.screenRefusedStatus = TerminalTooSmallExitStatus;
    devices.leaveFullScreen = [&terminal] { terminal.end(); };
    // The check prints its one line itself.
    // The screen needs a terminal to draw on and to read keys from; without one the form
    // would wait for keys that never come.
    devices.screenFits = [size] {
        if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
            std::fputs(
                "voxthin: the full-screen program needs a terminal on standard input "
                "and output\n",
                stderr);
            return false;
        }
        return checkTerminalSize("voxthin", size, stderr) == 0;
    };
    const int status = runSequence(commandTailFromArguments(arguments), job, devices);
    terminal.end();
    // A signal after the last poll (during the closing tone, say) still decides the
    // status; the target is complete by then and stays.
    if (const int signalNumber = terminal.arrivedSignal(); signalNumber != 0) {
        return 128 + signalNumber;
    }
    return status;
}
