#include "batch/batch_convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "batch/batch_display.h"
#include "batch/batch_progress.h"
#include "batch/filtered_batch.h"
#include "batch/source_bytes.h"
#include "batch/source_warning.h"
#include "convert/block_join.h"
#include "convert/conversion_failure.h"
#include "convert/conversion_steps.h"
#include "convert/read_ahead_reader.h"
#include "convert/resample_engine.h"
#include "convert/source_file.h"
#include "convert/target_file.h"
#include "convert/voc_source_check.h"
#include "fileio/file_access.h"
#include "fileio/replacement_file.h"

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
    writeBatchLine(environment, environment.messages,
                   "voxthin-batch: " + printableFileName(name) + ": " + reason + "\n");
}

// Opens the source once and checks it before anything is written: it must be a plain,
// readable file under 2 GiB, and a voice file of the kind the engine converts unless only
// the filter can convert it (`filterOnly`): a file of another format or of other
// voice-file blocks. Its prefix, size and rate are in `job` afterwards.
bool openCheckedSource(ConversionJob& job, FileAccess& files, SourceFile& source,
                       const BatchEnvironment& environment, bool& filterOnly) {
    const std::string& name = job.sourceName;
    if (!source.open(job.sourcePath, name)) {
        const int error = source.failure().hostError;
        if (error == EISDIR) {
            refuse(environment, name, "is a directory, not a voice file");
        } else if (error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG) {
            refuse(environment, name, std::strerror(error));
        } else {
            refuse(environment, name,
                   "cannot be read: " + describeFileError(source.failure().code, error));
        }
        return false;
    }
    const struct stat& info = source.opened();
    if (!S_ISREG(info.st_mode)) {
        refuse(environment, name,
               S_ISDIR(info.st_mode) ? "is a directory, not a voice file" : "is not a plain file");
        return false;
    }
    if (info.st_size > INT32_MAX) {
        refuse(environment, name, "is 2 GiB or more; sizes below 2 GiB are converted");
        return false;
    }
    FileFailure failure;
    if (!openSource(job, files, source, failure)) {
        refuse(environment, name,
               "cannot be read: " + describeFileError(failure.code, failure.hostError));
        return false;
    }
    const std::size_t prefixBytes = info.st_size < static_cast<off_t>(VocPrefixSize)
                                        ? static_cast<std::size_t>(info.st_size)
                                        : VocPrefixSize;
    const VocSourceKind kind = classifyVocSource(job.prefix, prefixBytes);
    filterOnly = kind == VocSourceKind::NotVoiceFile || kind == VocSourceKind::FirstBlockNotSound ||
                 kind == VocSourceKind::PackedSamples;
    if (kind != VocSourceKind::EightBitSound && !filterOnly) {
        refuse(environment, name, describeVocSourceKind(kind));
        return false;
    }
    return true;
}

