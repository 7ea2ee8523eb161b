/*
 * Gives the terminal back from inside a signal handler, using one static record that ordinary code
 * fills beforehand. A SignalGuard installs the handlers and later puts the former ones back; in
 * between, armRestore and disarmRestore decide whether a signal touches the terminal. Both
 * handlers go through the same restoring routine, which acts once per arming. HeldSignals delays
 * the recorded signals for a scope but lets crash signals through.
 */
#include "host/signal_guard.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>

namespace voxthin {

namespace {

constexpr int RecordedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t RecordedCount = sizeof(RecordedSignals) / sizeof(RecordedSignals[0]);
constexpr std::size_t CrashCount = sizeof(CrashSignals) / sizeof(CrashSignals[0]);

// Written only while the handlers cannot run (armed == 0) or by the handlers themselves.
struct RestoreRecord {
    volatile std::sig_atomic_t arrived = 0;
    volatile std::sig_atomic_t armed = 0;
    volatile std::sig_atomic_t restored = 0;
    volatile std::sig_atomic_t guardExists = 0;
    int fd = -1;
    termios modes{};
    char bytes[256] = {};
    std::size_t length = 0;
    struct sigaction formerRecorded[RecordedCount];
    struct sigaction formerCrash[CrashCount];
    bool crashInstalled[CrashCount] = {};
};

RestoreRecord record;

// Only async-signal-safe calls: write and tcsetattr.
void restoreTerminalFromHandler() {
    if (record.armed == 0 || record.restored != 0) {
        return;
    }
    // Set before the first write, so a later signal does not send the bytes again even if this
    // attempt breaks off.
    record.restored = 1;
    std::size_t sent = 0;
    while (sent < record.length) {
        const ssize_t n = write(record.fd, record.bytes + sent, record.length - sent);
        if (n <= 0 && errno != EINTR) {
            break;  // a terminal that hung up takes nothing more
        }
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        }
    }
    // TCSADRAIN lets the bytes above go out before the modes change.
    tcsetattr(record.fd, TCSADRAIN, &record.modes);
}

extern "C" void recordSignal(int signalNumber) {
    // The interrupted code may be about to read errno, which the calls below can change.
    const int savedErrno = errno;
    // SIGINT followed by SIGTERM leaves SIGINT here; nothing clears it, not even a new guard.
    if (record.arrived == 0) {
        record.arrived = signalNumber;
    }
    restoreTerminalFromHandler();
    errno = savedErrno;
}

extern "C" void restoreAndCrash(int signalNumber) {
    const int savedErrno = errno;
    restoreTerminalFromHandler();
    // SA_RESETHAND has put the usual action back; it runs when the handler returns
    // (the signal is blocked until then).
    raise(signalNumber);
    errno = savedErrno;
}

// Blocking both groups keeps one handler from interrupting the other on the same thread.
void fillMask(sigset_t& mask) {
    sigemptyset(&mask);
    for (int s : RecordedSignals) {
        sigaddset(&mask, s);
    }
    for (int s : CrashSignals) {
        sigaddset(&mask, s);
    }
}

}  // namespace

SignalGuard::SignalGuard() {
    // installed_ stays false, so this guard's other methods and destructor leave the first guard's
    // record alone.
    if (record.guardExists != 0) {
        return;
    }
    record.guardExists = 1;
    installed_ = true;
    struct sigaction recording {};
    recording.sa_handler = recordSignal;
    // Interrupted reads and writes resume by themselves; poll still returns early with EINTR.
    recording.sa_flags = SA_RESTART;
    fillMask(recording.sa_mask);
    for (std::size_t i = 0; i < RecordedCount; ++i) {
        sigaction(RecordedSignals[i], &recording, &record.formerRecorded[i]);
    }
    struct sigaction crashing {};
    crashing.sa_handler = restoreAndCrash;
    crashing.sa_flags = SA_RESETHAND;
    fillMask(crashing.sa_mask);
    for (std::size_t i = 0; i < CrashCount; ++i) {
        // A handler someone else installed (a sanitizer's, for one) stays in charge.
        struct sigaction current {};
        // The entry is true only if every step succeeded, and only then does formerCrash[i] hold
        // an action to put back.
        record.crashInstalled[i] =
            sigaction(CrashSignals[i], nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
            (current.sa_flags & SA_SIGINFO) == 0 &&
            sigaction(CrashSignals[i], &crashing, &record.formerCrash[i]) == 0;
    }
}

SignalGuard::~SignalGuard() {
    if (!installed_) {
        return;
    }
    disarmRestore();
    for (std::size_t i = 0; i < RecordedCount; ++i) {
        sigaction(RecordedSignals[i], &record.formerRecorded[i], nullptr);
    }
    for (std::size_t i = 0; i < CrashCount; ++i) {
        if (record.crashInstalled[i]) {
            sigaction(CrashSignals[i], &record.formerCrash[i], nullptr);
        }
    }
    record.guardExists = 0;
}

void SignalGuard::armRestore(int fd, const termios& modes, std::string_view bytes) {
    if (!installed_) {
        return;
    }
    // Lowered first and raised last, so a signal in between restores nothing instead of using
    // half-changed fields.
    record.armed = 0;
    record.fd = fd;
    record.modes = modes;
    // 200 bytes are kept whole, 256 become 255; the handler goes by length, not by a terminator.
    record.length = bytes.size() < sizeof(record.bytes) ? bytes.size() : sizeof(record.bytes) - 1;
    std::memcpy(record.bytes, bytes.data(), record.length);
    record.restored = 0;
    record.armed = 1;
}

void SignalGuard::disarmRestore() {
    if (installed_) {
        record.armed = 0;
    }
}

int SignalGuard::arrivedSignal() {
    return record.arrived;
}

bool SignalGuard::restoredBySignal() {
    return record.restored != 0;
}

HeldSignals::HeldSignals() {
    sigset_t recorded;
    sigemptyset(&recorded);
    for (int s : RecordedSignals) {
        sigaddset(&recorded, s);
    }
    // The mask belongs to the calling thread, so the object must end on the thread that made it.
    held_ = pthread_sigmask(SIG_BLOCK, &recorded, &former_) == 0;
}

HeldSignals::~HeldSignals() {
    if (held_) {
        // Putting back the former mask, not unblocking, lets scopes nest: signals wait until the
        // outermost one ends.
        pthread_sigmask(SIG_SETMASK, &former_, nullptr);
    }
}

}  // namespace voxthin
