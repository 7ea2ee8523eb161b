#pragma once
// The command line of the full-screen program: a DOS-style command tail, at most two
// words, the source and the target name.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/host_files.h"

namespace voxthin {

constexpr int MaxCommandWords = 2;
constexpr std::string_view DefaultExtension = ".VOC";
constexpr std::string_view UsageText = "Usage: VOXTHIN [SourceFile.VOC ] [TargetFile.VOC]";

struct CommandLineResult {
    bool usageShown = false;
    std::string sourceName;
    std::string targetName;
};

// The host hands over arguments, not a tail: the tail is the arguments joined by single
// blanks, so that an argument with a blank inside splits as the tail would.
std::string commandTailFromArguments(const std::vector<std::string>& arguments);

// Leading blanks (not tabs) dropped, cut at the first CR or NUL, a-z made A-Z.
std::string normaliseCommandTail(std::string_view rawTail);

struct CommandWords {
    std::string word1;
    std::string word2;
};
// Blank and tab separate words; a word in slot 1 that begins with "/" is replaced by the
// next word; words after the second are ignored.
CommandWords splitCommandWords(std::string_view commandLine);

// Word 1 when it names a plain file; else word 1 + ".VOC" when word 1 has no "." and that
// names a plain file; else empty.
std::string resolveSourceName(std::string_view word1, const HostFiles& files);

// The usage text and the two empty lines after it.
void printUsage(std::FILE* out);

// A Linux user's first tries, answered before the terminal is taken: a word "--help" or
// "--version", which no DOS file name can be. A "?" anywhere on the line keeps its
// meaning and wins over both.
enum class InformationRequest { None, Help, Version };
InformationRequest informationRequest(const std::vector<std::string>& arguments);

// Normalises the tail, prints the usage text to `out` when it holds a "?", and otherwise
// gives the two names.
CommandLineResult readCommandLine(std::string_view rawTail, const HostFiles& files, std::FILE* out);

}  // namespace voxthin
