#pragma once
// Float samples (full scale at -1 and 1) to unsigned 8-bit ones (silence at 128), or to
// signed 16-bit ones (little-endian, two bytes each), with triangular (TPDF) dither of one
// step either side, or rounded without it. A sample beyond the range is clipped to the
// lowest or highest step, never wrapped, and counted.
#include <array>
#include <cstddef>
#include <cstdint>

namespace voxthin {

class SampleQuantiser {
  public:
    // The dither's random numbers come from generators seeded alike every time, and are
    // used in the same order however the samples are divided among the calls, so the
    // same source gives the same bytes.
    // `bits`: 8 or 16.
    explicit SampleQuantiser(bool dither, unsigned bits = 8);

    // Writes count * bytesPerSample() bytes.
    void quantise(const float* samples, std::size_t count, std::uint8_t* bytes);
    std::size_t bytesPerSample() const { return sixteenBits_ ? 2 : 1; }
    std::uint64_t clipped() const { return clipped_; }

  private:
    static constexpr std::size_t Lanes = 8;
    static constexpr std::size_t NoiseBlock = 4096;  // a multiple of Lanes
    void makeNoise();

    bool dither_;
    bool sixteenBits_;
    // Eight xorshift32 generators side by side, which the compiler can run as one vector.
    std::array<std::uint32_t, Lanes> lanes_;
    std::array<float, NoiseBlock> noise_{};  // in steps; all 0 without dither
    std::size_t noiseUsed_ = NoiseBlock;
    std::uint64_t clipped_ = 0;
};

}  // namespace voxthin
