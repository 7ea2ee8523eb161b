#pragma once
// A source's sound played as a reader plays it (convert/played_sound.h), for the filter:
// the pieces of its sound in the order they play, a repeated part as often as it plays,
// and silence as silent frames, from the source that it wraps. A part played again is
// read again from a replica of the source made where the part began the first time.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "convert/played_sound.h"
#include "sound/sound_source.h"

namespace voxthin {

class PlayedSoundSource final : public SoundSource {
  public:
    // `sound` has not been read yet, and gives its channels as this one is to give them;
    // `played` plays its structure, at its rate, and outlives this source. bytesRead()
    // shares out `fileBytes`, the size of the source file, over the played sound.
    PlayedSoundSource(std::unique_ptr<SoundSource> sound, const PlayedSound& played,
                      std::uint64_t fileBytes);

    double rate() const override { return sound_->rate(); }
    unsigned channels() const override { return sound_->channels(); }
    unsigned sampleBits() const override { return sound_->sampleBits(); }
    // The frames of the played sound.
    std::uint64_t sampleCount() const override { return played_.frames(); }
    bool sampleCountKnown() const override { return sound_->sampleCountKnown(); }
    // Those of the source's own sound: what a cut or damage is measured by.
    std::uint64_t declaredSampleCount() const override { return sound_->declaredSampleCount(); }
    bool endedAtDamage() const override { return sound_->endedAtDamage(); }
    SoundLayout layout() const override { return sound_->layout(); }
    Step read(float* samples, std::size_t capacity, std::size_t& count) override;
    const Failure& failure() const override { return failure_; }
    std::uint64_t bytesRead() const override;

    // The frames that the source's own sound gave, each once.
    std::uint64_t soundFramesRead() const { return soundFramesRead_; }

  private:
    Step fail(Failure failure);
    // Puts the source at `frame` of its sound; false with failure_ set where it cannot be.
    bool seek(std::uint64_t frame);

    std::unique_ptr<SoundSource> sound_;
    const PlayedSound& played_;
    std::uint64_t fileBytes_;
    PlayedSound::Cursor cursor_;
    PlayedPiece piece_;
    std::uint64_t pieceLeft_ = 0;
    std::uint64_t position_ = 0;  // of sound_, in frames of the sound
    std::uint64_t given_ = 0;     // frames of the played sound
    std::uint64_t soundFramesRead_ = 0;
    // Replicas of the source where each part that plays again began the first time.
    std::map<std::uint64_t, std::unique_ptr<SoundSource>> starts_;
    std::vector<float> skipped_;
    Failure failure_;
    bool ended_ = false;
    Step endStep_ = Step::End;
};

}  // namespace voxthin
