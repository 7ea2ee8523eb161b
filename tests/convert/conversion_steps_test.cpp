#include "convert/conversion_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "conversion_fakes.h"
#include "convert/conversion_failure.h"
#include "convert/resample_engine.h"
#include "convert/voc_writer.h"
#include "reference_resampler.h"
#include "temp_dir.h"

namespace voxthin {
namespace {

using testing::FixedRatePrompt;
using testing::readBytes;
using testing::RecordingDisplay;
using testing::TempDir;
using testing::writeBytes;

std::uint32_t bitsOf(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::vector<std::uint8_t> firstBytes(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    return std::vector<std::uint8_t>(bytes.begin(),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// A run over real files in a fresh directory, with host names taken as given.
class ConversionSteps : public ::testing::Test {
  protected:
    ConversionSteps() : files(NameRules::HostNames), host(NameRules::HostNames) {
        job.sourceName = dir.file("SONG.VOC");
        job.targetName = dir.file("OUT.VOC");
    }
    ~ConversionSteps() override {
        discardTarget(job, files, host);
        if (job.sourceHandle != NoFileHandle) {
            files.fileClose(job.sourceHandle);
        }
    }

    bool prepare(float requestedRate = 11000.0f) {
        FixedRatePrompt prompt(requestedRate);
        const bool prepared = prepareConversion(job, files, host, display, prompt, failure);
        rateAsked = prompt.asked;
        return prepared;
    }

    // Stands for the engine: appends `count` samples to the prepared target.
    void appendSamples(std::size_t count) {
        if (count == 0) {
            return;  // the layer refuses an empty write
        }
        const std::vector<std::uint8_t> samples(count, 0x42);
        files.fileWrite(job.targetHandle, samples.data(), samples.size());
        ASSERT_EQ(files.fileErrorCode(), 0);
    }

    TempDir dir;
    FileAccess files;
    HostFiles host;
    ConversionJob job;
    RecordingDisplay display;
    FileFailure failure;
    int rateAsked = 0;
};

TEST_F(ConversionSteps, PrepareWorksOutTheRatesAndReplacesTheTarget) {
    const std::vector<std::uint8_t> source = makeVocFile(211, makeRamp(10000 - 33));
    writeBytes(job.sourceName, source);
    writeBytes(job.targetName, std::vector<std::uint8_t>(5000, 0xEE));

    ASSERT_TRUE(prepare(11000.0f)) << failure.operation;
    EXPECT_EQ(display.sourceRates, std::vector<std::int32_t>{22222});
    EXPECT_EQ(display.fileSizes, std::vector<std::int32_t>{10000});
    EXPECT_EQ(display.completed, std::vector<std::int32_t>{32});
    EXPECT_EQ(job.newTimeConstant, 162);
    EXPECT_EQ(bitsOf(job.newRate), bitsOf(10638.2978515625f));
    EXPECT_EQ(bitsOf(job.stepRatio), 0x4005B05Bu);
    EXPECT_EQ(job.sourceSize, 10000);
    EXPECT_EQ(job.bytesCompleted, 32);
    EXPECT_TRUE(job.targetCreated);
    EXPECT_EQ(readBytes(job.targetName), firstBytes(source, 32));
}

TEST_F(ConversionSteps, PrepareFillsWhatAShortSourceLacksWithSilence) {
    struct Case {
        std::size_t size;
        std::int32_t shownRate;
    };
    // 128 stands for 7812.5 samples per second; the 31st byte, 0x11, for 4184.1.
    for (const Case& c : {Case{0, 7812}, Case{10, 7812}, Case{31, 4184}}) {
        const std::size_t size = c.size;
        SCOPED_TRACE(size);
        discardTarget(job, files, host);
        if (job.sourceHandle != NoFileHandle) {
            files.fileClose(job.sourceHandle);
        }
        job = ConversionJob{};
        job.sourceName = dir.file("SONG.VOC");
        job.targetName = dir.file("OUT.VOC");
        display = RecordingDisplay{};
        std::vector<std::uint8_t> source(size, 0x11);
        writeBytes(job.sourceName, source);

        ASSERT_TRUE(prepare()) << failure.operation;
        std::vector<std::uint8_t> expected = source;
        expected.resize(32, BufferFillByte);
        EXPECT_EQ(std::vector<std::uint8_t>(job.prefix.begin(), job.prefix.end()), expected);
        EXPECT_EQ(display.sourceRates, std::vector<std::int32_t>{c.shownRate});
        EXPECT_EQ(job.sourceSize, static_cast<std::int32_t>(size));
        EXPECT_EQ(readBytes(job.targetName), expected);
    }
}

TEST_F(ConversionSteps, PrepareRefusesATargetThatIsTheSource) {
    const std::vector<std::uint8_t> source = makeVocFile(211, makeRamp(500));
    writeBytes(job.sourceName, source);
    std::filesystem::create_directory(dir.file("sub"));
    for (const std::string& target :
         {job.sourceName, dir.file("sub/../SONG.VOC"), dir.file("./SONG.VOC")}) {
        SCOPED_TRACE(target);
        if (job.sourceHandle != NoFileHandle) {
            files.fileClose(job.sourceHandle);
        }
        job.targetName = target;
        failure = FileFailure{};
        EXPECT_FALSE(prepare());
        EXPECT_EQ(failure.operation, "replace");
        EXPECT_EQ(failure.hostError, SameFileRefusal);
        EXPECT_EQ(describeConversionFailure(failure),
                  "replace " + target + ": target is the source file");
        EXPECT_FALSE(job.targetCreated);
        EXPECT_EQ(discardTarget(job, files, host), 0);
        EXPECT_EQ(readBytes(job.sourceName), source);
    }
}

TEST_F(ConversionSteps, PrepareLeavesADirectoryOfTheTargetsName) {
    writeBytes(job.sourceName, makeVocFile(211, makeRamp(500)));
    std::filesystem::create_directory(job.targetName);
    EXPECT_FALSE(prepare());
    EXPECT_EQ(failure.operation, "create");
    EXPECT_EQ(failure.fileName, job.targetName);
    EXPECT_FALSE(job.targetCreated);
    EXPECT_EQ(discardTarget(job, files, host), 0);
    EXPECT_TRUE(std::filesystem::is_directory(job.targetName));
}

TEST_F(ConversionSteps, PrepareReportsAMissingSourceBeforeAskingAnything) {
    EXPECT_FALSE(prepare());
    EXPECT_EQ(failure.operation, "open");
    EXPECT_EQ(failure.fileName, job.sourceName);
    EXPECT_NE(failure.code, 0);
    EXPECT_EQ(failure.hostError, ENOENT);
    EXPECT_EQ(rateAsked, 0);
    EXPECT_TRUE(display.sourceRates.empty());
    EXPECT_FALSE(std::filesystem::exists(job.targetName));
}

TEST_F(ConversionSteps, PrepareReportsATargetThatCannotBeCreated) {
    writeBytes(job.sourceName, makeVocFile(211, makeRamp(500)));
    job.targetName = dir.file("missing/OUT.VOC");
    EXPECT_FALSE(prepare());
    EXPECT_EQ(failure.operation, "create");
    EXPECT_FALSE(job.targetCreated);
}

TEST(ReadVocPrefix, FailsOnlyForOtherThanAShortSource) {
    FileAccess files(NameRules::HostNames);
    FileFailure failure;
    const VocPrefix prefix = readVocPrefix(files, NoFileHandle, failure, "SONG.VOC");
    EXPECT_EQ(failure.operation, "read");
    EXPECT_EQ(failure.fileName, "SONG.VOC");
    EXPECT_NE(failure.code, 0);
    EXPECT_TRUE(std::all_of(prefix.begin(), prefix.end(),
                            [](std::uint8_t b) { return b == BufferFillByte; }));
}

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
        if (job.sourceHandle != NoFileHandle) {
            files.fileClose(job.sourceHandle);
        }
        ASSERT_TRUE(prepare(8000.0f)) << failure.operation;
        appendSamples(c.samples);
        ASSERT_TRUE(finaliseTarget(job, files, host, failure)) << failure.operation;
        EXPECT_EQ(job.targetHandle, NoFileHandle);

        const std::vector<std::uint8_t> target = readBytes(job.targetName);
        ASSERT_EQ(target.size(), c.samples + 33);
        EXPECT_EQ(firstBytes(target, 27), firstBytes(source, 27));
        EXPECT_EQ(std::vector<std::uint8_t>(target.begin() + 27, target.begin() + 30),
                  std::vector<std::uint8_t>(c.lengthField, c.lengthField + 3));
        EXPECT_EQ(target[30], 127);  // the time constant for 8000
        EXPECT_EQ(target[31], source[31]);
        EXPECT_EQ(target.back(), 0);
        EXPECT_EQ(readLength24(target.data() + 27), target.size() - 31);
    }
}

TEST_F(ConversionSteps, AWholeRunGivesTheWellFormedFileOfTheKeptSamples) {
    const std::vector<std::uint8_t> source = makeVocFile(211, makeTestTone(10000 - 33));
    writeBytes(job.sourceName, source);
    ASSERT_TRUE(prepare(11000.0f)) << failure.operation;
    FileSampleReader reader(files, job.sourceHandle, job.sourceName, failure);
    FileSampleWriter writer(files, job.targetHandle, job.targetName, failure);
    NoEscape keys;
    ASSERT_EQ(resampleChunks(job, reader, writer, display, keys), EngineOutcome::Finished);
    ASSERT_TRUE(finaliseTarget(job, files, host, failure)) << failure.operation;
    EXPECT_EQ(readBytes(job.targetName),
              makeVocFile(162, testing::referenceResample(source, job.stepRatio)));
}

TEST_F(ConversionSteps, FinaliseTakesTheLargestTargetOneBlockHolds) {
    writeBytes(job.sourceName, makeVocFile(211, makeRamp(100)));
    ASSERT_TRUE(prepare()) << failure.operation;
    appendSamples(MaxSamplesInOneBlock);  // 16,777,246 bytes with the terminator
    ASSERT_TRUE(finaliseTarget(job, files, host, failure)) << failure.operation;
    const std::vector<std::uint8_t> target = readBytes(job.targetName);
    ASSERT_EQ(target.size(), 16777246u);
    EXPECT_EQ(readLength24(target.data() + 27), 0xFFFFFFu);
}

TEST_F(ConversionSteps, FinaliseRefusesATargetTooLongForOneBlock) {
    const std::vector<std::uint8_t> source = makeVocFile(211, makeRamp(100));
    writeBytes(job.sourceName, source);
    ASSERT_TRUE(prepare()) << failure.operation;
    appendSamples(MaxSamplesInOneBlock + 1);
    EXPECT_FALSE(finaliseTarget(job, files, host, failure));
    EXPECT_EQ(failure.operation, "finalise");
    EXPECT_EQ(failure.hostError, TargetTooLongError);
    EXPECT_EQ(describeConversionFailure(failure),
              "finalise " + job.targetName + ": target too long for one sound block");
    EXPECT_EQ(job.targetHandle, NoFileHandle);
    // Nothing was patched: the source's length and time constant are still there.
    std::vector<std::uint8_t> head(32);
    {
        const std::vector<std::uint8_t> target = readBytes(job.targetName);
        ASSERT_GE(target.size(), 32u);
        head = firstBytes(target, 32);
    }
    EXPECT_EQ(head, firstBytes(source, 32));
    EXPECT_EQ(discardTarget(job, files, host), 0);
    EXPECT_FALSE(std::filesystem::exists(job.targetName));
}

TEST_F(ConversionSteps, FinaliseReportsATargetThatCannotBeReopened) {
    writeBytes(job.sourceName, makeVocFile(211, makeRamp(100)));
    ASSERT_TRUE(prepare()) << failure.operation;
    std::filesystem::remove(job.targetName);  // still open, but gone by name
    EXPECT_FALSE(finaliseTarget(job, files, host, failure));
    EXPECT_EQ(failure.operation, "open");
    EXPECT_EQ(failure.hostError, ENOENT);
    EXPECT_EQ(job.targetHandle, NoFileHandle);
}

TEST_F(ConversionSteps, DiscardClosesAndDeletesOnlyWhatThisRunCreated) {
    writeBytes(job.sourceName, makeVocFile(211, makeRamp(100)));
    ASSERT_TRUE(prepare()) << failure.operation;
    EXPECT_EQ(discardTarget(job, files, host), 0);
    EXPECT_EQ(job.targetHandle, NoFileHandle);
    EXPECT_FALSE(std::filesystem::exists(job.targetName));
    // A file of that name made afterwards is not this run's to delete.
    writeBytes(job.targetName, {1, 2, 3});
    EXPECT_EQ(discardTarget(job, files, host), 0);
    EXPECT_TRUE(std::filesystem::exists(job.targetName));
}

}  // namespace
}  // namespace voxthin
