#include "batch/batch_convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "batch/batch_display.h"
#include "batch/batch_messages.h"
#include "batch/batch_progress.h"
#include "batch/filtered_batch.h"
#include "convert/block_join.h"
#include "convert/conversion_steps.h"
#include "convert/read_ahead_reader.h"
#include "convert/resample_engine.h"
#include "convert/source_bytes.h"
#include "convert/source_file.h"
#include "convert/target_file.h"
#include "convert/voc_source_check.h"
#include "convert/voc_writer.h"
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

void report(const BatchEnvironment& environment, const Failure& failure,
            BatchStage stage = BatchStage::Converting) {
    writeBatchLine(environment, environment.messages,
                   "voxthin-batch: " + batchFailureText(failure, stage) + "\n");
}

// Opens the source once and checks it before anything is written: it must be a plain,
// readable file under 2 GiB. Its prefix, size and rate are in `job` afterwards.
bool openCheckedSource(ConversionJob& job, FileAccess& files, SourceFile& source,
                       const BatchEnvironment& environment) {
    Failure failure;
    if (!openSource(job, files, source, failure)) {
        report(environment, failure, BatchStage::CheckingSource);
        return false;
    }
    return true;
}

// Joins the sound blocks of an 8-bit source: `joinedSamples` receives the count of samples
// that joining gives, or the source is refused when its blocks cannot be joined. A source
// that does not begin as a single-block file does gets a target of a fresh header and
// the first sound block's time constant.
bool checkBlocks(ConversionJob& job, const VocSourceSurvey& kind,
                 const BatchEnvironment& environment, SourceFileBytes& bytes,
                 std::uint64_t& joinedSamples) {
    const std::string& source = job.sourceName;
    const JoinSurvey survey = surveyBlockJoin(bytes);
    if (survey.readFailed) {
        report(environment, bytes.readFailure(source), BatchStage::CheckingSource);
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
    if (!kind.standardPrefix) {
        job.prefix = soundBlockPrefix(kind.firstTimeConstant);
        job.sourceRate = rateFromTimeConstant(kind.firstTimeConstant);
    }
    joinedSamples = survey.samples;
    return true;
}

// Says why a target is not replaced. Skipped for a target that --no-clobber keeps.
BatchFileStatus refuseTarget(const BatchEnvironment& environment, const Failure& failure) {
    report(environment, failure);
    return failure.reason == FailureReason::TargetExists ? BatchFileStatus::Skipped
                                                         : BatchFileStatus::Failed;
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
    if (!openCheckedSource(job, files, sourceFile, environment)) {
        return BatchFileStatus::Failed;
    }
    SourceFileBytes sourceBytes(*environment.calls, sourceFile.handle(),
                                static_cast<std::uint64_t>(sourceFile.opened().st_size));
    // Only the filter converts what is not 8-bit sound of time constants.
    const VocSourceSurvey kind = surveyVocSource(sourceBytes);
    if (kind.readFailed) {
        report(environment, sourceBytes.readFailure(source), BatchStage::CheckingSource);
        return BatchFileStatus::Failed;
    }
    const bool filterOnly = kind.kind != VocSourceKind::EightBitSound;
    std::uint64_t joinedSamples = 0;
    const bool filtered = options.quality == ConversionQuality::High || filterOnly;
    std::unique_ptr<MonoSoundSource> sound;
    if (filtered ? !openFilteredSource(job, options, filterOnly, environment, sourceBytes, sound)
                 : !checkBlocks(job, kind, environment, sourceBytes, joinedSamples)) {
        return BatchFileStatus::Failed;
    }

    TargetRules rules;
    rules.keepExisting = options.noClobber;
    rules.replaceWriteProtected = options.force;
    TargetFile targetFile(files);
    Failure failure;
    if (!createTarget(job, static_cast<float>(options.rate), sourceFile, targetFile, rules,
                      failure)) {
        return refuseTarget(environment, failure);
    }

    BatchDisplay display(environment.progress, environment.progressFile);
    SignalPoll keys(environment.interruption);
    auto giveUp = [&](BatchFileStatus status) {
        targetFile.discard();
        if (failure.failed()) {
            report(environment, failure);
        }
        return status;
    };

    std::uint64_t written = 0;
    auto convertExactly = [&] {
        // Joined, the source is converted as the single-block file that holds its samples.
        JoinedSampleReader joinedReader(sourceBytes);
        job.sourceSize = static_cast<std::int32_t>(VocPrefixSize + joinedSamples + 1);
        CountingWriter writer(targetFile.samples());
        const EngineOutcome outcome = resampleChunks(job, joinedReader, writer, display, keys);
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
                failure = sourceBytes.readFailure(source);
            }  // a filtered source that could not be read has been reported already
            return giveUp(BatchFileStatus::Failed);
        case EngineOutcome::Aborted:
        case EngineOutcome::Stopped:
            return giveUp(BatchFileStatus::Interrupted);
    }
    if (interrupted(environment)) {
        return giveUp(BatchFileStatus::Interrupted);
    }
    if (!targetFile.commit(job.newTimeConstant)) {
        targetFile.discard();
        return refuseTarget(environment, targetFile.failure());
    }
    // In place: whatever arrives now, this file is converted.
    if (options.verbose && filtered) {
        printFilteredSummary(environment, job, *sound, options, written);
    } else if (options.verbose) {
        printSummary(environment, source, target, job, joinedSamples, written);
    }
    return BatchFileStatus::Converted;
}

}  // namespace voxthin
