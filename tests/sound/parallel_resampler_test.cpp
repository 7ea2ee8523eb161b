#include "sound/parallel_resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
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

// Fed in pieces of the sizes `pieces` draws, as a source gives them.
template <typename Resampler, typename Pieces>
std::vector<float> convertInPieces(Resampler& resampler, const float* input, std::size_t length,
                                   Pieces pieces) {
    std::vector<float> all;
    std::vector<float> piece;
    for (std::size_t at = 0; at < length;) {
        const std::size_t count = std::min<std::size_t>(pieces(), length - at);
        resampler.process(input + at, count, piece);
        all.insert(all.end(), piece.begin(), piece.end());
        at += count;
    }
    resampler.flush(piece);
    all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

// The conversion of `length` samples by one instance over the whole stream.
std::vector<float> convertWhole(double in, double out, const std::vector<float>& input,
                                std::size_t length) {
    BandLimitedResampler whole(in, out);
    EXPECT_TRUE(whole.ok()) << whole.error();
    std::vector<float> all;
    whole.process(input.data(), length, all);
    whole.flush(all);
    return all;
}

struct Ratio {
    const char* what;
    double in;
    double out;
};

// Rates of the sources and targets converted, rising and falling, with short and long
// periods (the target rates are those of time constants).
const Ratio Ratios[] = {
    {"22222 to 10638", 1000000.0 / 45, 1000000.0 / 94},
    {"8000 to 20408", 8000.0, 1000000.0 / 49},
#ifndef VOXTHIN_THREAD_SANITIZED
    // ThreadSanitizer checks how the threads share the segments, which the two above
    // show as well as all of them: it runs them alone, in a tenth of the time.
    {"44100 to 10638", 44100.0, 1000000.0 / 94},
    {"1000 to 21277", 1000.0, 1000000.0 / 47},
    {"48000 to 8000", 48000.0, 1000000.0 / 125},
    {"768000 to 3937", 768000.0, 1000000.0 / 254},
    {"a stereo extended block to 10638", 256000000.0 / (65536 - 53960) / 2, 1000000.0 / 94},
#endif
};

// The ratio's words in the test's name and in its failures.
void PrintTo(const Ratio& ratio, std::ostream* out) {
    *out << ratio.what;
}

// The lengths where the segments change: every length 0 to 100; each segment's end and
// the point where its input is complete (its end and a margin), for the first few
// segments, with their neighbours; and seeded random lengths up to a few segments.
std::vector<std::size_t> lengthsToTry(std::size_t segment, std::size_t margin,
                                      std::mt19937& random) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 100; ++n) {
        lengths.push_back(n);
    }
    for (std::size_t k = 1; k <= 3; ++k) {
        for (const std::size_t edge : {k * segment, k * segment + margin, k * segment - margin}) {
            for (const std::size_t n : {edge - 1, edge, edge + 1}) {
                lengths.push_back(n);
            }
        }
    }
    std::uniform_int_distribution<std::size_t> anyLength(101, 3 * segment + 2 * margin);
    for (int n = 0; n < 8; ++n) {
        lengths.push_back(anyLength(random));
    }
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    return lengths;
}

// For every length, and whatever the threads and the sizes of the pieces fed, the
// segments give what one instance over the whole stream gives: the same number of
// samples, each within a hundredth of an 8-bit step (nothing that the target could show).
class ParallelResamplerLengths : public ::testing::TestWithParam<Ratio> {};

TEST_P(ParallelResamplerLengths, GiveWhatOneInstanceOverTheWholeStreamGives) {
    const Ratio& ratio = GetParam();
    std::mt19937 random(20261221);
    {
        const ParallelResampler layout(ratio.in, ratio.out, 1);
        ASSERT_TRUE(layout.segmented());
        const std::vector<std::size_t> lengths =
            lengthsToTry(layout.segmentLength(), layout.marginLength(), random);
        const std::vector<float> input = testSignal(lengths.back());
        std::uniform_int_distribution<std::size_t> pieceSizes(1, 40000);
        unsigned threads = 0;
        for (const std::size_t length : lengths) {
            threads = threads % 4 + 1;  // 1, 2, 3, 4, 1, ...
            SCOPED_TRACE(std::to_string(length) + " samples on " + std::to_string(threads) +
                         " threads");
            const std::vector<float> expected = convertWhole(ratio.in, ratio.out, input, length);
            ParallelResampler segmented(ratio.in, ratio.out, threads);
            ASSERT_TRUE(segmented.ok()) << segmented.error();
            const std::size_t pieceSize = pieceSizes(random);
            const std::vector<float> got =
                convertInPieces(segmented, input.data(), length, [&] { return pieceSize; });
            ASSERT_EQ(got.size(), expected.size());
            float largest = 0.0f;
            for (std::size_t n = 0; n < got.size(); ++n) {
                largest = std::max(largest, std::fabs(got[n] - expected[n]));
            }
            ASSERT_LT(largest, 1e-4f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ratios, ParallelResamplerLengths, ::testing::ValuesIn(Ratios),
                         [](const ::testing::TestParamInfo<Ratio>& tried) {
                             return "Ratio" + std::to_string(tried.index);
                         });

// The threads share out the same segments: the samples do not depend on their number, and
// over a stream of many segments (each converter used again several times) they are those
// of one instance.
TEST(ParallelResampler, GivesTheSameSamplesOnAnyNumberOfThreads) {
    const Ratio& ratio = Ratios[0];
    const std::vector<float> input = testSignal(1700000);
    const std::vector<float> expected = convertWhole(ratio.in, ratio.out, input, input.size());
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pieceSizes(1, 70000);
    std::vector<float> first;
    for (unsigned threads : {1u, 2u, 4u, 16u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ParallelResampler segmented(ratio.in, ratio.out, threads);
        const std::vector<float> got = convertInPieces(segmented, input.data(), input.size(),
                                                       [&] { return pieceSizes(random); });
        if (first.empty()) {
            first = got;
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t n = 0; n < got.size(); ++n) {
                ASSERT_NEAR(got[n], expected[n], 1e-4f) << "sample " << n;
            }
        }
        EXPECT_EQ(got, first);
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
