// Every file operation of the set-up, the writing and the completion of a target made to
// fail in turn: each failure is reported with its operation and reason, an existing
// target stays as it was, and nothing is left that this run made.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "conversion_fakes.h"
#include "convert/conversion_steps.h"
#include "convert/resample_engine.h"
#include "reference_resampler.h"
#include "temp_dir.h"
#include "tests/fileio/fault_injecting_system_calls.h"
#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FaultInjectingSystemCalls;
using testing::readBytes;
using testing::RecordingDisplay;
using testing::SystemCall;
using testing::TempDir;
using testing::writeBytes;

// A host whose file systems have no unnamed files: targets get a temporary name.
class NoUnnamedFiles final : public FaultInjectingSystemCalls {
  public:
    int openat(int directoryFd, const char* path, int flags, mode_t mode) override {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return FaultInjectingSystemCalls::openat(directoryFd, path, flags, mode);
    }
};

// A host whose kernel or file system knows no RENAME_NOREPLACE.
class NoRenameWithoutReplacing final : public FaultInjectingSystemCalls {
  public:
    int renameat2(int fromDirectoryFd, const char* from, int toDirectoryFd, const char* to,
                  unsigned flags) override {
        if (flags != 0) {
            errno = EINVAL;
            return -1;
        }
        return FaultInjectingSystemCalls::renameat2(fromDirectoryFd, from, toDirectoryFd, to,
                                                    flags);
    }
};

// One conversion of SONG.VOC into OUT.VOC, every call going through `calls`.
class Conversion {
  public:
    Conversion(const TempDir& dir, FaultInjectingSystemCalls& calls)
        : files_(NameRules::HostNames, calls) {
        job.sourceName = job.sourcePath = dir.file("SONG.VOC");
        job.targetName = job.targetPath = dir.file("OUT.VOC");
    }

    bool setUp(TargetRules rules = {}) {
        return openSource(job, files_, source_, failure) &&
               createTarget(job, 11000.0f, source_, target_, rules, failure);
    }
    bool convert() {
        NoEscape keys;
        RecordingDisplay display;
        if (resampleChunks(job, source_.samples(), target_.samples(), display, keys) !=
            EngineOutcome::Finished) {
            failure = source_.failure().failed() ? source_.failure() : target_.failure();
            return false;
        }
        return true;
    }
    bool commit() {
        if (!target_.commit(job.newTimeConstant)) {
            failure = target_.failure();
            return false;
        }
        return true;
    }
    // All of it, the target discarded after a failure as the programs do.
    bool run() {
        const bool done = setUp() && convert() && commit();
        if (!done) {
            target_.discard();
        }
        return done;
    }
    TargetFile& target() { return target_; }

    ConversionJob job;
    Failure failure;

  private:
    FileAccess files_;
    SourceFile source_{files_};
    TargetFile target_{files_};
};

// "write OUT.VOC: Input/output error", for the messages of a failed check.
std::string describe(const Failure& failure) {
    const char* words = sharedReasonWords(failure);
    return stepOnFile(failure) + ": " + (words != nullptr ? words : "");
}

const Bytes SourceBytes = makeVocFile(211, makeTestTone(20000));

// SONG.VOC in `dir`, and an old OUT.VOC when `old` is not empty; the calls of a host
// with or without unnamed files.
std::unique_ptr<FaultInjectingSystemCalls> prepareDirectory(const TempDir& dir, const Bytes& old,
                                                            bool unnamed) {
    writeBytes(dir.file("SONG.VOC"), SourceBytes);
    if (!old.empty()) {
        writeBytes(dir.file("OUT.VOC"), old);
    }
    if (unnamed) {
        return std::make_unique<FaultInjectingSystemCalls>();
    }
    return std::make_unique<NoUnnamedFiles>();
}

Bytes expectedTarget() {
    return testing::referenceTarget(SourceBytes, 11000.0f);
}

struct FailingCall {
    const char* what;
    SystemCall call;
    int nth;
    int error;
    const char* operation;
};

TEST(ConversionFailures, SetUpReportsEachFailedOperationAndTouchesNoTarget) {
    const FailingCall cases[] = {
        {"source open", SystemCall::Open, 1, EACCES, "open"},
        // The look at the open source gives its size too (no seek): a source that cannot
        // be looked at or sized costs nothing.
        {"looking at the open source", SystemCall::Fstat, 1, EIO, "open"},
        {"prefix read", SystemCall::Read, 1, EIO, "read"},
        {"the target's directory", SystemCall::Open, 2, EACCES, "create"},
        {"looking at the old target", SystemCall::Fstatat, 1, EIO, "create"},
        {"write permission of the old target", SystemCall::Faccessat, 1, EROFS, "replace"},
        {"making the new target", SystemCall::Openat, 1, ENOSPC, "create"},
        {"prefix write", SystemCall::Write, 1, ENOSPC, "write"},
    };
    for (const FailingCall& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeBytes(dir.file("SONG.VOC"), SourceBytes);
        writeBytes(dir.file("OUT.VOC"), {1, 2, 3});
        FaultInjectingSystemCalls calls;
        {
            Conversion conversion(dir, calls);
            calls.failCall(c.call, c.nth, c.error);
            EXPECT_FALSE(conversion.setUp());
            EXPECT_STREQ(stepWord(conversion.failure.step), c.operation);
            EXPECT_EQ(conversion.failure.hostError, c.error);
            calls.clearFaults();
            EXPECT_FALSE(conversion.target().discard().failed());
        }
        EXPECT_EQ(readBytes(dir.file("OUT.VOC")), (Bytes{1, 2, 3}));
        EXPECT_EQ(readBytes(dir.file("SONG.VOC")), SourceBytes);
        EXPECT_EQ(testing::entryNames(dir.path()),
                  (std::vector<std::string>{"OUT.VOC", "SONG.VOC"}));
    }
}

