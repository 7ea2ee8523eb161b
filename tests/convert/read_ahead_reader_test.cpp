#include "convert/read_ahead_reader.h"

#include <gtest/gtest.h>

#include <numeric>

#include "conversion_fakes.h"
#include "convert/resample_engine.h"
#include "reference_resampler.h"
#include "tests/memory_samples.h"
#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

using testing::RecordingDisplay;
using testing::RecordingReader;
using testing::RecordingWriter;

struct EngineRunResult {
    std::vector<std::uint8_t> target;
    std::vector<std::int32_t> counts;  // shown after every chunk
    std::int32_t bytesCompleted = 0;
    EngineOutcome outcome = EngineOutcome::Failed;
    std::vector<std::size_t> innerReads;  // what the file was asked for
};

// The engine over `file` (its prefix already consumed), read directly or through the
// read-ahead with pieces of `pieceBytes`, standing at `position` in the file; `lent`: the
// engine is given the read-ahead as such, and so may keep the kept bytes in its memory.
EngineRunResult convert(const std::vector<std::uint8_t>& file, float step, std::size_t pieceBytes,
                        bool lent = false, std::uint64_t position = VocPrefixSize) {
    MemorySampleReader memory(
        std::vector<std::uint8_t>(file.begin() + static_cast<long>(VocPrefixSize), file.end()));
    RecordingReader inner(memory);
    ConversionJob job;
    job.sourceSize = static_cast<std::int32_t>(file.size());
    job.bytesCompleted = static_cast<std::int32_t>(VocPrefixSize);
    job.stepRatio = step;
    ReadAheadReader readAhead(inner, sourceBytesToRead(job), position, pieceBytes);
    RecordingWriter writer;
    RecordingDisplay display;
    NoEscape keys;
    EngineRunResult result;
    result.outcome =
        lent ? resampleChunks(job, readAhead, writer, display, keys)
             : resampleChunks(job, pieceBytes == 0 ? static_cast<SampleReader&>(inner) : readAhead,
                              writer, display, keys);
    result.target = writer.bytes;
    result.counts = display.completed;
    result.bytesCompleted = job.bytesCompleted;
    result.innerReads = inner.lengths;
    return result;
}

// Every kept byte, every count shown after a chunk and the final count are those of
// reading 4096 bytes at a time, for sources that end before, on and after the edges of
// chunks and pieces; and the file is asked for whole pieces, never past its end. Pieces
// of whole chunks hand the engine its chunks in place; others copy those that straddle.
TEST(ReadAheadReader, KeepsEveryByteAndCountOfTheChunkedRead) {
    for (const std::size_t piece : {std::size_t{3 * 4096 + 100}, std::size_t{4 * 4096}}) {
        const std::size_t afterPrefix[] = {0,         1,      4095,      4096,      4097,
                                           piece - 1, piece,  piece + 1, 2 * piece, 3 * 4096,
                                           5 * 4096,  100000, 123457};
        for (const float step : {2.0888889f, 0.18359375f, 1.0f}) {
            for (const std::size_t samples : afterPrefix) {
                SCOPED_TRACE(std::to_string(samples) + " bytes after the prefix, step " +
                             std::to_string(step));
                std::vector<std::uint8_t> file = makeVocFile(211, makeRamp(samples));
                file.resize(VocPrefixSize + samples);  // exactly that many after the prefix
                const EngineRunResult direct = convert(file, step, 0);
                const EngineRunResult ahead = convert(file, step, piece);
                ASSERT_EQ(direct.outcome, EngineOutcome::Finished);
                EXPECT_EQ(ahead.outcome, EngineOutcome::Finished);
                EXPECT_EQ(ahead.target, direct.target);
                EXPECT_EQ(ahead.counts, direct.counts);
                EXPECT_EQ(ahead.bytesCompleted, direct.bytesCompleted);

                EXPECT_EQ(std::accumulate(ahead.innerReads.begin(), ahead.innerReads.end(),
                                          std::size_t{0}),
                          samples);
                for (std::size_t at = 0; at < ahead.innerReads.size(); ++at) {
                    const bool last = at + 1 == ahead.innerReads.size();
                    EXPECT_TRUE(last ? ahead.innerReads[at] <= piece
                                     : ahead.innerReads[at] == piece)
                        << "read " << at << " of " << ahead.innerReads[at] << " bytes";
                }
            }
        }
    }
}

