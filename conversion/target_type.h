#pragma once
// The types of file a conversion writes: a voice file, or a WAV, AIFF or FLAC file through
// libsndfile. A target's name chooses its type by its ending, unless the type is given.
#include <string>

#include "sound/sound_source.h"

namespace voxthin {

enum class TargetType { Voc, Wav, Aiff, Flac };

// The type that `name` ends for: .voc, .wav, .aif, .aiff, .aifc or .flac, in any case; a
// voice file for every other name.
TargetType targetTypeOfName(const std::string& name);
// The format libsndfile writes a WAV, AIFF or FLAC target in (Other for a voice file).
SoundFileFormat soundFileFormatOf(TargetType type);

// The type a word names: voc, wav, aiff or flac; false for any other word.
bool targetTypeOfWord(const std::string& word, TargetType& type);
// The word for the type, as targetTypeOfWord takes it and the messages name it.
const char* targetTypeWord(TargetType type);

// The name of the file of `type` that converting a file called `name` gives: the name
// itself when it ends for that type, else the name without its extension and with the
// type's ending (.voc, .wav, .aiff, .flac), in capitals when the name is: "song.wav"
// gives "song.voc", "SONG.WAV" "SONG.VOC".
std::string targetFileName(const std::string& name, TargetType type);
// The same rule for a file of any kind: `name` without its extension and with `ending`
// (".svg", its dot included), in capitals when the name is: "SONG.VOC" gives "SONG.SVG".
std::string nameWithEnding(const std::string& name, const std::string& ending);

// The last component of the path `path`, slashes at its end aside: "in/SONG.VOC" and
// "in/SONG.VOC/" give "SONG.VOC".
std::string pathBaseName(const std::string& path);
// `name` in `directory`: "out" or "out/" and "SONG.VOC" give "out/SONG.VOC".
std::string pathInDirectory(const std::string& directory, const std::string& name);

}  // namespace voxthin
