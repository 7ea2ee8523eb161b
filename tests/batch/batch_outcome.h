#pragma once
// Runs of the batch inside a test, and what each said: in this process, or in a child
// process under a limit of open files, so that the limit ends with the run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "batch/batch_run.h"
#include "temp_dir.h"

namespace voxthin::testing {

struct BatchOutcome {
    int status = -1;       // what runBatch returned; -1 when a child did not exit
    std::string messages;  // the refusals and notices, one line each
};

// One run with `calls` for the host's calls.
inline BatchOutcome runBatchCapturing(const BatchOptions& options,
                                      SystemCalls& calls = posixSystemCalls()) {
    BatchEnvironment environment;
    environment.messages = std::tmpfile();
    environment.calls = &calls;
    BatchOutcome outcome;
    outcome.status = runBatch(options, environment);
    outcome.messages = takeText(environment.messages);
    return outcome;
}

// One run in a child process allowed `openFiles` descriptors; status 100 when the limit
// cannot be set.
inline BatchOutcome runBatchUnderOpenFileLimit(const BatchOptions& options, rlim_t openFiles,
                                               SystemCalls& calls = posixSystemCalls()) {
    std::FILE* messages = std::tmpfile();
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{openFiles, openFiles};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            _exit(100);
        }
        BatchEnvironment environment;
        environment.messages = messages;
        environment.calls = &calls;
        const int status = runBatch(options, environment);
        std::fflush(messages);
        _exit(status);
    }
    int waited = 0;
    waitpid(child, &waited, 0);
    BatchOutcome outcome;
    outcome.status = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    outcome.messages = takeText(messages);
    return outcome;
}

}  // namespace voxthin::testing