// Lent the read-ahead's memory, the engine puts the kept bytes of a falling rate where the
// chunks were: they must be those of the plain stepping in single precision, for steps
// from 1 (every byte) up, whose shuffles take one or two groups a store; sources that end
// at and around the edges of chunks and pieces, pieces of whole chunks and not, pieces at
// every place within a cache line. A rising rate keeps its bytes apart, as before.
TEST(ReadAheadReader, LentItsMemoryKeepsTheBytesOfThePlainStepping) {
    const float steps[] = {1.0f,  1.0004883f, 1.0625f, 1.3333334f, 1.9999999f, 2.0f,
                           2.02f, 2.0888889f, 2.5f,    3.0f,       4.7f,       7.9f,
                           8.0f,  15.99f,     16.0f,   17.5f,      0.5f,       0.99f};
    for (const std::size_t piece : {std::size_t{3 * 4096 + 100}, std::size_t{4 * 4096}}) {
        const std::size_t afterPrefix[] = {
            1,     15, 16, 17, 4095, 4096, 4097, piece, piece + 1, 2 * piece - 1, 5 * 4096 + 17,
            100000};
        for (const float step : steps) {
            for (const std::size_t samples : afterPrefix) {
                for (const std::uint64_t position :
                     {std::uint64_t{0}, std::uint64_t{32}, std::uint64_t{63}}) {
                    SCOPED_TRACE(std::to_string(samples) + " bytes after the prefix, step " +
                                 std::to_string(step) + ", pieces of " + std::to_string(piece) +
                                 " from " + std::to_string(position));
                    std::vector<std::uint8_t> file = makeVocFile(211, makeRamp(samples));
                    file.resize(VocPrefixSize + samples);
                    const EngineRunResult lent = convert(file, step, piece, true, position);
                    ASSERT_EQ(lent.outcome, EngineOutcome::Finished);
                    ASSERT_EQ(lent.target, testing::referenceResample(file, step));
                    EXPECT_EQ(lent.bytesCompleted, static_cast<std::int32_t>(file.size()));
                }
            }
        }
    }
}

// Past a batch of kept bytes, the batches are written from the read-ahead's memory as they
// fill, each a mebibyte or more but the last, and the pieces read go on behind what is kept.
TEST(ReadAheadReader, LentItsMemoryWritesBatchesOfAMebibyte) {
    const std::size_t samples = 5 * ReadAheadReader::PieceBytes + 4096 * 300 + 1234;
    std::vector<std::uint8_t> file = makeVocFile(211, makeRamp(samples));
    file.resize(VocPrefixSize + samples);
    for (const float step : {1.0f, 1.5f, 2.0888889f}) {
        SCOPED_TRACE(step);
        MemorySampleReader memory(
            std::vector<std::uint8_t>(file.begin() + static_cast<long>(VocPrefixSize), file.end()));
        ConversionJob job;
        job.sourceSize = static_cast<std::int32_t>(file.size());
        job.bytesCompleted = static_cast<std::int32_t>(VocPrefixSize);
        job.stepRatio = step;
        ReadAheadReader readAhead(memory, sourceBytesToRead(job), VocPrefixSize);
        RecordingWriter writer;
        RecordingDisplay display;
        NoEscape keys;
        ASSERT_EQ(resampleChunks(job, readAhead, writer, display, keys), EngineOutcome::Finished);
        EXPECT_EQ(writer.bytes, testing::referenceResample(file, step));
        ASSERT_GE(writer.lengths.size(), 2u);
        for (std::size_t at = 0; at + 1 < writer.lengths.size(); ++at) {
            EXPECT_GE(writer.lengths[at], std::size_t{1} << 20) << "write " << at;
        }
    }
}

// A reader that fails its read number `failing` (counted from 1), delivering nothing.
class FailingReader final : public SampleReader {
  public:
    explicit FailingReader(int failing) : failing_(failing) {}
    bool read(std::uint8_t* buffer, std::size_t length) override {
        std::fill(buffer, buffer + length, std::uint8_t{7});
        return ++reads != failing_;
    }
    int reads = 0;

  private:
    int failing_;
};

TEST(ReadAheadReader, AFailedPieceFailsTheReadThatNeedsItAndEveryLaterOne) {
    FailingReader inner(2);
    ReadAheadReader reader(inner, 100, 0, 40);
    std::uint8_t chunk[30];
    EXPECT_TRUE(reader.read(chunk, 30));   // piece 1: bytes 0 to 39
    EXPECT_FALSE(reader.read(chunk, 30));  // needs piece 2, which fails
    EXPECT_FALSE(reader.read(chunk, 5));
    EXPECT_EQ(inner.reads, 2);  // nothing more is asked of the file
}

TEST(ReadAheadReader, PassesAReadBeyondTheAnnouncedBytesOnToTheFile) {
    std::vector<std::uint8_t> bytes(12);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    MemorySampleReader memory(bytes);
    RecordingReader inner(memory);
    ReadAheadReader reader(inner, 10, 0, 4);
    std::uint8_t buffer[12] = {};
    EXPECT_TRUE(reader.read(buffer, 12));
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 12), bytes);
    EXPECT_EQ(inner.lengths, (std::vector<std::size_t>{4, 4, 2, 2}));
    EXPECT_FALSE(reader.read(buffer, 1));  // the file has no more
}

}  // namespace
}  // namespace voxthin
