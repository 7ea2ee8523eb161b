/*
 * Checks how a voice file of many blocks is joined into one run of 8-bit samples. Test files are
 * built in memory from block helpers, then go two ways: surveyBlockJoin walks the blocks and
 * returns counts, warnings or a refusal, and JoinedSampleReader delivers the samples followed by a
 * single terminator byte. Both must agree on a file, so the accepted and the refused cases are put
 * through the two of them. Reads are by offset, so a survey leaves no position behind and a reader
 * can use the same source afterwards.
 */
#include "tools/memory_byte_source.h"
#include "convert/block_join.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Half-open: the sample at `to` is left out, so adjoining ranges neither overlap nor leave a gap.
// `to` must not exceed the number of samples.
Bytes range(const Bytes& samples, std::size_t from, std::size_t to) {
    return Bytes(samples.begin() + static_cast<std::ptrdiff_t>(from),
                 samples.begin() + static_cast<std::ptrdiff_t>(to));
}

// Everything the joined reader gives, read in pieces of `piece` until it fails.
Bytes readJoined(const Bytes& file, std::size_t expectedLength, std::size_t piece) {
    // expectedLength counts the terminator byte too. The last piece is shortened to what remains,
    // since a read that asks for more than is left would fail as a whole.
    MemoryByteSource source(file);
    JoinedSampleReader reader(source);
    Bytes joined(expectedLength);
    for (std::size_t done = 0; done < expectedLength;) {
        const std::size_t length = std::min(piece, expectedLength - done);
        if (!reader.read(joined.data() + done, length)) {
            ADD_FAILURE() << "read failed at " << done;
            // The empty result makes the caller's comparison fail as well.
            return {};
        }
        done += length;
    }
    // The reader must stop exactly here: one byte more has to be refused, or a joined stream that
    // is too long would go unnoticed.
    std::uint8_t more = 0;
    EXPECT_FALSE(reader.read(&more, 1)) << "a byte after the terminator";
    return joined;
}

struct JoinCase {
    std::string what;
    Bytes file;
    Bytes samples;  // what joining takes, the terminator not counted
    // Text, marker, silence and repeat blocks count as well as sound; the terminator and a header
    // that is cut off do not.
    std::uint64_t blocksAfterFirst;
    std::vector<std::string> warnings;
    std::uint64_t beyondEnd = 0;  // samples the sound blocks declare past the file's end
};

