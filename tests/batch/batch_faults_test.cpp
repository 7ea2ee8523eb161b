// The batch converter when the host fails under it: every failure is reported, no target
// and no temporary file is left, the source and an existing target stay as they were.
#include <gtest/gtest.h>

#include <filesystem>

#include "batch/batch_convert.h"
#include "convert/voc_writer.h"
#include "temp_dir.h"
#include "tests/fileio/fault_injecting_system_calls.h"

namespace voxthin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::FaultInjectingSystemCalls;
using testing::SystemCall;

struct BatchRun {
    int status = 0;
    std::string messages;
};

BatchRun convert(const std::string& source, const std::string& target, SystemCalls& calls,
                 ConversionQuality quality) {
    BatchOptions options;
    options.rate = 11000;
    options.quality = quality;
    options.sources = {source};
    options.target = target;
    BatchEnvironment environment;
    environment.messages = std::tmpfile();
    environment.calls = &calls;
    BatchRun run;
    run.status = runBatch(options, environment);
    run.messages = testing::takeText(environment.messages);
    return run;
}

// Which call of a kind fails, counted from the end of a clean run when negative (-1: the
// last call of that kind in a run that converts).
struct Fault {
    const char* what;
    SystemCall kind;
    int nth;
    int error;
    const char* operation;  // the report reads "OPERATION PATH: REASON"
    const char* file;
    const char* reason;
};

void checkFault(const Fault& fault, ConversionQuality quality) {
    SCOPED_TRACE(fault.what);
    testing::TempDir dir;
    const Bytes source = makeVocFile(211, makeTestTone(300000));
    const Bytes existing = {1, 2, 3};
    testing::writeBytes(dir.file("SONG.VOC"), source);
    testing::writeBytes(dir.file("OUT.VOC"), existing);

    int nth = fault.nth;
    if (nth < 0) {
        // Count the calls of a run that converts, on a copy.
        FaultInjectingSystemCalls counting;
        testing::writeBytes(dir.file("COPY.VOC"), source);
        ASSERT_EQ(convert(dir.file("COPY.VOC"), dir.file("X.VOC"), counting, quality).status, 0);
        fs::remove(dir.file("COPY.VOC"));
        fs::remove(dir.file("X.VOC"));
        nth = counting.callCount(fault.kind) + 1 + nth;
    }
    FaultInjectingSystemCalls calls;
    calls.failCall(fault.kind, nth, fault.error);
    const BatchRun run = convert(dir.file("SONG.VOC"), dir.file("OUT.VOC"), calls, quality);

    EXPECT_EQ(run.status, 1);
    const std::string report = std::string("voxthin-batch: ") + fault.operation + " " +
                               dir.file(fault.file) + ": " + fault.reason + "\n";
    EXPECT_EQ(run.messages, report);
    EXPECT_EQ(testing::readBytes(dir.file("SONG.VOC")), source);
    EXPECT_EQ(testing::readBytes(dir.file("OUT.VOC")), existing);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"OUT.VOC", "SONG.VOC"}));
}

// The faults on the target's side: the two ways write the target through the same steps.
const Fault TargetFaults[] = {
    {"full disk while the samples are written", SystemCall::Write, 2, ENOSPC, "write", "OUT.VOC",
     "No space left on device"},
    {"full disk for the prefix", SystemCall::Write, 1, ENOSPC, "write", "OUT.VOC",
     "No space left on device"},
    {"reopen for the finalisation fails", SystemCall::Open, -1, EIO, "open", "OUT.VOC",
     "Input/output error"},
    {"patching the length fails", SystemCall::Pwrite, 1, EIO, "write", "OUT.VOC",
     "Input/output error"},
    {"final close fails", SystemCall::Close, -2, EIO, "close", "OUT.VOC", "Input/output error"},
    {"rename into place fails", SystemCall::Rename, 1, EXDEV, "rename", "OUT.VOC",
     "Invalid cross-device link"},
};

TEST(BatchFaults, EveryFailureIsReportedAndLeavesNothingBehind) {
    for (const Fault& fault : TargetFaults) {
        checkFault(fault, ConversionQuality::Exact);
    }
    // The source is opened twice before the target is created.
    checkFault({"read-only file system", SystemCall::Open, 3, EROFS, "create", "OUT.VOC",
                "Read-only file system"},
               ConversionQuality::Exact);
    checkFault({"read error in the middle of the source", SystemCall::Read, 5, EIO, "read",
                "SONG.VOC", "Input/output error"},
               ConversionQuality::Exact);
}

// The band-limited way reads its source through a descriptor of its own, opened once.
TEST(BatchFaults, EveryFailureOfTheFilteredWayIsReportedAndLeavesNothingBehind) {
    for (const Fault& fault : TargetFaults) {
        checkFault(fault, ConversionQuality::High);
    }
    checkFault({"read-only file system", SystemCall::Open, 2, EROFS, "create", "OUT.VOC",
                "Read-only file system"},
               ConversionQuality::High);
}

}  // namespace
}  // namespace voxthin
