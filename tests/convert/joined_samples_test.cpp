/*
 * Checks that the samples of a voice file's sound blocks can be read as one unbroken run, whatever
 * blocks lie between them. A file is built in memory, surveyed, and read through the joined
 * reader, which needs both the byte source and the survey. The result is compared with the samples
 * that went in, for several sizes of read. A second test makes the source fail part of the way,
 * once for the reader and once for the survey.
 */
#include "convert/joined_samples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/memory_byte_source.h"
#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes whole byte strings in order; an empty one adds nothing.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// `to` is not included, and both must lie within the samples.
Bytes range(const Bytes& samples, std::size_t from, std::size_t to) {
    return Bytes(samples.begin() + static_cast<std::ptrdiff_t>(from),
                 samples.begin() + static_cast<std::ptrdiff_t>(to));
}

// Everything the joined reader gives, read in pieces of `piece` until it fails.
Bytes readJoined(const Bytes& file, std::size_t expectedLength, std::size_t piece) {
    MemoryByteSource source(file);
    const VocSurvey survey = surveyVocFile(source);
    // The length worked out from the survey alone has to agree before anything is read.
    EXPECT_EQ(exactSourceBytes(survey), expectedLength);
    JoinedSampleReader reader(source, survey);
    Bytes joined(expectedLength);
    for (std::size_t done = 0; done < expectedLength;) {
        // The last piece is shortened, since a read that goes past the end fails as a whole, as
        // the check after the loop expects.
        const std::size_t length = std::min(piece, expectedLength - done);
        if (!reader.read(joined.data() + done, length)) {
            ADD_FAILURE() << "read failed at " << done;
            return {};
        }
        done += length;
    }
    std::uint8_t more = 0;
    EXPECT_FALSE(reader.read(&more, 1)) << "a byte after the samples";
    return joined;
}

TEST(JoinedSampleReader, GivesTheSoundBlocksSamplesAndATerminatorOnlyWhereTheFileHasOne) {
    const Bytes ramp = makeRamp(5000);
    Bytes mixed = makeVocHeader();
    appendSoundBlock(mixed, 211, range(ramp, 0, 1000));
    appendTextBlock(mixed, "made by a test");
    appendMarkerBlock(mixed, 3);
    // The repeat marks are not played out by this reader: the samples between them come once.
    appendSilenceBlock(mixed, 300, 211);  // a block of the target's, no samples
    appendRepeatStartBlock(mixed, 2);
    appendContinuationBlock(mixed, range(ramp, 1000, 2000));
    appendRepeatEndBlock(mixed);
    appendSoundBlock(mixed, 211, range(ramp, 2000, 3000));
    appendContinuationBlock(mixed, {});
    appendTerminator(mixed);
    Bytes unterminated = makeMultiBlockVocFile(211, range(ramp, 0, 3000), 1000);
    // Only the last byte goes, the terminator; the samples must then end without a 0.
    unterminated.pop_back();
    Bytes cut = makeMultiBlockVocFile(211, range(ramp, 0, 3000), 1000);
    // The terminator and 400 samples are cut off, so the last block still announces 1000 samples
    // but has 600, and 2600 remain in the file.
    cut.resize(cut.size() - 1 - 400);
    const Bytes longRamp = makeRamp(3 * JoinedSampleReader::DirectReadBytes + 5);
    const struct {
        const char* what;
        Bytes file;
        Bytes samples;  // what the engine reads after the prefix
    } cases[] = {
        {"a new block every 1024 samples", makeMultiBlockVocFile(211, ramp, 1024),
         concat({ramp, Bytes{0}})},
        {"sound among markers, texts, silence and repeats", mixed,
         concat({range(ramp, 0, 3000), Bytes{0}})},
        {"no terminator", unterminated, range(ramp, 0, 3000)},
        {"a length past the end", cut, range(ramp, 0, 2600)},
        // Read straight from the file, each block's part of a read at its own offset.
        {"blocks longer than a direct read", makeMultiBlockVocFile(211, longRamp, 70000),
         concat({longRamp, Bytes{0}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With blocks of 1024 samples, pieces of 777 cross a block's end in the second read, and
        // one of 4096 takes exactly four blocks.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{777}, std::size_t{4096},
                                        JoinedSampleReader::DirectReadBytes}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(readJoined(c.file, c.samples.size(), piece), c.samples);
        }
    }
}

TEST(JoinedSampleReader, FailsWithAFailedRead) {
    const Bytes file = makeMultiBlockVocFile(211, makeRamp(3000), 1000);
    // Reads fail from the given offset on.
    class FailingFrom final : public ByteSource {
      public:
        FailingFrom(const Bytes& bytes, std::uint64_t from) : bytes_(bytes), from_(from) {}
        std::uint64_t size() const override { return bytes_.size(); }
        bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) override {
            // size() still gives the full length, so a refused read cannot pass for the end of the
            // file.
            return offset + length <= from_ && bytes_.readAt(offset, buffer, length);
        }

      private:
        MemoryByteSource bytes_;
        std::uint64_t from_;
    };
    MemoryByteSource whole(file);
    // Surveyed from the whole file, so that the failure comes in the reading and not before it.
    const VocSurvey survey = surveyVocFile(whole);
    FailingFrom samples(file, 1500);
    JoinedSampleReader reader(samples, survey);
    Bytes joined(2000);
    // The second block's samples run from 1036 to 2036, past the limit of 1500. The read has to
    // fail as a whole.
    EXPECT_FALSE(reader.read(joined.data(), joined.size()));

    FailingFrom headers(file, 1500);  // the block at 1032 can be read, the one at 2036 not
    EXPECT_EQ(surveyVocFile(headers).layout, VocLayout::ReadFailed);
}

}  // namespace
}  // namespace voxthin