std::vector<JoinCase> joinCases() {
    const Bytes ramp = makeRamp(5000);
    std::vector<JoinCase> cases;
    cases.push_back({"one block", makeVocFile(211, ramp), ramp, 0, {}});
    // 5000 samples fill four blocks of 1024 and leave 904 for a fifth, so four blocks follow the
    // first.
    cases.push_back(
        {"a new block every 1024 samples", makeMultiBlockVocFile(211, ramp, 1024), ramp, 4, {}});

    Bytes mixed = makeVocHeader();
    appendSoundBlock(mixed, 211, range(ramp, 0, 1000));
    appendTextBlock(mixed, "made by a test");
    appendMarkerBlock(mixed, 3);
    // Silence becomes real samples: 300 bytes of 128, the midpoint of unsigned 8-bit sound.
    appendSilenceBlock(mixed, 300, 211);
    // Repeats are not played out: despite the count of 2, samples 1000 to 1999 are expected once.
    appendRepeatStartBlock(mixed, 2);
    appendContinuationBlock(mixed, range(ramp, 1000, 2000));
    appendRepeatEndBlock(mixed);
    appendSoundBlock(mixed, 211, range(ramp, 2000, 3000));  // same rate: joined
    // An empty block adds no samples but is still one of the nine counted.
    appendContinuationBlock(mixed, {});
    appendSilenceBlock(mixed, 1, 100);  // its own time constant does not matter
    appendTerminator(mixed);
    cases.push_back(
        {"sound, silence, markers, texts and repeats",
         mixed,
         concat({range(ramp, 0, 1000), Bytes(300, 128), range(ramp, 1000, 3000), Bytes(1, 128)}),
         9,
         {}});

    Bytes cut = makeMultiBlockVocFile(211, range(ramp, 0, 3000), 1000);
    cut.resize(cut.size() - 1 - 400);  // the last block's terminator and 400 samples gone
    // The last block declares 1000 samples and holds 600, so 2600 are joined and 400 are reported
    // as beyond the end. That shortfall takes the place of a warning about the absent terminator.
    cases.push_back({"a length past the end", cut, range(ramp, 0, 2600), 2, {}, 400});

    // Dropping the one terminator byte leaves the file ending at 3040: 26 for the header, 1006 for
    // the first block, 1004 for each of the two continuations. The reader must still supply the
    // terminator itself.
    Bytes unterminated = makeMultiBlockVocFile(211, range(ramp, 0, 3000), 1000);
    unterminated.pop_back();
    cases.push_back({"no terminator",
                     unterminated,
                     range(ramp, 0, 3000),
                     2,
                     {"no terminator block: the file ends at offset 3040"}});

    Bytes cutHeader = unterminated;
    // A block type and one of its three length bytes; the warning names the offset where this
    // header begins.
    cutHeader.insert(cutHeader.end(), {2, 0x10});
    cases.push_back(
        {"a header cut off",
         cutHeader,
         range(ramp, 0, 3000),
         2,
         {"no terminator block: the file ends inside the block header at offset 3040"}});

    Bytes cutSettings = makeVocHeader();
    appendSoundBlock(cutSettings, 211, range(ramp, 0, 10));
    // The declared length 50 covers two settings bytes and 48 samples, none of which are present.
    // The block still counts as one after the first.
    cutSettings.insert(cutSettings.end(), {1, 50, 0, 0, 211});  // its pack type is missing
    cases.push_back(
        {"a sound block cut off in its settings", cutSettings, range(ramp, 0, 10), 1, {}, 48});
    return cases;
}

TEST(BlockJoin, TakesTheSamplesOfEverySoundBlockInOrder) {
    for (const JoinCase& c : joinCases()) {
        SCOPED_TRACE(c.what);
        MemoryByteSource source(c.file);
        const JoinSurvey survey = surveyBlockJoin(source);
        EXPECT_TRUE(survey.joinable) << survey.refusal;
        EXPECT_FALSE(survey.readFailed);
        EXPECT_EQ(survey.samples, c.samples.size());
        EXPECT_EQ(survey.blocksAfterFirst, c.blocksAfterFirst);
        EXPECT_EQ(survey.warnings, c.warnings);
        EXPECT_EQ(survey.samplesDeclared, c.samples.size() + c.beyondEnd);
        // The joined samples, then the terminator that a single-block file holds.
        const Bytes expected = concat({c.samples, Bytes{0}});
        // Single bytes stop at every possible place, 777 makes reads straddle block borders (the
        // second covers samples 777 to 1553, across the border at 1024), and 4096 spans several
        // blocks in one read.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{777}, std::size_t{4096}}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(readJoined(c.file, expected.size(), piece), expected);
        }
    }
}

struct RefusalCase {
    std::string what;
    Bytes blocks;  // after a first sound block of 100 samples at 211, at offset 26
    std::string refusal;
};

