#include "convert/target_rate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace voxthin {
namespace {

TEST(TargetRate, EachRuleGivesTheRateItPromisesAtItsLimits) {
    const struct {
        RateRule rule;
        std::int32_t requested;
        bool newFormat;
        int timeConstant;  // of the sound blocks, or the nearest for a new-format block
        double plays;      // samples per second
    } cases[] = {
        // Below: 252 - 1,000,000 div the rate, always below the rate asked for.
        {RateRule::Below, 4000, false, 2, 1000000.0 / 254},
        {RateRule::Below, 11025, false, 162, 1000000.0 / 94},
        {RateRule::Below, 23000, false, 209, 1000000.0 / 47},
        // Nearest: of the two time constants about the rate, the one whose rate is nearer.
        {RateRule::Nearest, 4000, false, 6, 4000},
        {RateRule::Nearest, 11025, false, 165, 1000000.0 / 91},
        {RateRule::Nearest, 22050, false, 211, 1000000.0 / 45},
        {RateRule::Nearest, 44100, false, 233, 1000000.0 / 23},
        {RateRule::Nearest, 48000, false, 235, 1000000.0 / 21},
        // Exact: the rate itself, and the nearest time constant for silence.
        {RateRule::Exact, 4000, true, 6, 4000},
        {RateRule::Exact, 44100, true, 233, 44100},
        {RateRule::Exact, 48000, true, 235, 48000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.rule)) + " " + std::to_string(c.requested));
        EXPECT_TRUE(ruleTakesRate(c.rule, c.requested));
        const TargetRate rate = targetRateFor(c.rule, c.requested);
        EXPECT_EQ(rate.newFormat(), c.newFormat);
        EXPECT_EQ(rate.timeConstant, c.timeConstant);
        EXPECT_DOUBLE_EQ(rate.exactRate, c.plays);
        EXPECT_EQ(rate.rate, static_cast<float>(c.plays));
        if (c.rule != RateRule::Exact) {
            // No time constant lies nearer than the nearest rule's.
            for (int tc = 0; tc < 256 && c.rule == RateRule::Nearest; ++tc) {
                ASSERT_GE(std::fabs(1000000.0 / (256 - tc) - c.requested),
                          std::fabs(c.plays - c.requested))
                    << tc;
            }
            continue;
        }
        // Within 0.01 %, to the hertz: the block holds the rate in 32 bits.
        ASSERT_EQ(rate.block.settings.size(), 12u);
        EXPECT_EQ(
            rate.block.settings[0] | rate.block.settings[1] << 8 | rate.block.settings[2] << 16,
            c.requested);
        EXPECT_EQ(rate.block.settings[4], 8);  // bits
        EXPECT_EQ(rate.block.settings[5], 1);  // channels
    }
    EXPECT_FALSE(ruleTakesRate(RateRule::Below, 23001));
    EXPECT_TRUE(ruleTakesRate(RateRule::Nearest, 23001));
    EXPECT_FALSE(ruleTakesRate(RateRule::Exact, 48001));
    EXPECT_FALSE(ruleTakesRate(RateRule::Nearest, 3999));
}

TEST(TargetRate, ATimeConstantGivenOutrightIsTaken) {
    for (const int tc : {0, 165, 255}) {
        const TargetRate rate = targetRateOfTimeConstant(static_cast<TimeConstant>(tc));
        EXPECT_EQ(rate.timeConstant, tc);
        EXPECT_DOUBLE_EQ(rate.exactRate, 1000000.0 / (256 - tc));
        EXPECT_TRUE(rate.block.hasTimeConstant());
        EXPECT_EQ(rate.block.settings[0], tc);
    }
}

// A rate in whole hertz is a time constant's where that one's rate rounds to it, as a file
// that holds whole hertz keeps it; every other rate is none's.
TEST(TargetRate, AWholeRateIsTheTimeConstantWhoseRateRoundsToIt) {
    const std::pair<std::int32_t, std::optional<int>> cases[] = {
        {10989, 165},          {10990, std::nullopt}, {8000, 131},
        {22222, 211},          {11025, std::nullopt}, {3906, 0},
        {3907, std::nullopt},  {1000000, 255},        {500000, 254},
        {44100, std::nullopt}, {0, std::nullopt},
    };
    for (const auto& [rate, tc] : cases) {
        const std::optional<TimeConstant> found = timeConstantOfWholeRate(rate);
        EXPECT_EQ(found.has_value(), tc.has_value()) << rate;
        if (found && tc) {
            EXPECT_EQ(*found, *tc) << rate;
        }
    }
    // Every time constant's own rate, rounded, gives it back.
    for (int tc = 0; tc <= 255; ++tc) {
        const auto rate = static_cast<std::int32_t>(std::llround(1000000.0 / (256 - tc)));
        EXPECT_EQ(timeConstantOfWholeRate(rate), std::optional<TimeConstant>(tc)) << tc;
    }
}

}  // namespace
}  // namespace voxthin
