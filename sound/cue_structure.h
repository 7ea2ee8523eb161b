#pragma once
// A voice file's structure (markers, texts, repeated parts, silence) and what WAV, AIFF
// and FLAC files hold of it: cue points with labels, sampler loops, a comment, and
// silence as silent samples. A marker's cue point is labelled "marker N" and a text's
// "text: " and the text, so that this program reads back what it wrote; a loop plays
// `count` times (0 without end), as a repeated part plays its count and once more. Pure
// functions: the files are read and written by SndfileSoundSource and SndfileTarget.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/sample_adapters.h"
#include "voc/voc_survey.h"

namespace voxthin {

// A point of a sound file, named by its label, at the frames before it.
struct SoundFileCue {
    std::uint32_t id = 0;
    std::uint64_t frame = 0;
    std::string label;
};
// A part of a sound file that plays `count` times, 0 without end: from frame `start` up
// to frame `end`, which it does not take.
struct SoundFileLoop {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint32_t count = 0;
};

// What a type of file holds of a structure: cue points (at most `cues`), loops (at most
// `loops`) and a comment.
struct SoundFileRoom {
    std::size_t cues = 0;
    std::size_t loops = 0;
    bool comment = false;
};

struct SoundFileStructure {
    std::vector<SoundFileCue> cues;
    std::vector<SoundFileLoop> loops;
    std::string comment;
    std::vector<SilencePlace> silences;  // in order
    StructureLeftOut leftOut;
};

// The structure of a target of `soundFrames` frames of sound from marks placed in it
// (placeStructure: positions in target frames, silence at its rate), as far as `room`
// holds it; marks after the last frame stand at the end. Positions take the silence
// before them into account. Texts go into the comment where the file has no cue points.
SoundFileStructure soundFileStructure(const std::vector<StructureMark>& placed,
                                      std::uint64_t soundFrames, const SoundFileRoom& room);

// The frames of sound (silence not counted) before each silence, cue point and either end
// of a loop of `structure`: the places where the target's structure divides its sound.
std::vector<std::uint64_t> soundDivisions(const SoundFileStructure& structure);

// The marks of a sound file of `frames` frames: each cue point a marker (the number of its
// label "marker N", else its place among the cue points from 1), or a text for a label
// "text: ..."; each loop a repeated part, one without end as EndlessRepeat. A loop that
// ends before it starts, past the end, or overlaps one before it without lying within it
// is left out, as are cues past the end.
SourceStructure sourceStructureOf(const std::vector<SoundFileCue>& cues,
                                  const std::vector<SoundFileLoop>& loops, std::uint64_t frames,
                                  StructureLeftOut& leftOut);

// An AIFF file's cue points and loops from the data of its MARK chunk (its markers) and
// INST chunk (its sustain and release loops, between two markers each), either empty
// where the file has none. The markers at the ends of a loop are no cue points; a loop
// plays as often as its first marker's label (aiffLoopLabel) says, else without end (a
// sampler plays an AIFF loop while the key is held). What is cut short is left out.
void parseAiffStructure(const std::vector<std::uint8_t>& mark,
                        const std::vector<std::uint8_t>& inst, std::vector<SoundFileCue>& cues,
                        std::vector<SoundFileLoop>& loops);
// The label of the marker at which an AIFF loop of `count` plays begins ("loop x3", or
// "loop" without end), and the count that a label gives back.
std::string aiffLoopLabel(std::uint32_t count);
// The chunks' data for cue points and up to two loops (sustain, release), each loop with
// a marker at either end after the cue points.
std::vector<std::uint8_t> aiffMarkerChunk(const std::vector<SoundFileCue>& cues,
                                          const std::vector<SoundFileLoop>& loops);
std::vector<std::uint8_t> aiffInstrumentChunk(const std::vector<SoundFileCue>& cues,
                                              const std::vector<SoundFileLoop>& loops);

}  // namespace voxthin