TEST(BlockJoin, RefusesWhatItCannotTurnIntoSamplesAtOneRate) {
    // The first block takes offsets 26 to 131; the block in question begins at 132.
    Bytes other;
    appendSoundBlock(other, 165, makeRamp(10));
    Bytes packed;
    appendSoundBlock(packed, 211, makeRamp(10), 1);
    Bytes extended;
    appendBlock(extended, ExtendedBlockType, {0x00, 0xA6, 0, 1});
    Bytes newSound;
    appendBlock(newSound, NewSoundDataBlockType,
                concat({{0x22, 0x56, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0}, makeRamp(20)}));
    Bytes unknown;
    appendBlock(unknown, 12, {1, 2, 3});
    Bytes shortSound;
    // One byte where the time constant and the pack type need two.
    appendBlock(shortSound, SoundDataBlockType, {211});
    Bytes shortSilence;
    appendBlock(shortSilence, SilenceBlockType, {10, 0});
    const RefusalCase cases[] = {
        {"a rate change", other,
         "block type 1 (sound data) at offset 132: changes the rate (time constant 165, the "
         "first block has 211); blocks of one rate only are joined"},
        {"packed data", packed,
         "block type 1 (sound data) at offset 132: holds packed data (pack type 1); only "
         "unpacked 8-bit samples are joined"},
        {"an extended block", extended,
         "block type 8 (extended) at offset 132: extended sound settings (16-bit time "
         "constant, stereo or packed data) are not joined"},
        {"new sound data", newSound,
         "block type 9 (new sound data) at offset 132: new-format sound data (16-bit, stereo "
         "or packed samples) is not joined"},
        {"an unknown type", unknown,
         "block type 12 at offset 132: not a block type of voice files"},
        {"a sound block without settings", shortSound,
         "block type 1 (sound data) at offset 132: too short to hold its time constant and "
         "pack type"},
        {"a silence block without its fields", shortSilence,
         "block type 3 (silence) at offset 132: too short to hold its length and time "
         "constant"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = makeVocHeader();
        appendSoundBlock(file, 211, makeRamp(100));
        file.insert(file.end(), c.blocks.begin(), c.blocks.end());
        // Valid blocks follow, so only the block in question can cause the refusal, and its
        // successor's samples must not be delivered.
        appendContinuationBlock(file, makeRamp(50));
        appendTerminator(file);

        MemoryByteSource source(file);
        const JoinSurvey survey = surveyBlockJoin(source);
        EXPECT_FALSE(survey.joinable);
        EXPECT_FALSE(survey.readFailed);
        EXPECT_EQ(survey.refusal, c.refusal);
        // The reader refuses too, once it reaches the block.
        JoinedSampleReader reader(source);
        Bytes joined(100);
        // The reader checks blocks as it comes to them, so the 100 samples before the refused
        // block still arrive intact.
        EXPECT_TRUE(reader.read(joined.data(), joined.size()));
        EXPECT_EQ(joined, makeRamp(100));
        std::uint8_t more = 0;
        EXPECT_FALSE(reader.read(&more, 1));
    }
}

TEST(BlockJoin, RefusesAPackedFirstBlock) {
    Bytes file = makeVocHeader();
    appendSoundBlock(file, 211, makeRamp(10), 2);
    appendTerminator(file);
    MemoryByteSource source(file);
    EXPECT_EQ(surveyBlockJoin(source).refusal,
              "block type 1 (sound data) at offset 26: holds packed data (pack type 2); only "
              "unpacked 8-bit samples are joined");
}

TEST(BlockJoin, ReportsAFailedRead) {
    const Bytes file = makeMultiBlockVocFile(211, makeRamp(3000), 1000);
    // Reads fail from the given offset on.
    class FailingFrom final : public ByteSource {
      public:
        FailingFrom(const Bytes& bytes, std::uint64_t from) : bytes_(bytes), from_(from) {}
        std::uint64_t size() const override { return bytes_.size(); }
        bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) override {
            // A read that would pass the limit fails whole, while size() keeps reporting the full
            // length, so the failure cannot pass for the end of the file.
            return offset + length <= from_ && bytes_.readAt(offset, buffer, length);
        }

      private:
        MemoryByteSource bytes_;
        std::uint64_t from_;
    };
    FailingFrom headers(file, 1500);  // the block at 1032 can be read, the one at 2036 not
    const JoinSurvey survey = surveyBlockJoin(headers);
    EXPECT_FALSE(survey.joinable);
    // Tells a source that could not be read from a file whose blocks are refused.
    EXPECT_TRUE(survey.readFailed);

    FailingFrom samples(file, 1500);
    JoinedSampleReader reader(samples);
    // 2000 samples need the second block's data up to offset 2035, past the limit, so the read
    // fails although the first 1000 are readable.
    Bytes joined(2000);
    EXPECT_FALSE(reader.read(joined.data(), joined.size()));
}

}  // namespace
}  // namespace voxthin
