/*
 * Checks how a walk over a file's blocks reports what it finds, and how a survey counts sound
 * blocks and samples. Files are built in memory, whole or cut short at chosen bytes, and the walk
 * tests compare the step, type, offset, declared length and bytes present of each result. The end
 * of a walk is asked for twice, since the walker has to stay where it stopped. The survey tests
 * apply the same split between declared and present to samples.
 */
#include "convert/voc_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/voc_writer.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One result of the walker, copied out because the same block is filled again by the next call.
// Here length is what the block's header declares and present is how much of that the file holds.
struct Walked {
    BlockStep step;
    std::uint8_t type;
    std::uint64_t offset;
    std::uint32_t length;
    std::uint32_t present;
    bool operator==(const Walked& other) const {
        return step == other.step && type == other.type && offset == other.offset &&
               length == other.length && present == other.present;
    }
};

// Lets gtest print the steps that differ. The type is cast because a stream would write a uint8_t
// as a character.
std::ostream& operator<<(std::ostream& out, const Walked& w) {
    return out << "{step " << static_cast<int>(w.step) << ", type " << static_cast<int>(w.type)
               << ", offset " << w.offset << ", length " << w.length << ", present " << w.present
               << "}";
}

// Every step up to the first that is not a block, and that one once more.
std::vector<Walked> walk(const Bytes& file) {
    MemoryByteSource source(file);
    VocBlockWalker walker(source);
    std::vector<Walked> steps;
    VocBlock block;
    for (;;) {
        const BlockStep step = walker.next(block);
        steps.push_back({step, block.type, block.offset, block.length, block.present});
        if (step != BlockStep::Block) {
            break;
        }
    }
    // Called with the block left over from the final step, so the comparison also shows which
    // fields a repeated call resets.
    const BlockStep again = walker.next(block);
    steps.push_back({again, block.type, block.offset, block.length, block.present});
    return steps;
}

// Takes the file by value, so the caller's copy stays whole for the next case. The count must not
// exceed the file's size, or the subtraction wraps round.
Bytes withoutLast(Bytes file, std::size_t count) {
    file.resize(file.size() - count);
    return file;
}

struct WalkCase {
    std::string what;
    Bytes file;
    std::vector<Walked> expected;
};

