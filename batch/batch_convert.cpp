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
#include "convert/target_structure.h"
#include "voc/voc_source_check.h"
#include "voc/voc_format.h"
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

// A failed read of the source's bytes, under the source's name.
Failure readFailureOf(const SourceFileBytes& bytes, const std::string& name) {
    Failure failure = bytes.readFailure();
    failure.fileName = name;
    return failure;
}

// Opens the source once and checks it before anything is written: it must be a plain,
// readable file under 2 GiB. Its prefix, size and rate are in `job` afterwards. Standard
// input is taken whole first, up to a byte past the largest source, so that the size
// check refuses a larger one.
bool openCheckedSource(ConversionJob& job, FileAccess& files, SourceFile& source,
                       const BatchEnvironment& environment) {
    Failure failure;
    if (job.sourcePath == StandardStreamName &&
        !source.openStandardInput(job.sourceName, static_cast<std::uint64_t>(INT32_MAX),
                                  [&] { return environment.interrupted(); })) {
        // A signal stops the reading: the run is interrupted, which its status says.
        if (!environment.interrupted()) {
            reportFailure(environment, source.failure(), BatchStage::CheckingSource);
        }
        return false;
    }
    if (!openSource(job, files, source, failure)) {
        reportFailure(environment, failure, BatchStage::CheckingSource);
        return false;
    }
    return true;
}

// Joins the sound blocks of an 8-bit source: `join` receives what the join finds (the
// samples it gives, those the blocks declare, whether they are the file's bytes after its
// prefix, what did not stop it), or the source is refused when its blocks cannot be
// joined. A source that does not begin as a single-block file does gets a target of a
// fresh header and the first sound block's time constant.
bool checkBlocks(ConversionJob& job, const VocSourceSurvey& kind, JoinSilence silence,
                 const BatchEnvironment& environment, SourceFileBytes& bytes, JoinSurvey& join) {
    const std::string& source = job.sourceName;
    const JoinSurvey survey = surveyBlockJoin(bytes, silence);
    if (survey.readFailed) {
        reportFailure(environment, readFailureOf(bytes, source), BatchStage::CheckingSource);
        return false;
    }
    if (!survey.joinable) {
        Failure failure = ownFailure(FailedStep::Decode, source, FailureReason::JoinRefused);
        failure.detail = survey.refusal;
        reportFailure(environment, failure, BatchStage::CheckingSource);
        return false;
    }
    // The joined source is the prefix, the samples and a terminator, and its size must be
    // below 2 GiB like that of any source.
    const std::uint64_t largest =
        static_cast<std::uint64_t>(INT32_MAX) - static_cast<std::uint64_t>(VocPrefixSize) - 1;
    if (survey.samples > largest) {
        reportFailure(environment,
                      ownFailure(FailedStep::Decode, source, FailureReason::JoinedTooLarge),
                      BatchStage::CheckingSource);
        return false;
    }
    if (!kind.standardPrefix) {
        job.prefix = soundBlockPrefix(kind.firstTimeConstant);
        job.sourceRate = rateFromTimeConstant(kind.firstTimeConstant);
    }
    join = survey;
    return true;
}

// Says why a target is not replaced. Skipped for a target that --no-clobber keeps.
BatchFileStatus refuseTarget(const BatchEnvironment& environment, const Failure& failure) {
    reportFailure(environment, failure);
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

}  // namespace

void reportFailure(const BatchEnvironment& environment, const Failure& failure, BatchStage stage) {
    writeBatchLine(environment, environment.messages,
                   "voxthin-batch: " + batchFailureText(failure, stage) + "\n");
}

