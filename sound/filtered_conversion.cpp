#include "sound/filtered_conversion.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sound/band_limited_resampler.h"
#include "sound/eight_bit_quantiser.h"
#include "sound/parallel_resampler.h"
#include "voc/voc_format.h"

namespace voxthin {

void sanitiseSamples(float* samples, std::size_t count, SourceDefects& defects) {
    for (std::size_t n = 0; n < count; ++n) {
        const float value = samples[n];
        if (value >= -1.0f && value <= 1.0f) {
            continue;  // NaN fails both comparisons
        }
        if (std::isnan(value)) {
            samples[n] = 0.0f;
            ++defects.notANumber;
        } else {
            samples[n] = value > 0.0f ? 1.0f : -1.0f;
            ++defects.beyondFullScale;
        }
    }
}

namespace {

// The conversion, whose libsoxr refusals convertFiltered turns into a failed result.
FilteredResult convertOrThrow(MonoSoundSource& source, const FilteredSettings& settings,
                              SampleWriter& target, ConversionDisplay& display, EscapePoll& keys,
                              ParallelResampler& resampler) {
    FilteredResult result;
    EightBitQuantiser quantiser(settings.dither);
    // Source samples taken at a time: what one instance takes in one call.
    std::vector<float> input(inputPieceSamples(settings.targetRate / source.rate()));
    std::vector<float> output;
    std::vector<std::uint8_t> bytes;

    auto emit = [&]() {
        bytes.resize(output.size());
        quantiser.quantise(output.data(), output.size(), bytes.data());
        if (!target.write(bytes.data(), bytes.size())) {
            return false;
        }
        result.samplesWritten += bytes.size();
        return true;
    };
    auto stop = [&](EngineOutcome outcome) {
        result.outcome = outcome;
        result.defects.clipped = quantiser.clipped();
        result.defects.samplesDeclared = source.declaredSampleCount();
        result.defects.damaged = source.endedAtDamage();
        return result;
    };

    for (;;) {
        switch (keys.pollKeys(1)) {
            case ConversionKeys::None:
                break;
            case ConversionKeys::Escape:
                return stop(EngineOutcome::Aborted);
            case ConversionKeys::Stop:
                return stop(EngineOutcome::Stopped);
        }
        std::size_t count = 0;
        const MonoSoundSource::Step step = source.read(input.data(), input.size(), count);
        if (step == MonoSoundSource::Step::Failed) {
            result.failure = source.failure();
            return stop(EngineOutcome::Failed);
        }
        if (step == MonoSoundSource::Step::End) {
            break;
        }
        result.defects.samplesFound += count;
        sanitiseSamples(input.data(), count, result.defects);
        resampler.process(input.data(), count, output);
        if (!emit()) {
            return stop(EngineOutcome::Failed);
        }
        display.showCompleted(
            static_cast<std::int32_t>(std::min<std::uint64_t>(source.bytesRead(), INT32_MAX)));
    }
    resampler.flush(output);
    if (!emit()) {
        return stop(EngineOutcome::Failed);
    }
    return stop(EngineOutcome::Finished);
}

}  // namespace

FilteredResult convertFiltered(MonoSoundSource& source, const FilteredSettings& settings,
                               SampleWriter& target, ConversionDisplay& display, EscapePoll& keys) {
    // libsoxr's refusal, of the rates or later: what it said, or what its loader said.
    auto refused = [](const std::string& why, bool unloadable = false) {
        FilteredResult failed;
        failed.outcome = EngineOutcome::Failed;
        failed.failure = ownFailure(FailedStep::Filter, {}, FailureReason::FilterRefused);
        failed.failure.problem = unloadable ? SoundProblem::LibraryUnloadable : SoundProblem::None;
        failed.failure.detail = why;
        return failed;
    };
    try {
        ParallelResampler resampler(source.rate(), settings.targetRate, settings.threads);
        if (!resampler.ok()) {
            return refused(resampler.error(), resampler.unloadable());
        }
        return convertOrThrow(source, settings, target, display, keys, resampler);
    } catch (const FilterFailure& refusal) {
        return refused(refusal.what());
    }
}

}  // namespace voxthin
