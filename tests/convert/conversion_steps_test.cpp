/*
 * Runs the steps around the resampling engine on real files: opening a source, making a target,
 * committing it or discarding it. The fixture carries one job through prepare(), then samples
 * written directly, by the target's writer or by the engine, then commit(), which needs a target
 * that prepare() made. Until then the new bytes are not under the target's name, so tests check
 * the directory for what others see and the open handle for what is written so far. Sizes follow
 * from the format: 32 bytes before the first sample, one terminator after the last, and 24-bit
 * block lengths.
 */
#include "convert/conversion_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "conversion_fakes.h"
#include "convert/resample_engine.h"
#include "reference_resampler.h"
#include "temp_dir.h"
#include "tests/memory_samples.h"
#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

using testing::readBytes;
using testing::RecordingDisplay;
using testing::TempDir;
using testing::writeBytes;

// Comparing bit patterns demands the very same float, where == would also take 0.0 for -0.0. The
// bytes are copied because the aliasing rules forbid reading a float through an integer pointer.
std::uint32_t bitsOf(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// `count` bytes of the file at `offset`, fewer where the file ends.
std::vector<std::uint8_t> bytesAt(const std::string& path, std::size_t offset, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<std::uint8_t> bytes(count);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    // A short read puts the stream in a failed state, but gcount() still tells how many bytes
    // came; the rest of the buffer is only padding. Asking for one byte more than expected thus
    // shows where a file ends. A file that cannot be opened gives an empty vector, not an error.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Needs at least `count` bytes; nothing is checked, so callers make sure of the size first.
std::vector<std::uint8_t> firstBytes(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    return std::vector<std::uint8_t>(bytes.begin(),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// What the still unnamed (or hidden) target holds so far, read through its handle.
std::vector<std::uint8_t> temporaryBytes(const TargetFile& target) {
    // Opening the link under /proc gives a new open file with a position of its own, so looking
    // here does not move the place where the target is written next. The handle must still be
    // open.
    return readBytes("/proc/self/fd/" + std::to_string(target.handle()));
}

// A run over real files in a fresh directory, with host names taken as given.
class ConversionSteps : public ::testing::Test {
  protected:
    ConversionSteps() : files(NameRules::HostNames) { resetJob(); }

    void resetJob() {
        job = ConversionJob{};
        job.sourceName = job.sourcePath = dir.file("SONG.VOC");
        job.targetName = job.targetPath = dir.file("OUT.VOC");
    }

    // Both steps of the set-up, with new files: the source opened, the target made.
    bool prepare(float requestedRate = 11000.0f, TargetRules rules = {}) {
        // Both old files are gone before either new one is made. The job itself is kept, so a loop
        // that changes more than the target's name calls resetJob() first.
        targetFile.reset();
        sourceFile.reset();
        failure = Failure{};
        sourceFile.emplace(files);
        targetFile.emplace(files);
        // The target is not tried when the source fails to open. Keeping the first result apart
        // lets a test tell which of the two steps returned false.
        sourceOpened = openSource(job, files, *sourceFile, failure);
        return sourceOpened &&
               createTarget(job, requestedRate, *sourceFile, *targetFile, rules, failure);
    }

    // Stands for the engine: appends `count` samples to the prepared target.
    void appendSamples(std::size_t count) {
        if (count == 0) {
            return;  // the layer refuses an empty write
        }
        // The bytes go straight to the handle, past the target's own writer, so no continuation
        // header is put in however many there are. A failed ASSERT here leaves only this helper,
        // not the test that called it.
        const std::vector<std::uint8_t> samples(count, 0x42);
        files.fileWrite(targetFile->handle(), samples.data(), samples.size());
        ASSERT_EQ(files.fileErrorCode(), 0);
    }

    bool commit() {
        // The reason is copied out only on refusal, so `failure` otherwise keeps what prepare()
        // left in it.
        if (!targetFile->commit(job.newTimeConstant)) {
            failure = targetFile->failure();
            return false;
        }
        return true;
    }

    // Members are destroyed in reverse order: the target and the source go before `files`, which
    // they were made with, and the directory goes last.
    TempDir dir;
    FileAccess files;
    std::optional<SourceFile> sourceFile;
    std::optional<TargetFile> targetFile;
    ConversionJob job;
    RecordingDisplay display;
    Failure failure;
    bool sourceOpened = false;
};

TEST_F(ConversionSteps, SetUpWorksOutTheRatesAndLeavesTheOldTargetUntilCommit) {
    // 32 bytes of prefix, 9967 samples and the terminator make exactly 10000 bytes.
    const std::vector<std::uint8_t> source = makeVocFile(211, makeRamp(10000 - 33));
    writeBytes(job.sourceName, source);
    const std::vector<std::uint8_t> old(5000, 0xEE);
    writeBytes(job.targetName, old);

    ASSERT_TRUE(prepare(11000.0f)) << stepWord(failure.step);
    // A time constant c stands for 1000000 / (256 - c) samples per second: 211 gives 1000000 / 45
    // = 22222.2, and 162 gives 1000000 / 94 = 10638.298. The step is the quotient of the two
    // rates, 94 / 45 = 2.0889, whose float has the bits 0x4005B05B.
    EXPECT_EQ(shownRate(job.sourceRate), 22222);
    EXPECT_EQ(job.newTimeConstant, 162);
    EXPECT_EQ(bitsOf(job.requestedRate), bitsOf(11000.0f));
    EXPECT_EQ(bitsOf(job.newRate), bitsOf(10638.2978515625f));
    EXPECT_EQ(bitsOf(job.stepRatio), 0x4005B05Bu);
    EXPECT_EQ(job.sourceSize, 10000);
    EXPECT_EQ(job.bytesCompleted, 32);
    EXPECT_TRUE(targetFile->replacesExisting());
    // The new target holds the prefix; the old one is whole until the new one is.
    EXPECT_EQ(temporaryBytes(*targetFile), firstBytes(source, 32));
    EXPECT_EQ(readBytes(job.targetName), old);
    // The target in progress must not show up as a third name beside the old file and the source.
    EXPECT_EQ(testing::entryNames(dir.path()), (std::vector<std::string>{"OUT.VOC", "SONG.VOC"}));
    ASSERT_TRUE(commit()) << stepWord(failure.step);
    EXPECT_EQ(readBytes(job.targetName), makeVocFile(162, {}));
}

TEST_F(ConversionSteps, PrepareFillsWhatAShortSourceLacksWithSilence) {
    struct Case {
        std::size_t size;
        std::int32_t shownRate;
    };
    // 128 stands for 7812.5 samples per second; the 31st byte, 0x11, for 4184.1.
    for (const Case& c : {Case{0, 7812}, Case{10, 7812}, Case{31, 4184}}) {
        // The time constant is the byte at offset 30, so 31 bytes is the shortest source that has
        // one of its own: 0x11 is 17, and 1000000 / 239 = 4184.1. Shorter sources take it from the
        // filling.
        const std::size_t size = c.size;
        SCOPED_TRACE(size);
        resetJob();
        std::vector<std::uint8_t> source(size, 0x11);
        writeBytes(job.sourceName, source);

        ASSERT_TRUE(prepare()) << stepWord(failure.step);
        std::vector<std::uint8_t> expected = source;
        expected.resize(32, BufferFillByte);
        EXPECT_EQ(std::vector<std::uint8_t>(job.prefix.begin(), job.prefix.end()), expected);
        EXPECT_EQ(shownRate(job.sourceRate), c.shownRate);
        EXPECT_EQ(job.sourceSize, static_cast<std::int32_t>(size));
        EXPECT_EQ(temporaryBytes(*targetFile), expected);
    }
}

TEST_F(ConversionSteps, PrepareRefusesATargetThatIsTheSource) {
    const std::vector<std::uint8_t> source = makeVocFile(211, makeRamp(500));
    writeBytes(job.sourceName, source);
    // The directory has to exist, or the path "sub/../SONG.VOC" would not resolve. The names
    // differ as text and still lead to one file, so comparing strings would not be enough to
    // protect the source.
    std::filesystem::create_directory(dir.file("sub"));
    std::filesystem::create_symlink("SONG.VOC", dir.file("LINK.VOC"));
    for (const std::string& name : {job.sourceName, dir.file("sub/../SONG.VOC"),
                                    dir.file("./SONG.VOC"), dir.file("LINK.VOC")}) {
        SCOPED_TRACE(name);
        job.targetName = job.targetPath = name;
        EXPECT_FALSE(prepare());
        EXPECT_TRUE(sourceOpened);
        EXPECT_EQ(failure.step, FailedStep::Replace);
        EXPECT_EQ(failure.reason, FailureReason::TargetIsSource);
        EXPECT_EQ(failure.fileName, name);
        EXPECT_EQ(targetFile->handle(), NoFileHandle);
        // Discarding must also succeed when no target was ever made.
        EXPECT_FALSE(targetFile->discard().failed());
        EXPECT_EQ(readBytes(job.sourceName), source);
    }
}

TEST_F(ConversionSteps, PrepareLeavesADirectoryOfTheTargetsName) {
    writeBytes(job.sourceName, makeVocFile(211, makeRamp(500)));
    std::filesystem::create_directory(job.targetName);
    EXPECT_FALSE(prepare());
    EXPECT_EQ(failure.step, FailedStep::Replace);
    EXPECT_EQ(failure.reason, FailureReason::TargetIsDirectory);
    EXPECT_EQ(failure.fileName, job.targetName);
    EXPECT_FALSE(targetFile->discard().failed());
    EXPECT_TRUE(std::filesystem::is_directory(job.targetName));
    EXPECT_TRUE(std::filesystem::is_empty(job.targetName));
}

TEST_F(ConversionSteps, PrepareReportsAMissingSourceBeforeAskingAnything) {
    EXPECT_FALSE(prepare());
    EXPECT_FALSE(sourceOpened);
    EXPECT_EQ(failure.step, FailedStep::Open);
    EXPECT_EQ(failure.fileName, job.sourceName);
    // The file layer's own code and the host's errno are reported side by side; only the latter is
    // fixed to a value here.
    EXPECT_NE(failure.code, 0);
    EXPECT_EQ(failure.hostError, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(job.targetName));
}

TEST_F(ConversionSteps, PrepareReportsATargetThatCannotBeCreated) {
    writeBytes(job.sourceName, makeVocFile(211, makeRamp(500)));
    // The directory "missing" is not there, so it is the creation that fails with ENOENT, after
    // the source has been opened.
    job.targetName = job.targetPath = dir.file("missing/OUT.VOC");
    EXPECT_FALSE(prepare());
    EXPECT_EQ(failure.step, FailedStep::Create);
    EXPECT_EQ(failure.hostError, ENOENT);
    EXPECT_EQ(targetFile->handle(), NoFileHandle);
}

TEST(ReadVocPrefix, FailsOnlyForOtherThanAShortSource) {
    FileAccess files(NameRules::HostNames);
    Failure failure;
    // A read without a file is a real error, unlike a source that merely ends early, which is
    // filled up without a failure. The prefix comes back filled in either case, so callers have to
    // look at `failure`.
    const VocPrefix prefix = readVocPrefix(files, NoFileHandle, failure, "SONG.VOC");
    EXPECT_EQ(failure.step, FailedStep::Read);
    EXPECT_EQ(failure.fileName, "SONG.VOC");
    EXPECT_NE(failure.code, 0);
    EXPECT_TRUE(std::all_of(prefix.begin(), prefix.end(),
                            [](std::uint8_t b) { return b == BufferFillByte; }));
}

// The length field is stored lowest byte first and counts the samples plus the two bytes for time
// constant and codec: 100,000 samples give 100,002 = 0x0186A2, hence A2 86 01.
struct FinaliseCase {
    std::size_t samples;
    std::uint8_t lengthField[3];
};

TEST_F(ConversionSteps, FinalisePatchesLengthAndTimeConstantOnly) {
    const FinaliseCase cases[] = {
        {0, {0x02, 0x00, 0x00}},       // a target of 33 bytes
        {100000, {0xA2, 0x86, 0x01}},  // a target of 100,033 bytes
    };
    const std::vector<std::uint8_t> source = makeVocFile(211, makeRamp(3000));
    writeBytes(job.sourceName, source);
    for (const FinaliseCase& c : cases) {
        SCOPED_TRACE(c.samples);
        // In the second round the target of the first is already there and is replaced.
        ASSERT_TRUE(prepare(8000.0f)) << stepWord(failure.step);
        appendSamples(c.samples);
        ASSERT_TRUE(commit()) << stepWord(failure.step);
        EXPECT_EQ(targetFile->handle(), NoFileHandle);
        EXPECT_TRUE(targetFile->committed());

        const std::vector<std::uint8_t> written = readBytes(job.targetName);
        ASSERT_EQ(written.size(), c.samples + 33);
        // The 26 bytes of file header and the block's type byte come from the source unchanged;
        // the length follows at offset 27, the time constant at 30.
        EXPECT_EQ(firstBytes(written, 27), firstBytes(source, 27));
        EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 27, written.begin() + 30),
                  std::vector<std::uint8_t>(c.lengthField, c.lengthField + 3));
        EXPECT_EQ(written[30], 127);  // the time constant for 8000
        EXPECT_EQ(written[31], source[31]);
        EXPECT_EQ(written.back(), 0);
        // The length covers what lies between its own end at offset 30 and the terminator: the
        // file's size less 30 less 1.
        EXPECT_EQ(readLength24(written.data() + 27), written.size() - 31);
        EXPECT_EQ(testing::entryNames(dir.path()),
                  (std::vector<std::string>{"OUT.VOC", "SONG.VOC"}));
    }
}

TEST_F(ConversionSteps, AWholeRunGivesTheWellFormedFileOfTheKeptSamples) {
    const std::vector<std::uint8_t> source = makeVocFile(211, makeTestTone(10000 - 33));
    writeBytes(job.sourceName, source);
    ASSERT_TRUE(prepare(11000.0f)) << stepWord(failure.step);
    NoEscape keys;
    ASSERT_EQ(resampleChunks(job, sourceFile->samples(), targetFile->samples(), display, keys),
              EngineOutcome::Finished);
    ASSERT_TRUE(commit()) << stepWord(failure.step);
    // The expected samples come from a separate reference resampler, so a mistake in the engine is
    // not repeated in what it is compared with.
    EXPECT_EQ(readBytes(job.targetName),
              makeVocFile(162, testing::referenceResample(source, job.stepRatio)));
}

TEST_F(ConversionSteps, FinaliseTakesTheLargestTargetOneBlockHolds) {
    writeBytes(job.sourceName, makeVocFile(211, makeRamp(100)));
    ASSERT_TRUE(prepare()) << stepWord(failure.step);
    // 0xFFFFFF less the two bytes for time constant and codec leaves 16,777,213 samples; with 33
    // other bytes that makes the 16,777,246.
    appendSamples(MaxSamplesInOneBlock);  // 16,777,246 bytes with the terminator
    ASSERT_TRUE(commit()) << stepWord(failure.step);
    ASSERT_EQ(std::filesystem::file_size(job.targetName), 16777246u);
    EXPECT_EQ(readLength24(bytesAt(job.targetName, 27, 3).data()), 0xFFFFFFu);
    // Two bytes are asked for at the last offset and one comes back: the terminator is there and
    // nothing follows it.
    EXPECT_EQ(bytesAt(job.targetName, 16777245, 2), std::vector<std::uint8_t>{0});
}

TEST_F(ConversionSteps, FinaliseRefusesATargetEndingInsideAContinuationHeader) {
    const std::vector<std::uint8_t> source = makeVocFile(211, makeRamp(100));
    writeBytes(job.sourceName, source);
    // Written past the first block without the writer, the bytes leave no room for a
    // continuation header and a sample: only a failed write leaves such a target.
    for (const std::size_t pastFirstBlock : {std::size_t{1}, std::size_t{4}}) {
        SCOPED_TRACE(pastFirstBlock);
        ASSERT_TRUE(prepare()) << stepWord(failure.step);
        // A continuation takes 4 header bytes and at least one sample, so 5 bytes past the block
        // would be the least that could form one. 1 and 4 are the two ends of the refused range.
        appendSamples(MaxSamplesInOneBlock + pastFirstBlock);
        EXPECT_FALSE(commit());
        EXPECT_EQ(failure.step, FailedStep::Finalise);
        EXPECT_EQ(failure.reason, FailureReason::UnfinishedBlock);
        EXPECT_EQ(failure.fileName, job.targetName);
        EXPECT_FALSE(targetFile->committed());
        // Nothing was patched: the source's length and time constant are still there.
        EXPECT_EQ(bytesAt("/proc/self/fd/" + std::to_string(targetFile->handle()), 0, 32),
                  firstBytes(source, 32));
        // A refused commit leaves the handle open, as the look at the bytes above relies on, so
        // the target still has to be discarded.
        EXPECT_FALSE(targetFile->discard().failed());
        EXPECT_FALSE(std::filesystem::exists(job.targetName));
        EXPECT_EQ(testing::entryNames(dir.path()), std::vector<std::string>{"SONG.VOC"});
    }
}

// Samples k = k mod 256 written through the target's writer in pieces of 1 MiB (a
// multiple of 256, so every piece is the same ramp).
void writeRampSamples(SampleWriter& writer, std::size_t count) {
    // The first block ends 3 samples short of 16 MiB, inside the sixteenth piece. The writer
    // therefore has to split a single write around the continuation header when more samples
    // follow.
    const std::vector<std::uint8_t> piece = makeRamp(1 << 20);
    for (std::size_t done = 0; done < count;) {
        const std::size_t length = std::min(piece.size(), count - done);
        ASSERT_TRUE(writer.write(piece.data(), length));
        done += length;
    }
}

TEST_F(ConversionSteps, ALongTargetGoesOnInContinuationBlocks) {
    writeBytes(job.sourceName, makeVocFile(211, makeRamp(100)));
    struct Case {
        std::size_t samples;
        std::vector<std::size_t> continuationSamples;
    };
    // The cases sit on the limits: exactly full, one sample too many, and a continuation that is
    // itself full with 10 samples left for another.
    const Case cases[] = {
        {MaxSamplesInOneBlock, {}},  // 16,777,246 bytes: the one block, as ever
        {MaxSamplesInOneBlock + 1, {1}},
        {MaxSamplesInOneBlock + MaxSamplesInContinuationBlock + 10,
         {MaxSamplesInContinuationBlock, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        ASSERT_TRUE(prepare(8000.0f)) << stepWord(failure.step);
        writeRampSamples(targetFile->samples(), c.samples);
        ASSERT_TRUE(commit()) << stepWord(failure.step);

        // Prefix, samples, 4 bytes for each continuation header, and the terminator.
        const std::size_t expectedSize = 32 + c.samples + 4 * c.continuationSamples.size() + 1;
        ASSERT_EQ(std::filesystem::file_size(job.targetName), expectedSize);
        const std::vector<std::uint8_t> head = bytesAt(job.targetName, 0, 32);
        EXPECT_EQ(readLength24(head.data() + 27), 0xFFFFFFu);
        EXPECT_EQ(head[30], 127);  // the time constant for 8000
        // Each continuation header follows the block before it, its length counting its
        // samples; the samples go on across it as if it were not there.
        std::size_t header = 32 + MaxSamplesInOneBlock;
        std::size_t samplesBefore = MaxSamplesInOneBlock;
        for (const std::size_t samples : c.continuationSamples) {
            SCOPED_TRACE(header);
            // Six bytes from one before the header: the last sample before it, the type, three
            // length bytes and the first sample after it. At the first header, sample 16,777,212
            // has the value 252 and the next one 253.
            const std::vector<std::uint8_t> around = bytesAt(job.targetName, header - 1, 6);
            EXPECT_EQ(around[0], static_cast<std::uint8_t>((samplesBefore - 1) & 0xFF));
            EXPECT_EQ(around[1], 2);
            EXPECT_EQ(readLength24(around.data() + 2), samples);
            EXPECT_EQ(around[5], static_cast<std::uint8_t>(samplesBefore & 0xFF));
            header += 4 + samples;
            samplesBefore += samples;
        }
        EXPECT_EQ(header + 1, expectedSize);
        EXPECT_EQ(
            bytesAt(job.targetName, expectedSize - 2, 2),
            (std::vector<std::uint8_t>{static_cast<std::uint8_t>((c.samples - 1) & 0xFF), 0}));
        // The next round again starts without an existing target.
        std::filesystem::remove(job.targetName);
    }
}

TEST_F(ConversionSteps, AWholeRunAboveOneBlockKeepsEverySample) {
    // 4.2 MB at 3906.25 samples per second, asked for 23000 (21276.596): the step
    // 0.18359375 gives a target of about 22.9 MB.
    const std::vector<std::uint8_t> source = makeVocFile(0, makeTestTone(4200000, 97));
    writeBytes(job.sourceName, source);
    ASSERT_TRUE(prepare(23000.0f)) << stepWord(failure.step);
    // Time constant 0 stands for 1000000 / 256 and 209 for 1000000 / 47, so the step is 47 / 256,
    // which a float holds exactly.
    ASSERT_EQ(bitsOf(job.stepRatio), bitsOf(0.18359375f));
    NoEscape keys;
    ASSERT_EQ(resampleChunks(job, sourceFile->samples(), targetFile->samples(), display, keys),
              EngineOutcome::Finished);
    ASSERT_TRUE(commit()) << stepWord(failure.step);

    MemorySampleReader memorySource(std::vector<std::uint8_t>(source.begin() + 32, source.end()));
    MemorySampleWriter kept;
    ConversionJob memoryJob = job;
    // The copy comes from a job that has already run, so its count goes back to the 32 bytes of
    // prefix that prepare() leaves. The second run then yields the plain samples, without any
    // block headers.
    memoryJob.bytesCompleted = 32;
    ASSERT_EQ(resampleChunks(memoryJob, memorySource, kept, display, keys),
              EngineOutcome::Finished);
    const std::vector<std::uint8_t>& samples = kept.bytes();
    // The expected file below is laid out with one continuation, which is right only between these
    // two bounds. They also keep the length within the three bytes written for it.
    ASSERT_GT(samples.size(), MaxSamplesInOneBlock);
    ASSERT_LE(samples.size(), MaxSamplesInOneBlock + MaxSamplesInContinuationBlock);

    std::vector<std::uint8_t> expected = firstBytes(source, 32);
    writeLength24(&expected[27], 0xFFFFFF);
    expected[30] = 209;
    expected.insert(expected.end(), samples.begin(),
                    samples.begin() + static_cast<std::ptrdiff_t>(MaxSamplesInOneBlock));
    const std::size_t rest = samples.size() - MaxSamplesInOneBlock;
    expected.insert(expected.end(), {2, static_cast<std::uint8_t>(rest & 0xFF),
                                     static_cast<std::uint8_t>((rest >> 8) & 0xFF),
                                     static_cast<std::uint8_t>(rest >> 16)});
    expected.insert(expected.end(),
                    samples.begin() + static_cast<std::ptrdiff_t>(MaxSamplesInOneBlock),
                    samples.end());
    expected.push_back(0);
    // One byte more than expected is asked for, so a target that is too long compares unequal as
    // well.
    EXPECT_TRUE(bytesAt(job.targetName, 0, expected.size() + 1) == expected);
}

TEST_F(ConversionSteps, AnAbortKeptAboveOneBlockIsCompletedTheSameWay) {
    writeBytes(job.sourceName, makeVocFile(0, makeTestTone(4200000, 97)));
    ASSERT_TRUE(prepare(23000.0f)) << stepWord(failure.step);
    // The engine polls once a chunk; ESC comes at the poll of chunk 1001.
    testing::KeyArrivals arrivals(1001);
    // Index 1000 is the 1001st poll, so 1000 whole chunks have been written when the run stops.
    arrivals[1000] = {testing::EscapeKey};
    testing::ScriptedKeys keys(arrivals);
    ASSERT_EQ(resampleChunks(job, sourceFile->samples(), targetFile->samples(), display, keys),
              EngineOutcome::Aborted);
    ASSERT_TRUE(commit()) << stepWord(failure.step);

    // 22,305 samples are picked from a chunk of 4096. Of the 22,305,000 kept, 16,777,213 fill the
    // first block and 5,527,787 go into the continuation.
    const std::size_t kept = 1000 * pickedIndices(job.stepRatio, 4096).size();  // 22,305,000
    const std::size_t rest = kept - MaxSamplesInOneBlock;
    ASSERT_EQ(std::filesystem::file_size(job.targetName), 32 + kept + 4 + 1);
    EXPECT_EQ(readLength24(bytesAt(job.targetName, 27, 3).data()), 0xFFFFFFu);
    const std::vector<std::uint8_t> header = bytesAt(job.targetName, 32 + MaxSamplesInOneBlock, 4);
    EXPECT_EQ(header[0], 2);
    EXPECT_EQ(readLength24(header.data() + 1), rest);
    EXPECT_EQ(bytesAt(job.targetName, 32 + kept + 4, 2), std::vector<std::uint8_t>{0});
}

// A file that appears at the target's name while the conversion runs is replaced as an
// existing target is, or, when existing targets are kept, stays and the run is refused.
TEST_F(ConversionSteps, ATargetMadeMeanwhileIsReplacedOrKeptAsTheRulesSay) {
    writeBytes(job.sourceName, makeVocFile(211, makeRamp(100)));
    for (const bool keepExisting : {false, true}) {
        SCOPED_TRACE(keepExisting);
        // Removing a name that is not there is no error, so this serves the first round as well as
        // the second, where the committed target of the first is in the way.
        std::filesystem::remove(job.targetName);
        TargetRules rules;
        rules.keepExisting = keepExisting;
        ASSERT_TRUE(prepare(11000.0f, rules)) << stepWord(failure.step);
        EXPECT_FALSE(targetFile->replacesExisting());
        // Written between the set-up and the commit: the set-up found the name free, so only the
        // commit can notice the new file.
        writeBytes(job.targetName, {9, 9, 9});
        if (keepExisting) {
            EXPECT_FALSE(commit());
            EXPECT_EQ(failure.reason, FailureReason::TargetExists);
            EXPECT_EQ(failure.step, FailedStep::Replace);
            EXPECT_EQ(failure.fileName, job.targetName);
            EXPECT_FALSE(targetFile->discard().failed());
            EXPECT_EQ(readBytes(job.targetName), (std::vector<std::uint8_t>{9, 9, 9}));
        } else {
            ASSERT_TRUE(commit()) << stepWord(failure.step);
            EXPECT_EQ(readBytes(job.targetName).size(), 33u);
        }
        EXPECT_EQ(testing::entryNames(dir.path()),
                  (std::vector<std::string>{"OUT.VOC", "SONG.VOC"}));
    }
}

TEST_F(ConversionSteps, DiscardClosesAndDeletesOnlyWhatThisRunCreated) {
    writeBytes(job.sourceName, makeVocFile(211, makeRamp(100)));
    ASSERT_TRUE(prepare()) << stepWord(failure.step);
    EXPECT_FALSE(targetFile->discard().failed());
    EXPECT_EQ(targetFile->handle(), NoFileHandle);
    EXPECT_FALSE(std::filesystem::exists(job.targetName));
    EXPECT_EQ(testing::entryNames(dir.path()), std::vector<std::string>{"SONG.VOC"});
    // A file of that name made afterwards is not this run's to delete.
    writeBytes(job.targetName, {1, 2, 3});
    // The first discard has ended this run's claim on the name; another one succeeds and does
    // nothing.
    EXPECT_FALSE(targetFile->discard().failed());
    EXPECT_TRUE(std::filesystem::exists(job.targetName));
}

}  // namespace
}  // namespace voxthin
