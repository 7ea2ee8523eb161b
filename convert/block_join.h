#pragma once
// Joining the blocks of a multi-block source into the one run of samples that a
// single-block source would hold: the samples of the sound blocks (types 1 and 2) in
// order, each silence block as that many samples of 128; markers, texts and repeat marks
// are passed over. Blocks that joining cannot turn into 8-bit samples at the first
// block's rate refuse the join: a sound block with another time constant or packed
// samples, extended and new-format sound blocks, and block types the format does not
// define. What the file holds is used: the samples that sound blocks running past the
// end of the file declare beyond it are counted, and other lengths past the end and a
// missing terminator are warned about.
#include <cstdint>
#include <string>
#include <vector>

#include "convert/sample_io.h"
#include "voc/voc_blocks.h"
#include "voc/voc_reader.h"

namespace voxthin {

// What joining makes of a silence block: that many samples of 128, or nothing, where the
// target keeps it as a block of its own (target_structure.h).
enum class JoinSilence { AsSamples, Skipped };

// Samples that joining takes, in order.
struct JoinedRun {
    enum class Kind { Samples, Silence };
    Kind kind = Kind::Samples;
    std::uint64_t offset = 0;  // Samples: where they begin in the file
    std::uint64_t count = 0;   // at least 1
};

class BlockJoin {
  public:
    enum class Step {
        Run,         // `run` holds the next samples
        End,         // no more: the terminator, or the end of the file
        Refused,     // refusal() says which block cannot be joined, and why
        ReadFailed,  // the source could not be read
    };

    // `file` holds the whole voice file; the first block begins at offset 26.
    explicit BlockJoin(ByteSource& file, JoinSilence silence = JoinSilence::AsSamples)
        : reader_(file), silence_(silence) {}

    // Once anything but Run has been returned, every later call returns the same again.
    Step next(JoinedRun& run);

    // "block type 8 (extended) at offset 4130: ...", once next() gave Refused.
    const std::string& refusal() const { return refusal_; }
    // Each problem that did not stop the join, in the order met.
    const std::vector<std::string>& warnings() const { return warnings_; }
    // The samples that the sound blocks met so far declare beyond the end of the file.
    std::uint64_t samplesMissing() const { return missing_; }
    // Where the terminator is, once End came from it; -1 otherwise.
    std::int64_t terminatorOffset() const { return reader_.terminatorOffset(); }
    // The blocks met after the first so far, the terminator not counted.
    std::uint64_t blocksAfterFirst() const {
        return reader_.blocksRead() > 0 ? reader_.blocksRead() - 1 : 0;
    }

  private:
    Step refuse(const VocBlock& block, const std::string& why);
    Step endWith(Step step);
    // Takes the reader's oddities since the last call: warnings, or a refusal.
    bool takeOddities();

    VocReader reader_;
    JoinSilence silence_;
    std::size_t oddities_ = 0;  // of the reader's, those taken
    bool haveFirst_ = false;
    TimeConstant firstTimeConstant_ = 0;
    bool ended_ = false;
    Step endStep_ = Step::End;
    bool cutOffWarned_ = false;
    std::uint64_t missing_ = 0;
    std::string refusal_;
    std::vector<std::string> warnings_;
};

// What a whole walk of the join finds, before anything is converted.
struct JoinSurvey {
    bool joinable = false;  // false after a refusal or a failed read
    bool readFailed = false;
    std::uint64_t samples = 0;          // the joined samples, the terminator not counted
    std::uint64_t samplesDeclared = 0;  // more where a sound block runs past the end
    // Whether they are the file's bytes from offset 32 on, the terminator right after
    // them: a single-block file, which a plain read of the file gives as well.
    bool contiguous = false;
    std::uint64_t blocksAfterFirst = 0;
    std::string refusal;
    std::vector<std::string> warnings;
};

JoinSurvey surveyBlockJoin(ByteSource& file, JoinSilence silence = JoinSilence::AsSamples);

// The engine's source for a joined conversion: what follows the prefix of the single-
// block file that holds the joined samples, that is the samples and then its
// terminator 0, which the engine converts like the terminator of any single-block
// source. A read past them, a refused block or a failed read of `file` fails.
class JoinedSampleReader final : public SampleReader {
  public:
    explicit JoinedSampleReader(ByteSource& file, JoinSilence silence = JoinSilence::AsSamples)
        : file_(file), join_(file, silence) {}
    bool read(std::uint8_t* buffer, std::size_t length) override;

    // The samples of a run are read from the file in pieces of up to this many bytes,
    // whatever the engine's chunks: few reads for a large file.
    static constexpr std::size_t ReadAheadBytes = 1 << 20;

  private:
    // Copies `count` samples from `at` in the file, through the piece read ahead.
    bool copySamples(std::uint64_t at, std::uint8_t* buffer, std::size_t count);

    ByteSource& file_;
    BlockJoin join_;
    JoinedRun run_;
    std::uint64_t runLeft_ = 0;
    bool terminatorGiven_ = false;
    std::vector<std::uint8_t> piece_;  // the file's bytes from pieceStart_
    std::uint64_t pieceStart_ = 0;
};

}  // namespace voxthin
