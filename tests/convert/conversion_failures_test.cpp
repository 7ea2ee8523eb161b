// Every file operation of the set-up and the finalisation made to fail in turn: each
// failure is reported with its operation and reason, and nothing this run did not
// create is removed.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "conversion_fakes.h"
#include "convert/conversion_steps.h"
#include "convert/voc_writer.h"
#include "temp_dir.h"
#include "tests/fileio/fault_injecting_system_calls.h"

namespace voxthin {
namespace {

using testing::FaultInjectingSystemCalls;
using testing::FixedRatePrompt;
using testing::readBytes;
using testing::RecordingDisplay;
using testing::SystemCall;
using testing::TempDir;
using testing::writeBytes;

struct FailingCall {
    std::string what;
    SystemCall call;
    int nth;  // counted from the start of the step
    int error;
    std::string operation;
    bool targetCreated;
    // In set-up: the old target is still there. In finalisation: the handle is still
    // open, for discardTarget to close.
    bool stillThere;
};

class FailingConversion : public ::testing::Test {
  protected:
    FailingConversion() : files(NameRules::HostNames, faults), host(NameRules::HostNames, faults) {
        job.sourceName = dir.file("SONG.VOC");
        job.targetName = dir.file("OUT.VOC");
        writeBytes(job.sourceName, source);
    }
    ~FailingConversion() override {
        faults.clearFaults();
        discardTarget(job, files, host);
        if (job.sourceHandle != NoFileHandle) {
            files.fileClose(job.sourceHandle);
        }
    }

    bool prepare() {
        FixedRatePrompt prompt(11000.0f);
        return prepareConversion(job, files, host, display, prompt, failure);
    }

    const std::vector<std::uint8_t> source = makeVocFile(211, makeRamp(1000));
    TempDir dir;
    FaultInjectingSystemCalls faults;
    FileAccess files;
    HostFiles host;
    ConversionJob job;
    RecordingDisplay display;
    FileFailure failure;
};

TEST_F(FailingConversion, PrepareReportsEachFailedOperation) {
    const FailingCall cases[] = {
        {"source open", SystemCall::Open, 1, EACCES, "open", false, true},
        {"prefix read", SystemCall::Read, 1, EIO, "read", false, true},
        // Taken before the old target is touched: a source that cannot be sized costs
        // no target.
        {"size of the source", SystemCall::Lseek, 1, EIO, "size", false, true},
        {"deletion of the old target", SystemCall::Unlink, 1, EACCES, "delete", false, true},
        {"creation of the target", SystemCall::Open, 2, ENOSPC, "create", false, false},
        {"opening of the created target", SystemCall::Open, 3, EMFILE, "open", true, false},
        {"prefix write", SystemCall::Write, 1, ENOSPC, "write", true, false},
    };
    for (const FailingCall& c : cases) {
        SCOPED_TRACE(c.what);
        faults.clearFaults();
        discardTarget(job, files, host);
        if (job.sourceHandle != NoFileHandle) {
            files.fileClose(job.sourceHandle);
        }
        job.targetCreated = false;
        failure = FileFailure{};
        writeBytes(job.targetName, {1, 2, 3});  // an old target to be replaced

        faults.failCall(c.call, c.nth, c.error);
        EXPECT_FALSE(prepare());
        EXPECT_EQ(failure.operation, c.operation);
        EXPECT_EQ(failure.hostError, c.error);
        EXPECT_EQ(job.targetCreated, c.targetCreated);
        faults.clearFaults();
        EXPECT_EQ(discardTarget(job, files, host), 0);
        EXPECT_EQ(std::filesystem::exists(job.targetName), c.stillThere);
        EXPECT_EQ(readBytes(job.sourceName), source);
    }
}

TEST_F(FailingConversion, FinaliseReportsEachFailedOperation) {
    const FailingCall cases[] = {
        {"terminator write", SystemCall::Write, 1, ENOSPC, "write", true, true},
        {"close after the samples", SystemCall::Close, 1, EIO, "close", true, false},
        {"reopening", SystemCall::Open, 1, EACCES, "open", true, false},
        {"length", SystemCall::Fstat, 1, EIO, "size", true, false},
        {"length field", SystemCall::Pwrite, 1, EIO, "write", true, false},
        {"time constant", SystemCall::Pwrite, 2, EIO, "write", true, false},
        {"final close", SystemCall::Close, 2, EIO, "close", true, false},
    };
    for (const FailingCall& c : cases) {
        SCOPED_TRACE(c.what);
        faults.clearFaults();
        if (job.sourceHandle != NoFileHandle) {
            files.fileClose(job.sourceHandle);
        }
        failure = FileFailure{};
        ASSERT_TRUE(prepare()) << failure.operation;

        faults.failCall(c.call, c.nth, c.error);
        EXPECT_FALSE(finaliseTarget(job, files, host, failure));
        EXPECT_EQ(failure.operation, c.operation);
        EXPECT_EQ(failure.fileName, job.targetName);
        EXPECT_EQ(failure.hostError, c.error);
        EXPECT_EQ(job.targetHandle != NoFileHandle, c.stillThere);
        faults.clearFaults();
        EXPECT_EQ(discardTarget(job, files, host), 0);
        EXPECT_FALSE(std::filesystem::exists(job.targetName));
    }
}

}  // namespace
}  // namespace voxthin
