#include "convert/read_ahead_reader.h"

#include <gtest/gtest.h>

#include <numeric>

#include "conversion_fakes.h"
#include "convert/resample_engine.h"
#include "convert/voc_writer.h"
#include "tests/memory_samples.h"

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
// read-ahead with pieces of `pieceBytes`.
EngineRunResult convert(const std::vector<std::uint8_t>& file, float step, std::size_t pieceBytes) {
    MemorySampleReader memory(
        std::vector<std::uint8_t>(file.begin() + static_cast<long>(VocPrefixSize), file.end()));
    RecordingReader inner(memory);
    ConversionJob job;
    job.sourceSize = static_cast<std::int32_t>(file.size());
    job.bytesCompleted = static_cast<std::int32_t>(VocPrefixSize);
    job.stepRatio = step;
    ReadAheadReader readAhead(inner, sourceBytesToRead(job), pieceBytes);
    RecordingWriter writer;
    RecordingDisplay display;
    NoEscape keys;
    EngineRunResult result;
    result.outcome =
        resampleChunks(job, pieceBytes == 0 ? static_cast<SampleReader&>(inner) : readAhead, writer,
                       display, keys);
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
    ReadAheadReader reader(inner, 100, 40);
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
    ReadAheadReader reader(inner, 10, 4);
    std::uint8_t buffer[12] = {};
    EXPECT_TRUE(reader.read(buffer, 12));
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 12), bytes);
    EXPECT_EQ(inner.lengths, (std::vector<std::size_t>{4, 4, 2, 2}));
    EXPECT_FALSE(reader.read(buffer, 1));  // the file has no more
}

}  // namespace
}  // namespace voxthin
