#pragma once
// The exact way's source for a voice file read as its blocks: what follows the prefix of
// the single-block file that holds the same samples, that is the samples of the sound
// blocks (types 1 and 2) in file order, and the terminator 0 where the file has one,
// which the engine converts like the terminator of any single-block source. Silence,
// markers, texts and repeats are no samples: the target keeps them as blocks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/sample_stream.h"
#include "voc/voc_blocks.h"
#include "voc/voc_reader.h"
#include "voc/voc_survey.h"

namespace voxthin {

// The bytes that the engine reads of a source surveyed as `survey`, from offset 32 on:
// every byte to the end of a WholeFile one, or the samples and the terminator of one
// read as blocks.
std::uint64_t exactSourceBytes(const VocSurvey& survey);

class JoinedSampleReader final : public SampleReader {
  public:
    // `file` holds the whole voice file and outlives the reader; `survey` is its own.
    JoinedSampleReader(ByteSource& file, const VocSurvey& survey)
        : file_(file), reader_(file), terminator_(survey.hasTerminator()) {}
    // A read past the samples and the terminator, or a failed read of `file`, fails.
    bool read(std::uint8_t* buffer, std::size_t length) override;

    // The samples of a block are read from the file in pieces of up to this many bytes,
    // whatever the engine's chunks: few reads for a large file.
    static constexpr std::size_t ReadAheadBytes = 1 << 20;
    // A read of at least this many bytes takes the samples from the file into the
    // caller's buffer, without the piece.
    static constexpr std::size_t DirectReadBytes = 1 << 16;

  private:
    // Copies `count` samples from `at` in the file, through the piece read ahead.
    bool copySamples(std::uint64_t at, std::uint8_t* buffer, std::size_t count);
    // The next sound block's samples as the run.
    enum class Next { Run, End, Failed };
    Next nextRun();

    ByteSource& file_;
    VocReader reader_;
    bool terminator_;
    bool ended_ = false;
    std::uint64_t runOffset_ = 0;
    std::uint64_t runLeft_ = 0;
    std::vector<std::uint8_t> piece_;  // the file's bytes from pieceStart_
    std::uint64_t pieceStart_ = 0;
};

}  // namespace voxthin
