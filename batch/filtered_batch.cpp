#include "batch/filtered_batch.h"

#include <cstring>

#include "convert/sample_io.h"
#include "sound/filtered_conversion.h"
#include "sound/open_sound_source.h"

namespace voxthin {

bool openFilteredSource(const std::string& source, const BatchOptions& options, bool filterOnly,
                        std::FILE* messages, SourceFileBytes& bytes,
                        std::unique_ptr<MonoSoundSource>& sound) {
    std::string refusal;
    if (const int error = bytes.open(source); error != 0) {
        refusal = std::string("cannot be read: ") + std::strerror(error);
    } else {
        sound = openSoundSource(bytes, refusal);
    }
    if (sound == nullptr) {
        std::fprintf(messages, "voxthin-batch: %s: %s\n", source.c_str(), refusal.c_str());
        return false;
    }
    if (options.verbose && filterOnly && options.quality == ConversionQuality::Exact) {
        std::fprintf(messages,
                     "voxthin-batch: %s: %s at %.3f samples per second: only --quality high "
                     "converts it, so it is used\n",
                     source.c_str(), sound->description().c_str(), sound->rate());
    }
    return true;
}

EngineOutcome convertFilteredTarget(ConversionJob& job, FileAccess& files, const HostFiles& host,
                                    MonoSoundSource& sound, const BatchOptions& options,
                                    const std::string& target, ConversionDisplay& display,
                                    EscapePoll& keys, FileFailure& failure, std::FILE* messages,
                                    std::uint64_t& written) {
    // The same rule as the exact way: one requested rate, one time constant.
    job.newTimeConstant = timeConstantForRate(static_cast<float>(options.rate));
    job.newRate = rateFromTimeConstant(job.newTimeConstant);
    job.sourceRate = static_cast<float>(sound.rate());
    // The filter takes the rate in double precision: the rates of time constants stand in
    // ratios of small whole numbers, which it converts in segments on two threads.
    const double exactTargetRate = 1000000.0 / (256.0 - job.newTimeConstant);
    display.showFileSize(job.sourceSize);

    auto layerFailed = [&](const char* operation) {
        if (files.fileErrorCode() == 0) {
            return false;
        }
        failure =
            FileFailure{operation, job.targetName, files.fileErrorCode(), files.lastHostError()};
        return true;
    };
    // The temporary file was made private; the target is made as any new file.
    if (const int error = host.deleteFile(job.targetName); error != 0) {
        failure = FileFailure{"create", job.targetName, 0, error};
        return EngineOutcome::Failed;
    }
    files.fileCreate(job.targetName);
    if (layerFailed("create")) {
        return EngineOutcome::Failed;
    }
    job.targetCreated = true;
    files.fileOpen(job.targetName, job.targetHandle);
    if (layerFailed("open")) {
        return EngineOutcome::Failed;
    }
    const VocPrefix prefix = filteredTargetPrefix(job.newTimeConstant);
    files.fileWrite(job.targetHandle, prefix.data(), prefix.size());
    if (layerFailed("write")) {
        return EngineOutcome::Failed;
    }

    FileSampleWriter writer(files, job.targetHandle, target, failure);
    const FilteredResult result = convertFiltered(
        sound, FilteredSettings{exactTargetRate, options.dither}, writer, display, keys);
    written = result.samplesWritten;
    if (result.outcome == EngineOutcome::Failed && !failure.failed()) {
        std::fprintf(messages, "voxthin-batch: %s: %s\n", job.sourceName.c_str(),
                     result.problem.c_str());
    }
    if (result.outcome == EngineOutcome::Finished && result.clipped > 0) {
        std::fprintf(messages,
                     "voxthin-batch: %s: warning: %llu sample%s clipped at the limits of 8 bits\n",
                     job.sourceName.c_str(), static_cast<unsigned long long>(result.clipped),
                     result.clipped == 1 ? "" : "s");
    }
    return result.outcome;
}

void printFilteredSummary(std::FILE* messages, const std::string& source, const std::string& target,
                          const ConversionJob& job, const MonoSoundSource& sound,
                          const BatchOptions& options, std::uint64_t written) {
    std::fprintf(messages,
                 "%s -> %s: %.3f -> %.3f samples per second (time constant %u), "
                 "%llu -> %llu samples, band-limited%s\n",
                 source.c_str(), target.c_str(), sound.rate(), static_cast<double>(job.newRate),
                 static_cast<unsigned>(job.newTimeConstant),
                 static_cast<unsigned long long>(sound.sampleCount()),
                 static_cast<unsigned long long>(written),
                 options.dither ? ", dithered" : ", rounded");
}

}  // namespace voxthin
