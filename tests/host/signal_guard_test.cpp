/*
 * Checks how a SignalGuard records signals, restores the terminal, and gives signals back their
 * former course. Each case is a death test: EXPECT_EXIT runs the body in a child process, where
 * raise sends real signals, and compares how the child ended and what it wrote to stderr.
 */
#include "host/signal_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace voxthin {
namespace {

// The record of arrived signals lasts as long as the process, so every case runs in a
// child process of its own and reports through its exit status.
void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "failed: %s\n", what);
        // Ends the child at once, without destructors, so the guard's own cleanup cannot alter the
        // result.
        std::_Exit(1);
    }
}

// Makes no process itself; EXPECT_EXIT does. It has to end the process, since a death test fails
// if its statement returns.
void runInChild(const std::function<void()>& body) {
    body();
    std::_Exit(0);
}

TEST(SignalGuardDeathTest, FirstSignalIsRecordedAndRestoresOnce) {
    EXPECT_EXIT(runInChild([] {
                    int ends[2];
                    require(pipe(ends) == 0, "pipe");
                    SignalGuard guard;
                    // A pipe takes the restoring text, so that its bytes can be counted
                    // afterwards.
                    guard.armRestore(ends[1], termios{}, "RESTORE");
                    require(SignalGuard::arrivedSignal() == 0, "no signal at first");
                    raise(SIGTERM);
                    require(SignalGuard::arrivedSignal() == SIGTERM, "SIGTERM recorded");
                    require(SignalGuard::restoredBySignal(), "restored");
                    raise(SIGINT);
                    require(SignalGuard::arrivedSignal() == SIGTERM, "the first one stays");
                    // Without this, read would wait for ever if nothing had been written.
                    close(ends[1]);
                    char bytes[32] = {};
                    const ssize_t n = read(ends[0], bytes, sizeof bytes);
                    // A second restore would give 14 bytes, which the buffer has room to show.
                    require(n == 7 && std::memcmp(bytes, "RESTORE", 7) == 0, "written once");
                }),
                ::testing::ExitedWithCode(0), "");
}

TEST(SignalGuardDeathTest, DisarmedGuardRecordsWithoutRestoring) {
    EXPECT_EXIT(runInChild([] {
                    SignalGuard guard;
                    guard.armRestore(STDERR_FILENO, termios{}, "RESTORE");
                    guard.disarmRestore();
                    raise(SIGHUP);
                    require(SignalGuard::arrivedSignal() == SIGHUP, "SIGHUP recorded");
                    require(!SignalGuard::restoredBySignal(), "nothing restored");
                }),
                ::testing::ExitedWithCode(0), "");
}

TEST(SignalGuardDeathTest, HeldSignalsArriveWhenReleased) {
    EXPECT_EXIT(runInChild([] {
                    SignalGuard guard;
                    {
                        const HeldSignals held;
                        raise(SIGINT);
                        require(SignalGuard::arrivedSignal() == 0, "held back");
                    }
                    require(SignalGuard::arrivedSignal() == SIGINT, "arrived after");
                }),
                ::testing::ExitedWithCode(0), "");
}

TEST(SignalGuardDeathTest, AfterTheGuardSignalsTakeTheirFormerCourse) {
    EXPECT_EXIT(runInChild([] {
                    { SignalGuard guard; }
                    // The guard is already gone, so SIGTERM has to kill the child; a handler left
                    // in place would let it exit with 0.
                    raise(SIGTERM);
                }),
                ::testing::KilledBySignal(SIGTERM), "");
}

TEST(SignalGuardDeathTest, ACrashRestoresTheTerminalAndStillEndsTheProgram) {
    EXPECT_EXIT(runInChild([] {
                    SignalGuard guard;
                    guard.armRestore(STDERR_FILENO, termios{}, "restored-before-abort");
                    std::abort();
                }),
                ::testing::KilledBySignal(SIGABRT), "restored-before-abort");
}

}  // namespace
}  // namespace voxthin
