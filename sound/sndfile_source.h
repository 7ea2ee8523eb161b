#pragma once
// The sound of a WAV, AIFF, AIFC or FLAC file (8, 16, 24 or 32-bit integer, or float
// samples; mono or stereo; any rate), decoded by libsndfile. libsndfile reads through
// the ByteSource, so the source file is opened once by its owner, and tests read memory.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "voc/voc_blocks.h"
#include "sound/sound_source.h"

namespace voxthin {

class SndfileSoundSource final : public MonoSoundSource {
  public:
    // `file` outlives this source.
    explicit SndfileSoundSource(ByteSource& file);
    ~SndfileSoundSource() override;
    SndfileSoundSource(const SndfileSoundSource&) = delete;
    SndfileSoundSource& operator=(const SndfileSoundSource&) = delete;

    // Reads the file's header: false with failure() set for a file that libsndfile does
    // not read, of another format, of more than two channels or of a rate not converted.
    // Throws std::bad_alloc where libsndfile could not have the memory it needs.
    bool open();

    double rate() const override { return rate_; }
    std::uint64_t sampleCount() const override { return frames_; }
    std::uint64_t declaredSampleCount() const override { return declaredFrames_; }
    bool endedAtDamage() const override { return damaged_; }
    std::string description() const override { return description_; }
    Step read(float* samples, std::size_t capacity, std::size_t& count) override;
    const Failure& failure() const override { return failure_; }
    std::uint64_t bytesRead() const override;

    // What libsndfile's virtual input needs, over the ByteSource.
    struct Input {
        ByteSource* file = nullptr;
        std::uint64_t position = 0;
        bool failed = false;  // a read of the file failed, not merely ended
    };

  private:
    Step fail(Failure failure);
    // Of the `got` frames of a read that met damaged data, those before the damage.
    std::int64_t framesBeforeDamage(std::int64_t got);

    Input input_;
    struct Handle;
    std::unique_ptr<Handle> handle_;
    double rate_ = 0.0;
    std::uint64_t frames_ = 0;          // as libsndfile finds them in the file
    std::uint64_t declaredFrames_ = 0;  // as the header declares them
    std::uint64_t framesGiven_ = 0;
    bool damaged_ = false;
    int channels_ = 0;
    std::string description_;
    Failure failure_;
    std::vector<float> frameBuffer_;  // interleaved, before the mix
    bool ended_ = false;
    Step endStep_ = Step::End;
};

}  // namespace voxthin
