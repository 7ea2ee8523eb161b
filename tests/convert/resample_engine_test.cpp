/*
 * Runs resampleChunks over sources held in memory and checks the kept bytes against
 * referenceResample, a plain byte-by-byte loop. Recording fakes note each read length, write,
 * shown count and key poll, so the tests also pin how the work is divided. The engine reads a
 * chunk, picks its samples, polls the keys, and only then counts and shows the chunk, while kept
 * bytes gather into large writes. The endings differ in what happens to gathered bytes: ESC writes
 * those of finished chunks, whereas a stop or a failure drops them. In every case but a stop, the
 * tests compare bytesCompleted with what reached the writer.
 */
#include "convert/resample_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "conversion_fakes.h"
#include "reference_resampler.h"
#include "tests/memory_samples.h"
#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

using testing::EscapeKey;
using testing::KeyArrivals;
using testing::RecordingDisplay;
using testing::RecordingReader;
using testing::RecordingWriter;
using testing::ScriptedKeys;
using testing::StepOf211To162;

// A source file of `size` bytes whose samples tell their offsets apart.
std::vector<std::uint8_t> sourceOfSize(std::size_t size) {
    // The 33 bytes are the 32-byte prefix and one more. Sizes are unsigned, so without the test a
    // size below 33 would wrap round to a huge ramp.
    std::vector<std::uint8_t> file = makeVocFile(211, makeRamp(size > 33 ? size - 33 : 0));
    // Makes the size exact: a longer file is cut, a shorter one filled up.
    file.resize(size, 0x5A);
    return file;
}

// bytesCompleted counts from the start of the file, so it begins at 32 for the prefix, even when
// sourceSize is smaller than that.
ConversionJob jobFor(std::int32_t sourceSize, float step) {
    ConversionJob job;
    job.sourceSize = sourceSize;
    job.bytesCompleted = 32;
    job.stepRatio = step;
    return job;
}

// One conversion over memory, with the prefix already consumed.
struct EngineRun {
    // The samples are copied out of the file, so a temporary may be passed. A file shorter than
    // the prefix gives an empty reader instead of an iterator past the end. failingWrite counts
    // from 1, and 0 lets every write succeed.
    EngineRun(const std::vector<std::uint8_t>& file, float step, KeyArrivals arrivals = {},
              std::size_t failingWrite = 0)
        : job(jobFor(static_cast<std::int32_t>(file.size()), step)),
          memory(std::vector<std::uint8_t>(file.begin() + (file.size() < 32 ? file.size() : 32),
                                           file.end())),
          reader(memory),
          writer(failingWrite),
          keys(std::move(arrivals)) {}

    // Good for one call only, as the job and the fakes keep the state that the run leaves behind.
    EngineOutcome run() { return resampleChunks(job, reader, writer, display, keys); }

    // Members are initialised in the order declared here, so memory must stay ahead of reader,
    // which is built over it. A test may change job before run().
    ConversionJob job;
    MemorySampleReader memory;
    RecordingReader reader;
    RecordingWriter writer;
    RecordingDisplay display;
    ScriptedKeys keys;
};

TEST(ResampleChunks, ConvertsTheTenThousandByteExample) {
    const std::vector<std::uint8_t> file = sourceOfSize(10000);
    EngineRun run(file, StepOf211To162);
    EXPECT_EQ(run.run(), EngineOutcome::Finished);
    // Picking starts again at position 1 in each chunk, with no fraction carried over. A chunk of
    // 4096 keeps floor(4095 / 2.0888889) + 1 = 1961 bytes and the last one of 1776 keeps 850, so
    // 1961 + 1961 + 850 = 4772.
    EXPECT_EQ(run.writer.bytes.size(), 4772u);
    EXPECT_EQ(run.writer.bytes, testing::referenceResample(file, StepOf211To162));
    EXPECT_EQ(run.reader.lengths, (std::vector<std::size_t>{4096, 4096, 1776}));
    // The final count is the caller's to show.
    EXPECT_EQ(run.display.completed, (std::vector<std::int32_t>{4128, 8224}));
    EXPECT_EQ(run.job.bytesCompleted, 10000);
    EXPECT_EQ(run.job.aborted, 0);
    // One poll per chunk, allowed as many keys as the chunk kept bytes.
    EXPECT_EQ(run.keys.polls, (std::vector<std::int32_t>{1961, 1961, 850}));
}

