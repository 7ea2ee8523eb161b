#include "sound/parallel_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "sound/band_limited_resampler.h"

namespace voxthin {
namespace {

// Tones and a little noise, the same every run.
std::vector<float> testSignal(std::size_t length) {
    std::vector<float> samples(length);
    std::uint32_t noise = 12345;
    for (std::size_t n = 0; n < length; ++n) {
        noise = noise * 1664525u + 1013904223u;
        const double t = static_cast<double>(n);
        samples[n] = static_cast<float>(0.4 * std::sin(t * 0.031) + 0.3 * std::sin(t * 2.9) +
                                        0.1 * (static_cast<double>(noise >> 8) / 16777216.0 - 0.5));
    }
    return samples;
}

template <typename Resampler>
std::vector<float> convertInPieces(Resampler& resampler, const std::vector<float>& input) {
    std::vector<float> all;
    std::vector<float> piece;
    for (std::size_t at = 0; at < input.size(); at += 16384) {
        const std::size_t count = std::min<std::size_t>(16384, input.size() - at);
        piece.clear();
        resampler.process(input.data() + at, count, piece);
        all.insert(all.end(), piece.begin(), piece.end());
    }
    piece.clear();
    resampler.flush(piece);
    all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

TEST(ParallelResampler, GivesWhatOneInstanceOverTheWholeStreamGives) {
    const struct {
        double in;
        double out;
    } ratios[] = {
        {1000000.0 / 45, 1000000.0 / 94},                     // 22222 to 11000
        {44100.0, 1000000.0 / 94},                            // 44100 to 11000
        {8000.0, 1000000.0 / 49},                             // 8000 to 22050
        {48000.0, 1000000.0 / 129},                           // 48000 to 8000
        {256000000.0 / (65536 - 53960) / 2, 1000000.0 / 94},  // a stereo extended block
    };
    const std::vector<float> input = testSignal(1700000);
    for (const auto& ratio : ratios) {
        SCOPED_TRACE(std::to_string(ratio.in) + " to " + std::to_string(ratio.out));
        ParallelResampler segmented(ratio.in, ratio.out);
        ASSERT_TRUE(segmented.ok()) << segmented.error();
        EXPECT_TRUE(segmented.segmented());
        BandLimitedResampler whole(ratio.in, ratio.out);
        const std::vector<float> expected = convertInPieces(whole, input);
        const std::vector<float> got = convertInPieces(segmented, input);
        ASSERT_EQ(got.size(), expected.size());
        float largest = 0.0f;
        for (std::size_t n = 0; n < got.size(); ++n) {
            largest = std::max(largest, std::fabs(got[n] - expected[n]));
        }
        // A hundredth of an 8-bit step: nothing that the target could show.
        EXPECT_LT(largest, 1e-4f);
    }
}

TEST(ParallelResampler, FindsThePeriodOfARatio) {
    std::uint64_t p = 0;
    std::uint64_t q = 0;
    ASSERT_TRUE(ParallelResampler::ratePeriod(1000000.0 / 45, 1000000.0 / 94, 1 << 18, p, q));
    EXPECT_EQ(p, 94u);
    EXPECT_EQ(q, 45u);
    ASSERT_TRUE(ParallelResampler::ratePeriod(44100.0, 1000000.0 / 94, 1 << 18, p, q));
    EXPECT_EQ(p, 20727u);
    EXPECT_EQ(q, 5000u);
    // 44101 to 10638.298: 4145494 / 1000000, a period beyond the limit.
    EXPECT_FALSE(ParallelResampler::ratePeriod(44101.0, 1000000.0 / 94, 1 << 18, p, q));
}

}  // namespace
}  // namespace voxthin
