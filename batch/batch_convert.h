#pragma once
// One conversion of the batch converter: checks, then the same set-up and conversion as
// the full-screen program (conversion/source_conversion.h), into a temporary file in the
// target's directory that is renamed into place only when complete.
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/batch_messages.h"
#include "batch/batch_options.h"
#include "fileio/name_matching.h"
#include "fileio/system_calls.h"

namespace voxthin {

enum class BatchFileStatus { Converted, Skipped, Failed, Interrupted };

class RunProgress;

struct HeldLines {
    struct Line {
        std::FILE* stream;
        std::string text;
    };
    std::vector<Line> lines;
    bool lackedResources = false;
};

struct BatchEnvironment {
    std::FILE* messages = stderr;  // refusals and notices, one line each
    std::FILE* report = stdout;    // the -v lines and their summary
    // The run's progress line on a terminal, or none. The conversion tells it how far it
    // has read file number `progressFile` of the run, and writes every line through it.
    RunProgress* progress = nullptr;
    std::size_t progressFile = 0;
    // Set by the signal handlers of the program to the signal's number; 0 until then.
    // Atomic: the workers of a run read it while the handler writes it. An interrupted
    // conversion leaves no temporary file behind.
    const std::atomic<int>* interruption = nullptr;
    // Every system call on the source and the target goes through this seam, so that
    // tests can make any of them fail.
    SystemCalls* calls = &posixSystemCalls();
    // The output directory (-o), held open by the run for as long as it converts, in
    // which every target is made; -1 where each target's directory is opened by its name.
    int outputDirectory = -1;
    // How the output directory's file system matches names, asked once for the run.
    NameMatching outputMatching = NameMatching::Exact;
    // Where set, this file's lines are held here rather than written, with whether a
    // failure came of the process's limits (batch_jobs.h), so that a conversion that
    // others crowded out can be tried again alone without a word of its first try.
    HeldLines* held = nullptr;

    // Whether a signal has come.
    bool interrupted() const { return interruption != nullptr && *interruption != 0; }
};

// Writes one line (ending with a line break) to `stream` in one piece, so that lines of
// conversions that run at once never mix, and with the progress line out of its way;
// or holds it, where the environment holds lines.
void writeBatchLine(const BatchEnvironment& environment, std::FILE* stream,
                    const std::string& line);

// The line that says why a file is not converted, in the words of batch_messages.h.
void reportFailure(const BatchEnvironment& environment, const Failure& failure,
                   BatchStage stage = BatchStage::Converting);

// Writes the lines held, in their order, and forgets them.
void writeHeldLines(const BatchEnvironment& environment, HeldLines& held);

BatchFileStatus convertOneFile(const std::string& source, const std::string& target,
                               const BatchOptions& options, const BatchEnvironment& environment);

}  // namespace voxthin