// The read lengths and shown counts expected for one source size. The reads show where the chunks
// end.
struct ShapeCase {
    std::int32_t sourceSize;
    std::vector<std::size_t> reads;
    std::vector<std::int32_t> shown;
};

// The first chunk sets the full length, at most 4096, and the loop ends with a chunk shorter than
// that, possibly empty. With 4127 bytes the full length is 4095, nothing remains after it, and
// 4127 is still shown because that chunk was a full one. With 32 + 4097 the closing chunk has one
// byte, and its count is not shown.
TEST(ResampleChunks, ReadsWholeChunksAndAnEmptyLastOneReadsNothing) {
    const ShapeCase cases[] = {
        {32 + 8192, {4096, 4096}, {4128, 8224}},  // a multiple of 4096 after the prefix
        {32 + 4096, {4096}, {4128}},
        {33, {1}, {33}},  // one chunk of one byte, then an empty one
        {4127, {4095}, {4127}},
        {32 + 4097, {4096, 1}, {4128}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.sourceSize);
        const std::vector<std::uint8_t> file = sourceOfSize(static_cast<std::size_t>(c.sourceSize));
        EngineRun run(file, 2.0f);
        EXPECT_EQ(run.run(), EngineOutcome::Finished);
        EXPECT_EQ(run.reader.lengths, c.reads);
        EXPECT_EQ(run.display.completed, c.shown);
        EXPECT_EQ(run.job.bytesCompleted, c.sourceSize);
        EXPECT_EQ(run.writer.bytes, testing::referenceResample(file, 2.0f));
        // An empty last chunk must not turn into a write of no bytes.
        for (std::size_t length : run.writer.lengths) {
            EXPECT_GT(length, 0u);
        }
    }
}

// Position 1 lies within a chunk of length 1, so its byte is kept although the next step already
// leads past the end.
TEST(ResampleChunks, KeepsTheOneByteOfAOneByteChunk) {
    std::vector<std::uint8_t> file = sourceOfSize(33);
    file[32] = 0xC3;
    EngineRun run(file, StepOf211To162);
    EXPECT_EQ(run.run(), EngineOutcome::Finished);
    EXPECT_EQ(run.writer.bytes, std::vector<std::uint8_t>{0xC3});
}

// With nothing after the prefix the engine must return before touching its helpers. The reader
// holds bytes and an ESC is waiting, so a stray read or poll would show up in the records or the
// outcome.
TEST(ResampleChunks, DoesNothingForASourceWithoutSamples) {
    for (std::int32_t size : {32, 20, 0, -1}) {
        SCOPED_TRACE(size);
        ConversionJob job = jobFor(size, 2.0f);
        MemorySampleReader memory({1, 2, 3});
        RecordingReader reader(memory);
        RecordingWriter writer;
        RecordingDisplay display;
        ScriptedKeys keys(KeyArrivals{{EscapeKey}});
        EXPECT_EQ(resampleChunks(job, reader, writer, display, keys), EngineOutcome::Finished);
        EXPECT_TRUE(reader.lengths.empty());
        EXPECT_TRUE(writer.lengths.empty());
        EXPECT_TRUE(display.completed.empty());
        EXPECT_TRUE(keys.polls.empty());
        EXPECT_EQ(job.bytesCompleted, 32);
        EXPECT_EQ(job.aborted, 0);
    }
}

