// The batch converter when the host fails under it: every failure is reported, no target
// and no temporary file is left, the source and an existing target stay as they were.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "batch/batch_run.h"
#include "batch_outcome.h"
#include "temp_dir.h"
#include "tests/convert/reference_resampler.h"
#include "tests/fileio/fault_injecting_system_calls.h"
#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::FaultInjectingSystemCalls;
using testing::SystemCall;

testing::BatchOutcome convert(const std::string& source, const std::string& target,
                              SystemCalls& calls, ConversionQuality quality) {
    BatchOptions options;
    options.rate = 11000;
    options.quality = quality;
    options.sources = {source};
    options.target = target;
    return testing::runBatchCapturing(options, calls);
}

// Which call of a kind fails, counted from the end of a clean run when negative (-1: the
// last call of that kind in a run that converts).
struct Fault {
    const char* what;
    SystemCall kind;
    int nth;
    int error;
    const char* report;  // after "voxthin-batch: ", with PATH for the file's path
    const char* file;
};

// Over two pieces of the source's read-ahead, so that a read after the first fails.
constexpr std::size_t LargeSourceSamples = 2500000;
// A target that reaches its file in one write (TargetBytes::StagedBytes).
constexpr std::size_t SmallSourceSamples = 20000;

void checkFault(const Fault& fault, ConversionQuality quality,
                const std::string& target = "OUT.VOC",
                std::size_t sourceSamples = LargeSourceSamples) {
    SCOPED_TRACE(fault.what);
    testing::TempDir dir;
    const Bytes source = makeVocFile(211, makeTestTone(sourceSamples));
    const Bytes existing = {1, 2, 3};
    testing::writeBytes(dir.file("SONG.VOC"), source);
    testing::writeBytes(dir.file(target), existing);

    int nth = fault.nth;
    if (nth < 0) {
        // Count the calls of a run that converts, on a copy.
        FaultInjectingSystemCalls counting;
        testing::writeBytes(dir.file("COPY.VOC"), source);
        const std::string copy = dir.file("X" + target);
        ASSERT_EQ(convert(dir.file("COPY.VOC"), copy, counting, quality).status, 0);
        fs::remove(dir.file("COPY.VOC"));
        fs::remove(copy);
        nth = counting.callCount(fault.kind) + 1 + nth;
    }
    FaultInjectingSystemCalls calls;
    calls.failCall(fault.kind, nth, fault.error);
    const testing::BatchOutcome run =
        convert(dir.file("SONG.VOC"), dir.file(target), calls, quality);

    EXPECT_EQ(run.status, 1);
    std::string report = std::string("voxthin-batch: ") + fault.report + "\n";
    report.replace(report.find("PATH"), 4, dir.file(fault.file));
    EXPECT_EQ(run.messages, report);
    EXPECT_EQ(testing::readBytes(dir.file("SONG.VOC")), source);
    EXPECT_EQ(testing::readBytes(dir.file(target)), existing);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {target, "SONG.VOC"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

// The faults on the target's side: the two ways write the target through the same steps.
const Fault TargetFaults[] = {
    {"full disk while the samples are written", SystemCall::Write, 2, ENOSPC,
     "write PATH: No space left on device", "OUT.VOC"},
    {"full disk for the prefix", SystemCall::Write, 1, ENOSPC,
     "write PATH: No space left on device", "OUT.VOC"},
    {"read-only file system", SystemCall::Openat, 1, EROFS,
     "PATH: cannot be written: Read-only file system", "OUT.VOC"},
    {"length of the finished target", SystemCall::Fstat, -1, EIO, "size PATH: Input/output error",
     "OUT.VOC"},
    {"patching the length fails", SystemCall::Pwrite, 1, EIO, "write PATH: Input/output error",
     "OUT.VOC"},
    {"flushing the finished target fails", SystemCall::Fsync, 1, EIO,
     "sync PATH: Input/output error", "OUT.VOC"},
    {"final close fails", SystemCall::Close, -3, EIO, "close PATH: Input/output error", "OUT.VOC"},
    {"rename into place fails", SystemCall::Renameat, 1, EXDEV,
     "rename PATH: Invalid cross-device link", "OUT.VOC"},
};

// A small target is written in one piece when it is complete: its faults come there.
const Fault SmallTargetFaults[] = {
    {"full disk for the one write", SystemCall::Write, 1, ENOSPC,
     "write PATH: No space left on device", "OUT.VOC"},
    {"a file too large for the limit", SystemCall::Write, 1, EFBIG, "write PATH: File too large",
     "OUT.VOC"},
    {"flushing the finished target fails", SystemCall::Fsync, 1, EIO,
     "sync PATH: Input/output error", "OUT.VOC"},
    {"rename into place fails", SystemCall::Renameat, 1, EXDEV,
     "rename PATH: Invalid cross-device link", "OUT.VOC"},
};

TEST(BatchFaults, EveryFailureIsReportedAndLeavesNothingBehind) {
    for (const Fault& fault : TargetFaults) {
        checkFault(fault, ConversionQuality::Exact);
    }
    for (const Fault& fault : SmallTargetFaults) {
        for (const ConversionQuality quality :
             {ConversionQuality::Exact, ConversionQuality::High}) {
            checkFault(fault, quality, "OUT.VOC", SmallSourceSamples);
        }
    }
    // The third read from the end is one of the conversion's, after the blocks are walked.
    checkFault({"read error in the middle of the source", SystemCall::Read, -3, EIO,
                "read PATH: Input/output error", "SONG.VOC"},
               ConversionQuality::Exact);
}

// A target of up to 64 KiB reaches its file in one write, with no call to patch its
// lengths or ask its size; one byte more and it is written as it comes and patched. Both
// hold the bytes that the rules give, at every length about the edge.
TEST(BatchFaults, ASmallTargetIsOneWriteAndEitherSideOfTheEdgeHoldsTheRulesBytes) {
    testing::TempDir dir;
    // 22,222 samples per second to 11,000 (time constant 162: 10,638): a target of about
    // 0.479 samples for each of the source's, 64 KiB with its 33 bytes of prefix and
    // terminator at 136,816.
    constexpr std::size_t EdgeSamples = 136816;
    bool sawOneWrite = false;
    bool sawPatched = false;
    for (std::size_t samples = EdgeSamples - 6; samples <= EdgeSamples + 6; ++samples) {
        SCOPED_TRACE(samples);
        const Bytes source = makeVocFile(211, makeTestTone(samples));
        testing::writeBytes(dir.file("SONG.VOC"), source);
        FaultInjectingSystemCalls calls;
        ASSERT_EQ(
            convert(dir.file("SONG.VOC"), dir.file("OUT.VOC"), calls, ConversionQuality::Exact)
                .status,
            0);
        const Bytes target = testing::readBytes(dir.file("OUT.VOC"));
        EXPECT_EQ(target, testing::referenceTarget(source, 11000.0f));
        if (target.size() <= 64 * 1024) {
            EXPECT_EQ(calls.callCount(SystemCall::Write), 1);
            EXPECT_EQ(calls.callCount(SystemCall::Pwrite), 0);
            sawOneWrite = true;
        } else {
            EXPECT_GT(calls.callCount(SystemCall::Pwrite), 0);
            sawPatched = true;
        }
    }
    EXPECT_TRUE(sawOneWrite && sawPatched) << "the lengths tried missed the edge";
}

// Starting the writeback of a long target early is a hint to the host: one that refuses
// it gets the same target.
TEST(BatchFaults, ARefusedWritebackHintChangesNothing) {
    testing::TempDir dir;
    // 8000 samples per second to 11000: a target of over 16 million samples.
    testing::writeBytes(dir.file("SONG.VOC"), makeVocFile(131, makeTestTone(12000000)));
    FaultInjectingSystemCalls plain;
    ASSERT_EQ(convert(dir.file("SONG.VOC"), dir.file("PLAIN.VOC"), plain, ConversionQuality::Exact)
                  .status,
              0);
    ASSERT_GT(plain.callCount(SystemCall::StartWriteback), 0);
    FaultInjectingSystemCalls refusing;
    refusing.failCallsFrom(SystemCall::StartWriteback, 1, EIO);
    const testing::BatchOutcome run =
        convert(dir.file("SONG.VOC"), dir.file("OUT.VOC"), refusing, ConversionQuality::Exact);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(testing::readBytes(dir.file("OUT.VOC")), testing::readBytes(dir.file("PLAIN.VOC")));
}

// A file system that keeps no modes or owners (FAT) answers fchmod and fchown with
// ENOSYS, EPERM or EOPNOTSUPP: the target gets what the file system gives it, in both
// ways, new or over an old target.
TEST(BatchFaults, WhereTheFileSystemKeepsNoModesTheTargetIsWrittenAllTheSame) {
    for (const ConversionQuality quality : {ConversionQuality::Exact, ConversionQuality::High}) {
        testing::TempDir dir;
        testing::writeBytes(dir.file("SONG.VOC"), makeVocFile(211, makeTestTone(30000)));
        FaultInjectingSystemCalls plain;
        ASSERT_EQ(convert(dir.file("SONG.VOC"), dir.file("PLAIN.VOC"), plain, quality).status, 0);
        const Bytes expected = testing::readBytes(dir.file("PLAIN.VOC"));
        for (const int error : {ENOSYS, EPERM, EOPNOTSUPP}) {
            for (const bool old : {false, true}) {
                SCOPED_TRACE(std::string(std::strerror(error)) + (old ? ", over a target" : ""));
                if (old) {
                    testing::writeBytes(dir.file("OUT.VOC"), {1, 2});
                }
                FaultInjectingSystemCalls calls;
                calls.failCallsFrom(SystemCall::Fchmod, 1, error);
                calls.failCallsFrom(SystemCall::Fchown, 1, error);
                const testing::BatchOutcome run =
                    convert(dir.file("SONG.VOC"), dir.file("OUT.VOC"), calls, quality);
                EXPECT_EQ(run.status, 0);
                EXPECT_EQ(run.messages, "");
                EXPECT_GT(calls.callCount(SystemCall::Fchmod), 0);
                EXPECT_EQ(testing::readBytes(dir.file("OUT.VOC")), expected);
                fs::remove(dir.file("OUT.VOC"));
            }
        }
    }
}

// A WAV, AIFF or FLAC target is written by libsndfile through the same descriptor, its
// samples and its header at their places, and put in place by the same steps.
TEST(BatchFaults, EveryFailureOfATargetOfAnotherTypeIsReportedAndLeavesNothingBehind) {
    const Fault faults[] = {
        {"full disk for the header", SystemCall::Pwrite, 1, ENOSPC,
         "write PATH: No space left on device", "OUT.WAV"},
        {"full disk while the samples are written", SystemCall::Pwrite, 3, ENOSPC,
         "write PATH: No space left on device", "OUT.WAV"},
        {"the header made whole at the end", SystemCall::Pwrite, -1, EIO,
         "write PATH: Input/output error", "OUT.WAV"},
        {"flushing the finished target fails", SystemCall::Fsync, 1, EIO,
         "sync PATH: Input/output error", "OUT.WAV"},
        {"rename into place fails", SystemCall::Renameat, 1, EXDEV,
         "rename PATH: Invalid cross-device link", "OUT.WAV"},
    };
    for (const char* type : {"OUT.WAV", "OUT.AIFF", "OUT.FLAC"}) {
        for (Fault fault : faults) {
            fault.file = type;
            for (const auto quality : {ConversionQuality::Exact, ConversionQuality::High}) {
                SCOPED_TRACE(type);
                checkFault(fault, quality, type);
            }
        }
    }
}

// The band-limited way writes its target through the same steps.
TEST(BatchFaults, EveryFailureOfTheFilteredWayIsReportedAndLeavesNothingBehind) {
    for (const Fault& fault : TargetFaults) {
        checkFault(fault, ConversionQuality::High);
    }
}

}  // namespace
}  // namespace voxthin

