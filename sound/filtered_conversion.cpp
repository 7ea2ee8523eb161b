#include "sound/filtered_conversion.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "convert/voc_writer.h"
#include "sound/eight_bit_quantiser.h"
#include "sound/parallel_resampler.h"

namespace voxthin {

namespace {

// Source samples taken at a time: about 64 KiB of floats.
constexpr std::size_t PieceSamples = 16384;

}  // namespace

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

FilteredResult convertFiltered(MonoSoundSource& source, const FilteredSettings& settings,
                               SampleWriter& target, ConversionDisplay& display, EscapePoll& keys) {
    FilteredResult result;
    ParallelResampler resampler(source.rate(), settings.targetRate);
    if (!resampler.ok()) {
        result.outcome = EngineOutcome::Failed;
        result.failure = ownFailure(FailedStep::Filter, {}, FailureReason::FilterRefused);
        result.failure.detail = resampler.error();
        return result;
    }
    EightBitQuantiser quantiser(settings.dither);
    std::vector<float> input(PieceSamples);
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

}  // namespace voxthin
