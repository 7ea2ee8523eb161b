#include "sound/filtered_conversion.h"

#include <algorithm>
#include <vector>

#include "convert/voc_writer.h"
#include "sound/eight_bit_quantiser.h"
#include "sound/parallel_resampler.h"

namespace voxthin {

namespace {

// Source samples taken at a time: about 64 KiB of floats.
constexpr std::size_t PieceSamples = 16384;

}  // namespace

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
        result.clipped = quantiser.clipped();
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