namespace voxthin {
namespace {

// Raises the run's signal flag as a target is put at its name, as a Ctrl+C would that
// arrives during the rename.
class SignalDuringRename final : public FaultInjectingSystemCalls {
  public:
    explicit SignalDuringRename(std::atomic<int>& flag) : flag_(flag) {}
    int renameat2(int fromDirectoryFd, const char* from, int toDirectoryFd, const char* to,
                  unsigned flags) override {
        flag_ = SIGINT;
        return FaultInjectingSystemCalls::renameat2(fromDirectoryFd, from, toDirectoryFd, to,
                                                    flags);
    }

  private:
    std::atomic<int>& flag_;
};

// The status after a signal says what became of the targets: 0 when every target is in
// place, 128 + the signal when a file was given up or never started.
TEST(BatchSignals, ASignalDuringTheFinalRenameLeavesTheTargetInPlaceWithStatusZero) {
    for (const ConversionQuality quality : {ConversionQuality::Exact, ConversionQuality::High}) {
        for (const std::size_t files : {std::size_t{1}, std::size_t{2}}) {
            SCOPED_TRACE(std::to_string(files) + " files, " +
                         (quality == ConversionQuality::High ? "high" : "exact"));
            testing::TempDir dir;
            fs::create_directory(dir.file("out"));
            BatchOptions options;
            options.rate = 11000;
            options.quality = quality;
            options.jobs = 1;
            options.outputDir = dir.file("out");
            for (std::size_t n = 0; n < files; ++n) {
                const std::string name = dir.file("S" + std::to_string(n) + ".VOC");
                testing::writeBytes(name, makeVocFile(211, makeTestTone(20000)));
                options.sources.push_back(name);
            }
            std::atomic<int> interruption{0};
            SignalDuringRename calls(interruption);
            BatchEnvironment environment;
            environment.messages = std::tmpfile();
            environment.interruption = &interruption;
            environment.calls = &calls;
            const int status = runBatch(options, environment);
            EXPECT_EQ(testing::takeText(environment.messages), "");
            // The first target is in place and complete; a second file is never started.
            EXPECT_EQ(testing::entryNames(dir.file("out")), std::vector<std::string>{"S0.VOC"});
            const Bytes target = testing::readBytes(dir.file("out/S0.VOC"));
            ASSERT_GT(target.size(), 33u);
            EXPECT_EQ(target.back(), 0);
            EXPECT_EQ(status, files == 1 ? 0 : 128 + SIGINT);
        }
    }
}

}  // namespace
}  // namespace voxthin
