/*
 * Checks which bytes of a chunk pickedIndices keeps: a position starts at 1 and moves on by the
 * step, and while it is at most the chunk length its whole part names a byte, counted from 1. The
 * indices expected here count from 0, so each is that byte number less one. The tests go from
 * counts to short lists worked out by hand, then to rounding and to steps that do not advance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "convert/resample_engine.h"
#include "reference_resampler.h"

namespace voxthin {
namespace {

using testing::StepOf211To162;

struct CountCase {
    float step;
    std::int32_t chunkLength;
    std::size_t kept;
};

// Where the sums are exact, the count is floor((n - 1) / step) + 1: 4095 / 1.5 = 2730 gives 2731.
TEST(PickedIndices, KeepsTheCountsOfWholeAndPartChunks) {
    const CountCase cases[] = {
        {StepOf211To162, 4096, 1961}, {StepOf211To162, 1776, 850}, {2.0f, 4096, 2048},
        {1.5f, 4096, 2731},           {0.75f, 4096, 5461},         {0.18359375f, 4096, 22305},
        {StepOf211To162, 1, 1},       {0.18359375f, 1, 1},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.step << " over " << c.chunkLength);
        const std::vector<std::int16_t> indices = pickedIndices(c.step, c.chunkLength);
        EXPECT_EQ(indices.size(), c.kept);
        for (std::int16_t index : indices) {
            ASSERT_GE(index, 0);
            ASSERT_LT(index, c.chunkLength);
        }
    }
}

TEST(PickedIndices, FollowTheSteppedPositions) {
    struct Case {
        float step;
        std::int32_t chunkLength;
        std::vector<std::int16_t> indices;
    };
    const Case cases[] = {
        {2.0f, 5, {0, 2, 4}},               // landing exactly on n keeps byte n
        {1.5f, 7, {0, 1, 3, 4, 6}},         // 1, 2.5, 4, 5.5, 7
        {1.5f, 5, {0, 1, 3}},               // 5.5 lies past n although byte 5 exists
        {0.75f, 6, {0, 0, 1, 2, 3, 3, 4}},  // 1, 1.75, 2.5, 3.25, 4, 4.75, 5.5
        {StepOf211To162, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.step << " over " << c.chunkLength);
        EXPECT_EQ(pickedIndices(c.step, c.chunkLength), c.indices);
    }
}

TEST(PickedIndices, AccumulateThePositionInSinglePrecision) {
    const std::vector<std::int16_t> indices = pickedIndices(StepOf211To162, 4096);
    // The 46th position sums to 95.00003 and keeps byte 95, where 1 + 45 * step worked
    // out exactly gives 94.99999976 and byte 94.
    ASSERT_GT(indices.size(), 45u);
    EXPECT_EQ(indices[45], 94);
    int differing = 0;
    for (std::size_t j = 0; j < indices.size(); ++j) {
        const double exact = 1.0 + static_cast<double>(j) * static_cast<double>(StepOf211To162);
        // The double holds the product and sum exactly, so a difference here comes from the
        // rounding gathered by repeated float additions.
        if (static_cast<std::int16_t>(std::floor(exact)) - 1 != indices[j]) {
            ++differing;
        }
    }
    EXPECT_EQ(differing, 18);
}

// A bare loop while x <= n would never end at step 0, and at step -1 would reach in front of the
// chunk. The first byte is still kept, except in an empty chunk, where position 1 is already past
// the end.
TEST(PickedIndices, EndForAStepThatDoesNotMoveOn) {
    EXPECT_EQ(pickedIndices(0.0f, 4096), std::vector<std::int16_t>{0});
    EXPECT_EQ(pickedIndices(-1.0f, 4096), std::vector<std::int16_t>{0});
    EXPECT_EQ(pickedIndices(std::nanf(""), 4096), std::vector<std::int16_t>{0});
    EXPECT_TRUE(pickedIndices(2.0f, 0).empty());
}

}  // namespace
}  // namespace voxthin
