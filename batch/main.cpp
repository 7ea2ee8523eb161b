// voxthin-batch: converts voice files without the full-screen interface.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "batch/batch_convert.h"
#include "batch/batch_options.h"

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

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const voxthin::ParsedBatchArguments parsed = voxthin::parseBatchArguments(arguments);
    switch (parsed.command) {
        case voxthin::BatchCommand::Help:
            std::fputs(voxthin::batchUsageText().c_str(), stdout);
            return 0;
        case voxthin::BatchCommand::Version:
            std::printf("voxthin-batch %s\n", VOXTHIN_VERSION);
            return 0;
        case voxthin::BatchCommand::UsageError:
            std::fprintf(stderr, "voxthin-batch: %s\n%s", parsed.error.c_str(),
                         voxthin::batchUsageText().c_str());
            return 2;
        case voxthin::BatchCommand::Convert:
            break;
    }
    catchTerminationSignals();
    voxthin::BatchEnvironment environment;
    environment.messages = stderr;
    environment.progressBar = isatty(STDERR_FILENO) == 1;
    environment.interruption = &receivedSignal;
    try {
        return voxthin::runBatch(parsed.options, environment);
    } catch (const std::bad_alloc&) {
        // Unwinding has removed the temporary file of the conversion under way.
        std::fputs("voxthin-batch: out of memory\n", stderr);
        return 1;
    }
}
