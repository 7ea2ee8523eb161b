#include "batch/filtered_batch.h"

#include <cstdio>
#include <string>

#include "batch/batch_messages.h"
#include "voc/voc_format.h"
#include "voc/voc_format.h"
#include "fileio/failure.h"
#include "sound/filtered_conversion.h"
#include "sound/open_sound_source.h"

namespace voxthin {
namespace {

void tell(const BatchEnvironment& environment, const std::string& name, const std::string& what) {
    writeBatchLine(environment, environment.messages,
                   "voxthin-batch: " + printableFileName(name) + ": " + what + "\n");
}

// A failure of the source's sound, told under the source's name.
void report(const BatchEnvironment& environment, const std::string& name, Failure failure) {
    failure.fileName = name;
    reportFailure(environment, failure, BatchStage::CheckingSource);
}

}  // namespace

bool openFilteredSource(ConversionJob& job, const BatchOptions& options, bool filterOnly,
                        const BatchEnvironment& environment, SourceFileBytes& bytes,
                        bool silenceAsSound, std::unique_ptr<MonoSoundSource>& sound) {
    Failure failure;
    sound = openSoundSource(bytes, failure, silenceAsSound);
    if (sound == nullptr) {
        report(environment, job.sourceName, failure);
        return false;
    }
    if (options.verbose && filterOnly && options.quality == ConversionQuality::Exact) {
        char rate[64];
        std::snprintf(rate, sizeof rate, "%.3f", sound->rate());
        tell(environment, job.sourceName,
             sound->description() + " at " + rate +
                 " samples per second: only --quality high converts it, so it is used");
    }
    job.sourceRate = static_cast<float>(sound->rate());
    // A target of 8-bit samples. Its time constant, which createTarget works out from the
    // requested rate by the rule of the exact way, and its lengths are patched at the end.
    job.prefix = soundBlockPrefix(0);
    return true;
}

EngineOutcome convertFilteredSound(const ConversionJob& job, MonoSoundSource& sound,
                                   const BatchOptions& options, SampleWriter& target,
                                   ConversionDisplay& display, EscapePoll& keys,
                                   const BatchEnvironment& environment, std::uint64_t& written) {
    // The filter takes the rate in double precision: the rates of time constants stand in
    // ratios of small whole numbers, which it converts in segments on worker threads.
    const FilteredResult result =
        convertFiltered(sound,
                        FilteredSettings{exactRateOfTimeConstant(job.newTimeConstant),
                                         options.dither, environment.filterThreads},
                        target, display, keys);
    written = result.samplesWritten;
    if (result.outcome == EngineOutcome::Failed && result.failure.failed()) {
        report(environment, job.sourceName, result.failure);
    }
    if (result.outcome == EngineOutcome::Finished) {
        warnAboutSource(environment, job.sourceName, result.defects);
    }
    return result.outcome;
}

void printFilteredSummary(const BatchEnvironment& environment, const ConversionJob& job,
                          const MonoSoundSource& sound, const BatchOptions& options,
                          std::uint64_t written) {
    char rates[200];
    std::snprintf(
        rates, sizeof rates,
        "%.3f -> %.3f samples per second (time constant %u), %llu -> %llu samples, "
        "band-limited%s",
        sound.rate(), static_cast<double>(job.newRate), static_cast<unsigned>(job.newTimeConstant),
        static_cast<unsigned long long>(sound.sampleCount()),
        static_cast<unsigned long long>(written), options.dither ? ", dithered" : ", rounded");
    writeBatchLine(environment, environment.report,
                   printableFileName(job.sourceName) + " -> " + printableFileName(job.targetName) +
                       ": " + rates + "\n");
}

}  // namespace voxthin
