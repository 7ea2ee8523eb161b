/*
 * Converts one source to one target and turns the outcome into a status and lines of text. A job
 * record and a Failure pass from step to step: the source is opened and checked, the settings and
 * rate are settled, the target is created, the conversion runs, and a commit puts the target in
 * place. Once the target has been created, leaving without a successful commit first discards it.
 * Lines go through writeBatchLine, which holds them, hands them to the progress line or writes
 * them straight out.
 */
#include "batch/batch_convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "batch/batch_display.h"
#include "batch/batch_jobs.h"
#include "batch/batch_messages.h"
#include "batch/batch_progress.h"
#include "convert/conversion_steps.h"
#include "convert/read_ahead_reader.h"
#include "convert/resample_engine.h"
#include "convert/source_file.h"
#include "convert/target_file.h"
#include "fileio/file_access.h"
#include "fileio/replacement_file.h"

namespace voxthin {
namespace {

// Opens the source once and checks it before anything is written: it must be a plain,
// readable file under 2 GiB. Its prefix, size and rate are in `job` afterwards. Standard
// input is taken whole first, up to a byte past the largest source, so that the size
// check refuses a larger one.
bool openCheckedSource(ConversionJob& job, FileAccess& files, SourceFile& source,
                       const BatchEnvironment& environment) {
    Failure failure;
    // For standard input both calls run, in this order: the bytes are taken in here, and
    // openSource below then makes its checks as for a named file.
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

// Says why a target is not replaced. Skipped for a target that --no-clobber keeps.
BatchFileStatus refuseTarget(const BatchEnvironment& environment, const Failure& failure) {
    reportFailure(environment, failure);
    return failure.reason == FailureReason::TargetExists ? BatchFileStatus::Skipped
                                                         : BatchFileStatus::Failed;
}

void tell(const BatchEnvironment& environment, std::FILE* stream, const std::string& line) {
    writeBatchLine(environment, stream, "voxthin-batch: " + line + "\n");
}

}  // namespace

void reportFailure(const BatchEnvironment& environment, const Failure& failure, BatchStage stage) {
    // The mark is only ever set here, so one failure for want of memory or descriptors stands even
    // if a later one has another cause.
    if (environment.held != nullptr && lackedResources(failure)) {
        environment.held->lackedResources = true;
    }
    writeBatchLine(environment, environment.messages,
                   "voxthin-batch: " + batchFailureText(failure, stage) + "\n");
}

void writeBatchLine(const BatchEnvironment& environment, std::FILE* stream,
                    const std::string& line) {
    // Holding comes first: a held line must reach neither the stream nor the progress line, since
    // the conversion may be tried again and its first words dropped.
    if (environment.held != nullptr) {
        environment.held->lines.push_back({stream, line});
        return;
    }
    if (environment.progress != nullptr) {
        environment.progress->printLine(stream, line);
        return;
    }
    std::fputs(line.c_str(), stream);  // one call: the stream's lock keeps the line whole
}

void writeHeldLines(const BatchEnvironment& environment, HeldLines& held) {
    // The copy has no holder, so writeBatchLine really writes. Were held still set to this same
    // list, each line would be pushed back onto the vector being walked, which can move its
    // storage under the loop.
    BatchEnvironment writing = environment;
    writing.held = nullptr;
    for (const HeldLines::Line& line : held.lines) {
        writeBatchLine(writing, line.stream, line.text);
    }
    // Only the lines are forgotten; lackedResources keeps its value.
    held.lines.clear();
}

BatchFileStatus convertOneFile(const std::string& source, const std::string& target,
                               const BatchOptions& options, const BatchEnvironment& environment) {
    // The names are host paths already: each is used as given, and only once.
    FileAccess files(NameRules::HostNames, *environment.calls);
    ConversionJob job;
    // Name and path start out the same but serve apart: messages show the name, while
    // openCheckedSource compares the path with StandardStreamName. For the standard streams only
    // the names are changed below.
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
        // A signal outweighs the refusal: a source that failed for its own reasons still counts as
        // Interrupted if the flag is set by now.
        return environment.interrupted() ? BatchFileStatus::Interrupted : BatchFileStatus::Failed;
    }
    SourceConversion conversion(sourceFile, *environment.calls);
    Failure failure;
    ConversionSettings settings;
    settings.quality = options.quality;
    settings.dither = options.dither;
    // Standard output has no name to choose a type by.
    settings.targetType = options.typeOf(target == StandardStreamName ? std::string() : target);
    settings.bits = options.bits;
    settings.channels = options.channels;
    settings.keepRate = !options.rateAsked();
    settings.added = options.added;
    settings.removeDc = options.removeDc;
    settings.fadeMilliseconds = options.fadeMilliseconds;
    settings.playedFor = options.compat;
    TargetRate rate;
    const TargetRate asked = options.rateAsked() ? targetRateOf(options) : TargetRate{};
    if (!conversion.prepare(job, settings, failure) ||
        !conversion.targetRate(options.rateAsked() ? &asked : nullptr, options.rateRule, rate,
                               failure)) {
        // Either call may have failed, the second running only if the first succeeded. The shown
        // name is put in so that the line names the source. No target has been created yet, so
        // there is nothing to discard.
        failure.fileName = job.sourceName;
        reportFailure(environment, failure, BatchStage::CheckingSource);
        return BatchFileStatus::Failed;
    }
    if (options.verbose && conversion.filterOnly() && !conversion.copied() &&
        options.quality == ConversionQuality::Exact) {
        tell(environment, environment.messages,
             batchFilterOnlyText(job.sourceName, conversion.sound()));
    }

