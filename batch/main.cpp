// voxthin-batch: converts voice files without the full-screen interface.
#include <malloc.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "batch/batch_messages.h"
#include "batch/batch_options.h"
#include "batch/batch_run.h"
#include "version/program_version.h"

namespace {

// Written only by the signal handler, read by the conversions between chunks on every
// worker thread: atomic, and lock-free, as a handler may only touch such a variable.
std::atomic<int> receivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void recordSignal(int signalNumber) {
    receivedSignal = signalNumber;
}

void catchTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = recordSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signalNumber, &action, nullptr);
    }
    // A target larger than the process may write then fails with EFBIG, which is
    // reported like any failed write, instead of the signal ending the program silently.
    std::signal(SIGXFSZ, SIG_IGN);
}

// Asked at every redraw, so that a resized terminal gets lines of its new width.
int standardErrorColumns() {
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return 80;
    }
    return size.ws_col;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const voxthin::ParsedBatchArguments parsed = voxthin::parseBatchArguments(arguments);
    switch (parsed.command) {
        case voxthin::BatchCommand::Help:
            std::fputs(voxthin::batchUsageText(voxthin::batchSourceFormatsText()).c_str(), stdout);
            return 0;
        case voxthin::BatchCommand::Version:
            std::fputs(voxthin::versionText("voxthin-batch").c_str(), stdout);
            return 0;
        case voxthin::BatchCommand::UsageError:
            std::fprintf(stderr, "voxthin-batch: %s\n%s", parsed.error.c_str(),
                         voxthin::BatchUsageHint);
            return 2;
        case voxthin::BatchCommand::Convert:
            break;
    }
    catchTerminationSignals();
    // Each file's buffers of a mebibyte come from the host and go back to it when the file
    // is done: glibc would otherwise raise this threshold after the first of them and keep
    // the later ones in its heap, whose pieces add up over thousands of files. A hint: if it
    // is refused, only memory use differs.
    (void)mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // One heap for every thread. A thread's own heap reserves 64 MiB of address space;
    // under a limit that refuses it, that thread's allocations fail although memory is at
    // hand, past the check that the filter makes before each of libsoxr's allocating calls
    // (libsoxr does not check its own). Once running, a conversion allocates little, so
    // the threads hardly ever wait for the heap. Refused, the option changes nothing.
    (void)mallopt(M_ARENA_MAX, 1);
    voxthin::BatchEnvironment environment;
    environment.messages = stderr;
    environment.report = stdout;
    environment.interruption = &receivedSignal;
    voxthin::RunTerminal terminal;
    if (isatty(STDERR_FILENO) == 1) {
        terminal.terminal = stderr;
        terminal.columns = standardErrorColumns;
    }
    try {
        return voxthin::runBatch(parsed.options, environment, terminal);
    } catch (const std::bad_alloc&) {
        // Wherever it came, our own allocation or a library's that was checked: unwinding
        // has removed the temporary file of the conversion under way.
        const voxthin::Failure failure =
            voxthin::ownFailure(voxthin::FailedStep::None, {}, voxthin::FailureReason::OutOfMemory);
        std::fprintf(stderr, "voxthin-batch: %s\n", voxthin::batchFailureText(failure).c_str());
        return 1;
    }
}
