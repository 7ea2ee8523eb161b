/*
 * Turns the program's arguments into a source and a target name. They are joined into one tail,
 * which readCommandLine makes upper case, answers with the usage text if it holds a "?", and
 * otherwise splits into two words; only the first is looked up on the host. informationRequest
 * reads the separate arguments instead, so letter case counts there.
 */
#include "control/command_line.h"

#include <array>

namespace voxthin {
namespace {

constexpr char Blank = ' ';
constexpr char Tab = '\t';
constexpr char CarriageReturn = '\r';

bool isSeparator(char c) {
    return c == Blank || c == Tab;
}

}  // namespace

std::string commandTailFromArguments(const std::vector<std::string>& arguments) {
    std::string tail;
    for (const std::string& argument : arguments) {
        // Empty arguments at the front add no blank; a later one leaves two blanks in a row, which
        // split like one.
        if (!tail.empty()) {
            tail += Blank;
        }
        tail += argument;
    }
    return tail;
}

std::string normaliseCommandTail(std::string_view rawTail) {
    std::size_t start = 0;
    while (start < rawTail.size() && rawTail[start] == Blank) {
        ++start;
    }
    std::string line;
    for (std::size_t at = start; at < rawTail.size(); ++at) {
        const char c = rawTail[at];
        if (c == CarriageReturn || c == '\0') {
            break;
        }
        // Bytes outside a to z pass unchanged whatever the locale, so accented letters keep their
        // case.
        line += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return line;
}

CommandWords splitCommandWords(std::string_view commandLine) {
    // Slot 0 is never filled; slots 1 and 2 take the first and second word.
    std::array<std::string, MaxCommandWords + 1> slots;
    int index = 0;
    bool inWord = false;
    for (const char c : commandLine) {
        if (isSeparator(c)) {
            inWord = false;
            continue;
        }
        if (!inWord) {
            // Tested before the switch rule, so slot 2 is final: "A /X B" gives A and /X.
            if (index == MaxCommandWords) {
                break;
            }
            // A switch in the current slot gives way to the word that follows it.
            if (!slots[index].empty() && slots[index][0] == '/') {
                // In "/X A B", /X fills slot 1, A clears it and takes its place without moving the
                // index, and B goes to slot 2. A lone "/X" stays as word 1.
                slots[index].clear();
            } else {
                ++index;
            }
            inWord = true;
        }
        slots[index] += c;
    }
    return {slots[1], slots[2]};
}

std::string resolveSourceName(std::string_view word1, const HostFiles& files) {
    if (files.fileExists(word1) == static_cast<std::int16_t>(ExistsResult::PlainFile)) {
        return std::string(word1);
    }
    // A "." anywhere counts, even in a directory part: "../SONG" is tried only as it stands.
    if (word1.find('.') == std::string_view::npos) {
        std::string extended = std::string(word1) + std::string(DefaultExtension);
        if (files.fileExists(extended) == static_cast<std::int16_t>(ExistsResult::PlainFile)) {
            return extended;
        }
    }
    return {};
}

void printUsage(std::FILE* out) {
    std::fprintf(out, "%.*s\n\n\n", static_cast<int>(UsageText.size()), UsageText.data());
    std::fflush(out);
}

InformationRequest informationRequest(const std::vector<std::string>& arguments) {
    InformationRequest request = InformationRequest::None;
    for (const std::string& argument : arguments) {
        if (argument.find('?') != std::string::npos) {
            return InformationRequest::None;
        }
        // The loop runs on after a match because a "?" in a later argument still cancels the
        // request; the test for None lets the first of the two words win.
        if (request == InformationRequest::None && argument == "--help") {
            request = InformationRequest::Help;
        } else if (request == InformationRequest::None && argument == "--version") {
            request = InformationRequest::Version;
        }
    }
    return request;
}

CommandLineResult readCommandLine(std::string_view rawTail, const HostFiles& files,
                                  std::FILE* out) {
    CommandLineResult result;
    const std::string commandLine = normaliseCommandTail(rawTail);
    if (commandLine.empty()) {
        return result;
    }
    // Searched after normalising, so a "?" behind a CR or NUL does not count.
    if (commandLine.find('?') != std::string::npos) {
        printUsage(out);
        result.usageShown = true;
        return result;
    }
    const CommandWords words = splitCommandWords(commandLine);
    if (!words.word1.empty()) {
        // A source that is not found leaves the name empty, just like one not given; the target
        // name is kept either way.
        result.sourceName = resolveSourceName(words.word1, files);
    }
    result.targetName = words.word2;
    return result;
}

}  // namespace voxthin
