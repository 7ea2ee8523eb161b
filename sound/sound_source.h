#pragma once
// A source's sound as one stream of samples at the source's own rate, whatever the file
// holds: 8 or 16-bit, mono or stereo voice-file blocks, or a file that libsndfile reads.
// Stereo is mixed to mono at half the level of each channel, so that a sound panned to
// one side keeps half its level and one in the middle keeps all of it, unless the
// reader keeps the channels.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fileio/failure.h"
#include "sound/cue_structure.h"
#include "voc/voc_reader.h"
#include "voc/voc_survey.h"

namespace voxthin {

// The formats of sound files that libsndfile reads, as the messages name them; a
// Failure's `code` holds one for the refusals of such a file.
enum class SoundFileFormat : std::uint8_t {
    Other,
    Wav,
    Wave64,
    Rf64,
    Aiff,
    Flac,
    Ogg,
    Au,
    Caf,
    Mp3,
};

// What a source's sound is stored as, for the messages.
struct SoundLayout {
    bool voiceFile = true;
    // A voice file: its first sound block's coding.
    VocEncoding encoding = VocEncoding::UnsignedEightBit;
    // Another file: its format, and its coding as libsndfile names it ("Signed 16 bit PCM").
    SoundFileFormat format = SoundFileFormat::Other;
    std::string formatName;  // libsndfile's name of the format, for SoundFileFormat::Other
    std::string codingName;
    unsigned channels = 1;
};

// A rate that is not converted, of a file of `format` (a Failure's SoundFileFormat code).
Failure rateRefusal(double rate, SoundFileFormat format);

class SoundSource {
  public:
    virtual ~SoundSource() = default;

    // The channels of the source's sound: 1 or 2.
    virtual unsigned channels() const = 0;
    // The bits of a sample as the source holds it, once decoded (8 for 4-bit ADPCM of
    // 8-bit sound); 0 for a coding of no fixed width (Vorbis, MP3, ...).
    virtual unsigned sampleBits() const = 0;
    // Before the first read(): frames of every channel, interleaved, rather than mono.
    void keepChannels() { keepChannels_ = true; }
    // The samples of a frame that read() gives.
    unsigned channelsGiven() const { return keepChannels_ ? channels() : 1; }

    // Samples per second.
    virtual double rate() const = 0;
    // Mono samples in the whole source, as far as the source tells before it is read.
    virtual std::uint64_t sampleCount() const = 0;
    // Whether the source knows how many samples it holds before it is read: a file that
    // its writer could not go back to (one written into a pipe) does not.
    virtual bool sampleCountKnown() const { return true; }
    // Mono samples that the source's header declares, 0 when it declares no count. A file
    // cut short, or damaged part of the way, holds fewer: they are converted as they come.
    virtual std::uint64_t declaredSampleCount() const = 0;
    // Once End has come: whether reading stopped at damaged data rather than at the end.
    virtual bool endedAtDamage() const = 0;
    virtual SoundLayout layout() const = 0;

    enum class Step { Samples, End, Failed };
    // Up to `capacity` (at least 1) frames of channelsGiven() samples each, full scale at
    // -1 and 1, into `samples`, their number in `count`: Samples with count >= 1, End with
    // count 0 (also where a file cut short or damaged gives no more), or Failed with
    // failure() saying why the file could not be read. Once anything but Samples has come,
    // the same comes again.
    virtual Step read(float* samples, std::size_t capacity, std::size_t& count) = 0;
    // Why opening or reading failed, without the source's name.
    virtual const Failure& failure() const = 0;
    // How far reading has come, in bytes of the source file, for the progress display.
    virtual std::uint64_t bytesRead() const = 0;
    // A source of the same sound that gives its frames from where this one stands, as
    // this one would, for a reader that plays a part of the sound again; nullptr where
    // none can be had.
    virtual std::unique_ptr<SoundSource> replica() const { return nullptr; }
    // What a file of another format than the voice file holds besides its sound (its cue
    // points and loops) as a voice file's marks at its frames; what cannot be one is
    // counted in `leftOut`. A voice file's marks are its survey's.
    virtual SourceStructure structure(StructureLeftOut& leftOut) const {
        (void)leftOut;
        return {};
    }

  protected:
    // Gives `frames` interleaved frames of `channelsHeld` samples as channelsGiven() says:
    // copied, mixed to mono, or a mono frame given to both channels.
    void giveFrames(const float* frames, std::size_t count, unsigned channelsHeld,
                    float* samples) const;

  private:
    bool keepChannels_ = false;
};

}  // namespace voxthin
