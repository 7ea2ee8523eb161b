// Thousands of sources in one call under a low limit of open files: each source is opened
// once and closed once, so the run needs a few descriptors per conversion at a time,
// whatever the number of files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "batch/batch_run.h"
#include "batch_outcome.h"
#include "temp_dir.h"
#include "tests/fileio/fault_injecting_system_calls.h"
#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

namespace fs = std::filesystem;
using testing::FaultInjectingSystemCalls;
using testing::SystemCall;

constexpr int ManySources = 2000;
constexpr rlim_t LowOpenFileLimit = 32;

// `count` small voice files in `dir`/in, and the options that convert them into `dir`/out.
BatchOptions manySources(const testing::TempDir& dir, int count, ConversionQuality quality,
                         int jobs) {
    fs::create_directory(dir.file("in"));
    fs::create_directory(dir.file("out"));
    const std::vector<std::uint8_t> voice = makeVocFile(211, makeTestTone(300));
    BatchOptions options;
    options.rate = 11000;
    options.quality = quality;
    options.jobs = jobs;
    options.outputDir = dir.file("out");
    for (int n = 0; n < count; ++n) {
        const std::string name = dir.file("in/S" + std::to_string(n) + ".VOC");
        testing::writeBytes(name, voice);
        options.sources.push_back(name);
    }
    return options;
}

TEST(BatchManyFiles, TwoThousandSourcesConvertUnderALimitOf32OpenFiles) {
    for (const ConversionQuality quality : {ConversionQuality::Exact, ConversionQuality::High}) {
        for (const int jobs : {1, 4}) {
            SCOPED_TRACE(std::string(quality == ConversionQuality::High ? "high" : "exact") +
                         ", -j " + std::to_string(jobs));
            const testing::TempDir dir(testing::fastTemporaryBase());
            const BatchOptions options = manySources(dir, ManySources, quality, jobs);
            const testing::BatchOutcome run =
                testing::runBatchUnderOpenFileLimit(options, LowOpenFileLimit);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.messages, "");
            const std::vector<std::string> targets = testing::entryNames(dir.file("out"));
            ASSERT_EQ(targets.size(), static_cast<std::size_t>(ManySources));
            for (const std::string& name : targets) {
                ASSERT_GT(fs::file_size(dir.file("out/" + name)), 33u) << name;
            }
        }
    }
}

// More conversions asked at once than the descriptors hold: fewer run at once, and every
// file converts as it does one at a time.
TEST(BatchManyFiles, MoreJobsThanTheDescriptorsHoldConvertEveryFile) {
    const struct {
        int files;
        int jobs;
        ConversionQuality quality;
        rlim_t openFiles;
    } cases[] = {
        {1100, 600, ConversionQuality::Exact, 1024},
        {200, 64, ConversionQuality::High, LowOpenFileLimit},
        {200, 0, ConversionQuality::High, LowOpenFileLimit},  // one for each processor
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.files) + " files, -j " + std::to_string(c.jobs) + " under " +
                     std::to_string(c.openFiles));
        const testing::TempDir dir(testing::fastTemporaryBase());
        const BatchOptions options = manySources(dir, c.files, c.quality, c.jobs);
        const testing::BatchOutcome run = testing::runBatchUnderOpenFileLimit(options, c.openFiles);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.messages, "");
        EXPECT_EQ(testing::entryNames(dir.file("out")).size(), static_cast<std::size_t>(c.files));
    }
}

// WAV targets of copies (no rate) take no descriptor more: libsndfile writes through the
// target's own, and is loaded once for the run.
TEST(BatchManyFiles, TwoThousandWavTargetsConvertUnderALimitOf32OpenFiles) {
    const testing::TempDir dir(testing::fastTemporaryBase());
    BatchOptions options = manySources(dir, ManySources, ConversionQuality::Exact, 4);
    options.rate = 0;
    options.typeGiven = true;
    options.type = TargetType::Wav;
    const testing::BatchOutcome run =
        testing::runBatchUnderOpenFileLimit(options, LowOpenFileLimit);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.messages, "");
    const std::vector<std::string> targets = testing::entryNames(dir.file("out"));
    ASSERT_EQ(targets.size(), static_cast<std::size_t>(ManySources));
    for (const std::string& name : targets) {
        ASSERT_EQ(name.substr(name.size() - 4), ".WAV") << name;
        // The header and the source's 300 samples.
        ASSERT_EQ(fs::file_size(dir.file("out/" + name)), 44u + 300u) << name;
    }
}

// Every descriptor the run takes it gives back: per file the source and the target, each
// opened once and closed once; the output directory once for the run, not once a file.
TEST(BatchManyFiles, AWholeBatchClosesEveryFileItOpens) {
    constexpr int Sources = 200;
    constexpr int CallsPerSmallFile = 19;
    for (const ConversionQuality quality : {ConversionQuality::Exact, ConversionQuality::High}) {
        for (const int jobs : {1, 4}) {
            SCOPED_TRACE(std::string(quality == ConversionQuality::High ? "high" : "exact") +
                         ", -j " + std::to_string(jobs));
            const testing::TempDir dir(testing::fastTemporaryBase());
            const BatchOptions options = manySources(dir, Sources, quality, jobs);
            FaultInjectingSystemCalls calls;
            BatchEnvironment environment;
            environment.messages = std::tmpfile();
            environment.calls = &calls;
            EXPECT_EQ(runBatch(options, environment), 0);
            EXPECT_EQ(testing::takeText(environment.messages), "");
            const int opens = calls.callCount(SystemCall::Open) +
                              calls.callCount(SystemCall::Openat) +
                              calls.callCount(SystemCall::DupAtLeast);
            EXPECT_EQ(opens, calls.callCount(SystemCall::Close));
            // The source by name, the target in the directory; once for the run, the
            // output directory, held open for every target in it.
            EXPECT_EQ(calls.callCount(SystemCall::Open), Sources + 1);
            // The run holds the devices' handles, so no file's descriptor is moved above
            // them.
            EXPECT_EQ(calls.callCount(SystemCall::DupAtLeast), 0);
            EXPECT_EQ(calls.callCount(SystemCall::Openat), Sources);
            if (quality == ConversionQuality::Exact) {
                // The calls of one small file's exact conversion: looking at the source and
                // reading it, making the target, writing it and putting it in place. What
                // the run does once (the output directory, the limits) counts for less than
                // a call a file.
                EXPECT_LT(calls.totalCalls(), CallsPerSmallFile * Sources + Sources);
            }
            EXPECT_EQ(testing::entryNames(dir.file("out")).size(),
                      static_cast<std::size_t>(Sources));
        }
    }
}

}  // namespace
}  // namespace voxthin