// A fault at each call of the seam in turn, from opening the source to putting the
// target in place: the run either succeeds with the exact target, or fails with the old
// target (or none) as it was and no other file made. With and without unnamed files,
// with and without an old target.
TEST(ConversionFailures, AFaultAtEveryCallLeavesTheOldTargetOrTheExactNewOne) {
    const Bytes expected = expectedTarget();
    for (const bool unnamed : {true, false}) {
        for (const bool oldTarget : {true, false}) {
            SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") +
                         (oldTarget ? ", over an old target" : ", no old target"));
            const Bytes old = oldTarget ? Bytes{7, 7, 7, 7} : Bytes{};
            int callsInARun = 0;
            {
                TempDir dir;
                const auto calls = prepareDirectory(dir, old, unnamed);
                {
                    Conversion conversion(dir, *calls);
                    ASSERT_TRUE(conversion.run()) << describe(conversion.failure);
                }
                callsInARun = calls->totalCalls();
                ASSERT_EQ(readBytes(dir.file("OUT.VOC")), expected);
            }
            for (int nth = 1; nth <= callsInARun; ++nth) {
                SCOPED_TRACE(nth);
                TempDir dir;
                const auto calls = prepareDirectory(dir, old, unnamed);
                calls->failAnyCall(nth, EIO);
                bool converted = false;
                std::string report;
                {
                    Conversion conversion(dir, *calls);
                    converted = conversion.run();
                    report = describe(conversion.failure);
                }
                EXPECT_EQ(readBytes(dir.file("SONG.VOC")), SourceBytes);
                if (converted) {
                    EXPECT_EQ(readBytes(dir.file("OUT.VOC")), expected);
                } else {
                    EXPECT_NE(report.find("Input/output error"), std::string::npos) << report;
                    if (oldTarget) {
                        EXPECT_EQ(readBytes(dir.file("OUT.VOC")), old) << report;
                    }
                }
                std::vector<std::string> entries = {"SONG.VOC"};
                if (oldTarget || converted) {
                    entries.insert(entries.begin(), "OUT.VOC");
                }
                EXPECT_EQ(testing::entryNames(dir.path()), entries) << report;
            }
        }
    }
}

// discard() with a fault at each of its calls: it removes the file it made, or says
// that it could not; it never removes anything else.
TEST(ConversionFailures, DiscardRemovesWhatItMadeOrSaysItCouldNot) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        for (int nth = 1; nth <= 4; ++nth) {
            SCOPED_TRACE(nth);
            TempDir dir;
            const auto calls = prepareDirectory(dir, {5}, unnamed);
            Conversion conversion(dir, *calls);
            ASSERT_TRUE(conversion.setUp());
            calls->failAnyCall(nth, EIO);
            const int error = conversion.target().discard().hostError;
            calls->clearFaults();
            EXPECT_EQ(readBytes(dir.file("OUT.VOC")), (Bytes{5}));
            const std::vector<std::string> entries = testing::entryNames(dir.path());
            if (error == 0) {
                EXPECT_EQ(entries, (std::vector<std::string>{"OUT.VOC", "SONG.VOC"}));
            } else {
                EXPECT_EQ(error, EIO);
                EXPECT_FALSE(unnamed);  // an unnamed file goes with its last descriptor
                EXPECT_EQ(entries.size(), 3u);
            }
        }
    }
}

// Keeping an existing target where the host cannot rename without replacing: the file
// is linked at the target's name instead, which never replaces either.
TEST(ConversionFailures, KeepingAnExistingTargetWithoutRenameNoReplace) {
    for (const bool appearsMeanwhile : {false, true}) {
        SCOPED_TRACE(appearsMeanwhile ? "a target appears meanwhile" : "no target");
        TempDir dir;
        writeBytes(dir.file("SONG.VOC"), SourceBytes);
        NoRenameWithoutReplacing calls;
        bool committed = false;
        {
            Conversion conversion(dir, calls);
            TargetRules rules;
            rules.keepExisting = true;
            ASSERT_TRUE(conversion.setUp(rules));
            ASSERT_TRUE(conversion.convert());
            if (appearsMeanwhile) {
                writeBytes(dir.file("OUT.VOC"), {2, 2});
            }
            committed = conversion.commit();
            EXPECT_EQ(conversion.target().failure().reason,
                      appearsMeanwhile ? FailureReason::TargetExists : FailureReason::None);
            EXPECT_FALSE(conversion.target().discard().failed());
        }
        EXPECT_EQ(committed, !appearsMeanwhile);
        EXPECT_EQ(calls.callCount(SystemCall::Linkat), 2);  // the name, then the target's
        const Bytes kept = appearsMeanwhile ? Bytes{2, 2} : expectedTarget();
        EXPECT_EQ(readBytes(dir.file("OUT.VOC")), kept);
        EXPECT_EQ(testing::entryNames(dir.path()),
                  (std::vector<std::string>{"OUT.VOC", "SONG.VOC"}));
    }
}

}  // namespace
}  // namespace voxthin
