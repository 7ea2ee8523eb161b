#include "batch/batch_convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>

#include "batch/batch_display.h"
#include "batch/filtered_batch.h"
#include "batch/source_bytes.h"
#include "convert/block_join.h"
#include "convert/conversion_failure.h"
#include "convert/conversion_steps.h"
#include "convert/resample_engine.h"
#include "convert/voc_source_check.h"
#include "fileio/file_access.h"
#include "fileio/host_files.h"

namespace voxthin {
namespace {

// Counts what the engine writes, for the -v line.
class CountingWriter final : public SampleWriter {
  public:
    explicit CountingWriter(SampleWriter& inner) : inner_(inner) {}
    bool write(const std::uint8_t* bytes, std::size_t length) override {
        if (!inner_.write(bytes, length)) {
            return false;
        }
        written_ += length;
        return true;
    }
    std::uint64_t written() const { return written_; }

  private:
    SampleWriter& inner_;
    std::uint64_t written_ = 0;
};

void refuse(const BatchEnvironment& environment, const std::string& name,
            const std::string& reason) {
    std::fprintf(environment.messages, "voxthin-batch: %s: %s\n", name.c_str(), reason.c_str());
}

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Checks the source before anything is written: it must be a plain, readable file under
// 2 GiB, and a voice file of the kind the engine converts unless only the filter can
// convert it (`filterOnly`): a file of another format or of other voice-file blocks.
bool checkSource(const std::string& source, const BatchEnvironment& environment, bool& filterOnly) {
    SystemCalls& calls = *environment.calls;
    struct stat info {};
    if (calls.stat(source.c_str(), &info) != 0) {
        refuse(environment, source, std::strerror(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        refuse(environment, source,
               S_ISDIR(info.st_mode) ? "is a directory, not a voice file" : "is not a plain file");
        return false;
    }
    if (info.st_size > INT32_MAX) {
        refuse(environment, source, "is 2 GiB or more; sizes below 2 GiB are converted");
        return false;
    }
    const int fd = calls.open(source.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        refuse(environment, source, std::string("cannot be read: ") + std::strerror(errno));
        return false;
    }
    VocPrefix prefix{};
    prefix.fill(BufferFillByte);
    std::size_t got = 0;
    while (got < prefix.size()) {
        const ssize_t n = calls.read(fd, prefix.data() + got, prefix.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            calls.close(fd);
            refuse(environment, source, std::string("cannot be read: ") + std::strerror(error));
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    calls.close(fd);
    const VocSourceKind kind = classifyVocSource(prefix, got);
    filterOnly = kind == VocSourceKind::NotVoiceFile || kind == VocSourceKind::FirstBlockNotSound ||
                 kind == VocSourceKind::PackedSamples;
    if (kind != VocSourceKind::EightBitSound && !filterOnly) {
        refuse(environment, source, describeVocSourceKind(kind));
        return false;
    }
    return true;
}

// Looks at the blocks after the source's first. Without --join-blocks they are converted
// as samples, as the full-screen program converts them, and a notice says so; with it,
// `joinedSamples` receives the count of samples that joining gives, or the source is
// refused when its blocks cannot be joined.
bool checkBlocks(const std::string& source, const BatchOptions& options,
                 const BatchEnvironment& environment, SourceFileBytes& bytes,
                 std::uint64_t& joinedSamples) {
    if (const int error = bytes.open(source); error != 0) {
        refuse(environment, source, std::string("cannot be read: ") + std::strerror(error));
        return false;
    }
    if (!options.joinBlocks) {
        const std::uint64_t further = countBlocksAfterFirst(bytes);
        if (further > 0) {
            std::fprintf(environment.messages,
                         "voxthin-batch: %s: %llu further block%s after the first sound block; "
                         "%s converted as samples (see --join-blocks)\n",
                         source.c_str(), static_cast<unsigned long long>(further),
                         further == 1 ? "" : "s", further == 1 ? "it is" : "they are");
        }
        return true;
    }
    const JoinSurvey survey = surveyBlockJoin(bytes);
    if (survey.readFailed) {
        refuse(
            environment, source,
            std::string("cannot be read: ") +
                describeFileError(codeForSystemError(SystemError::ShortRead), bytes.lastError()));
        return false;
    }
    if (!survey.joinable) {
        refuse(environment, source, "cannot join its blocks: " + survey.refusal);
        return false;
    }
    for (const std::string& warning : survey.warnings) {
        std::fprintf(environment.messages, "voxthin-batch: %s: warning: %s\n", source.c_str(),
                     warning.c_str());
    }
    // The joined source is the prefix, the samples and a terminator, and its size must be
    // below 2 GiB like that of any source.
    const std::uint64_t largest =
        static_cast<std::uint64_t>(INT32_MAX) - static_cast<std::uint64_t>(VocPrefixSize) - 1;
    if (survey.samples > largest) {
        refuse(
            environment, source,
            "its joined samples come to 2 GiB or more; joined sources below 2 GiB are converted");
        return false;
    }
    joinedSamples = survey.samples;
    return true;
}

// Makes a new, empty file in the target's directory to convert into. Empty on failure.
std::string makeTemporaryTarget(const std::string& target, const BatchEnvironment& environment) {
    std::string pattern = directoryOf(target) + "/." + baseNameOf(target) + ".voxthin-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        refuse(environment, target, std::string("cannot be written: ") + std::strerror(errno));
        return {};
    }
    ::close(fd);
    return pattern;
}

void printSummary(const BatchEnvironment& environment, const std::string& source,
                  const std::string& target, const ConversionJob& job,
                  std::uint64_t targetSamples) {
    const std::int64_t sourceSamples =
        job.sourceSize > static_cast<std::int32_t>(VocPrefixSize)
            ? job.sourceSize - static_cast<std::int32_t>(VocPrefixSize)
            : 0;
    std::fprintf(environment.messages,
                 "%s -> %s: %.3f -> %.3f samples per second (time constant %u), "
                 "%lld -> %llu samples\n",
                 source.c_str(), target.c_str(), static_cast<double>(job.sourceRate),
                 static_cast<double>(job.newRate), static_cast<unsigned>(job.newTimeConstant),
                 static_cast<long long>(sourceSamples),
                 static_cast<unsigned long long>(targetSamples));
}

bool interrupted(const BatchEnvironment& environment) {
    return environment.interruption != nullptr && *environment.interruption != 0;
}

}  // namespace

BatchFileStatus convertOneFile(const std::string& source, const std::string& target,
                               const BatchOptions& options, const BatchEnvironment& environment) {
    SystemCalls& calls = *environment.calls;
    HostFiles host(NameRules::HostNames, calls);
    bool filterOnly = false;
    if (!checkSource(source, environment, filterOnly)) {
        return BatchFileStatus::Failed;
    }
    struct stat targetInfo {};
    const bool targetExists = calls.stat(target.c_str(), &targetInfo) == 0;
    if (targetExists && host.sameFile(source, target)) {
        refuse(environment, target, "is the source itself; the source is never overwritten");
        return BatchFileStatus::Failed;
    }
    if (targetExists && S_ISDIR(targetInfo.st_mode)) {
        refuse(environment, target, "is a directory");
        return BatchFileStatus::Failed;
    }
    if (targetExists && options.noClobber) {
        refuse(environment, target, "exists; skipped (--no-clobber)");
        return BatchFileStatus::Skipped;
    }

    SourceFileBytes sourceBytes;
    std::uint64_t joinedSamples = 0;
    const bool filtered = options.quality == ConversionQuality::High || filterOnly;
    std::unique_ptr<MonoSoundSource> sound;
    if (filtered ? !openFilteredSource(source, options, filterOnly, environment.messages,
                                       sourceBytes, sound)
                 : !checkBlocks(source, options, environment, sourceBytes, joinedSamples)) {
        return BatchFileStatus::Failed;
    }

    const std::string temporary = makeTemporaryTarget(target, environment);
    if (temporary.empty()) {
        return BatchFileStatus::Failed;
    }

    FileAccess files(NameRules::HostNames, calls);
    ConversionJob job;
    job.sourceName = source;
    job.targetName = temporary;
    BatchDisplay display(environment.messages, environment.progressBar, baseNameOf(source));
    FixedRate prompt(options.rate);
    SignalPoll keys(environment.interruption);
    FileFailure failure;

    auto giveUp = [&](BatchFileStatus status) {
        display.clear();
        discardTarget(job, files, host);
        calls.unlink(temporary.c_str());  // also when set-up failed before creating it anew
        if (job.sourceHandle != NoFileHandle) {
            files.fileClose(job.sourceHandle);
        }
        if (failure.failed()) {
            // The temporary name means nothing to the user: report the target's.
            if (failure.fileName == temporary) {
                failure.fileName = target;
            }
            std::fprintf(environment.messages, "voxthin-batch: %s\n",
                         describeConversionFailure(failure).c_str());
        }
        return status;
    };

    std::uint64_t written = 0;
    auto convertExactly = [&]() {
        if (!prepareConversion(job, files, host, display, prompt, failure)) {
            return EngineOutcome::Failed;
        }
        FileSampleReader fileReader(files, job.sourceHandle, source, failure);
        // Joined, the source is converted as the single-block file that holds its samples.
        JoinedSampleReader joinedReader(sourceBytes);
        if (options.joinBlocks) {
            job.sourceSize = static_cast<std::int32_t>(VocPrefixSize + joinedSamples + 1);
            display.showFileSize(job.sourceSize);
        }
        SampleReader& reader =
            options.joinBlocks ? static_cast<SampleReader&>(joinedReader) : fileReader;
        FileSampleWriter fileWriter(files, job.targetHandle, target, failure);
        CountingWriter writer(fileWriter);
        const EngineOutcome result = resampleChunks(job, reader, writer, display, keys);
        if (result == EngineOutcome::Failed && !failure.failed()) {
            // Only the joined reader fails without saying why.
            failure = FileFailure{"read", source, codeForSystemError(SystemError::ShortRead),
                                  sourceBytes.lastError()};
        }
        written = writer.written();
        return result;
    };
    // The source's size is below 2 GiB: checkSource saw to it.
    job.sourceSize = static_cast<std::int32_t>(sourceBytes.size());
    const EngineOutcome outcome =
        filtered ? convertFilteredTarget(job, files, host, *sound, options, target, display, keys,
                                         failure, environment.messages, written)
                 : convertExactly();
    if (outcome == EngineOutcome::Failed) {
        return giveUp(BatchFileStatus::Failed);
    }
    if (outcome == EngineOutcome::Aborted || interrupted(environment)) {
        return giveUp(BatchFileStatus::Interrupted);
    }
    if (!finaliseTarget(job, files, host, failure)) {
        return giveUp(BatchFileStatus::Failed);
    }
    if (interrupted(environment)) {
        return giveUp(BatchFileStatus::Interrupted);
    }
    if (calls.rename(temporary.c_str(), target.c_str()) != 0) {
        failure = FileFailure{"rename", target, 0, errno};
        return giveUp(BatchFileStatus::Failed);
    }
    files.fileClose(job.sourceHandle);
    display.clear();
    if (options.verbose && filtered) {
        printFilteredSummary(environment.messages, source, target, job, *sound, options, written);
    } else if (options.verbose) {
        printSummary(environment, source, target, job, written);
    }
    return BatchFileStatus::Converted;
}

int runBatch(const BatchOptions& options, const BatchEnvironment& environment) {
    int status = 0;
    std::set<std::string> targetsWritten;
    for (const std::string& source : options.sources) {
        const std::string target = options.outputDir.empty()
                                       ? options.target
                                       : targetInDirectory(options.outputDir, source);
        // Two sources of the same file name would write the same target: keep the first.
        if (!targetsWritten.insert(target).second) {
            refuse(
                environment, source,
                "has the same file name as an earlier source; " + target + " is not written twice");
            status = 1;
            continue;
        }
        switch (convertOneFile(source, target, options, environment)) {
            case BatchFileStatus::Converted:
            case BatchFileStatus::Skipped:
                break;
            case BatchFileStatus::Failed:
                status = 1;
                break;
            case BatchFileStatus::Interrupted:
                return 128 + static_cast<int>(*environment.interruption);
        }
        if (interrupted(environment)) {
            return 128 + static_cast<int>(*environment.interruption);
        }
    }
    return status;
}

}  // namespace voxthin
