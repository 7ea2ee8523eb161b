#pragma once
// The program's main line: command line, screen, file-name form, set-up with the
// new-rate prompt, conversion, the question after ESC, completion of the target and the
// shutdown with its closing tone.
#include <cstdio>
#include <functional>
#include <string_view>

#include "convert/conversion_job.h"
#include "fileio/file_access.h"
#include "fileio/host_files.h"
#include "host/key_source.h"
#include "host/speaker.h"
#include "host/tick_clock.h"
#include "screen/window_kit.h"

namespace voxthin {

constexpr int ExitSuccess = 0;
constexpr int ExitFileFailure = 255;

// What the run works with. Every reference must outlive the run.
struct RunDevices {
    WindowKit& kit;
    KeySource& keys;
    TickClock& clock;
    Speaker& speaker;
    // Takes host paths (NameRules::HostNames): every name is looked up once, by `host`,
    // when the form accepts it.
    FileAccess& files;
    const HostFiles& host;  // DOS names
    std::FILE* out;         // the usage text
    std::FILE* err;         // the error report
    // Called once the screen is about to be used: false (having said why on err) when
    // it cannot hold the layout; the run then ends with `screenRefusedStatus`.
    std::function<bool()> screenFits = [] { return true; };
    int screenRefusedStatus = 1;
    // Gives the terminal back before the error report, so that the report is readable
    // and the shell works again.
    std::function<void()> leaveFullScreen = [] {};
    // Called once a dialog or the conversion saw a Stop event, after what this run made
    // has been removed: gives the terminal back, says why where that is needed, and gives
    // the exit status (128 + the signal's number after a signal).
    std::function<int()> stoppedStatus = [] { return 1; };
};

// Runs once; `job` is the run's record, which the caller may look at afterwards. Returns
// the exit status: 0 at every ordinary end, 255 after a failed file operation, or what
// stoppedStatus gives. A run whose target is in place has ended ordinarily, whatever
// arrives afterwards.
int runSequence(std::string_view commandTail, ConversionJob& job, RunDevices& devices);

}  // namespace voxthin
