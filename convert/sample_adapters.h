#pragma once
// Writers that change samples on their way to another writer: 8-bit samples widened to
// 16 bits, and silence put in as samples where a target holds no silence of its own.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/sample_stream.h"

namespace voxthin {

// Unsigned 8-bit samples as signed 16-bit little-endian ones of the same value: each
// sample's step 256 times as large, 128 at 0.
class WideningWriter final : public SampleWriter {
  public:
    explicit WideningWriter(SampleWriter& inner) : inner_(inner) {}
    bool write(const std::uint8_t* bytes, std::size_t length) override;

  private:
    SampleWriter& inner_;
    std::vector<std::uint8_t> wide_;
};

// Silence put in as samples: `frames` of it before the sound's frame `position` (the
// position counted in frames of sound, the silence before it not).
struct SilencePlace {
    std::uint64_t position = 0;
    std::uint64_t frames = 0;
};

// Puts `frames` silent frames before the sound's frame `position` (counted in the frames
// written to it) for each silence in order, and those at or after the end at finish().
// A frame is `frameBytes` bytes, silence in it `silentFrame`.
class SilenceWriter final : public SampleWriter {
  public:
    SilenceWriter(SampleWriter& inner, std::vector<SilencePlace> silences,
                  std::vector<std::uint8_t> silentFrame)
        : inner_(inner), silences_(std::move(silences)), silentFrame_(std::move(silentFrame)) {}
    bool write(const std::uint8_t* bytes, std::size_t length) override;
    bool finish();

  private:
    bool writeSilence(std::uint64_t frames);

    SampleWriter& inner_;
    std::vector<SilencePlace> silences_;
    std::vector<std::uint8_t> silentFrame_;
    std::size_t next_ = 0;
    std::uint64_t written_ = 0;  // bytes of sound
};

}  // namespace voxthin
