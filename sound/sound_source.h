#pragma once
// A source's sound as one stream of mono samples at the source's own rate, whatever the
// file holds: 8 or 16-bit, mono or stereo voice-file blocks, or a WAV, AIFF or FLAC file.
// Stereo is mixed to mono at half the level of each channel, so that a sound panned to
// one side keeps half its level and one in the middle keeps all of it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fileio/failure.h"

namespace voxthin {

// The source rates converted, in samples per second: wide enough for every recording, and
// narrow enough that no file can make the filter's work explode.
constexpr double LowestSourceRate = 1000.0;
constexpr double HighestSourceRate = 768000.0;
// The most samples a source may hold, as the joined samples of the exact way must stay
// below 2 GiB: a few silence blocks of a voice file could otherwise stand for days.
constexpr std::uint64_t MostSourceSamples = 1ULL << 31;

// Why a source's rate is not converted, or empty when it is: the rate the file declares
// ("a rate of 0.5 samples per second"), or "no rate" for 0 and for what is no number.
std::string sourceRateRefusal(double rate);

// A sound the source's reader does not convert, `why` said of the file: "is a WAV file of
// 3 channels; ...".
Failure soundRefusal(std::string why);

class MonoSoundSource {
  public:
    virtual ~MonoSoundSource() = default;

    // Samples per second.
    virtual double rate() const = 0;
    // Mono samples in the whole source, as far as the source tells before it is read.
    virtual std::uint64_t sampleCount() const = 0;
    // Mono samples that the source's header declares, 0 when it declares no count. A file
    // cut short, or damaged part of the way, holds fewer: they are converted as they come.
    virtual std::uint64_t declaredSampleCount() const = 0;
    // Once End has come: whether reading stopped at damaged data rather than at the end.
    virtual bool endedAtDamage() const = 0;
    // "a voice file: 16-bit stereo, 44100 Hz", for the messages.
    virtual std::string description() const = 0;

    enum class Step { Samples, End, Failed };
    // Up to `capacity` (at least 1) samples, full scale at -1 and 1, into `samples`, their
    // number in `count`: Samples with count >= 1, End with count 0 (also where a file cut
    // short or damaged gives no more), or Failed with failure() saying why the file could
    // not be read. Once anything but Samples has come, the same comes again.
    virtual Step read(float* samples, std::size_t capacity, std::size_t& count) = 0;
    // Why opening or reading failed, without the source's name.
    virtual const Failure& failure() const = 0;
    // How far reading has come, in bytes of the source file, for the progress display.
    virtual std::uint64_t bytesRead() const = 0;
};

}  // namespace voxthin
