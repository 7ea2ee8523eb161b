#include "batch/batch_run.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "batch/batch_jobs.h"
#include "batch/batch_messages.h"
#include "batch/batch_progress.h"
#include "fileio/failure.h"
#include "fileio/file_access.h"
#include "fileio/name_matching.h"
#include "fileio/replacement_file.h"
#include "sound/sndfile_library.h"
#include "sound/soxr_library.h"

namespace voxthin {
namespace {

struct PlannedFile {
    std::string source;
    std::string target;
};

void tell(const BatchEnvironment& environment, const std::string& line) {
    writeBatchLine(environment, environment.messages, "voxthin-batch: " + line + "\n");
}

// Opens the output directory once for the run, to be lent to every target: a directory
// that every target would fail in is one error, said once, not one a file. Only to say it
// early: each target's own creation in it is checked all the same.
bool openOutputDirectory(const std::string& path, HeldDirectory& held,
                         const BatchEnvironment& environment) {
    SystemCalls& calls = *environment.calls;
    Failure failure;
    if (const int error = held.open(path); error != 0) {
        // The open cannot tell a name that is no directory from a path through a file.
        struct stat info {};
        if (error == ENOTDIR && calls.stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
            failure = ownFailure(FailedStep::UseDirectory, path, FailureReason::NotADirectory);
        } else {
            failure = hostFailure(FailedStep::UseDirectory, path, error);
        }
    } else if (calls.faccessat(held.fd(), ".", W_OK | X_OK, 0) != 0) {
        failure =
            ownFailure(FailedStep::UseDirectory, path, FailureReason::DirectoryRefused, errno);
    } else {
        return true;
    }
    tell(environment, batchFailureText(failure));
    return false;
}

// Two sources of the same file name would write one target, the second over the first;
// in a directory that takes names in any case as one (FAT, say), so would "song.voc" and
// "SONG.VOC". The targets of a run share the output directory, so the names decide.
bool targetsDistinct(const std::vector<PlannedFile>& files, const BatchEnvironment& environment) {
    std::vector<std::string> targets;
    for (const PlannedFile& file : files) {
        targets.push_back(file.target);
    }
    const std::vector<std::size_t> first = firstOfEachEntry(targets, environment.outputMatching);
    bool distinct = true;
    for (std::size_t at = 0; at < files.size(); ++at) {
        if (first[at] != at) {
            const PlannedFile& earlier = files[first[at]];
            tell(environment, printableFileName(earlier.source) + " and " +
                                  printableFileName(files[at].source) +
                                  " would both be written to " + printableFileName(earlier.target) +
                                  "; nothing is converted");
            distinct = false;
        }
    }
    return distinct;
}

std::vector<PlannedFile> planFiles(const BatchOptions& options) {
    std::vector<PlannedFile> files;
    for (const std::string& source : options.sources) {
        files.push_back(
            {source, options.outputDir.empty()
                         ? options.target
                         : targetInDirectory(options.outputDir, source, options.typeOf({}))});
    }
    return files;
}

std::unique_ptr<RunProgress> makeProgress(const std::vector<PlannedFile>& files,
                                          const BatchEnvironment& environment,
                                          const RunTerminal& display) {
    if (display.terminal == nullptr) {
        return nullptr;
    }
    std::vector<std::uint64_t> sizes;
    std::vector<std::string> names;
    for (const PlannedFile& file : files) {
        struct stat info {};
        const bool sized = environment.calls->stat(file.source.c_str(), &info) == 0 &&
                           S_ISREG(info.st_mode) && info.st_size > 0;
        sizes.push_back(sized ? static_cast<std::uint64_t>(info.st_size) : 0);
        names.push_back(file.source);
    }
    return std::make_unique<RunProgress>(display.terminal, display.columns, std::move(sizes),
                                         std::move(names));
}

// Loads the libraries that conversions of the run will need before they run at once: a
// load is done once for the process and kept, and one that found no descriptor free
// while other conversions held theirs would fail every file after it. Only those that
// one at a time would load too (the filter's for a band-limited run, libsndfile's for a
// target of another type), so that a run at once maps no more than one at a time; a
// source of another type loads libsndfile when it comes, as it does one at a time.
// Memory that a load lacks is each file's to report, as it is one at a time.
void loadLibrariesOnce(const BatchOptions& options, const std::vector<PlannedFile>& files) {
    std::string why;
    try {
        if (options.quality != ConversionQuality::Exact) {
            (void)soxrLibrary(why);
        }
        if (std::any_of(files.begin(), files.end(), [&](const PlannedFile& file) {
                return options.typeOf(file.target) != TargetType::Voc;
            })) {
            (void)sndfileLibrary(why);
        }
    } catch (const std::bad_alloc&) {
    }
}

// Conversions at once: as asked, or one for each processor; never more than the files.
unsigned workerCount(const BatchOptions& options, unsigned processors, std::size_t files) {
    const unsigned wanted = options.jobs > 0 ? static_cast<unsigned>(options.jobs) : processors;
    return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(wanted, files)));
}

}  // namespace

