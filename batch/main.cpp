// voxthin-batch: converts voice files without the full-screen interface.
#include <malloc.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/batch_run.h"
#include "version/program_version.h"

namespace {

// Written only by the signal handler, read by the conversion between chunks.
volatile std::sig_atomic_t receivedSignal = 0;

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
            std::fputs(voxthin::batchUsageText().c_str(), stdout);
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
        // Unwinding has removed the temporary file of the conversion under way.
        std::fputs("voxthin-batch: out of memory\n", stderr);
        return 1;
    }
}
