#pragma once
// The sound of a WAV, AIFF, AIFC or FLAC file (8, 16, 24 or 32-bit integer, or float
// samples; mono or stereo; any rate), decoded by libsndfile. libsndfile reads through
// the ByteSource, so the source file is opened once by its owner, and tests read memory.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/cue_structure.h"
#include "sound/sound_source.h"
#include "voc/voc_blocks.h"

namespace voxthin {

// What a file that libsndfile reads holds besides its sound: its bits per sample and the
// cue points and loops of its header (a WAV file's cue, adtl and smpl chunks, an AIFF
// file's MARK and INST chunks), for the inspector and the conversion.
struct SoundFileDetails {
    unsigned bits = 0;  // 0 for a coding of no fixed width (ADPCM, Vorbis, ...)
    std::vector<SoundFileCue> cues;
    struct Loop : SoundFileLoop {
        enum class Mode { None, Forward, Backward, Alternating };
        Mode mode = Mode::Forward;
    };
    std::vector<Loop> loops;
};

class SndfileSoundSource final : public SoundSource {
  public:
    // `file` outlives this source.
    explicit SndfileSoundSource(ByteSource& file);
    ~SndfileSoundSource() override;
    SndfileSoundSource(const SndfileSoundSource&) = delete;
    SndfileSoundSource& operator=(const SndfileSoundSource&) = delete;

    // Reads the file's header: false with failure() set for a file that libsndfile does
    // not read, of another format, of more than two channels or of a rate not converted.
    // Of a file that libsndfile reads, layout(), rate(), the counts and details() tell
    // all the same.
    // Throws std::bad_alloc where libsndfile could not have the memory it needs.
    bool open();

    double rate() const override { return rate_; }
    unsigned channels() const override { return static_cast<unsigned>(channels_); }
    unsigned sampleBits() const override;
    std::uint64_t sampleCount() const override { return frames_; }
    bool sampleCountKnown() const override { return countKnown_; }
    std::uint64_t declaredSampleCount() const override { return declaredFrames_; }
    bool endedAtDamage() const override { return damaged_; }
    SoundLayout layout() const override { return layout_; }
    Step read(float* samples, std::size_t capacity, std::size_t& count) override;
    const Failure& failure() const override { return failure_; }
    std::uint64_t bytesRead() const override;
    // The file opened again and read up to where this one stands: sought there where
    // libsndfile can, else read to there.
    std::unique_ptr<SoundSource> replica() const override;
    // Whether libsndfile reads the file, converted or not.
    bool readable() const;
    SoundFileDetails details() const;
    SourceStructure structure(StructureLeftOut& leftOut) const override;

    // What libsndfile's virtual input needs, over the ByteSource.
    struct Input {
        ByteSource* file = nullptr;
        std::uint64_t position = 0;
        bool failed = false;  // a read of the file failed, not merely ended
    };

  private:
    Step fail(Failure failure);
    // The data of the file's first chunk of `id`, empty where it has none.
    std::vector<std::uint8_t> chunkData(const char* id) const;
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
    int subformat_ = 0;  // libsndfile's SF_FORMAT_SUBMASK part
    SoundLayout layout_;
    bool countKnown_ = true;
    Failure failure_;
    std::vector<float> frameBuffer_;  // interleaved, before the mix
    bool ended_ = false;
    Step endStep_ = Step::End;
};

}  // namespace voxthin