int runBatch(const BatchOptions& options, const BatchEnvironment& given,
             const RunTerminal& display) {
    const auto started = std::chrono::steady_clock::now();
    BatchEnvironment environment = given;
    if (options.target == StandardStreamName) {
        // Standard output holds the target; the -v lines go with the messages.
        environment.report = environment.messages;
        if (::isatty(STDOUT_FILENO) == 1) {
            tell(environment,
                 batchFailureText(ownFailure(FailedStep::Create, StandardOutputShownName,
                                             FailureReason::TargetIsTerminal)));
            return 1;
        }
    }
    // What a person would type at a terminal is no voice file: rather than wait for it
    // behind a progress line at 0 %, the run says so, as it does of a terminal for the
    // target.
    if (std::find(options.sources.begin(), options.sources.end(), StandardStreamName) !=
            options.sources.end() &&
        ::isatty(STDIN_FILENO) == 1) {
        tell(environment, batchFailureText(ownFailure(FailedStep::Open, StandardInputShownName,
                                                      FailureReason::SourceIsTerminal)));
        return 1;
    }
    // Every source and target of the run opens above the handles of the devices at once.
    const DeviceHandlesHeld devices;
    const std::vector<PlannedFile> files = planFiles(options);
    // Looked up by its name once for the run, and open until every target is in place.
    HeldDirectory outputDirectory(*environment.calls);
    if (!options.outputDir.empty()) {
        if (!openOutputDirectory(options.outputDir, outputDirectory, environment)) {
            return 1;
        }
        environment.outputDirectory = outputDirectory.fd();
        environment.outputMatching = nameMatchingOf(*environment.calls, outputDirectory.fd());
    }
    if (!targetsDistinct(files, environment)) {
        return 1;
    }

    const std::unique_ptr<RunProgress> progress = makeProgress(files, environment, display);
    std::vector<BatchFileStatus> statuses(files.size(), BatchFileStatus::Skipped);
    // Not vector<bool>: its elements share bytes, and workers set them at once.
    std::vector<std::uint8_t> attempted(files.size(), 0);
    std::atomic<std::size_t> nextFile{0};
    std::exception_ptr failure;
    std::mutex failureMutex;

    // Each conversion runs on one thread: as many at once as asked (or one for each
    // processor), and no more than the process's descriptors and address space hold.
    const unsigned wanted = workerCount(options, usableProcessors(), files.size());
    if (wanted > 1) {
        loadLibrariesOnce(options, files);
    }
    const unsigned jobs = jobsThatFit(wanted, measureJobRoom(*environment.calls));
    JobGate gate(jobs);

    // One try of a file, its lines held. Memory that the file's conversion cannot have
    // fails that file, which is named; the run goes on.
    auto tryFile = [&](std::size_t at, BatchEnvironment& own, HeldLines& held) {
        own.held = &held;
        try {
            return convertOneFile(files[at].source, files[at].target, options, own);
        } catch (const std::bad_alloc&) {
            // Unwinding has removed what the conversion made.
            reportFailure(
                own, ownFailure(FailedStep::None, files[at].source, FailureReason::OutOfMemory));
            return BatchFileStatus::Failed;
        }
    };
    // Each worker takes the next file until none is left or a signal came. Conversions
    // share nothing but the streams, whose lines writeBatchLine keeps whole. A file that
    // failed for want of descriptors or memory while others might have held them is
    // tried again alone, and only the lines of its last try are written.
    auto work = [&] {
        try {
            for (std::size_t at = nextFile++; at < files.size() && !environment.interrupted();
                 at = nextFile++) {
                BatchEnvironment own = environment;
                own.progress = progress.get();
                own.progressFile = at;
                if (progress) {
                    progress->fileStarted(at);
                }
                attempted[at] = 1;
                HeldLines held;
                gate.enter();
                BatchFileStatus status = tryFile(at, own, held);
                if (status == BatchFileStatus::Failed && held.lackedResources && jobs > 1) {
                    held = HeldLines{};
                    gate.enterAlone();
                    status = tryFile(at, own, held);
                }
                gate.leave();
                statuses[at] = status;
                writeHeldLines(own, held);
                if (progress) {
                    progress->fileFinished(at);
                }
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureMutex);
            failure = std::current_exception();
            nextFile = files.size();
        }
    };
    // This thread is one of the workers. A thread that cannot be started leaves its files
    // to the workers that run: the targets and statuses are the same for any number.
    std::vector<std::thread> threads;
    for (unsigned n = 1; n < jobs; ++n) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }

    std::size_t converted = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;
    bool anyInterrupted = false;
    for (std::size_t at = 0; at < files.size(); ++at) {
        if (attempted[at] == 0) {
            continue;
        }
        switch (statuses[at]) {
            case BatchFileStatus::Converted:
                ++converted;
                break;
            case BatchFileStatus::Skipped:
                ++skipped;
                break;
            case BatchFileStatus::Failed:
                ++failed;
                break;
            case BatchFileStatus::Interrupted:
                anyInterrupted = true;
                break;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (progress) {
        progress->finish();
    }
    // For a log in full; on the terminal in its width.
    if (options.verbose) {
        writeBatchLine(environment, environment.report,
                       formatRunSummary(converted, skipped, failed, seconds) + "\n");
    } else if (progress) {
        writeBatchLine(
            environment, display.terminal,
            formatRunSummary(converted, skipped, failed, seconds, display.columns()) + "\n");
    }
    // The status after a signal says what became of the targets: a run that the signal
    // cut short (a target given up, or a file never started) ends with 128 + the signal;
    // one whose every target was in place by then ends as it would have without it.
    const bool allStarted =
        std::all_of(attempted.begin(), attempted.end(), [](std::uint8_t at) { return at != 0; });
    if ((anyInterrupted || (environment.interrupted() && !allStarted)) &&
        environment.interruption != nullptr) {
        return 128 + static_cast<int>(*environment.interruption);
    }
    return failed > 0 ? 1 : 0;
}

}  // namespace voxthin