    TargetRules rules;
    rules.keepExisting = options.noClobber;
    rules.replaceWriteProtected = options.force;
    TargetFile targetFile(files);
    // A batch target is seen complete or not at all: a small one costs one write.
    targetFile.stageSmallTarget();
    if (target == StandardStreamName) {
        targetFile.bindToStandardOutput([&] { return environment.interrupted(); });
    } else if (environment.outputDirectory >= 0) {
        targetFile.placeInDirectory(environment.outputDirectory, environment.outputMatching);
    }
    // batchSummaryText reads this back and names a rate as asked only when it is above zero.
    job.requestedRate = static_cast<float>(options.rate);
    if (!createTarget(job, rate, sourceFile, targetFile, rules, failure,
                      settings.targetType == TargetType::Voc)) {
        return refuseTarget(environment, failure);
    }

    BatchDisplay display(environment.progress, environment.progressFile);
    SignalPoll keys(environment.interruption);
    // For leaving once the target has been created. It captures failure by reference, so a cause
    // must be stored there before the call; with none stored it writes no line, as after a signal.
    auto giveUp = [&](BatchFileStatus status) {
        targetFile.discard();
        if (failure.failed()) {
            reportFailure(environment, failure);
        }
        return status;
    };
    switch (conversion.run(job, targetFile, display, keys)) {
        case EngineOutcome::Finished:
            break;
        case EngineOutcome::Failed:
            // The conversion's own failure is reported here, with its own stage, and not copied to
            // failure, so giveUp does not tell it twice. Otherwise the target's failure is taken
            // as the cause and giveUp reports it.
            if (conversion.failure().failed()) {
                // The filter's reading of the source is told as the source's check is.
                reportFailure(environment, conversion.failure(),
                              conversion.failedInFilter() ? BatchStage::CheckingSource
                                                          : BatchStage::Converting);
            } else {
                failure = targetFile.failure();
            }
            return giveUp(BatchFileStatus::Failed);
        case EngineOutcome::Aborted:
        case EngineOutcome::Stopped:
            return giveUp(BatchFileStatus::Interrupted);
    }
    // A signal may have come after the last poll. This is the last check that can still stop the
    // file, as the target is not yet in place.
    if (environment.interrupted()) {
        return giveUp(BatchFileStatus::Interrupted);
    }
    // This and the notices below come before the commit, so they are written even if the commit
    // then fails.
    if (const std::string warning = batchWarningText(conversion.defects()); !warning.empty()) {
        tell(environment, environment.messages, printableFileName(job.sourceName) + ": " + warning);
    }
    if (conversion.sourceLeftOut().any()) {
        tell(environment, environment.messages,
             printableFileName(job.sourceName) + ": " +
                 batchSourceLeftOutText(conversion.sourceLeftOut()));
    }
    // The dereference of options.compat relies on playedOut() being null when no reader was given
    // as settings.playedFor.
    if (const PlayedStructure* played = conversion.playedOut();
        played != nullptr && played->endlessRepeats > 0) {
        tell(environment, environment.messages,
             printableFileName(job.sourceName) + ": " +
                 batchEndlessRepeatText(*options.compat, played->endlessRepeats));
    }
    if (conversion.leftOut().any()) {
        tell(environment, environment.messages,
             printableFileName(job.sourceName) + ": " +
                 batchLeftOutText(conversion.targetFormat().type, conversion.leftOut()));
    }
    // A commit can be refused as creation can: if its failure is TargetExists, the file is
    // Skipped, not Failed.
    if (!conversion.commit(job, targetFile)) {
        targetFile.discard();
        return refuseTarget(environment, targetFile.failure());
    }
    // In place: whatever arrives now, this file is converted.
    if (options.verbose) {
        writeBatchLine(environment, environment.report,
                       batchSummaryText(job, conversion, options.dither) + "\n");
        if (const std::string kept =
                batchStructureText(job.targetName, conversion.structure(), conversion.leftOut());
            !kept.empty()) {
            writeBatchLine(environment, environment.report, kept + "\n");
        }
        if (const PlayedStructure* played = conversion.playedOut(); played != nullptr) {
            if (const std::string line =
                    batchPlayedOutText(job.targetName, *options.compat, *played);
                !line.empty()) {
                writeBatchLine(environment, environment.report, line + "\n");
            }
        }
    }
    return BatchFileStatus::Converted;
}

}  // namespace voxthin
