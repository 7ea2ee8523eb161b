// The batch converter's lines for the failures that are easy to word wrongly: each case
// with its exact line and status, the source unchanged and nothing left behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "batch/batch_run.h"
#include "convert/voc_writer.h"
#include "temp_dir.h"
#include "tests/fileio/fault_injecting_system_calls.h"

namespace voxthin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::FaultInjectingSystemCalls;
using testing::SystemCall;

struct BatchResult {
    int status = 0;
    std::string messages;
};

struct ReasonCase {
    const char* what;
    // Sets the case up in `dir` and its faults on `calls`; gives the options to run.
    std::function<BatchOptions(const testing::TempDir& dir, FaultInjectingSystemCalls& calls)> make;
    int status;
    const char* line;   // after "voxthin-batch: ", with DIR for the directory's path
    int openFiles = 0;  // the limit of open files to run under; 0: the usual one
};

BatchOptions convertSong(const testing::TempDir& dir, const std::string& target) {
    testing::writeBytes(dir.file("SONG.VOC"), makeVocFile(211, makeRamp(3000)));
    BatchOptions options;
    options.rate = 11000;
    options.jobs = 1;
    options.sources = {dir.file("SONG.VOC")};
    options.target = target.empty() ? target : dir.file(target);
    return options;
}

BatchResult runOnce(const BatchOptions& options, SystemCalls& calls) {
    BatchEnvironment environment;
    environment.messages = std::tmpfile();
    environment.calls = &calls;
    BatchResult run;
    run.status = runBatch(options, environment);
    run.messages = testing::takeText(environment.messages);
    return run;
}

// In a child process under a limit of `openFiles` descriptors, so that the limit ends
// with the run. A run without the limit comes first: the sanitizers' type checks then
// know every type the limited run meets, and need no descriptor of their own for it.
BatchResult runLimited(const BatchOptions& options, SystemCalls& calls, int openFiles) {
    BatchOptions unlimited = options;
    unlimited.target += ".unlimited";
    EXPECT_EQ(runOnce(unlimited, calls).status, 0);
    std::filesystem::remove(unlimited.target);
    std::FILE* messages = std::tmpfile();
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{static_cast<rlim_t>(openFiles), static_cast<rlim_t>(openFiles)};
        setrlimit(RLIMIT_NOFILE, &limit);
        BatchEnvironment environment;
        environment.messages = messages;
        environment.calls = &calls;
        const int status = runBatch(options, environment);
        std::fflush(messages);
        _exit(status);
    }
    int waited = 0;
    waitpid(child, &waited, 0);
    BatchResult run;
    run.status = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    run.messages = testing::takeText(messages);
    return run;
}

TEST(BatchReasons, EachFailureIsWordedByItsOwnReason) {
    const ReasonCase cases[] = {
        {"too few descriptors for the source",
         [](const auto& dir, auto&) { return convertSong(dir, "OUT.VOC"); }, 1,
         "DIR/SONG.VOC: cannot be read: too many open files", 5},
        {"no descriptor left on the host",
         [](const auto& dir, auto& calls) {
             calls.failCall(SystemCall::Open, 1, ENFILE);
             return convertSong(dir, "OUT.VOC");
         },
         1, "DIR/SONG.VOC: cannot be read: too many open files"},
        {"an empty target name", [](const auto& dir, auto&) { return convertSong(dir, ""); }, 1,
         "the target's name is empty"},
        {"an empty source name",
         [](const auto& dir, auto&) {
             BatchOptions options = convertSong(dir, "OUT.VOC");
             options.sources = {""};
             return options;
         },
         1, "a source's name is empty"},
        {"a directory that refuses a new file",
         [](const auto& dir, auto& calls) {
             calls.failCall(SystemCall::Openat, 1, EACCES);
             return convertSong(dir, "OUT.VOC");
         },
         1, "DIR: cannot be written in: Permission denied"},
        {"a read-only file system, which --force cannot help",
         [](const auto& dir, auto& calls) {
             testing::writeBytes(dir.file("OUT.VOC"), {1, 2, 3});
             calls.failCall(SystemCall::Faccessat, 1, EROFS);
             return convertSong(dir, "OUT.VOC");
         },
         1, "DIR/OUT.VOC: cannot be replaced: Read-only file system"},
        {"an immutable target, which --force cannot help",
         [](const auto& dir, auto& calls) {
             testing::writeBytes(dir.file("OUT.VOC"), {1, 2, 3});
             calls.failCall(SystemCall::Faccessat, 1, EPERM);
             return convertSong(dir, "OUT.VOC");
         },
         1, "DIR/OUT.VOC: cannot be replaced: Operation not permitted"},
        {"a target without write permission, which --force replaces",
         [](const auto& dir, auto&) {
             testing::writeBytes(dir.file("OUT.VOC"), {1, 2, 3});
             fs::permissions(dir.file("OUT.VOC"), fs::perms::owner_read);
             return convertSong(dir, "OUT.VOC");
         },
         1, "DIR/OUT.VOC: cannot be replaced without --force: Permission denied"},
        {"memory that runs out while the source is looked at",
         [](const auto& dir, auto& calls) {
             calls.failCall(SystemCall::Read, 1, ENOMEM);
             return convertSong(dir, "OUT.VOC");
         },
         1, "DIR/SONG.VOC: cannot be read: out of memory"},
    };
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        FaultInjectingSystemCalls calls;
        const BatchOptions options = c.make(dir, calls);
        const auto before = testing::entryNames(dir.path());
        const BatchResult run =
            c.openFiles > 0 ? runLimited(options, calls, c.openFiles) : runOnce(options, calls);
        std::string line = std::string("voxthin-batch: ") + c.line + "\n";
        if (const auto at = line.find("DIR"); at != std::string::npos) {
            line.replace(at, 3, dir.path().string());
        }
        EXPECT_EQ(run.messages, line);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(testing::entryNames(dir.path()), before);
    }
}

}  // namespace
}  // namespace voxthin
