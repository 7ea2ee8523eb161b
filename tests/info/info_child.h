#pragma once
// voxthin-info run whole in a child process, as its main runs it, for the tests of its
// command line: what it printed and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "info/info_run.h"
#include "temp_dir.h"

namespace voxthin {

// What one run of voxthin-info in a child process gave. The child ends itself after
// HangSeconds, so that a run that hangs fails instead of blocking the tests.
struct InfoRun {
    bool exited = false;  // of itself, not by the alarm
    int status = -1;
    std::string out;
    std::string err;
};

constexpr unsigned HangSeconds = 10;
// The status of a child whose `prepare` failed: it did not run the program.
constexpr int PrepareFailed = 125;

// `prepare`, when given, runs in the child first (to change what the process may do);
// false ends the child with PrepareFailed.
inline InfoRun runInfoInChild(const std::vector<std::string>& arguments,
                              const std::function<bool()>& prepare = {}) {
    InfoRun run;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr) {
        ADD_FAILURE() << "tmpfile: " << std::strerror(errno);
        return run;
    }
    const pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return run;
    }
    if (child == 0) {
        alarm(HangSeconds);  // its default action ends the child
        if (prepare && !prepare()) {
            _exit(PrepareFailed);
        }
        const int status = runVocInfo(arguments, out, err);
        std::fflush(out);
        std::fflush(err);
        _exit(status);
    }
    int waited = 0;
    pid_t got;
    while ((got = waitpid(child, &waited, 0)) < 0 && errno == EINTR) {
    }
    if (got != child) {
        ADD_FAILURE() << "waitpid: " << std::strerror(errno);
        return run;
    }
    run.exited = WIFEXITED(waited);
    run.status = run.exited ? WEXITSTATUS(waited) : -1;
    run.out = testing::takeText(out);
    run.err = testing::takeText(err);
    return run;
}

}  // namespace voxthin
