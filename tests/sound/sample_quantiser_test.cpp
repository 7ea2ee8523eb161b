/*
 * Each test feeds floats to a new SampleQuantiser and compares the bytes and the clipped count
 * with what rounding to 8 bits should give, silence being 128. The first runs without dither, so
 * exact bytes can be listed; the second checks dithered output by its mean and range. The last
 * compares two dithered instances byte for byte, which needs dither that repeats from one instance
 * to the next and runs on across calls.
 */
#include "sound/sample_quantiser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace voxthin {
namespace {

TEST(SampleQuantiser, RoundsToTheNearestStepAndClipsAtTheLimitsWithoutDither) {
    // A power of two, so the ties at 0.5 and 127.5 steps are exact in float.
    constexpr float Step = 1.0f / 128.0f;
    const struct {
        float sample;
        int expected;
        bool clipped;
    } cases[] = {
        {0.0f, 128, false},
        {0.49f * Step, 128, false},
        {0.5f * Step, 129, false},  // halves round up
        {-0.5f * Step, 128, false},
        {-0.51f * Step, 127, false},
        {-1.0f, 0, false},  // the lowest step is full scale
        {127.0f * Step, 255, false},
        {127.49f * Step, 255, false},
        {127.5f * Step, 255, true},  // would be 256
        {1.0f, 255, true},
        {-1.0f - 0.51f * Step, 0, true},  // would be -1
        {-40.0f, 0, true},
        {40.0f, 255, true},
        {std::numeric_limits<float>::infinity(), 255, true},
        {-std::numeric_limits<float>::infinity(), 0, true},
        {std::numeric_limits<float>::quiet_NaN(), 128, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        // New for each case, so that the clipped count starts at zero.
        SampleQuantiser quantiser(false);
        std::uint8_t byte = 0;
        quantiser.quantise(&c.sample, 1, &byte);
        EXPECT_EQ(byte, c.expected);
        EXPECT_EQ(quantiser.clipped(), c.clipped ? 1u : 0u);
    }
}

TEST(SampleQuantiser, DitherKeepsTheMeanLevelBetweenStepsAndStaysWithinOneStep) {
    // A quarter of a step above silence: rounding alone gives 128 every time; dither gives
    // 127 to 129 with the mean at 128.25, which is what makes quiet sound survive 8 bits.
    const std::vector<float> samples(200000, 0.25f / 128.0f);
    std::vector<std::uint8_t> bytes(samples.size());
    SampleQuantiser quantiser(true);
    quantiser.quantise(samples.data(), samples.size(), bytes.data());
    const double mean =
        std::accumulate(bytes.begin(), bytes.end(), 0.0) / static_cast<double>(bytes.size());
    // Bytes within 127 to 129 deviate by at most about 1, so the mean of 200000 independent ones
    // strays by about 0.002, well inside 0.01.
    EXPECT_NEAR(mean, 128.25, 0.01);
    for (std::uint8_t byte : bytes) {
        ASSERT_GE(byte, 127);
        ASSERT_LE(byte, 129);
    }
    EXPECT_EQ(quantiser.clipped(), 0u);
}

TEST(SampleQuantiser, GivesTheSameBytesHoweverTheSamplesAreDivided) {
    std::vector<float> samples(10007);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        samples[n] = 0.7f * std::sin(static_cast<float>(n) * 0.01f);
    }
    std::vector<std::uint8_t> whole(samples.size());
    SampleQuantiser once(true);
    once.quantise(samples.data(), samples.size(), whole.data());

    std::vector<std::uint8_t> pieces(samples.size());
    SampleQuantiser inPieces(true);
    // Pieces of 1, 4, 13 and so on to 3280 reach sample 4916; the next, 9841, is cut to the 5091
    // left.
    for (std::size_t at = 0, length = 1; at < samples.size();
         at += length, length = length * 3 + 1) {
        const std::size_t count = std::min(length, samples.size() - at);
        inPieces.quantise(samples.data() + at, count, pieces.data() + at);
    }
    EXPECT_EQ(whole, pieces);
}

}  // namespace
}  // namespace voxthin
