#pragma once
// The sound of a voice file as other programs write it: 8-bit sound blocks (type 1, with
// their continuations), stereo or 16-bit ones set up by an extended block (type 8), and
// new-format sound blocks (type 9) of 8 or 16-bit PCM, mono or stereo, and packed sound
// (ADPCM, A-law, mu-law) of either, decoded as voc/packed_sound.h says. Silence blocks
// become silence of their length, markers, texts and repeat marks are passed over.
// Other packings and channel counts, a change of rate or of packing between blocks and
// block types the format does not define refuse the file, each with one line that names
// the block.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "voc/packed_sound.h"
#include "voc/voc_blocks.h"
#include "voc/voc_reader.h"
#include "sound/sound_source.h"

namespace voxthin {

// How the samples of one sound block are stored.
struct VocSampleFormat {
    double rate = 0.0;                 // frames per second
    std::uint32_t bytesPerSample = 1;  // 1: unsigned 8-bit, 2: signed 16-bit little-endian
    std::uint32_t channels = 1;        // 1 or 2, interleaved
    // A packed encoding, or the PCM that bytesPerSample says.
    VocEncoding encoding = VocEncoding::UnsignedEightBit;
    bool packed() const { return decodesPacked(encoding, channels); }
    std::uint32_t frameBytes() const { return bytesPerSample * channels; }
};

// One stretch of the sound, in file order.
struct VocSoundPiece {
    enum class Kind { Samples, Silence };
    Kind kind = Kind::Samples;
    VocSampleFormat format;           // Samples
    std::uint64_t offset = 0;         // Samples: where the bytes begin in the file
    std::uint64_t byteCount = 0;      // Samples: at least 1
    std::uint64_t declaredBytes = 0;  // Samples: as the block's length declares them
    std::uint64_t silenceCount = 0;   // Silence: mono samples at the stream's rate, at least 1
    bool continues = false;           // Samples of a continuation block: a frame may straddle
};

// Walks the blocks and gives the pieces of sound they hold.
class VocPieceWalker {
  public:
    enum class Step { Piece, End, Refused, ReadFailed };

    // `streamRate` 0: the rate is not known yet, and silence is counted at its own rate.
    // `silenceAsSound` false: silence blocks are passed over, for a target that keeps them
    // as blocks (target_structure.h).
    VocPieceWalker(ByteSource& file, double streamRate, bool silenceAsSound = true)
        : reader_(file), streamRate_(streamRate), silenceAsSound_(silenceAsSound) {}
    Step next(VocSoundPiece& piece);
    const std::string& refusal() const { return refusal_; }
    // The rate of the first sound block met; 0 before.
    double firstRate() const { return firstRate_; }

  private:
    Step refuse(const VocBlock& block, const std::string& why);
    // Takes `format` as the rate and layout of the sound block; false when its rate differs
    // from the first block's.
    bool takeFormat(const VocSampleFormat& format);

    VocReader reader_;
    double streamRate_;
    bool silenceAsSound_;
    double firstRate_ = 0.0;
    VocSampleFormat firstFormat_;  // of the first sound block
    VocSampleFormat format_;       // of the last sound block, for its continuations
    bool ended_ = false;
    Step endStep_ = Step::End;
    std::string refusal_;
};

class VocSoundSource final : public MonoSoundSource {
  public:
    // `file` holds the whole voice file and outlives this source.
    // `silenceAsSound` false: silence blocks are no part of the sound.
    explicit VocSoundSource(ByteSource& file, bool silenceAsSound = true)
        : file_(file), silenceAsSound_(silenceAsSound) {}

    // Walks every block before anything is read: false with failure() set when the sound
    // cannot be converted or the file could not be read.
    bool open();

    double rate() const override { return rate_; }
    std::uint64_t sampleCount() const override { return samples_; }
    std::uint64_t declaredSampleCount() const override { return declaredSamples_; }
    bool endedAtDamage() const override { return false; }
    std::string description() const override;
    Step read(float* samples, std::size_t capacity, std::size_t& count) override;
    const Failure& failure() const override { return failure_; }
    std::uint64_t bytesRead() const override { return position_; }

  private:
    Step fail(Failure failure);
    // Decodes the whole frames of bytes_ into `samples`; a partial frame stays in bytes_.
    std::size_t decodeFrames(float* samples);
    // Packed sound: up to `capacity` frames of what has been unpacked into `samples`; 0
    // when not a whole frame waits.
    std::size_t takeUnpackedFrames(float* samples, std::size_t capacity);
    // Packed sound: reads and unpacks the next bytes of the piece; false when reading fails.
    bool unpackMore();

    ByteSource& file_;
    bool silenceAsSound_;
    std::optional<VocPieceWalker> pieces_;  // made by open(), once the rate is known
    double rate_ = 0.0;
    std::uint64_t samples_ = 0;
    std::uint64_t declaredSamples_ = 0;  // more than samples_ where a length runs past the end
    bool sixteenBit_ = false;
    bool stereo_ = false;
    Failure failure_;

    VocSoundPiece piece_;
    std::uint64_t pieceLeft_ = 0;  // bytes, or silence samples, not yet given
    std::uint64_t position_ = 0;
    std::vector<std::uint8_t> bytes_;             // a partial frame left over, then the bytes read
    std::vector<float> decoded_;                  // the values of bytes_, before a stereo mix
    std::optional<PackedSoundDecoder> unpacker_;  // packed sound: one for the whole stream
    std::vector<std::int16_t> unpacked_;          // its samples, all channels, not yet given
    std::size_t unpackedGiven_ = 0;               // of unpacked_, those given already
    std::string packing_;                         // "4-bit ADPCM " for the description
    bool ended_ = false;
    Step endStep_ = Step::End;
};

}  // namespace voxthin
