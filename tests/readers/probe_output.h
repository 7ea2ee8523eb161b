#pragma once
// What every probe prints for each file it is given, one line each:
//   FILE<TAB>frames N rate R channels C
// where N is the frames the library gave and R their rate,
//   FILE<TAB>refused WHY
// when the library gave no sound, or
//   FILE<TAB>crashed SIGNAL   (or: crashed status N)
// when loading the file killed the process (some readers divide by zero on some files;
// under AddressSanitizer, which catches the signal, the child ends with a status instead).
// Each file is loaded in a child process of its own, set up afresh, so that one file's
// crash or leftover state cannot touch another's line. The test compares the lines with
// the table.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

inline void printPlayed(const char* file, unsigned long long frames, double rate, int channels) {
    std::printf("%s\tframes %llu rate %.3f channels %d\n", file, frames, rate, channels);
}

inline void printRefused(const char* file, const char* why) {
    std::printf("%s\trefused %s\n", file,
                why != nullptr && why[0] != '\0' ? why : "(no reason given)");
}

// Runs `load(file)` for every file named in argv, each in a child; `load` prints the
// file's line and returns 0, or ProbeFailed when the probe itself could not start (a
// library that did not initialise), which ends the probe with that status.
constexpr int ProbeFailed = 2;
template <typename Load>
int probeEachFile(int argc, char** argv, Load load) {
    for (int at = 1; at < argc; ++at) {
        if (std::fflush(stdout) != 0) {
            return 1;
        }
        const pid_t child = fork();
        if (child < 0) {
            std::perror("fork");
            return ProbeFailed;
        }
        if (child == 0) {
            const int status = load(argv[at]);
            std::fflush(stdout);
            _exit(status);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child) {
            std::perror("waitpid");
            return ProbeFailed;
        }
        if (WIFSIGNALED(status)) {
            std::printf("%s\tcrashed %s\n", argv[at], sigabbrev_np(WTERMSIG(status)));
        } else if (WEXITSTATUS(status) == ProbeFailed) {
            return ProbeFailed;
        } else if (WEXITSTATUS(status) != 0) {
            std::printf("%s\tcrashed status %d\n", argv[at], WEXITSTATUS(status));
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