void warnAboutSource(const BatchEnvironment& environment, const std::string& shownName,
                     const SourceDefects& defects) {
    if (const std::string warning = batchWarningText(defects); !warning.empty()) {
        writeBatchLine(environment, environment.messages,
                       "voxthin-batch: " + printableFileName(shownName) + ": " + warning + "\n");
    }
}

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
    if (source == StandardStreamName) {
        job.sourceName = StandardInputShownName;
    }
    if (target == StandardStreamName) {
        job.targetName = StandardOutputShownName;
    }
    SourceFile sourceFile(files);
    if (!openCheckedSource(job, files, sourceFile, environment)) {
        return environment.interrupted() ? BatchFileStatus::Interrupted : BatchFileStatus::Failed;
    }
    SourceFileBytes sourceBytes(*environment.calls, sourceFile.handle(),
                                static_cast<std::uint64_t>(sourceFile.opened().st_size));
    // Only the filter converts what is not 8-bit sound of time constants.
    const VocSourceSurvey kind = surveyVocSource(sourceBytes);
    if (kind.readFailed) {
        reportFailure(environment, readFailureOf(sourceBytes, job.sourceName),
                      BatchStage::CheckingSource);
        return BatchFileStatus::Failed;
    }
    const bool filterOnly = kind.kind != VocSourceKind::EightBitSound;
    // Markers, texts, repeats and silence blocks go into the target as blocks, each where
    // it stands in the sound; the sound around them is converted as one stream.
    const SourceStructure structure = surveyStructure(sourceBytes);
    const bool keepStructure = !structure.marks.empty();
    const JoinSilence silence = keepStructure ? JoinSilence::Skipped : JoinSilence::AsSamples;
    JoinSurvey join;
    const bool filtered = options.quality == ConversionQuality::High || filterOnly;
    std::unique_ptr<MonoSoundSource> sound;
    if (filtered ? !openFilteredSource(job, options, filterOnly, environment, sourceBytes,
                                       !keepStructure, sound)
                 : !checkBlocks(job, kind, silence, environment, sourceBytes, join)) {
        return BatchFileStatus::Failed;
    }

    TargetRules rules;
    rules.keepExisting = options.noClobber;
    rules.replaceWriteProtected = options.force;
    TargetFile targetFile(files);
    if (target == StandardStreamName) {
        targetFile.bindToStandardOutput([&] { return environment.interrupted(); });
    }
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
            reportFailure(environment, failure);
        }
        return status;
    };

    std::uint64_t written = 0;
    // With the structure kept, the target's blocks are laid out around the marks.
    const double targetPerSource =
        filtered ? exactRateOfTimeConstant(job.newTimeConstant) / sound->rate()
                 : 1.0 / static_cast<double>(job.stepRatio);
    StructuredTargetWriter structured(
        targetFile.bytes(),
        keepStructure ? placeStructure(structure, targetPerSource, job.newTimeConstant)
                      : std::vector<StructureMark>{},
        job.newTimeConstant);
    SampleWriter& samples =
        keepStructure ? static_cast<SampleWriter&>(structured) : targetFile.samples();
    auto convertExactly = [&] {
        // Joined, the source is converted as the single-block file that holds its samples;
        // a single-block source is that file, read straight on after its prefix. Either is
        // read in pieces (ReadAheadReader::PieceBytes).
        JoinedSampleReader joinedReader(sourceBytes, silence);
        job.sourceSize = static_cast<std::int32_t>(VocPrefixSize + join.samples + 1);
        ReadAheadReader readAhead(
            join.contiguous ? sourceFile.samples() : static_cast<SampleReader&>(joinedReader),
            sourceBytesToRead(job), static_cast<std::uint64_t>(job.bytesCompleted));
        CountingWriter writer(samples);
        const EngineOutcome outcome = resampleChunks(job, readAhead, writer, display, keys);
        written = writer.written();
        return outcome;
    };
    EngineOutcome outcome = filtered ? convertFilteredSound(job, *sound, options, samples, display,
                                                            keys, environment, written)
                                     : convertExactly();
    if (outcome == EngineOutcome::Finished && keepStructure && !structured.finish()) {
        outcome = EngineOutcome::Failed;
    }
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
                failure = readFailureOf(sourceBytes, job.sourceName);
            }  // a filtered source that could not be read has been reported already
            return giveUp(BatchFileStatus::Failed);
        case EngineOutcome::Aborted:
        case EngineOutcome::Stopped:
            return giveUp(BatchFileStatus::Interrupted);
    }
    if (environment.interrupted()) {
        return giveUp(BatchFileStatus::Interrupted);
    }
    if (!filtered) {
        SourceDefects defects;
        defects.samplesFound = join.samples;
        defects.samplesDeclared = join.samplesDeclared;
        defects.notes = join.warnings;
        warnAboutSource(environment, job.sourceName, defects);
    }
    if (keepStructure ? !targetFile.commit(job.newTimeConstant, structured.lengths())
                      : !targetFile.commit(job.newTimeConstant)) {
        targetFile.discard();
        return refuseTarget(environment, targetFile.failure());
    }
    // In place: whatever arrives now, this file is converted.
    if (options.verbose && filtered) {
        printFilteredSummary(environment, job, *sound, options, written);
    } else if (options.verbose) {
        printSummary(environment, job.sourceName, job.targetName, job, join.samples, written);
    }
    if (options.verbose && keepStructure) {
        writeBatchLine(environment, environment.report,
                       printableFileName(target) + ": kept " + describeStructure(structure.marks) +
                           " where they stand in the sound\n");
    }
    return BatchFileStatus::Converted;
}

}  // namespace voxthin
