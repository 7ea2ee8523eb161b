/*
 * Works out a conversion target's type from its name or from a word, and builds the names and
 * paths of files to write. One table of endings serves both directions: a name is matched against
 * it to find its type, and a new name takes its ending from it. What counts as an extension is
 * decided in one place, so recognising an ending and replacing it agree. The functions work on the
 * text alone and never touch the file system.
 */
#include "conversion/target_type.h"

#include <strings.h>

#include <algorithm>
#include <array>

namespace voxthin {
namespace {

struct Ending {
    const char* text;  // with its dot
    TargetType type;
};

// The first ending of each type is the one a new name gets.
constexpr std::array<Ending, 6> Endings{{
    {".voc", TargetType::Voc},
    {".wav", TargetType::Wav},
    {".aiff", TargetType::Aiff},
    {".aif", TargetType::Aiff},
    {".aifc", TargetType::Aiff},
    {".flac", TargetType::Flac},
}};

// Where the extension of `name` begins, or npos: a leading dot starts a hidden name.
std::size_t extensionAt(const std::string& name) {
    // The dot must stand in the last component and not begin it: "a.b/song" and "in/.voc" both
    // have no extension.
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    if (dot == std::string::npos || dot == 0 || (slash != std::string::npos && dot <= slash + 1)) {
        return std::string::npos;
    }
    return dot;
}

// Sets `type` only when an ending matches, whatever its case; on false the caller's value is left
// as it was.
bool endingOf(const std::string& name, TargetType& type) {
    const std::size_t dot = extensionAt(name);
    if (dot == std::string::npos) {
        return false;
    }
    for (const Ending& ending : Endings) {
        if (::strcasecmp(name.c_str() + dot, ending.text) == 0) {
            type = ending.type;
            return true;
        }
    }
    return false;
}

}  // namespace

TargetType targetTypeOfName(const std::string& name) {
    TargetType type = TargetType::Voc;
    return endingOf(name, type) ? type : TargetType::Voc;
}

// Compares with the words targetTypeWord() gives, so the two cannot disagree. Case counts here:
// "WAV" is refused.
bool targetTypeOfWord(const std::string& word, TargetType& type) {
    for (const TargetType each :
         {TargetType::Voc, TargetType::Wav, TargetType::Aiff, TargetType::Flac}) {
        if (word == targetTypeWord(each)) {
            type = each;
            return true;
        }
    }
    return false;
}

SoundFileFormat soundFileFormatOf(TargetType type) {
    switch (type) {
        case TargetType::Wav:
            return SoundFileFormat::Wav;
        case TargetType::Aiff:
            return SoundFileFormat::Aiff;
        case TargetType::Flac:
            return SoundFileFormat::Flac;
        case TargetType::Voc:
            break;
    }
    return SoundFileFormat::Other;
}

const char* targetTypeWord(TargetType type) {
    switch (type) {
        case TargetType::Wav:
            return "wav";
        case TargetType::Aiff:
            return "aiff";
        case TargetType::Flac:
            return "flac";
        case TargetType::Voc:
            break;
    }
    return "voc";
}

// Any ending of the type keeps the name: "song.aif" stays as it is for Aiff, while "song.wav"
// becomes "song.aiff", from the type's first entry in the table.
std::string targetFileName(const std::string& name, TargetType type) {
    TargetType ends = TargetType::Voc;
    if (endingOf(name, ends) && ends == type) {
        return name;
    }
    for (const Ending& each : Endings) {
        if (each.type == type) {
            return nameWithEnding(name, each.text);
        }
    }
    return name;
}

std::string nameWithEnding(const std::string& name, const std::string& ending) {
    const std::size_t dot = extensionAt(name);
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    // The stem alone decides, not the old extension: "SONG.wav" gives "SONG.VOC". At least one
    // capital is needed, so "01.WAV" gives "01.voc".
    const bool capitals =
        std::none_of(stem.begin(), stem.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
        std::any_of(stem.begin(), stem.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    std::string given = ending;
    if (capitals) {
        std::transform(given.begin(), given.end(), given.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    }
    return stem + given;
}

std::string pathBaseName(const std::string& path) {
    std::string base = path;
    // Stops at one character, so "/" survives the loop and then gives an empty name.
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    if (auto slash = base.rfind('/'); slash != std::string::npos) {
        base = base.substr(slash + 1);
    }
    return base;
}

std::string pathInDirectory(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '/') {
        return directory + name;
    }
    return directory + "/" + name;
}

}  // namespace voxthin
