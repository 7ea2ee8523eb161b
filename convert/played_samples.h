#pragma once
// The exact way's source bytes of a voice file played as a reader plays it
// (convert/played_sound.h): what follows the prefix of the single-block file that holds
// the played sound. That is the samples of the sound piece by piece, 128s for each
// silence, then what the exact way reads after the sound, as it reads it of the source
// itself: the terminator of a file read as blocks, the bytes after the sound block of a
// file read whole. A source with nothing to play out so gives the bytes it gives without.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

#include "convert/played_sound.h"
#include "convert/sample_stream.h"
#include "voc/voc_blocks.h"
#include "voc/voc_reader.h"
#include "voc/voc_survey.h"

namespace voxthin {

// The bytes that the engine reads of a source surveyed as `survey` and played as
// `played`, from offset 32 on; UINT64_MAX where they are more than that.
std::uint64_t playedSourceBytes(const VocSurvey& survey, const PlayedSound& played);

class PlayedSampleReader final : public SampleReader {
  public:
    // `file` holds the whole voice file, `survey` is its own (of unpacked 8-bit mono
    // sound, WholeFile or Blocks) and `played` plays its structure; all three outlive the
    // reader.
    PlayedSampleReader(ByteSource& file, const VocSurvey& survey, const PlayedSound& played);
    // A read past the played bytes, or a failed read of `file`, fails.
    bool read(std::uint8_t* buffer, std::size_t length) override;

  private:
    // Where the walk over the sound's samples stands: the next sample's frame in the
    // sound, and where it lies in the file, in the run of samples of one block.
    struct Walk {
        std::optional<VocReader> blocks;  // Blocks: the walk of the file's blocks
        std::uint64_t frame = 0;
        std::uint64_t runOffset = 0;
        std::uint64_t runLeft = 0;
    };
    static void copyWalk(Walk& to, const Walk& from);
    // Moves the walk on to the next run of samples; false at the end of the sound or
    // where reading fails.
    bool nextRun();
    // Puts the walk at `frame` of the sound; false where reading fails.
    bool seek(std::uint64_t frame);
    // The next `count` samples of the walk into `buffer`.
    bool copySamples(std::uint8_t* buffer, std::size_t count);
    // Fills `buffer` with what follows the sound.
    bool copyTail(std::uint8_t* buffer, std::size_t count);

    ByteSource& file_;
    const VocSurvey& survey_;
    const PlayedSound& played_;
    PlayedSound::Cursor cursor_;
    PlayedPiece piece_;
    std::uint64_t pieceLeft_ = 0;
    bool piecesDone_ = false;
    Walk walk_;
    // Where each part that plays again began the first time, and the start of the sound.
    std::map<std::uint64_t, Walk> starts_;
    std::uint64_t tailDone_ = 0;
};

}  // namespace voxthin