// Looks at the blocks after the source's first. Without --join-blocks they are converted
// as samples, as the full-screen program converts them, and a notice says so (`blocks`
// receives what the walk found); with it, `joinedSamples` receives the count of samples
// that joining gives, or the source is refused when its blocks cannot be joined.
bool checkBlocks(const std::string& source, const BatchOptions& options,
                 const BatchEnvironment& environment, SourceFileBytes& bytes,
                 std::uint64_t& joinedSamples, SoundBlockSurvey& blocks) {
    if (!options.joinBlocks) {
        blocks = surveySoundBlocks(bytes);
        const std::uint64_t further = blocks.blocksAfterFirst;
        if (further > 0) {
            refuse(environment, source,
                   std::to_string(further) + " further block" + (further == 1 ? "" : "s") +
                       " after the first sound block; " + (further == 1 ? "it is" : "they are") +
                       " converted as samples (see --join-blocks)");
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
        refuse(environment, source, "warning: " + warning);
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

// Says why a target is not replaced. Skipped for a target that --no-clobber keeps.
BatchFileStatus refuseTarget(const BatchEnvironment& environment, const TargetFile& target,
                             const std::string& name) {
    switch (target.refusal()) {
        case TargetRefusal::IsSource:
            refuse(environment, name, "is the source itself; the source is never overwritten");
            break;
        case TargetRefusal::Directory:
            refuse(environment, name, "is a directory");
            break;
        case TargetRefusal::NotAFile:
            refuse(environment, name,
                   "is a device, FIFO or socket, not a regular file; it is not replaced");
            break;
        case TargetRefusal::DanglingLink:
            refuse(environment, name, "is a symbolic link to nothing; it is not replaced");
            break;
        case TargetRefusal::Exists:
            refuse(environment, name, "exists; skipped (--no-clobber)");
            return BatchFileStatus::Skipped;
        case TargetRefusal::WriteProtected:
            refuse(environment, name,
                   std::string("cannot be replaced without --force: ") +
                       std::strerror(target.failure().hostError));
            break;
        case TargetRefusal::None: {
            const FileFailure& failure = target.failure();
            if (failure.operation == "create") {
                refuse(environment, name,
                       "cannot be written: " + describeFileError(failure.code, failure.hostError));
            } else {
                writeBatchLine(environment, environment.messages,
                               "voxthin-batch: " + describeConversionFailure(failure) + "\n");
            }
            break;
        }
    }
    return BatchFileStatus::Failed;
}

// The -v line. The sample counts are those a reader of each file finds in its sound
// blocks.
void printSummary(const BatchEnvironment& environment, const std::string& source,
                  const std::string& target, const ConversionJob& job, std::uint64_t sourceSamples,
                  std::uint64_t targetSamples) {
    char rates[160];
    std::snprintf(rates, sizeof rates,
                  "%.3f -> %.3f samples per second (time constant %u), %llu -> %llu samples",
                  static_cast<double>(job.sourceRate), static_cast<double>(job.newRate),
                  static_cast<unsigned>(job.newTimeConstant),
                  static_cast<unsigned long long>(sourceSamples),
                  static_cast<unsigned long long>(targetSamples));
    writeBatchLine(
        environment, environment.report,
        printableFileName(source) + " -> " + printableFileName(target) + ": " + rates + "\n");
}

bool interrupted(const BatchEnvironment& environment) {
    return environment.interruption != nullptr && *environment.interruption != 0;
}

}  // namespace

void writeBatchLine(const BatchEnvironment& environment, std::FILE* stream,
                    const std::string& line) {
    if (environment.progress != nullptr) {
        environment.progress->printLine(stream, line);
        return;
    }
    std::fputs(line.c_str(), stream);  // one call: the stream's lock keeps the line whole
}

BatchFileStatus convertOneFile(const std::string& source, const std::string& target,
                               const BatchOptions& options, const BatchEnvironment& environment) {
    // The names are host paths already: each is used as given, and only once.
    FileAccess files(NameRules::HostNames, *environment.calls);
    ConversionJob job;
    job.sourceName = job.sourcePath = source;
    job.targetName = job.targetPath = target;
    SourceFile sourceFile(files);
    bool filterOnly = false;
    if (!openCheckedSource(job, files, sourceFile, environment, filterOnly)) {
        return BatchFileStatus::Failed;
    }
    SourceFileBytes sourceBytes(sourceFile.handle(),
                                static_cast<std::uint64_t>(sourceFile.opened().st_size));
    std::uint64_t joinedSamples = 0;
    SoundBlockSurvey blockSurvey;  // of a source converted as it stands
    const bool filtered = options.quality == ConversionQuality::High || filterOnly;
    std::unique_ptr<MonoSoundSource> sound;
    if (filtered
            ? !openFilteredSource(job, options, filterOnly, environment, sourceBytes, sound)
            : !checkBlocks(source, options, environment, sourceBytes, joinedSamples, blockSurvey)) {
        return BatchFileStatus::Failed;
    }

    TargetRules rules;
    rules.keepExisting = options.noClobber;
    rules.replaceWriteProtected = options.force;
    TargetFile targetFile(files);
    FileFailure failure;
    if (!createTarget(job, static_cast<float>(options.rate), sourceFile, targetFile, rules,
                      failure)) {
        return refuseTarget(environment, targetFile, target);
    }

    BatchDisplay display(environment.progress, environment.progressFile);
    SignalPoll keys(environment.interruption);
    auto giveUp = [&](BatchFileStatus status) {
        targetFile.discard();
        if (failure.failed()) {
            writeBatchLine(environment, environment.messages,
                           "voxthin-batch: " + describeConversionFailure(failure) + "\n");
        }
        return status;
    };

    std::uint64_t written = 0;
    auto convertExactly = [&] {
        // Joined, the source is converted as the single-block file that holds its samples.
        JoinedSampleReader joinedReader(sourceBytes);
        if (options.joinBlocks) {
            job.sourceSize = static_cast<std::int32_t>(VocPrefixSize + joinedSamples + 1);
        }
        ReadAheadReader readAhead(sourceFile.samples(), sourceBytesToRead(job));
        SampleReader& reader =
            options.joinBlocks ? static_cast<SampleReader&>(joinedReader) : readAhead;
        CountingWriter writer(targetFile.samples());
        const EngineOutcome outcome = resampleChunks(job, reader, writer, display, keys);
        written = writer.written();
        return outcome;
    };
    const EngineOutcome outcome =
        filtered ? convertFilteredSound(job, *sound, options, targetFile.samples(), display, keys,
                                        environment, written)
                 : convertExactly();
    switch (outcome) {
        case EngineOutcome::Finished:
            break;
        case EngineOutcome::Failed:
            if (sourceFile.failure().failed()) {
                failure = sourceFile.failure();
            } else if (targetFile.failure().failed()) {
                failure = targetFile.failure();
            } else if (!filtered) {
                // Only the joined reader fails without saying why.
                failure = FileFailure{"read", source, codeForSystemError(SystemError::ShortRead),
                                      sourceBytes.lastError()};
            }  // a filtered source that could not be read has been reported already
            return giveUp(BatchFileStatus::Failed);
        case EngineOutcome::Aborted:
        case EngineOutcome::Stopped:
            return giveUp(BatchFileStatus::Interrupted);
    }
    if (interrupted(environment)) {
        return giveUp(BatchFileStatus::Interrupted);
    }
    // Joined, the join has said what it found; as it stands, the blocks' lengths say
    // whether the file holds all they declare, and the engine converted what it holds.
    if (!filtered && !options.joinBlocks) {
        SourceDefects defects;
        defects.samplesFound = blockSurvey.samplesHeld;
        defects.samplesDeclared = blockSurvey.samplesDeclared;
        if (const std::string warning = describeSourceDefects(defects); !warning.empty()) {
            refuse(environment, source, warning);
        }
    }
    if (!targetFile.commit(job.newTimeConstant)) {
        targetFile.discard();
        return refuseTarget(environment, targetFile, target);
    }
    // In place: whatever arrives now, this file is converted.
    if (options.verbose && filtered) {
        printFilteredSummary(environment, job, *sound, options, written);
    } else if (options.verbose) {
        printSummary(environment, source, target, job,
                     options.joinBlocks ? joinedSamples : blockSurvey.samplesHeld, written);
    }
    return BatchFileStatus::Converted;
}

}  // namespace voxthin
