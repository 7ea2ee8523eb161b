#pragma once
// The words that the programs share for what their sources hold: block types and codings,
// the oddities of voice files, the sound that no way converts and why, what a conversion
// warns about and the structure it keeps. The libraries below give all of it typed; each
// program's one table (batch/batch_messages.h, control/failure_report.h,
// info/info_words.h) builds its lines from these, so that a phrase lives in one place.
#include <cstdint>
#include <string>
#include <vector>

#include "convert/played_sound.h"
#include "convert/source_defects.h"
#include "fileio/failure.h"
#include "sound/sound_source.h"
#include "voc/voc_reader.h"
#include "voc/voc_survey.h"

namespace voxthin {

// "sound data", "sound continuation", "silence", ... for types 0 to 9; empty for others.
std::string blockTypeWords(std::uint8_t type);
// "block type 2 (sound continuation) at offset 4130"; "offset 4130" for a type of -1.
std::string blockWords(std::uint64_t offset, int type);

// "8-bit unsigned PCM", "16-bit signed PCM", "4-bit ADPCM", "2.6-bit ADPCM", ...,
// "codec 0x0005 with 8 bits"; of a format, "pack type 13" where a sound or extended block
// states one that the format does not define.
std::string encodingWords(VocEncoding encoding, std::uint16_t code = 0, std::uint32_t bits = 0);
std::string encodingWords(const VocSoundFormat& format);

// One line, without the file's name: "block type 98 at offset 73634: not a block type of
// voice files".
std::string oddityWords(const VocOddityNote& note);
// The name of a kind of oddity in the inspector's JSON: "unknown_block_type".
const char* oddityName(VocOddity kind);

// A voice file's version as its documents write it: 0x010A as "1.10".
std::string vocVersionWords(std::uint16_t version);
// The text of a voice file's header, quoted, each byte that is no printable ASCII (and
// the quote and the backslash) as \xNN: "BullShit Voice File".
std::string headerTextWords(const std::string& text);

// What a source holds that no way converts (a Failure of reason SoundRefused or
// JoinRefused), said of the file: "is a WAV file of 3 channels; mono and stereo sound is
// converted", "block type 1 (sound data) at offset 132: changes the rate (...)".
std::string soundProblemWords(const Failure& failure);

// What the programs say of a source that no way converts, after "NAME: ", for the reasons
// SourceIsDirectory, SourceNotAFile (a device, FIFO or socket, which no program reads),
// SoundRefused, JoinRefused, JoinedTooLarge and FilterRefused; empty for any other.
std::string sourceRefusalWords(const Failure& failure);

// "a voice file of 16-bit stereo sound", "a WAV file of Signed 16 bit PCM, mono".
std::string soundLayoutWords(const SoundLayout& layout);

// The parts of a converted source's one warning, in order: "ends after 713 of the 1000000
// samples its header declares, which are converted", "3 samples clipped at the limits of
// 8 bits", "no terminator block: ..."; none when there is nothing to say.
std::vector<std::string> warningParts(const SourceDefects& defects);

// "2 markers, 1 text, 1 repeated part and 3 silence blocks", of `marks` but `leftOut`.
std::string structureWords(const std::vector<StructureMark>& marks,
                           const StructureLeftOut& leftOut = {});
// The same of what a conversion left out: "2 markers and 1 repeated part".
std::string leftOutWords(const StructureLeftOut& leftOut);

// What a target played out for a reader made of its source's structure (batch --compat):
// "1 repeated part written out as it plays; 2 silence blocks as samples; 2 markers and 1
// text left out"; empty where the source had none.
std::string playedOutWords(const PlayedStructure& played);
// "1 repeated part without end", "2 repeated parts without end".
std::string endlessRepeatWords(std::uint32_t count);

// "1 sample", "2 samples".
std::string sampleCountWords(std::uint64_t count);

}  // namespace voxthin
