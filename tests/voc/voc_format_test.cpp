/*
 * Pins the arithmetic between time constants, sample rates and the resampling step, and the
 * three-byte length field. The rate cases feed each other: a requested rate gives a time constant,
 * that constant gives the rate really used, and two such rates give the step. Results are compared
 * bit for bit, so a calculation in double precision or in another order can fail here.
 */
#include "voc/voc_format.h"

#include <gtest/gtest.h>

#include <cstring>

namespace voxthin {
namespace {

// The bits are compared because a decimal message or a tolerance would hide a difference in the
// last place. Copying with memcpy avoids reading a float through an integer pointer.
std::uint32_t bitsOf(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

struct RateCase {
    TimeConstant tc;
    float rate;
    std::int32_t shown;
};

TEST(RateFromTimeConstant, GivesTheNearestFloatAndShowsItRoundedDown) {
    const RateCase cases[] = {
        {0, 3906.25f, 3906},
        {128, 7812.5f, 7812},
        {131, 8000.0f, 8000},
        {156, 10000.0f, 10000},
        {165, 10989.0107421875f, 10989},
        {211, 22222.22265625f, 22222},
        {255, 1000000.0f, 1000000},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tc));
        const float rate = rateFromTimeConstant(c.tc);
        EXPECT_EQ(bitsOf(rate), bitsOf(c.rate));
        EXPECT_EQ(shownRate(rate), c.shown);
    }
}

TEST(RateFromTimeConstant, IsPositiveAndFiniteForEveryByte) {
    // The counter is an int because a byte would wrap from 255 to 0 and the loop would not end.
    for (int tc = 0; tc <= 255; ++tc) {
        const float rate = rateFromTimeConstant(static_cast<TimeConstant>(tc));
        EXPECT_GT(rate, 0.0f) << tc;
        EXPECT_LE(rate, 1000000.0f) << tc;
    }
}

struct RequestCase {
    float requested;
    TimeConstant tc;
    float newRate;
};

TEST(TimeConstantForRate, TakesFourBelowTheQuotientAndGivesALowerRate) {
    // For 11000 the quotient 1000000 / 11000 is 90.9, cut to 90; 256 - 90 - 4 gives 162, and
    // 1000000 / (256 - 162) is 10638.3, below the request.
    const RequestCase cases[] = {
        {4000.0f, 2, 3937.0078125f},        {8000.0f, 127, 7751.93798828125f},
        {11000.0f, 162, 10638.2978515625f}, {11025.0f, 162, 10638.2978515625f},
        {22050.0f, 207, 20408.1640625f},    {23000.0f, 209, 21276.595703125f},
        {22222.0f, 207, 20408.1640625f},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.requested);
        const TimeConstant tc = timeConstantForRate(c.requested);
        EXPECT_EQ(tc, c.tc);
        EXPECT_EQ(bitsOf(rateFromTimeConstant(tc)), bitsOf(c.newRate));
        EXPECT_LT(rateFromTimeConstant(tc), c.requested);
    }
}

TEST(TimeConstantForRate, StaysWithinTwoTo209OverThePromptsRange) {
    for (int requested = 4000; requested <= 23000; ++requested) {
        const TimeConstant tc = timeConstantForRate(static_cast<float>(requested));
        ASSERT_GE(tc, 2) << requested;
        ASSERT_LE(tc, 209) << requested;
    }
}

struct StepCase {
    TimeConstant sourceTc;
    float requested;
    std::uint32_t stepBits;
};

TEST(StepRatioFor, DividesInSinglePrecision) {
    // The last case pairs the slowest source, 3906.25, with the rate 21276.6 that a request of
    // 23000 gives.
    const StepCase cases[] = {
        {211, 11000.0f, 0x4005B05Bu},  // 2.0888889
        {131, 11000.0f, bitsOf(0.752f)},
        {211, 22222.0f, bitsOf(22222.22265625f / 20408.1640625f)},  // 1.088889
        {0, 23000.0f, bitsOf(0.18359375f)},                         // the smallest step there is
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sourceTc));
        const float sourceRate = rateFromTimeConstant(c.sourceTc);
        const float newRate = rateFromTimeConstant(timeConstantForRate(c.requested));
        EXPECT_EQ(bitsOf(stepRatioFor(sourceRate, newRate)), c.stepBits);
    }
}

TEST(Length24, IsLittleEndianInThreeBytes) {
    struct Case {
        std::uint32_t value;
        std::uint8_t bytes[3];
    };
    const Case cases[] = {
        {2, {0x02, 0x00, 0x00}},
        {100002, {0xA2, 0x86, 0x01}},
        {16777215, {0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        // The filler 0x55 shows up if a byte is left unwritten, which zeros would hide for the
        // value 2.
        std::uint8_t field[3] = {0x55, 0x55, 0x55};
        writeLength24(field, c.value);
        EXPECT_EQ(std::memcmp(field, c.bytes, 3), 0) << c.value;
        EXPECT_EQ(readLength24(field), c.value);
    }
}

}  // namespace
}  // namespace voxthin
