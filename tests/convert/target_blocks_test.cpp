#include "convert/target_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "convert/sample_io.h"
#include "tests/memory_samples.h"

namespace voxthin {
namespace {

constexpr std::size_t FirstBlock = MaxSamplesInOneBlock;             // 16,777,213 samples
constexpr std::size_t Continuation = MaxSamplesInContinuationBlock;  // 16,777,215 samples
constexpr std::uint8_t Sample = 0x80;

// What the writer passes on, as runs of equal bytes: the samples are all 0x80, so a
// continuation header (02 and its placeholder length 00 00 00) stands out.
class RunRecorder final : public SampleWriter {
  public:
    bool write(const std::uint8_t* bytes, std::size_t length) override {
        // A write of one value throughout is one run (memcmp keeps this quick under the
        // sanitizers); others go byte by byte.
        if (length > 0 && std::memcmp(bytes, bytes + 1, length - 1) == 0) {
            add(bytes[0], length);
            return true;
        }
        for (std::size_t at = 0; at < length; ++at) {
            add(bytes[at], 1);
        }
        return true;
    }
    void add(std::uint8_t value, std::size_t count) {
        if (runs.empty() || runs.back().first != value) {
            runs.emplace_back(value, 0);
        }
        runs.back().second += count;
    }
    std::vector<std::pair<std::uint8_t, std::size_t>> runs;
};
using Runs = std::vector<std::pair<std::uint8_t, std::size_t>>;

TEST(SoundBlockWriter, BeginsAContinuationBlockOnlyForASampleThatDoesNotFit) {
    struct Case {
        std::size_t samples;
        std::size_t piece;  // the engine hands over pieces of about this many
        Runs expected;
    };
    const Runs header = {{2, 1}, {0, 3}};
    auto join = [](std::initializer_list<Runs> parts) {
        Runs all;
        for (const Runs& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    const Case cases[] = {
        {1000, 64, {{Sample, 1000}}},
        {FirstBlock, 65536 + 7, {{Sample, FirstBlock}}},
        {FirstBlock, FirstBlock, {{Sample, FirstBlock}}},
        {FirstBlock + 1, 65536 + 7, join({{{Sample, FirstBlock}}, header, {{Sample, 1}}})},
        {FirstBlock + 1, FirstBlock + 1, join({{{Sample, FirstBlock}}, header, {{Sample, 1}}})},
        {FirstBlock + Continuation, 3 << 20,
         join({{{Sample, FirstBlock}}, header, {{Sample, Continuation}}})},
        {FirstBlock + Continuation + 2, 3 << 20,
         join({{{Sample, FirstBlock}}, header, {{Sample, Continuation}}, header, {{Sample, 2}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.samples) + " in pieces of " + std::to_string(c.piece));
        RunRecorder recorder;
        SoundBlockWriter writer(recorder);
        const std::vector<std::uint8_t> piece(c.piece, Sample);
        for (std::size_t done = 0; done < c.samples;) {
            const std::size_t length = std::min(c.piece, c.samples - done);
            ASSERT_TRUE(writer.write(piece.data(), length));
            ASSERT_TRUE(writer.write(piece.data(), 0));  // nothing, not even a header
            done += length;
        }
        EXPECT_EQ(recorder.runs, c.expected);
    }
}

TEST(SoundBlockWriter, StopsAtAFailedWrite) {
    // Fails from the third write on: the first block's samples, the header, then these.
    class FailingAfterTwo final : public SampleWriter {
      public:
        bool write(const std::uint8_t*, std::size_t) override { return ++writes <= 2; }
        int writes = 0;
    } failing;
    SoundBlockWriter writer(failing);
    const std::vector<std::uint8_t> samples(FirstBlock + 10, Sample);
    EXPECT_FALSE(writer.write(samples.data(), samples.size()));
    EXPECT_EQ(failing.writes, 3);
}

// For readers of shorter blocks, or of none after the first: blocks of at most a length,
// followed by continuations, by sound blocks of the same settings, or by nothing.
TEST(SoundBlockWriter, KeepsToTheLongestBlockAndWhatMayFollowAFullOne) {
    using WhenFull = TargetSoundBlock::WhenFull;
    struct Case {
        WhenFull whenFull;
        std::size_t samples;
        Runs written;
        std::vector<std::pair<std::int64_t, std::uint32_t>> fields;  // offset, value
    };
    // A type 1 block of time constant 0x83 whose length field reaches 12: 10 samples.
    const Runs soundHeader = {{1, 1}, {0, 3}, {0x83, 1}, {0, 1}};
    auto join = [](std::initializer_list<Runs> parts) {
        Runs all;
        for (const Runs& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    const Case cases[] = {
        {WhenFull::Continuation, 10, {{Sample, 10}}, {{27, 12}}},
        {WhenFull::Continuation,
         23,
         join({{{Sample, 10}}, {{2, 1}, {0, 3}}, {{Sample, 12}}, {{2, 1}, {0, 3}}, {{Sample, 1}}}),
         {{27, 12}, {43, 12}, {59, 1}}},
        {WhenFull::SoundBlock,
         25,
         join({{{Sample, 10}}, soundHeader, {{Sample, 10}}, soundHeader, {{Sample, 5}}}),
         {{27, 12}, {43, 12}, {59, 7}}},
        {WhenFull::Nothing, 10, {{Sample, 10}}, {{27, 12}}},
        {WhenFull::Nothing, 11, {{Sample, 10}}, {{27, 12}}},  // the one past it dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.samples) + " samples, mode " +
                     std::to_string(static_cast<int>(c.whenFull)));
        TargetSoundBlock block = TargetSoundBlock::ofTimeConstant(0x83);
        block.longestLength = 12;
        block.whenFull = c.whenFull;
        RunRecorder recorder;
        SoundBlockWriter writer(recorder, block);
        const std::vector<std::uint8_t> samples(c.samples, Sample);
        for (std::size_t done = 0; done < c.samples; done += 3) {
            ASSERT_TRUE(writer.write(samples.data(), std::min<std::size_t>(3, c.samples - done)));
        }
        EXPECT_EQ(recorder.runs, c.written);
        std::size_t bytes = 0;
        for (const auto& run : recorder.runs) {
            bytes += run.second;
        }
        std::vector<BlockLengthField> fields;
        ASSERT_TRUE(targetBlockLengths(static_cast<std::int64_t>(32 + bytes + 1), block, fields));
        std::vector<std::pair<std::int64_t, std::uint32_t>> found;
        for (const BlockLengthField& field : fields) {
            found.emplace_back(field.offset, field.value);
        }
        EXPECT_EQ(found, c.fields);
    }
}

struct LayoutCase {
    std::int64_t targetLength;
    bool laidOut;
    std::vector<std::pair<std::int64_t, std::uint32_t>> fields;  // offset, value
};

TEST(TargetBlockLengths, FollowFromTheFileLengthAlone) {
    // 16,777,246 bytes: a full first block. A continuation header would begin at
    // 16,777,245, where the terminator is, and its length field one byte further.
    const std::int64_t oneBlock = 16777246;
    const std::int64_t secondField = oneBlock;
    const std::int64_t fullSecond = oneBlock + 4 + static_cast<std::int64_t>(Continuation);
    const LayoutCase cases[] = {
        {33, true, {{27, 2}}},
        {100033, true, {{27, 100002}}},
        {oneBlock, true, {{27, 0xFFFFFF}}},
        {oneBlock + 1, false, {}},  // inside the header
        {oneBlock + 4, false, {}},  // a header and no sample
        {oneBlock + 5, true, {{27, 0xFFFFFF}, {secondField, 1}}},
        {fullSecond, true, {{27, 0xFFFFFF}, {secondField, 0xFFFFFF}}},
        {fullSecond + 3, false, {}},
        {fullSecond + 5,
         true,
         {{27, 0xFFFFFF},
          {secondField, 0xFFFFFF},
          {secondField + 4 + static_cast<std::int64_t>(Continuation), 1}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.targetLength);
        std::vector<BlockLengthField> fields;
        ASSERT_EQ(targetBlockLengths(c.targetLength, TargetSoundBlock{}, fields), c.laidOut);
        std::vector<std::pair<std::int64_t, std::uint32_t>> found;
        for (const BlockLengthField& field : fields) {
            found.emplace_back(field.offset, field.value);
        }
        EXPECT_EQ(found, c.fields);
    }
}

TEST(TargetBlockLengths, AccountForEveryByteOfAVeryLongTarget) {
    // About the longest target that a source below 2 GiB gives at the smallest step,
    // and others with a part-filled last block.
    for (const std::int64_t length :
         {std::int64_t{11700000000}, std::int64_t{3000000000}, std::int64_t{50331660}}) {
        SCOPED_TRACE(length);
        std::vector<BlockLengthField> fields;
        ASSERT_TRUE(targetBlockLengths(length, TargetSoundBlock{}, fields));
        ASSERT_GE(fields.size(), 2u);
        EXPECT_EQ(fields[0].value, 0xFFFFFFu);
        // Prefix, the first block's samples and the terminator, then each header and
        // its samples.
        std::int64_t total = 32 + static_cast<std::int64_t>(FirstBlock) + 1;
        std::int64_t nextField = 32 + static_cast<std::int64_t>(FirstBlock) + 1;
        for (std::size_t at = 1; at < fields.size(); ++at) {
            EXPECT_EQ(fields[at].offset, nextField);
            EXPECT_GE(fields[at].value, 1u);
            if (at + 1 < fields.size()) {
                EXPECT_EQ(fields[at].value, 0xFFFFFFu);
            }
            total += 4 + fields[at].value;
            nextField += 4 + fields[at].value;
        }
        EXPECT_EQ(total, length);
    }
}

}  // namespace
}  // namespace voxthin
