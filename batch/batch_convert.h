#pragma once
// One conversion of the batch converter: checks, then the same set-up, engine and
// finalisation as the full-screen program (or, for --quality high and the sources only it
// converts, the band-limited conversion of filtered_batch.h), into a temporary file in the
// target's directory that is renamed into place only when complete.
#include <csignal>
#include <cstdio>
#include <string>

#include "batch/batch_options.h"
#include "fileio/system_calls.h"

namespace voxthin {

enum class BatchFileStatus { Converted, Skipped, Failed, Interrupted };

struct BatchEnvironment {
    std::FILE* messages = stderr;  // refusals, notices, -v lines, the progress bar
    bool progressBar = false;      // only when `messages` is a terminal
    // Set by the signal handlers of the program to the signal's number; 0 until then.
    // An interrupted conversion leaves no temporary file behind.
    const volatile std::sig_atomic_t* interruption = nullptr;
    // Every system call on the source and the target goes through this seam, so that
    // tests can make any of them fail.
    SystemCalls* calls = &posixSystemCalls();
};

BatchFileStatus convertOneFile(const std::string& source, const std::string& target,
                               const BatchOptions& options, const BatchEnvironment& environment);

// Runs every conversion that the options name. Returns the exit status: 0 when every
// file converted or was skipped, 1 when any failed, 128 + the signal when interrupted.
int runBatch(const BatchOptions& options, const BatchEnvironment& environment);

}  // namespace voxthin
