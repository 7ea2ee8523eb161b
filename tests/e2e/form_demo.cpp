// voxthin-formdemo [SOURCE [TARGET]]: the file-name form and the new-rate prompt on the
// real terminal, without a conversion. Opens the windows, runs the form with the two
// names (in capitals) and, once the names are accepted, the prompt; closes the windows
// and prints what was given. A target that names the source itself or holds wildcards is
// refused, as the program refuses it. The end-to-end tests drive it in tmux.
#include <cstdio>
#include <optional>
#include <string>

#include "fileio/dos_names.h"
#include "fileio/host_files.h"
#include "host/cell_screen.h"
#include "host/terminal.h"
#include "host/terminal_size.h"
#include "host/tick_clock.h"
#include "screen/file_name_form.h"
#include "screen/host_names.h"
#include "screen/rate_prompt.h"
#include "screen/screen_layout.h"
#include "screen/window_kit.h"

namespace {

constexpr const char* ProgramName = "voxthin-formdemo";

// A command-line word as the form shows it: code page 437, letters in capitals.
std::string fieldNameOfArgument(const char* argument) {
    std::string name = voxthin::cp437NameOfHost(argument);
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace voxthin;
    const TerminalSize size = measureTerminalSize();
    if (const int status = checkTerminalSize(ProgramName, size, stderr); status != 0) {
        return status;
    }
    CellScreen cells(size.columns, size.rows);
    Terminal terminal(cells);
    MonotonicTickClock clock([&terminal] { terminal.flush(); });
    WindowKit kit(cells, clock, terminal);
    std::int16_t mode = 4;
    kit.initWindowKit(mode);
    ScreenLayout layout(kit);
    const HostFiles files;

    std::string sourceName = argc > 1 ? fieldNameOfArgument(argv[1]) : std::string();
    std::string targetName = argc > 2 ? fieldNameOfArgument(argv[2]) : std::string();
    // The checks of the full-screen program, without its look at what the target is.
    const NamesValidator validator = [&files](const std::string& source,
                                              const std::string& target) {
        if (files.fileExists(hostNameOfCp437(source)) !=
            static_cast<std::int16_t>(ExistsResult::PlainFile)) {
            return NamesVerdict::BlankSource;
        }
        if (hasWildcards(target) ||
            files.sameFile(hostNameOfCp437(source), hostNameOfCp437(target))) {
            return NamesVerdict::BlankTarget;
        }
        return NamesVerdict::Accept;
    };

    layout.openScreen();
    const FileNamesResult result = askFileNames(kit, sourceName, targetName, validator);
    std::optional<float> rate;
    if (result == FileNamesResult::Accepted) {
        layout.showSourceRate(22222);
        rate = askNewRate(kit);
    }

    if (const int signalNumber = terminal.arrivedSignal(); signalNumber != 0) {
        terminal.end();
        std::fprintf(stderr, "%s: ended by signal %d\n", ProgramName, signalNumber);
        return 128 + signalNumber;
    }
    if (!terminal.failure().empty()) {
        std::fprintf(stderr, "%s: %s\n", ProgramName, terminal.failure().c_str());
        return 2;
    }
    layout.closeScreen();
    terminal.flush();
    terminal.end();
    if (result != FileNamesResult::Accepted || !rate) {
        std::printf("%s: cancelled\n", ProgramName);
        return 0;
    }
    std::printf("%s: source \"%s\" target \"%s\" rate %.0f\n", ProgramName,
                hostNameOfCp437(sourceName).c_str(), hostNameOfCp437(targetName).c_str(),
                static_cast<double>(*rate));
    return 0;
}