// The ESC stands behind another key, so the poll has to look past the first key waiting. The chunk
// has been read by then, yet it is neither counted, shown nor written.
TEST(ResampleChunks, EscapeInTheFirstChunkLeavesOnlyThePrefix) {
    EngineRun run(sourceOfSize(10000), StepOf211To162, KeyArrivals({{'x', EscapeKey}}));
    EXPECT_EQ(run.run(), EngineOutcome::Aborted);
    EXPECT_EQ(run.job.aborted, 1);
    EXPECT_EQ(run.job.bytesCompleted, 32);
    EXPECT_TRUE(run.writer.lengths.empty());
    EXPECT_TRUE(run.display.completed.empty());
    EXPECT_EQ(run.reader.lengths.size(), 1u);
}

TEST(ResampleChunks, EscapeInTheLastChunkDropsOnlyThatChunk) {
    const std::vector<std::uint8_t> file = sourceOfSize(10000);
    EngineRun run(file, StepOf211To162, KeyArrivals({{}, {}, {EscapeKey}}));
    EXPECT_EQ(run.run(), EngineOutcome::Aborted);
    EXPECT_EQ(run.job.aborted, 1);
    EXPECT_EQ(run.job.bytesCompleted, 8224);
    EXPECT_EQ(run.display.completed, (std::vector<std::int32_t>{4128, 8224}));
    const std::vector<std::uint8_t> full = testing::referenceResample(file, StepOf211To162);
    // Two finished chunks of 1961 bytes make 3922. The 850 bytes of the third are dropped, which
    // agrees with bytesCompleted at 32 + 2 * 4096 = 8224.
    EXPECT_EQ(run.writer.bytes, std::vector<std::uint8_t>(full.begin(), full.begin() + 3922));
}

TEST(ResampleChunks, AStopEndsAtOnceWithoutWritingMore) {
    const std::vector<std::uint8_t> file = sourceOfSize(10000);
    EngineRun run(file, StepOf211To162, KeyArrivals({{}, {'x', testing::StopKey}}));
    EXPECT_EQ(run.run(), EngineOutcome::Stopped);
    // The target is not to be kept: what was gathered is not written, and no ESC is
    // recorded.
    EXPECT_TRUE(run.writer.bytes.empty());
    EXPECT_EQ(run.job.aborted, 0);
    // The second chunk is read before the poll that finds the stop, and no third read follows.
    EXPECT_EQ(run.reader.lengths, (std::vector<std::size_t>{4096, 4096}));
    EXPECT_EQ(run.keys.polls.size(), 2u);
}

TEST(ResampleChunks, ConsumesOtherKeysWithoutEffect) {
    const std::vector<std::uint8_t> file = sourceOfSize(10000);
    // Letters, and an extended key as its two characters (0 then the scan code).
    EngineRun run(file, StepOf211To162, KeyArrivals({{'a', 'b'}, {0, 59}, {'q'}}));
    EXPECT_EQ(run.run(), EngineOutcome::Finished);
    EXPECT_EQ(run.job.aborted, 0);
    // Harmless keys must be taken out of the queue, not left for whoever reads the keyboard next.
    EXPECT_TRUE(run.keys.waiting.empty());
    EXPECT_EQ(run.writer.bytes, testing::referenceResample(file, StepOf211To162));
}

// Enough full chunks that their kept bytes reach the writer in several pieces.
constexpr std::int32_t LongSource = 32 + 1200 * 4096 + 1000;
// Chunks whose 1961 kept bytes each go to the writer in one piece of 1 MiB or more.
constexpr std::int32_t ChunksPerWrite = 535;

TEST(ResampleChunks, EscapeAfterEarlierWritesKeepsEveryFinishedChunk) {
    const std::vector<std::uint8_t> file = sourceOfSize(LongSource);
    // One list of keys for each poll, all empty but the last.
    KeyArrivals arrivals(601);
    arrivals[600] = {EscapeKey};  // during the 601st chunk, after the first write
    EngineRun run(file, StepOf211To162, arrivals);
    EXPECT_EQ(run.run(), EngineOutcome::Aborted);
    EXPECT_EQ(run.job.bytesCompleted, 32 + 600 * 4096);
    const std::vector<std::uint8_t> full = testing::referenceResample(file, StepOf211To162);
    // The first write took 535 chunks, so the other 65 finished ones were still gathered when ESC
    // came and must be written on the way out.
    EXPECT_EQ(run.writer.bytes, std::vector<std::uint8_t>(full.begin(), full.begin() + 600 * 1961));
}

