#include "sound/filtered_conversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sound/band_limited_resampler.h"
#include "sound/edge_fades.h"
#include "sound/sample_quantiser.h"
#include "voc/voc_format.h"

namespace voxthin {

void sanitiseSamples(float* samples, std::size_t count, SourceDefects& defects) {
    for (std::size_t n = 0; n < count; ++n) {
        const float value = samples[n];
        // Exactly -1 and 1 pass uncounted; 1.5 becomes 1 and adds one to beyondFullScale.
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

// The per-sample loops of the DC offset work on lanes of this many samples, a multiple of
// both counts of channels that are converted (mono and stereo), so that a lane holds one
// channel's samples: eight sums side by side, which the compiler runs as vectors, each in
// the same order in every build.
constexpr std::size_t OffsetLanes = 8;

// Adds the `count` samples (whole frames) to the lanes' sums: sample n to lane n % 8.
void addToLanes(const float* samples, std::size_t count, std::array<double, OffsetLanes>& lanes) {
    // Summed here, where nothing else can write them, and stored once.
    std::array<double, OffsetLanes> sums = lanes;
    std::size_t at = 0;
    for (; at + OffsetLanes <= count; at += OffsetLanes) {
        for (std::size_t lane = 0; lane < OffsetLanes; ++lane) {
            sums[lane] += static_cast<double>(samples[at + lane]);
        }
    }
    for (std::size_t lane = 0; at < count; ++at, ++lane) {
        sums[lane] += static_cast<double>(samples[at]);
    }
    lanes = sums;
}

// Takes from each of `count` samples (whole frames) its lane's offset.
void subtractLanes(float* samples, std::size_t count,
                   const std::array<float, OffsetLanes>& offsets) {
    const std::array<float, OffsetLanes> lanes = offsets;  // which no store can change
    std::size_t at = 0;
    for (; at + OffsetLanes <= count; at += OffsetLanes) {
        for (std::size_t lane = 0; lane < OffsetLanes; ++lane) {
            samples[at + lane] = samples[at + lane] - lanes[lane];
        }
    }
    for (std::size_t lane = 0; at < count; ++at, ++lane) {
        samples[at] = samples[at] - lanes[lane];
    }
}

}  // namespace

DcOffsets measureDcOffsets(SoundSource& source, EscapePoll& keys) {
    DcOffsets result;
    const unsigned channels = source.channelsGiven();
    const std::size_t pieceFrames = inputPieceSamples(1.0);
    std::vector<float> input(pieceFrames * channels);
    std::array<double, OffsetLanes> lanes{};
    std::uint64_t frames = 0;
    SourceDefects ignored;  // the conversion counts them
    for (;;) {
        switch (keys.pollKeys(1)) {
            case ConversionKeys::None:
                break;
            case ConversionKeys::Escape:
                result.outcome = EngineOutcome::Aborted;
                return result;
            case ConversionKeys::Stop:
                result.outcome = EngineOutcome::Stopped;
                return result;
        }
        std::size_t count = 0;
        const SoundSource::Step step = source.read(input.data(), pieceFrames, count);
        if (step == SoundSource::Step::Failed) {
            result.outcome = EngineOutcome::Failed;
            result.failure = source.failure();
            return result;
        }
        if (step == SoundSource::Step::End) {
            break;
        }
        sanitiseSamples(input.data(), count * channels, ignored);
        addToLanes(input.data(), count * channels, lanes);
        frames += count;
    }
    for (unsigned channel = 0; channel < channels; ++channel) {
        double sum = 0.0;
        for (std::size_t lane = channel; lane < OffsetLanes; lane += channels) {
            sum += lanes[lane];
        }
        result.offsets.push_back(
            frames == 0 ? 0.0f : static_cast<float>(sum / static_cast<double>(frames)));
    }
    return result;
}

namespace {

// The filters of the channels, one each, fed the same number of frames at a time; none
// for a sound that keeps its rate. Each is one libsoxr stream from the sound's first
// sample to its last: the target holds libsoxr's own samples, with no seam anywhere, and
// the same whatever the processors.
class ChannelFilters {
  public:
    ChannelFilters(double inputRate, const FilteredSettings& settings, unsigned channels)
        : channels_(channels) {
        if (!settings.resample) {
            return;
        }
        for (unsigned channel = 0; channel < channels; ++channel) {
            filters_.push_back(std::make_unique<BandLimitedResampler>(
                inputRate, settings.targetRate, settings.bits));
        }
        channelInput_.resize(channels);
        channelOutput_.resize(channels);
    }
    // The first filter that libsoxr refused, or none.
    const BandLimitedResampler* refused() const {
        for (const auto& filter : filters_) {
            if (!filter->ok()) {
                return filter.get();
            }
        }
        return nullptr;
    }
    // Takes `count` frames; replaces `output` with the frames that are ready.
    void process(const float* frames, std::size_t count, std::vector<float>& output) {
        if (filters_.empty()) {
            output.assign(frames, frames + count * channels_);
            return;
        }
        if (filters_.size() == 1) {
            output.clear();
            filters_[0]->process(frames, count, output);
            return;
        }
        for (std::size_t channel = 0; channel < filters_.size(); ++channel) {
            std::vector<float>& input = channelInput_[channel];
            input.resize(count);
            for (std::size_t frame = 0; frame < count; ++frame) {
                input[frame] = frames[frame * filters_.size() + channel];
            }
            channelOutput_[channel].clear();
            filters_[channel]->process(input.data(), count, channelOutput_[channel]);
        }
        interleave(output);
    }
    void flush(std::vector<float>& output) {
        output.clear();
        if (filters_.empty()) {
            return;
        }
        if (filters_.size() == 1) {
            filters_[0]->flush(output);
            return;
        }
        for (std::size_t channel = 0; channel < filters_.size(); ++channel) {
            channelOutput_[channel].clear();
            filters_[channel]->flush(channelOutput_[channel]);
        }
        interleave(output);
    }

  private:
    // The channels' filters are alike and fed alike, so each gives as many frames as the
    // others at every call.
    void interleave(std::vector<float>& output) const {
        const std::size_t channels = filters_.size();
        std::size_t frames = channelOutput_[0].size();
        for (const std::vector<float>& one : channelOutput_) {
            frames = std::min(frames, one.size());
        }
        output.resize(frames * channels);
        for (std::size_t channel = 0; channel < channels; ++channel) {
            for (std::size_t frame = 0; frame < frames; ++frame) {
                output[frame * channels + channel] = channelOutput_[channel][frame];
            }
        }
    }

    std::size_t channels_;
    std::vector<std::unique_ptr<BandLimitedResampler>> filters_;
    std::vector<std::vector<float>> channelInput_;
    std::vector<std::vector<float>> channelOutput_;
};

// The conversion, whose libsoxr refusals convertFiltered turns into a failed result.
FilteredResult convertOrThrow(SoundSource& source, const FilteredSettings& settings,
                              SampleWriter& target, ConversionDisplay& display, EscapePoll& keys,
                              ChannelFilters& filters) {
    FilteredResult result;
    const unsigned channels = source.channelsGiven();
    // Copied samples are rounded: a copy adds no noise.
    SampleQuantiser quantiser(settings.dither && settings.resample, settings.bits);
    // Source frames taken at a time: what one instance takes in one call.
    const std::size_t pieceFrames =
        inputPieceSamples(settings.resample ? settings.targetRate / source.rate() : 1.0);
    std::vector<float> input(pieceFrames * channels);
    std::vector<float> output;
    std::vector<std::uint8_t> bytes;
    const bool removesDc = settings.dcOffsets.size() == channels;
    std::array<float, OffsetLanes> offsetLanes{};
    for (std::size_t lane = 0; removesDc && lane < OffsetLanes; ++lane) {
        offsetLanes[lane] = settings.dcOffsets[lane % channels];
    }
    std::optional<EdgeFades> fades;
    std::vector<float> faded;
    if (settings.fadeMilliseconds > 0) {
        fades.emplace(settings.fadeDivisions,
                      fadeFrames(settings.fadeMilliseconds, settings.targetRate), channels);
    }

    // Writes `samples`: the filter's, or the fades' of them.
    auto write = [&](const std::vector<float>& samples) {
        bytes.resize(samples.size() * quantiser.bytesPerSample());
        quantiser.quantise(samples.data(), samples.size(), bytes.data());
        if (!target.write(bytes.data(), bytes.size())) {
            return false;
        }
        result.samplesWritten += samples.size() / channels;
        return true;
    };
    auto emit = [&](bool last = false) {
        if (!fades) {
            return write(output);
        }
        faded.clear();
        fades->process(output.data(), output.size() / channels, faded);
        if (last) {
            fades->finish(faded);
        }
        return write(faded);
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
        const SoundSource::Step step = source.read(input.data(), pieceFrames, count);
        if (step == SoundSource::Step::Failed) {
            result.failure = source.failure();
            return stop(EngineOutcome::Failed);
        }
        if (step == SoundSource::Step::End) {
            break;
        }
        result.defects.samplesFound += count;
        sanitiseSamples(input.data(), count * channels, result.defects);
        if (removesDc) {
            subtractLanes(input.data(), count * channels, offsetLanes);
        }
        filters.process(input.data(), count, output);
        if (!emit()) {
            return stop(EngineOutcome::Failed);
        }
        display.showCompleted(
            static_cast<std::int32_t>(std::min<std::uint64_t>(source.bytesRead(), INT32_MAX)));
    }
    filters.flush(output);
    if (!emit(true)) {
        return stop(EngineOutcome::Failed);
    }
    return stop(EngineOutcome::Finished);
}

}  // namespace

FilteredResult convertFiltered(SoundSource& source, const FilteredSettings& settings,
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
        ChannelFilters filters(source.rate(), settings, source.channelsGiven());
        if (const BandLimitedResampler* refusal = filters.refused(); refusal != nullptr) {
            return refused(refusal->error(), refusal->unloadable());
        }
        return convertOrThrow(source, settings, target, display, keys, filters);
    } catch (const FilterFailure& refusal) {
        return refused(refusal.what());
    }
}

}  // namespace voxthin
