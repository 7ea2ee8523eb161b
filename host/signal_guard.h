#pragma once
// Signals while the terminal is taken over. SIGINT, SIGTERM, SIGHUP and SIGQUIT are
// recorded instead of ending the program, and the first of them gives the terminal back
// at once (the program decides afterwards what to do, asking arrivedSignal()). A crash
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) gives the terminal back and then takes its
// usual course.
//
// Signal handlers can reach only static storage, so the record behind this class is the
// one piece of process-wide state of the host layer; at most one guard exists at a time.
#include <signal.h>
#include <termios.h>

#include <string_view>

namespace voxthin {

class SignalGuard {
  public:
    // Installs the handlers; the former ones are kept. A second guard while one exists
    // installs nothing.
    SignalGuard();
    // Puts the former handlers back.
    ~SignalGuard();
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

    // From now on a signal writes `bytes` to `fd` and sets the terminal modes of `fd`
    // back to `modes`, once. `bytes` is cut at 255 bytes.
    void armRestore(int fd, const termios& modes, std::string_view bytes);
    // The terminal has been given back in the ordinary way: a signal restores nothing.
    void disarmRestore();

    // The first recorded signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) of the process, 0 when
    // none has arrived.
    static int arrivedSignal();
    // True once a signal has given the terminal back: nothing may be drawn any more.
    static bool restoredBySignal();

  private:
    bool installed_ = false;
};

// While one exists, the recorded signals wait: a signal that arrives while a frame is
// being sent is handled after the frame, so that no part of it lands on the shell's
// screen after the terminal was given back.
class HeldSignals {
  public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

  private:
    sigset_t former_;
    bool held_ = false;
};

}  // namespace voxthin
