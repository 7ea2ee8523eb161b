/*
 * Checks the summary made of a voice file before it is processed: how it is to be read, how many
 * samples it holds and declares, and what to warn about or refuse. Files are built in memory and
 * surveyed through one helper. The central choice is between taking a file whole, with all bytes
 * after offset 32 as samples, and walking its blocks. The later tests follow each way further,
 * with cut, wrapped and packed lengths, where the frames present and the frames declared must
 * differ by exactly what is missing.
 */
#include "voc/voc_survey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/memory_byte_source.h"
#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;

VocSurvey survey(const Bytes& file) {
    MemoryByteSource bytes(file);
    return surveyVocFile(bytes);
}

// Changes the length of the first block and leaves the data alone, so that length and content can
// disagree.
Bytes withLength(Bytes file, std::uint32_t length) {
    writeLength24(&file[VocBlockLengthOffset], length);
    return file;
}

TEST(VocSurvey, DecidesHowEachKindOfSourceIsRead) {
    const Bytes ramp = makeRamp(100);
    Bytes textFirst = makeVocHeader();
    appendTextBlock(textFirst, "first");
    appendSoundBlock(textFirst, 165, ramp);
    appendTerminator(textFirst);
    Bytes wideHeader = makeVocFile(165, ramp);
    // The four inserted bytes begin with 9, itself a block type. A walk that started at 26 in
    // spite of the stated size would take them for a new-format sound block.
    wideHeader[VocHeaderSizeOffset] = 30;
    wideHeader.insert(wideHeader.begin() + VocHeaderSize, {9, 9, 9, 9});
    Bytes sixteen = makeVocHeader();
    appendNewSoundBlock(sixteen, 11025, 16, 1, 4, Bytes(20, 1));
    appendTerminator(sixteen);
    Bytes stereo = makeVocHeader();
    appendExtendedBlock(stereo, 11025.0, 2);
    // Time constant 0 is a filler, since the extended block before it sets the rate and the
    // channels.
    appendSoundBlock(stereo, 0, Bytes(20, 1));
    appendTerminator(stereo);
    Bytes packed = makeVocHeader();
    appendSoundBlock(packed, 165, Bytes(20, 1), 1);
    appendTerminator(packed);
    Bytes noSound = makeVocHeader();
    appendMarkerBlock(noSound, 1);
    appendTerminator(noSound);
    Bytes notVoice = makeVocFile(165, ramp);
    // Offset 19 holds the 0x1A after the signature text, and without it the file is not taken for
    // a voice file.
    notVoice[19] = 0;
    Bytes trailing = makeVocFile(165, ramp);
    trailing.insert(trailing.end(), {7, 7, 7});
    Bytes twoRates = makeVocHeader();
    appendSoundBlock(twoRates, 165, ramp);
    appendSoundBlock(twoRates, 211, ramp);
    appendTerminator(twoRates);
    Bytes noBlockAfter = makeVocFile(165, ramp);
    // Type 153 names no block. The first block's length is right, but nothing valid follows it, so
    // the file is still read whole.
    noBlockAfter.insert(noBlockAfter.end() - 1, {153, 1, 2, 3, 4, 5});
    Bytes damagedLater = makeVocFile(165, ramp);
    damagedLater.pop_back();
    appendContinuationBlock(damagedLater, ramp);
    // The unknown type comes after a valid first block and continuation, and that damage is enough
    // to have the file read whole and not refused. The same block in `textThenUnknown` leads to a
    // refusal, because a file that begins with a text cannot be read whole.
    appendBlock(damagedLater, 12, {1, 2});
    appendTerminator(damagedLater);
    Bytes textThenUnknown = textFirst;
    textThenUnknown.pop_back();
    appendBlock(textThenUnknown, 12, {1, 2});
    appendTerminator(textThenUnknown);

    using Problem = SoundProblem;
    // The two refusals are listed apart because each way of processing has its own, although they
    // agree in these cases. For a file that is no voice file both stay None, as the layout already
    // says so. The packed file has its sound block first and still no standard prefix, since its
    // samples are not plain 8-bit ones.
    const struct {
        const char* what;
        Bytes file;
        VocLayout layout;
        bool eightBitMono;
        bool standardPrefix;
        Problem exactRefusal;
        Problem filterRefusal;
    } cases[] = {
        {"one 8-bit block", makeVocFile(165, ramp), VocLayout::WholeFile, true, true, Problem::None,
         Problem::None},
        {"bytes after its terminator", trailing, VocLayout::WholeFile, true, true, Problem::None,
         Problem::None},
        {"a length that ends where no block follows", noBlockAfter, VocLayout::WholeFile, true,
         true, Problem::None, Problem::None},
        {"a damaged block after it", damagedLater, VocLayout::WholeFile, true, true, Problem::None,
         Problem::None},
        {"many 8-bit blocks", makeMultiBlockVocFile(165, ramp, 7), VocLayout::Blocks, true, true,
         Problem::None, Problem::None},
        {"a text first", textFirst, VocLayout::Blocks, true, false, Problem::None, Problem::None},
        {"a header of 30 bytes", wideHeader, VocLayout::Blocks, true, false, Problem::None,
         Problem::None},
        {"16-bit", sixteen, VocLayout::Blocks, false, false, Problem::None, Problem::None},
        {"stereo", stereo, VocLayout::Blocks, false, false, Problem::None, Problem::None},
        {"packed", packed, VocLayout::Blocks, false, false, Problem::None, Problem::None},
        {"two time constants", twoRates, VocLayout::Blocks, true, true, Problem::RateChanges,
         Problem::RateChanges},
        {"a block type of no voice file", textThenUnknown, VocLayout::Blocks, true, false,
         Problem::UnknownBlockType, Problem::UnknownBlockType},
        {"no sound", noSound, VocLayout::Blocks, false, false, Problem::NoSound, Problem::NoSound},
        {"no end-of-file mark", notVoice, VocLayout::NotVoiceFile, false, false, Problem::None,
         Problem::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const VocSurvey found = survey(c.file);
        EXPECT_EQ(found.layout, c.layout);
        EXPECT_EQ(found.eightBitMono, c.eightBitMono);
        EXPECT_EQ(found.standardPrefix, c.standardPrefix);
        EXPECT_EQ(found.exactRefusal.problem, c.exactRefusal);
        EXPECT_EQ(found.filterRefusal.problem, c.filterRefusal);
        // The time constant is compared just for 8-bit mono. With two rates in the file it is that
        // of the first sound block, 165.
        if (c.eightBitMono) {
            EXPECT_EQ(found.sound.timeConstant, 165);
        }
    }
}

TEST(VocSurvey, ReadsTheSingleBlockFileWholeEveryByteAfterOffset32ASample) {
    // The numbers below come from 32 bytes before the samples, 1000 samples and one terminator.
    // The exact way counts the terminator as a sample and gets 1001, while the filter stops before
    // it, at 1032.
    const Bytes ramp = makeRamp(1000);
    const Bytes plain = makeVocFile(165, ramp);  // 1033 bytes, the terminator at 1032
    Bytes unterminated = plain;
    unterminated.pop_back();
    Bytes cut = plain;
    // 500 - 32 leaves 468 samples of the 1000 declared. That gap already tells of the cut, so no
    // warning is expected.
    cut.resize(500);
    Bytes trailing = plain;
    trailing.insert(trailing.end(), {9, 9});
    // The sound block ends at offset 532, and the file with its writer's terminator.
    Bytes runsOn = withLength(plain, 502);
    // A length of 502 is two settings bytes and 500 samples, so the block ends at 30 + 502 = 532.
    // The value 153 there makes sure that no ramp byte passes for a block type.
    runsOn[532] = 153;
    Bytes runsToTheEnd = runsOn;
    // With 9 in place of the last zero there is no terminator to leave out, so the filtered sound
    // runs to the end of the file, 1033.
    runsToTheEnd.back() = 9;
    const struct {
        const char* what;
        Bytes file;
        std::uint64_t frames;          // the exact way's samples
        std::uint64_t framesDeclared;  // the sound block's
        std::uint64_t filteredEnd;     // where the filter's sound ends
        std::vector<VocOddity> warnings;
        int warnedType;
    } cases[] = {
        {"with its terminator", plain, 1001, 1000, 1032, {}, -1},
        {"without a terminator", unterminated, 1000, 1000, 1032, {VocOddity::NoTerminator}, -1},
        {"cut short", cut, 468, 1000, 500, {}, -1},
        {"bytes after its terminator",
         trailing,
         1003,
         1000,
         1032,
         {VocOddity::SamplesAfterSound},
         0},
        {"a length that ends where no block follows",
         runsOn,
         1001,
         500,
         1032,
         {VocOddity::SamplesAfterSound},
         153},
        {"no block, and no terminator at the end",
         runsToTheEnd,
         1001,
         500,
         1033,
         {VocOddity::SamplesAfterSound},
         153},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const VocSurvey found = survey(c.file);
        ASSERT_EQ(found.layout, VocLayout::WholeFile);
        EXPECT_EQ(found.frames, c.frames);
        EXPECT_EQ(found.framesDeclared, c.framesDeclared);
        EXPECT_EQ(found.wholeFile.filteredEnd, c.filteredEnd);
        std::vector<VocOddity> warnings;
        for (const VocOddityNote& note : found.warnings) {
            warnings.push_back(note.kind);
            // The type belongs to what stands after the sound block: 0 for a terminator and 153
            // for the unknown byte. It is -1 where the note concerns no block.
            EXPECT_EQ(note.blockType, c.warnedType);
        }
        EXPECT_EQ(warnings, c.warnings);
        // Read whole, a file has no blocks to put back in place, so no marks are kept.
        EXPECT_TRUE(found.structure.marks.empty());
    }
}

TEST(VocSurvey, AFirstBlockLengthPast16MegabytesIsReadWholeUnlessWellFormedBlocksFollow) {
    // 5000 bytes more than the largest block and the prefix, so that the real length does not fit
    // in three bytes.
    constexpr std::uint64_t Big = VocPrefixSize + LargestBlockLength + 5000;
    const auto file = [](std::uint64_t size, std::uint32_t length) {
        // Describes a file whose first block is followed by blocks that hold to the end; the
        // fields not set here keep their defaults. The cases written out in full add, in this
        // order, a damaged block later, a block cut short and the type of that block.
        FirstBlockFacts facts;
        facts.fileSize = size;
        facts.length = length;
        facts.blockAfter = true;
        return facts;
    };
    // The true length is the file without the 26 header bytes, the 4 of type and length and the
    // terminator, which makes 31. Here it is 16782216, and its low 24 bits are 5000.
    const std::uint32_t wrapped = static_cast<std::uint32_t>((Big - 31) & LargestBlockLength);
    // Blocks that hold to the end win over any suspicion about the length. If one is cut short, a
    // length that is exactly the wrapped one speaks for a whole file, and one less does not. After
    // the largest length a continuation is what a writer of blocks would put next, so a cut
    // continuation keeps the blocks, while a cut sound block does not.
    const struct {
        const char* what;
        FirstBlockFacts facts;
        bool whole;
    } cases[] = {
        {"nothing after it", FirstBlockFacts{Big, 1000, false, false, false, 0}, true},
        {"well-formed blocks after it", file(Big, 1000), false},
        {"a damaged block later", FirstBlockFacts{Big, 1000, true, true, false, 0}, true},
        {"a sound block cut short later", FirstBlockFacts{Big, 1000, true, false, true, 1}, false},
        {"a wrapped length, blocks to the end", file(Big, wrapped), false},
        {"a wrapped length, a block cut short", FirstBlockFacts{Big, wrapped, true, false, true, 2},
         true},
        {"one less than wrapped, a block cut short",
         FirstBlockFacts{Big, wrapped - 1, true, false, true, 2}, false},
        {"a file of 16 MB and its length",
         FirstBlockFacts{LargestBlockLength + 31, LargestBlockLength, true, false, true, 2}, false},
        {"a saturated length, a continuation cut short",
         FirstBlockFacts{Big, LargestBlockLength, true, false, true, 2}, false},
        {"a saturated length, a sound block cut short",
         FirstBlockFacts{Big, LargestBlockLength, true, false, true, 1}, true},
        {"a saturated length, blocks to the end", file(Big, LargestBlockLength), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rule takes plain facts, so all these sizes are tried without building a file of 16
        // MB for each.
        EXPECT_EQ(readsAsWholeFile(c.facts), c.whole);
    }

    // The single-block target of a writer that wraps the length: 16 MB of samples and
    // more, and the terminator.
    Bytes large = makeVocHeader();
    appendSoundBlock(large, 165, makeRamp(Big - 33));
    // The size is set to leave one byte for the terminator, whatever the call above has appended,
    // and the loop then fills all the samples.
    large.resize(Big - 1);
    for (std::size_t at = VocPrefixSize; at < large.size(); ++at) {
        // The wrapped length puts the end of the block at 30 + 5000 = 5030, where this pattern
        // gives 5030 * 7 = 35210, or 138 in a byte. That is no block type, so nothing valid seems
        // to follow.
        large[at] = static_cast<std::uint8_t>(at * 7);
    }
    large.push_back(0);
    // The wrapped length goes in last, over whatever length the block was given when it was
    // appended.
    writeLength24(&large[VocBlockLengthOffset], wrapped);
    const VocSurvey found = survey(large);
    EXPECT_EQ(found.layout, VocLayout::WholeFile);
    EXPECT_EQ(found.frames, Big - VocPrefixSize);
}

TEST(VocSurvey, CountsTheSoundOfBlocksAndWhereTheirStructureStands) {
    const Bytes ramp = makeRamp(3000);
    // Takes the samples from `from` up to but not including `to`, so neighbouring ranges share no
    // sample.
    auto range = [&](std::size_t from, std::size_t to) {
        return Bytes(ramp.begin() + static_cast<std::ptrdiff_t>(from),
                     ramp.begin() + static_cast<std::ptrdiff_t>(to));
    };
    Bytes mixed = makeVocHeader();
    appendSoundBlock(mixed, 211, range(0, 1000));
    appendTextBlock(mixed, "made by a test");
    appendSilenceBlock(mixed, 300, 211);
    appendRepeatStartBlock(mixed, 2);
    appendContinuationBlock(mixed, range(1000, 2000));
    appendRepeatEndBlock(mixed);
    appendSoundBlock(mixed, 211, range(2000, 3000));
    appendTerminator(mixed);
    VocSurvey found = survey(mixed);
    EXPECT_EQ(found.layout, VocLayout::Blocks);
    // The three sound blocks of 1000 samples are counted once each. Neither the 300 samples of
    // silence nor the second pass of the repeat is added.
    EXPECT_EQ(found.frames, 3000u);
    EXPECT_EQ(found.framesDeclared, 3000u);
    EXPECT_TRUE(found.hasTerminator());
    ASSERT_EQ(found.structure.marks.size(), 4u);
    // Positions count the samples before each mark. Text, silence and repeat start all follow the
    // first 1000, and the repeat end comes after the continuation has added another 1000.
    const std::uint64_t positions[] = {1000, 1000, 1000, 2000};
    for (std::size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(found.structure.marks[n].position, positions[n]);
    }
    EXPECT_TRUE(found.warnings.empty());

    // Cut short in its last block: the samples there, and the ones its length declares.
    Bytes cut = makeMultiBlockVocFile(211, ramp, 1000);
    // One byte for the terminator and 400 samples of the last block, which leaves 2600 of the 3000
    // declared.
    cut.resize(cut.size() - 1 - 400);
    found = survey(cut);
    EXPECT_EQ(found.layout, VocLayout::Blocks);
    EXPECT_EQ(found.frames, 2600u);
    EXPECT_EQ(found.framesDeclared, 3000u);
    EXPECT_FALSE(found.hasTerminator());
    EXPECT_TRUE(found.warnings.empty());

    // Cut off inside a sound block's settings: no frame tells the cut, a warning does.
    Bytes cutSettings = makeVocHeader();
    appendSoundBlock(cutSettings, 211, range(0, 10));
    // The length 50 promises 48 samples, but the file ends before the pack type. Since the block's
    // settings are incomplete it counts for nothing in either total, and the warning at 26 + 6 +
    // 10 = 42 is what tells of it.
    cutSettings.insert(cutSettings.end(), {1, 50, 0, 0, 211});  // its pack type is missing
    found = survey(cutSettings);
    EXPECT_EQ(found.layout, VocLayout::Blocks);
    EXPECT_EQ(found.frames, 10u);
    ASSERT_EQ(found.warnings.size(), 1u);
    EXPECT_EQ(found.warnings[0].kind, VocOddity::LengthPastEnd);
    EXPECT_EQ(found.warnings[0].offset, 42u);

    // Without a terminator, as an encoder writes a block per packet into a pipe.
    Bytes open = makeMultiBlockVocFile(211, ramp, 1000);
    // The samples are all there and the two totals agree, so the missing terminator has to be
    // reported by itself.
    open.pop_back();
    found = survey(open);
    EXPECT_EQ(found.frames, 3000u);
    ASSERT_EQ(found.warnings.size(), 1u);
    EXPECT_EQ(found.warnings[0].kind, VocOddity::NoTerminator);
}

// Packed sound cut short declares, in decoded samples, what its blocks' lengths promise:
// the ADPCM of 8-bit sound one reference sample for each channel, then 2, 3 or 4 samples
// a byte; that of 16-bit sound 2; A-law and mu-law 1. A cut of less than a frame, which no
// count tells, leaves the missing terminator to be told.
TEST(VocSurvey, DeclaresTheSamplesOfPackedSoundCutShortAsItsLengthsPromise) {
    // One byte more than 1000, so that a reference byte leaves a round number of packed bytes.
    const Bytes data(1001, 0x35);
    auto cut = [](Bytes file, std::size_t bytes) {
        // Files meant for cutting are built without a terminator, so the count is taken straight
        // from the sound data.
        file.resize(file.size() - bytes);
        return file;
    };
    auto soundBlock = [&](std::uint8_t pack) {
        Bytes file = makeVocHeader();
        appendSoundBlock(file, 211, data, pack);
        return file;
    };
    auto newSound = [&](std::uint8_t bits, std::uint8_t channels, std::uint16_t codec) {
        Bytes file = makeVocHeader();
        appendNewSoundBlock(file, 22050, bits, channels, codec, data);
        return file;
    };
    Bytes stereo = makeVocHeader();
    appendExtendedBlock(stereo, 11025.0, 2, 1);
    // Two channels need two reference bytes, hence 1002. With two samples in each of the other
    // 1000 bytes that makes 2002 samples, or 1001 frames.
    appendSoundBlock(stereo, 0, Bytes(1002, 0x35));
    Bytes continued = makeVocHeader();
    appendSoundBlock(continued, 211, Bytes(101, 0x35), 1);
    // A continuation goes on with the packed data and has no reference byte of its own: the whole
    // sound is 1 + 100 * 2 + 1000 * 2 = 2201 samples.
    appendContinuationBlock(continued, Bytes(1000, 0x35));
    Bytes terminated = soundBlock(1);
    appendTerminator(terminated);

    using Odd = std::vector<VocOddity>;
    // The sums are written out so that each part can be seen: reference bytes, then packed bytes
    // times the samples in each. In the A-law stereo case 1001 bytes declare 500 frames and the
    // 1000 left also hold 500, so the totals cannot show the cut and the warning must.
    const struct {
        const char* what;
        Bytes file;
        std::uint64_t frames;
        std::uint64_t framesDeclared;
        Odd warnings;
    } cases[] = {
        {"4-bit ADPCM", cut(soundBlock(1), 400), 1 + 600 * 2, 1 + 1000 * 2, {}},
        {"2.6-bit ADPCM", cut(soundBlock(2), 400), 1 + 600 * 3, 1 + 1000 * 3, {}},
        {"2-bit ADPCM", cut(soundBlock(3), 400), 1 + 600 * 4, 1 + 1000 * 4, {}},
        {"4-bit ADPCM of a new-format block",
         cut(newSound(4, 1, 1), 400),
         1 + 600 * 2,
         1 + 1000 * 2,
         {}},
        {"16-bit ADPCM", cut(newSound(16, 1, 0x0200), 400), 601 * 2, 1001 * 2, {}},
        {"A-law", cut(newSound(8, 1, 6), 400), 601, 1001, {}},
        {"mu-law", cut(newSound(8, 1, 7), 400), 601, 1001, {}},
        {"4-bit ADPCM in stereo", cut(stereo, 400), (2 + 600 * 2) / 2, (2 + 1000 * 2) / 2, {}},
        {"4-bit ADPCM cut in its continuation",
         cut(continued, 400),
         1 + 100 * 2 + 600 * 2,
         1 + 100 * 2 + 1000 * 2,
         {}},
        {"cut within the reference byte", cut(soundBlock(1), 1001), 0, 1 + 1000 * 2, {}},
        {"A-law in stereo, half a frame short",
         cut(newSound(8, 2, 6), 1),
         500,
         500,
         {VocOddity::NoTerminator}},
        {"4-bit ADPCM whole, without its terminator",
         soundBlock(1),
         1 + 1000 * 2,
         1 + 1000 * 2,
         {VocOddity::NoTerminator}},
        {"4-bit ADPCM whole", terminated, 1 + 1000 * 2, 1 + 1000 * 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const VocSurvey found = survey(c.file);
        EXPECT_EQ(found.layout, VocLayout::Blocks);
        // A cut file of packed sound is still accepted for filtering; being shorter than declared
        // is no ground for refusal.
        EXPECT_FALSE(found.filterRefusal.failed());
        EXPECT_EQ(found.frames, c.frames);
        EXPECT_EQ(found.framesDeclared, c.framesDeclared);
        Odd warnings;
        for (const VocOddityNote& note : found.warnings) {
            warnings.push_back(note.kind);
        }
        EXPECT_EQ(warnings, c.warnings);
    }
}

// A new-format block of 16-bit mono samples whose length its writer put 8 bytes short.
Bytes shortNewSound(std::uint32_t frames) {
    Bytes file = makeVocHeader();
    // The samples are all bytes of 9, so what lies behind the stated end looks like a new-format
    // block with a length of 0x090909, or 592137, which runs far past the end of the file.
    appendNewSoundBlock(file, 8000, 16, 1, 4, Bytes(frames * 2u, 9));
    appendTerminator(file);
    writeLength24(&file[VocHeaderSize + 1], readLength24(&file[VocHeaderSize + 1]) - 8);
    return file;
}

TEST(VocSurvey, DeclaresTheSamplesOfABlockWrittenEightBytesShortAsItHolds) {
    // Up to 3 frames the data is shorter than 8 bytes, so the stated length falls below the 12
    // settings bytes; at 4 frames it is exactly 12 and promises no data at all. The large count is
    // the ordinary case, where taking the length as stated would lose the last 4 frames.
    for (const std::uint32_t frames : {0u, 1u, 2u, 3u, 4u, 21882u}) {
        SCOPED_TRACE(frames);
        const VocSurvey found = survey(shortNewSound(frames));
        EXPECT_EQ(found.layout, VocLayout::Blocks);
        EXPECT_EQ(found.frames, frames);
        // The declared count follows the corrected length too. Otherwise the file would seem to
        // hold more sound than it declares.
        EXPECT_EQ(found.framesDeclared, frames);
        EXPECT_FALSE(found.faulty);
        EXPECT_FALSE(found.filterRefusal.failed());
    }
}

}  // namespace
}  // namespace voxthin
