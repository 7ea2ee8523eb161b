#pragma once
// A whole run of the batch converter: the checks that stop it before any file is touched,
// the conversions one at a time or several at once, and what the run shows on a
// terminal (the progress line and the summary).
#include <cstdio>
#include <functional>

#include "batch/batch_convert.h"
#include "batch/batch_options.h"

namespace voxthin {

struct RunTerminal {
    // The terminal that gets the progress line and the summary: the program's standard
    // error when it is one, else none, and then there is neither.
    std::FILE* terminal = nullptr;
    std::function<int()> columns = [] { return 80; };
};

// Runs every conversion that the options name. Returns the exit status: 0 when every
// file converted or was skipped, 1 when any failed or the run was refused (an output
// directory that cannot be used, two sources for one target), 128 + the signal when
// interrupted. The statuses and the bytes of the targets do not depend on options.jobs.
int runBatch(const BatchOptions& options, const BatchEnvironment& environment,
             const RunTerminal& display = {});

}  // namespace voxthin
