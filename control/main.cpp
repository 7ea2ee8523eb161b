// voxthin: the full-screen program.
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "control/command_line.h"
#include "control/failure_report.h"
#include "control/run_sequence.h"
#include "convert/conversion_job.h"
#include "fileio/host_files.h"
#include "host/cell_screen.h"
#include "host/speakers.h"
#include "host/terminal.h"
#include "host/terminal_size.h"
#include "host/tick_clock.h"
#include "screen/window_kit.h"
#include "version/program_version.h"

#if defined(__SANITIZE_ADDRESS__)
#define VOXTHIN_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOXTHIN_LEAK_CHECKED 1
#endif
#endif
#ifdef VOXTHIN_LEAK_CHECKED
// Curses keeps what it allocated for a terminal type it then refused, with no call to give
// it back; the program ends normally after that, so the leak checker would report it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libtinfo.so\n";
}
// The one line on standard error stays the only one.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif

namespace {

// A lack of memory ends on the error path, wherever it came.
int reportOutOfMemory() {
    const voxthin::Failure failure =
        voxthin::ownFailure(voxthin::FailedStep::None, {}, voxthin::FailureReason::OutOfMemory);
    std::fprintf(stderr, "voxthin: %s\n", voxthin::runFailureText(failure).c_str());
    return voxthin::ExitFileFailure;
}

// Why the terminal cannot be used, as the failure value tells it.
voxthin::Failure terminalFailure(const voxthin::Terminal& terminal) {
    using voxthin::FailureReason;
    using Refusal = voxthin::Terminal::Refusal;
    FailureReason reason = FailureReason::TerminalTypeUnknown;
    switch (terminal.refusal()) {
        case Refusal::NoTerminal:
            reason = FailureReason::NoTerminal;
            break;
        case Refusal::ModesUnreadable:
            reason = FailureReason::TerminalModesUnreadable;
            break;
        case Refusal::NoCursorAddressing:
            reason = FailureReason::TerminalTypeCannotAddress;
            break;
        case Refusal::NoColourNorReverse:
            reason = FailureReason::TerminalTypeWithoutColour;
            break;
        case Refusal::OutOfMemory:
            reason = FailureReason::OutOfMemory;
            break;
        case Refusal::None:
        case Refusal::UnknownType:
            break;
    }
    voxthin::Failure failure =
        voxthin::ownFailure(voxthin::FailedStep::None, {}, reason, terminal.refusalError());
    const char* type = std::getenv("TERM");
    failure.detail = type != nullptr ? type : "";
    return failure;
}

// A terminal that cannot be used ends the program as one too small for the layout does.
constexpr int NoUsableTerminalStatus = voxthin::TerminalTooSmallExitStatus;

// The full-screen program. Returns its exit status.
int runProgram(const std::vector<std::string>& arguments) {
    using namespace voxthin;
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
    // The form looks every name up once; the conversion takes the host paths it found.
    FileAccess files(NameRules::HostNames);
    const HostFiles host(NameRules::DosNames);
    ConversionJob job;
    WindowKit kit(cells, clock, terminal);
    const std::unique_ptr<Speaker> speaker = makeSpeaker(STDOUT_FILENO);

    RunDevices devices{kit, terminal, clock, *speaker, files, host, stdout, stderr};
    devices.screenRefusedStatus = TerminalTooSmallExitStatus;
    devices.leaveFullScreen = [&terminal] { terminal.end(); };
    // A termination signal, or a terminal that could not be taken over (an unknown
    // terminal type), ends the run at the next keyboard poll; the status tells which
    // signal it was, or is 1 with one line that says what is wrong with the terminal.
    devices.stoppedStatus = [&terminal] {
        terminal.end();
        if (const int signalNumber = terminal.arrivedSignal(); signalNumber != 0) {
            return 128 + signalNumber;
        }
        if (terminal.refusal() == Terminal::Refusal::OutOfMemory) {
            return reportOutOfMemory();
        }
        if (terminal.refusal() != Terminal::Refusal::None) {
            std::fprintf(stderr, "voxthin: %s\n",
                         runFailureText(terminalFailure(terminal)).c_str());
        }
        return NoUsableTerminalStatus;
    };
    // The screen needs a terminal to draw on and to read keys from; without one the form
    // would wait for keys that never come. The check prints its one line itself.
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
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // With memory too short for the program's first allocations, the C++ runtime has
    // none left to throw std::bad_alloc with either and would end the program without a
    // word: that is found out here, before anything else is allocated.
    constexpr std::size_t StartingMemory = 256 * 1024;
    void* probe = std::malloc(StartingMemory);
    if (probe == nullptr) {
        return reportOutOfMemory();
    }
    std::free(probe);
    std::setlocale(LC_ALL, "");
    // A target larger than the process may write then fails with EFBIG, which the run
    // reports like any failed write, instead of the signal ending the program silently.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return runProgram(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        // Unwinding has given the terminal back and removed what the run made.
        return reportOutOfMemory();
    }
}