TEST(VocBlockWalker, GivesEachBlockWithWhatTheFileHoldsOfIt) {
    Bytes several = makeVocHeader();
    appendSoundBlock(several, 211, makeRamp(10));   // 26: 4 + 12
    appendTextBlock(several, "hi");                 // 42: 4 + 3
    appendSilenceBlock(several, 100, 211);          // 49: 4 + 3
    appendContinuationBlock(several, makeRamp(5));  // 56: 4 + 5
    appendRepeatEndBlock(several);                  // 65: 4 + 0
    appendTerminator(several);                      // 69
    several.push_back(0x55);                        // after the terminator: never looked at

    const Bytes single = makeVocFile(211, makeRamp(3));
    // In the single-block file the block at 26 has 4 header bytes, 2 of settings and 3 samples, so
    // the terminator is at 35. Dropping 3 bytes removes the terminator and two samples: the length
    // stays 5, 3 are present, and the data ends at 33 and not at the declared 35. A cut header
    // still gives its type, 7, the first time; the repeated step keeps the offset but gives type
    // 0.
    const WalkCase cases[] = {
        {"several",
         several,
         {{BlockStep::Block, 1, 26, 12, 12},
          {BlockStep::Block, 5, 42, 3, 3},
          {BlockStep::Block, 3, 49, 3, 3},
          {BlockStep::Block, 2, 56, 5, 5},
          {BlockStep::Block, 7, 65, 0, 0},
          {BlockStep::Terminator, 0, 69, 0, 0},
          {BlockStep::Terminator, 0, 69, 0, 0}}},
        {"single block",
         single,
         {{BlockStep::Block, 1, 26, 5, 5},
          {BlockStep::Terminator, 0, 35, 0, 0},
          {BlockStep::Terminator, 0, 35, 0, 0}}},
        {"no terminator",
         withoutLast(single, 1),
         {{BlockStep::Block, 1, 26, 5, 5},
          {BlockStep::EndOfData, 0, 35, 0, 0},
          {BlockStep::EndOfData, 0, 35, 0, 0}}},
        {"length past the end",
         withoutLast(single, 3),
         {{BlockStep::Block, 1, 26, 5, 3},
          {BlockStep::EndOfData, 0, 33, 0, 0},
          {BlockStep::EndOfData, 0, 33, 0, 0}}},
        {"header cut off",
         withoutLast(several, 4),  // ends two bytes into the block at 65
         {{BlockStep::Block, 1, 26, 12, 12},
          {BlockStep::Block, 5, 42, 3, 3},
          {BlockStep::Block, 3, 49, 3, 3},
          {BlockStep::Block, 2, 56, 5, 5},
          {BlockStep::HeaderCutOff, 7, 65, 0, 0},
          {BlockStep::HeaderCutOff, 0, 65, 0, 0}}},
        {"header only",
         makeVocHeader(),
         {{BlockStep::EndOfData, 0, 26, 0, 0}, {BlockStep::EndOfData, 0, 26, 0, 0}}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(walk(c.file), c.expected);
    }
}

TEST(VocBlockWalker, TakesTheLargestLengthWithoutTrustingIt) {
    Bytes file = makeVocHeader();
    // A continuation header declaring 16,777,215 bytes with 3 behind it. The walk must end at 33,
    // the file's real size, and not at the offset the length points to.
    file.insert(file.end(), {2, 0xFF, 0xFF, 0xFF, 1, 2, 3});
    EXPECT_EQ(walk(file), (std::vector<Walked>{{BlockStep::Block, 2, 26, 0xFFFFFF, 3},
                                               {BlockStep::EndOfData, 0, 33, 0, 0},
                                               {BlockStep::EndOfData, 0, 33, 0, 0}}));
}

TEST(VocBlockWalker, StopsAtAFailedRead) {
    class Unreadable final : public ByteSource {
      public:
        // Large enough for a block at 26, so the failure comes from the read and cannot be taken
        // for the end of the data.
        std::uint64_t size() const override { return 100; }
        bool readAt(std::uint64_t, std::uint8_t*, std::size_t) override { return false; }
    } unreadable;
    VocBlockWalker walker(unreadable);
    VocBlock block;
    EXPECT_EQ(walker.next(block), BlockStep::ReadFailed);
    // The walk starts right after the 26-byte file header, and a failed read does not move it.
    EXPECT_EQ(block.offset, 26u);
    EXPECT_EQ(walker.next(block), BlockStep::ReadFailed);
}

TEST(SurveySoundBlocks, CountsBlocksAndSamplesUpToWhateverEndsTheWalk) {
    // 5000 samples at 1024 a block fill four blocks and leave 904 for the fifth.
    Bytes file = makeMultiBlockVocFile(211, makeRamp(5000), 1024);  // 1 + 4 blocks
    MemoryByteSource multi(file);
    SoundBlockSurvey survey = surveySoundBlocks(multi);
    EXPECT_EQ(survey.blocksAfterFirst, 4u);
    EXPECT_EQ(survey.samplesHeld, 5000u);
    EXPECT_EQ(survey.samplesDeclared, 5000u);
    const Bytes single = makeVocFile(211, makeRamp(5000));
    MemoryByteSource one(single);
    survey = surveySoundBlocks(one);
    EXPECT_EQ(survey.blocksAfterFirst, 0u);
    EXPECT_EQ(survey.samplesHeld, 5000u);
    // The 100 bytes are the terminator and 99 samples, so 4901 are held while the lengths still
    // declare 5000.
    file.resize(file.size() - 100);  // the last block cut off, no terminator
    MemoryByteSource cut(file);
    survey = surveySoundBlocks(cut);
    EXPECT_EQ(survey.blocksAfterFirst, 4u);
    EXPECT_EQ(survey.samplesHeld, 4901u);
    EXPECT_EQ(survey.samplesDeclared, 5000u);
    // Cut inside the first block's settings: its length still declares its samples.
    MemoryByteSource settings(Bytes(single.begin(), single.begin() + 31));
    // The 31 bytes are the file header, the block's 4 header bytes and one of its two settings
    // bytes. Fewer bytes are present than the settings need, so the samples held must come out as
    // 0 and not wrap below it.
    survey = surveySoundBlocks(settings);
    EXPECT_EQ(survey.samplesHeld, 0u);
    EXPECT_EQ(survey.samplesDeclared, 5000u);
}

}  // namespace
}  // namespace voxthin
