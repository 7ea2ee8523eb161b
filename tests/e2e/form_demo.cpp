// voxthin-formdemo [SOURCE [TARGET]]: the file-name form and the new-rate prompt on the
// real terminal, without a conversion. Opens the windows, runs the form with the two
// names (in capitals) and, once the names are accepted, the prompt; closes the windows
// and prints what was given. A target that names the source itself or holds wildcards is
// refused, as the program refuses it. The end-to-end tests drive it in tmux.
#include <cstdio>
#include <optional>
#include <string>

#include "demo_screen.h"
#include "fileio/dos_names.h"
#include "fileio/host_files.h"
#include "screen/file_name_form.h"
#include "screen/host_names.h"
#include "screen/rate_prompt.h"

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
    DemoScreen demo(size);
    Terminal& terminal = demo.terminal;
    WindowKit& kit = demo.kit;
    ScreenLayout& layout = demo.layout;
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

    if (const std::optional<int> status = demo.endStatus(ProgramName)) {
        return *status;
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
