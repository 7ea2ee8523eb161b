#include "sound/sample_quantiser.h"

#include <algorithm>

namespace voxthin {

namespace {

constexpr float StepsPerFullScale = 128.0f;
constexpr float Silence = 128.0f;
constexpr float SixteenBitsToUnit = 1.0f / 65536.0f;
// Signed 16-bit samples, shifted by half their range so that the rounding works on
// numbers of 0 and more, as for 8 bits.
constexpr float WideStepsPerFullScale = 32768.0f;
constexpr float WideOffset = 32768.0f;
constexpr float WideSteps = 65536.0f;

// Quantises `run` samples with their noise to steps of 0 to `steps` - 1 (silence at
// `offset`), and hands each to `store` with its index; gives how many were clipped.
template <typename Store>
std::uint32_t quantiseRun(const float* samples, const float* noise, std::size_t run,
                          float stepsPerFullScale, float offset, float steps, Store store) {
    std::uint32_t clipped = 0;
    for (std::size_t at = 0; at < run; ++at) {
        float level = samples[at] * stepsPerFullScale;
        level = level + offset;
        level = level + noise[at];
        // Rounded to the nearest step: for 0 and more, truncating level + 0.5 is its floor.
        const float shifted = level + 0.5f;
        const bool low = shifted < 0.0f;
        const bool high = shifted >= steps;
        clipped += static_cast<std::uint32_t>(low || high);
        float clamped = low ? 0.0f : (high ? steps - 1.0f : shifted);
        // A float source's NaN: no sound.
        clamped = shifted == shifted ? clamped : offset;
        store(at, static_cast<std::uint32_t>(static_cast<int>(clamped)));
    }
    return clipped;
}

}  // namespace

SampleQuantiser::SampleQuantiser(bool dither, unsigned bits)
    : dither_(dither), sixteenBits_(bits == 16), lanes_{0x9E3779B9u, 0x7F4A7C15u, 0x85EBCA6Bu,
                                                        0xC2B2AE35u, 0x27D4EB2Fu, 0x165667B1u,
                                                        0xD3A2646Cu, 0xFD7046C5u} {}

// Both per-sample loops run as wide vectors where the processor has AVX2, chosen when
// the program is loaded; the operations and their order are those of every build, so
// the bytes are too. Under the sanitizers, whose runtimes are not yet up when the loader
// chooses, there is one version.
#ifdef VOXTHIN_ONE_VERSION_OF_EACH_LOOP
#define VOXTHIN_WIDE_VECTORS_WHERE_THERE_ARE
#else
#define VOXTHIN_WIDE_VECTORS_WHERE_THERE_ARE __attribute__((target_clones("avx2", "default")))
#endif

VOXTHIN_WIDE_VECTORS_WHERE_THERE_ARE void SampleQuantiser::makeNoise() {
    noiseUsed_ = 0;
    if (!dither_) {
        return;  // stays 0
    }
    for (std::size_t at = 0; at < NoiseBlock; at += Lanes) {
        for (std::size_t lane = 0; lane < Lanes; ++lane) {
            std::uint32_t x = lanes_[lane];
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            lanes_[lane] = x;
            // The sum of two uniform numbers (the draw's two halves) less one: triangular
            // between -1 and 1 step.
            float noise = static_cast<float>(x >> 16) * SixteenBitsToUnit;
            noise = noise + static_cast<float>(x & 0xFFFFu) * SixteenBitsToUnit;
            noise_[at + lane] = noise - 1.0f;
        }
    }
}

VOXTHIN_WIDE_VECTORS_WHERE_THERE_ARE void SampleQuantiser::quantise(const float* samples,
                                                                    std::size_t count,
                                                                    std::uint8_t* bytes) {
    std::size_t done = 0;
    while (done < count) {
        if (noiseUsed_ == NoiseBlock) {
            makeNoise();
        }
        const std::size_t run = std::min(count - done, NoiseBlock - noiseUsed_);
        const float* noise = noise_.data() + noiseUsed_;
        const float* given = samples + done;
        std::uint32_t clippedHere = 0;
        if (sixteenBits_) {
            std::uint8_t* out = bytes + 2 * done;
            clippedHere = quantiseRun(given, noise, run, WideStepsPerFullScale, WideOffset,
                                      WideSteps, [out](std::size_t at, std::uint32_t step) {
                                          const std::uint32_t value = step ^ 0x8000u;  // signed
                                          out[2 * at] = static_cast<std::uint8_t>(value & 0xFFu);
                                          out[2 * at + 1] =
                                              static_cast<std::uint8_t>((value >> 8) & 0xFFu);
                                      });
        } else {
            std::uint8_t* out = bytes + done;
            clippedHere = quantiseRun(given, noise, run, StepsPerFullScale, Silence, 256.0f,
                                      [out](std::size_t at, std::uint32_t step) {
                                          out[at] = static_cast<std::uint8_t>(step);
                                      });
        }
        clipped_ += clippedHere;
        noiseUsed_ += run;
        done += run;
    }
}

}  // namespace voxthin
