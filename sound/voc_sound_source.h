#pragma once
// The sound of a voice file as its survey (voc/voc_survey.h) finds it: 8-bit sound blocks
// (type 1, with their continuations), stereo or 16-bit ones set up by an extended block
// (type 8), and new-format sound blocks (type 9) of 8 or 16-bit PCM, mono or stereo, and
// packed sound (ADPCM, A-law, mu-law) of either, decoded as voc/packed_sound.h says; or
// the samples of a file read whole. Silence, markers, texts and repeats are no part of
// the sound: a target keeps them as blocks.
#include <cstdint>
#include <optional>
#include <vector>

#include "sound/sound_source.h"
#include "voc/packed_sound.h"
#include "voc/voc_blocks.h"
#include "voc/voc_reader.h"
#include "voc/voc_survey.h"

namespace voxthin {

class VocSoundSource final : public SoundSource {
  public:
    // `file` holds the whole voice file, and `survey` is its own, of a sound that the
    // filter converts (no filterRefusal); both outlive this source.
    VocSoundSource(ByteSource& file, const VocSurvey& survey);

    double rate() const override { return survey_.sound.rate; }
    unsigned channels() const override { return survey_.sound.channels; }
    unsigned sampleBits() const override;
    std::uint64_t sampleCount() const override { return samples_; }
    std::uint64_t declaredSampleCount() const override { return declaredSamples_; }
    bool endedAtDamage() const override { return false; }
    SoundLayout layout() const override;
    Step read(float* samples, std::size_t capacity, std::size_t& count) override;
    const Failure& failure() const override { return failure_; }
    std::uint64_t bytesRead() const override { return position_; }
    // A copy of where it stands, to the byte and the decoder's state.
    std::unique_ptr<SoundSource> replica() const override;

  private:
    // One stretch of the sound's bytes, in file order.
    struct Piece {
        VocSoundFormat format;
        std::uint64_t offset = 0;     // where the bytes begin in the file
        std::uint64_t byteCount = 0;  // at least 1
        bool continues = false;       // of a continuation block: a frame may straddle
    };
    Step fail(Failure failure);
    // The next piece of sound; false at the end, or when reading failed (failure_ set).
    bool nextPiece();
    // Decodes the whole frames of bytes_ into `samples`; a partial frame stays in bytes_.
    std::size_t decodeFrames(float* samples);
    // Packed sound: up to `capacity` frames of what has been unpacked into `samples`; 0
    // when not a whole frame waits.
    std::size_t takeUnpackedFrames(float* samples, std::size_t capacity);
    // Packed sound: reads and unpacks the next bytes of the piece; false when reading fails.
    bool unpackMore();

    ByteSource& file_;
    const VocSurvey& survey_;
    std::optional<VocReader> blocks_;  // the sound blocks, for a file read as blocks
    bool wholeGiven_ = false;          // the one piece of a file read whole
    std::uint64_t samples_ = 0;
    std::uint64_t declaredSamples_ = 0;
    Failure failure_;

    Piece piece_;
    bool havePiece_ = false;
    std::uint64_t pieceLeft_ = 0;  // bytes not yet given
    std::uint64_t position_ = 0;
    std::vector<std::uint8_t> bytes_;             // a partial frame left over, then the bytes read
    std::vector<float> decoded_;                  // the values of bytes_, before a stereo mix
    std::optional<PackedSoundDecoder> unpacker_;  // packed sound: one for the whole stream
    std::vector<std::int16_t> unpacked_;          // its samples, all channels, not yet given
    std::size_t unpackedGiven_ = 0;               // of unpacked_, those given already
    bool ended_ = false;
    Step endStep_ = Step::End;
};

}  // namespace voxthin
