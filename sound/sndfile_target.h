#pragma once
// A target of another format than the voice file's (WAV, AIFF or FLAC), written by
// libsndfile into a file that its owner (TargetFile) made and holds open: the samples as
// the conversion gives them, unsigned 8-bit or signed 16-bit little-endian, interleaved,
// then what the format holds of the source's structure (cue points, loops, a comment),
// and on close() its header made whole. libsndfile writes through the one descriptor,
// at the places it asks for.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/sample_stream.h"
#include "fileio/failure.h"
#include "fileio/system_calls.h"
#include "sound/cue_structure.h"
#include "sound/sound_source.h"

namespace voxthin {

struct SoundTargetFormat {
    SoundFileFormat format = SoundFileFormat::Wav;  // Wav, Aiff or Flac
    std::uint32_t rate = 0;                         // frames per second
    unsigned bits = 8;                              // 8 or 16
    unsigned channels = 1;
};

class SndfileTarget final : public SampleWriter {
  public:
    // `fd` is the target's open file, empty; it and `calls` outlive this.
    SndfileTarget(SystemCalls& calls, int fd, std::string shownName);
    ~SndfileTarget() override;
    SndfileTarget(const SndfileTarget&) = delete;
    SndfileTarget& operator=(const SndfileTarget&) = delete;

    // False with failure() set when libsndfile cannot be loaded or refuses the format.
    // Throws std::bad_alloc where libsndfile could not have the memory it needs.
    bool open(const SoundTargetFormat& format);
    bool write(const std::uint8_t* bytes, std::size_t length) override;
    // What the format holds of a structure: a WAV file 100 cue points and 16 loops, an
    // AIFF file as many markers and two loops (its instrument's sustain and release
    // loops), a FLAC file a comment alone.
    static SoundFileRoom room(SoundFileFormat format);
    // The cue points, loops and comment of the file, before the first write: a WAV file's
    // cue and smpl chunks and the labels of its adtl list, an AIFF file's MARK and INST
    // chunks, a comment in any of them.
    void setStructure(const SoundFileStructure& structure);
    // Writes the rest of the file: false with failure() set.
    bool close();
    const Failure& failure() const { return failure_; }

    // What libsndfile's virtual input and output needs, over the descriptor.
    struct Output {
        SystemCalls* calls = nullptr;
        int fd = -1;
        std::uint64_t position = 0;
        std::uint64_t length = 0;
        int error = 0;  // errno of the first failed write or read
    };

  private:
    bool fail(Failure failure);

    // The bytes of a WAV or AIFF file's samples as it stores them, which go to libsndfile
    // as they are: its own conversion from shorts takes a byte at a time.
    const std::uint8_t* storedBytes(const std::uint8_t* bytes, std::size_t length);
    // After close(): an AIFF file of an odd number of 8-bit samples counts them right.
    void countOddSamples();

    Output output_;
    std::string shownName_;
    struct Handle;
    std::unique_ptr<Handle> handle_;
    SoundTargetFormat format_;
    std::vector<short> frames_;         // the samples of a write, as libsndfile takes them
    std::vector<std::uint8_t> stored_;  // or as the file stores them
    std::uint64_t bytesWritten_ = 0;    // of samples
    std::size_t sinceWriteback_ = 0;    // bytes written since the last writeback hint
    Failure failure_;
};

}  // namespace voxthin