// One way to fail, with the number of chunks that should survive it. A chunk that was read but
// whose bytes were not yet written does not count.
struct FailureCase {
    std::string what;
    std::int32_t sourceSize;
    std::size_t bytesAvailable;  // what the reader really holds after the prefix
    std::size_t failingWrite;    // 0: no write fails
    std::int32_t chunksWritten;  // full chunks whose kept bytes reached the writer
};

// 535 * 1961 = 1049135 is the first multiple of 1961 to reach 1048576, so LongSource writes after
// chunks 535 and 1070 and once more at the end. If the read after chunk 600 fails, the 65 chunks
// gathered since the first write are lost, and bytesCompleted must go back to 32 + 535 * 4096.
TEST(ResampleChunks, StopsAtAFailedReadOrWriteCountingWhatReachedTheTarget) {
    const FailureCase cases[] = {
        {"read of the second chunk", 10000, 6000, 0, 0},
        {"read after the first piece was written", LongSource, 600 * 4096, 0, ChunksPerWrite},
        {"read of the last chunk", LongSource, 1200 * 4096 + 10, 0, 2 * ChunksPerWrite},
        {"the only write", 10000, 10000, 1, 0},
        {"the second write", LongSource, LongSource, 2, ChunksPerWrite},
        {"the last write", LongSource, LongSource, 3, 2 * ChunksPerWrite},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> full = sourceOfSize(static_cast<std::size_t>(c.sourceSize));
        // A source whose bytes are all available is read whole, not beyond its end.
        const std::size_t available =
            std::min(full.size(), 32 + static_cast<std::size_t>(c.bytesAvailable));
        std::vector<std::uint8_t> file(full.begin(),
                                       full.begin() + static_cast<std::ptrdiff_t>(available));
        EngineRun run(file, StepOf211To162, KeyArrivals(), c.failingWrite);
        // The job announces the full size although the reader may hold less, which is what makes a
        // read fail.
        run.job.sourceSize = c.sourceSize;
        EXPECT_EQ(run.run(), EngineOutcome::Failed);
        EXPECT_EQ(run.job.bytesCompleted, 32 + c.chunksWritten * 4096);
        EXPECT_EQ(run.job.aborted, 0);
        const std::vector<std::uint8_t> kept = testing::referenceResample(full, StepOf211To162);
        EXPECT_EQ(run.writer.bytes,
                  std::vector<std::uint8_t>(kept.begin(), kept.begin() + c.chunksWritten * 1961));
    }
}

// The seed is fixed, so a failing round comes back on the next run. Sizes start at 33 to leave at
// least one sample after the prefix.
TEST(ResampleChunks, MatchesTheByteByByteLoopOnRandomSources) {
    std::mt19937 random(20260101);
    std::uniform_int_distribution<int> sizes(33, 40000);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> timeConstants(0, 255);
    std::uniform_int_distribution<int> requests(4000, 23000);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::uint8_t> file(static_cast<std::size_t>(sizes(random)));
        for (std::uint8_t& b : file) {
            b = static_cast<std::uint8_t>(byte(random));
        }
        const float sourceRate =
            rateFromTimeConstant(static_cast<TimeConstant>(timeConstants(random)));
        const float newRate =
            rateFromTimeConstant(timeConstantForRate(static_cast<float>(requests(random))));
        // By the formulas in referenceTarget, the steps range from 47 / 256, about 0.18, where
        // source bytes are repeated, to 254, where nearly all are skipped.
        const float step = stepRatioFor(sourceRate, newRate);
        SCOPED_TRACE(::testing::Message() << file.size() << " bytes at step " << step);
        EngineRun run(file, step);
        ASSERT_EQ(run.run(), EngineOutcome::Finished);
        ASSERT_EQ(run.writer.bytes, testing::referenceResample(file, step));
    }
}

}  // namespace
}  // namespace voxthin
