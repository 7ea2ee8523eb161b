#include "sound/parallel_resampler.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>
#include <utility>

#include "sound/band_limited_resampler.h"

namespace voxthin {

namespace {

// A ratio whose period is longer than this is converted by one instance.
constexpr std::uint64_t LargestPeriod = 1 << 18;
// Input samples of a segment's own part, and of the margin either side, about; both are
// rounded to whole periods. The filter of libsoxr's high quality reaches a few thousand
// input samples at the ratios here; the margin is several times that.
constexpr std::uint64_t SegmentSamples = 1 << 19;
constexpr std::uint64_t MarginSamples = 1 << 14;
// Input samples given to libsoxr at a time.
constexpr std::size_t FeedSamples = 16384;
// Segments converted at the same time, at most.
constexpr std::size_t SegmentsInFlight = 4;

std::uint64_t wholePeriods(std::uint64_t samples, std::uint64_t period) {
    return std::max<std::uint64_t>(1, (samples + period - 1) / period) * period;
}

}  // namespace

// A segment's instance with its buffers, kept from segment to segment so that no segment
// costs fresh pages.
struct ParallelResampler::Converter {
    Converter(double inputRate, double outputRate) : resampler(inputRate, outputRate) {}
    BandLimitedResampler resampler;
    std::vector<float> input;
    std::vector<float> output;
    std::pair<std::size_t, std::size_t> kept;  // of `output`: the first and the count
};

bool ParallelResampler::ratePeriod(double inputRate, double outputRate, std::uint64_t largestPeriod,
                                   std::uint64_t& p, std::uint64_t& q) {
    const double ratio = inputRate / outputRate;
    for (std::uint64_t outputs = 1; outputs <= largestPeriod; ++outputs) {
        const double inputs = std::round(ratio * static_cast<double>(outputs));
        if (inputs > static_cast<double>(largestPeriod)) {
            return false;
        }
        if (inputs >= 1.0 &&
            std::fabs(inputs / static_cast<double>(outputs) - ratio) <= ratio * 1e-12) {
            p = static_cast<std::uint64_t>(inputs);
            q = outputs;
            return true;
        }
    }
    return false;
}

ParallelResampler::ParallelResampler(double inputRate, double outputRate) {
    std::uint64_t p = 0;
    std::uint64_t q = 0;
    const bool twoThreads = std::thread::hardware_concurrency() != 1;
    if (twoThreads && ratePeriod(inputRate, outputRate, LargestPeriod, p, q)) {
        period_ = p;
        outputPeriod_ = q;
        segment_ = static_cast<std::size_t>(wholePeriods(SegmentSamples, p));
        margin_ = static_cast<std::size_t>(wholePeriods(MarginSamples, p));
        for (std::size_t at = 0; at < SegmentsInFlight; ++at) {
            converters_.push_back(std::make_unique<Converter>(inputRate, outputRate));
        }
    } else {
        single_ = std::make_unique<Converter>(inputRate, outputRate);
    }
    const Converter& first = single_ ? *single_ : *converters_.front();
    if (!first.resampler.ok()) {
        error_ =
            first.resampler.error().empty() ? "libsoxr refused the rates" : first.resampler.error();
    }
}

ParallelResampler::~ParallelResampler() {
    // Every worker ends before the converters it uses go.
    for (auto& pending : inFlight_) {
        if (pending.valid()) {
            pending.wait();
        }
    }
}

void ParallelResampler::dispatch(bool last) {
    const std::uint64_t start = nextSegmentStart_;
    const std::uint64_t from = start >= margin_ ? start - margin_ : 0;
    Converter& converter = *converters_[nextConverter_];
    nextConverter_ = (nextConverter_ + 1) % converters_.size();
    // The outputs of the left margin go; of the rest, a segment keeps its own part's.
    const std::uint64_t skip = (start - from) / period_ * outputPeriod_;
    const std::uint64_t keep = last ? UINT64_MAX : segment_ / period_ * outputPeriod_;
    if (!last) {
        // The next segment begins with the last two margins of this one's input.
        overlap_.assign(converter.input.end() - static_cast<std::ptrdiff_t>(2 * margin_),
                        converter.input.end());
        nextSegmentStart_ = start + segment_;
    }
    auto convert = [&converter, skip, keep]() {
        std::vector<float>& output = converter.output;
        output.clear();
        converter.resampler.clear();
        // In pieces: libsoxr copies what it is given into its own buffer first.
        const std::vector<float>& input = converter.input;
        for (std::size_t at = 0; at < input.size(); at += FeedSamples) {
            converter.resampler.process(input.data() + at, std::min(FeedSamples, input.size() - at),
                                        output);
        }
        converter.resampler.flush(output);
        converter.kept.first =
            static_cast<std::size_t>(std::min<std::uint64_t>(skip, output.size()));
        converter.kept.second = static_cast<std::size_t>(
            std::min<std::uint64_t>(output.size() - converter.kept.first, keep));
    };
    inFlightConverters_.push_back(&converter);
    try {
        inFlight_.push_back(std::async(std::launch::async, std::move(convert)));
    } catch (const std::system_error&) {
        // No thread to be had: converted when collected, on this one.
        inFlight_.push_back(std::async(std::launch::deferred, std::move(convert)));
    }
}

void ParallelResampler::collect(std::vector<float>& output, bool all) {
    // A converter is used again SegmentsInFlight segments later: its segment must be
    // collected before the next one is gathered into it.
    while (!inFlight_.empty() && (all || inFlight_.size() >= SegmentsInFlight)) {
        inFlight_.front().get();
        inFlight_.pop_front();
        const Converter& done = *inFlightConverters_.front();
        const auto first = done.output.begin() + static_cast<std::ptrdiff_t>(done.kept.first);
        output.insert(output.end(), first, first + static_cast<std::ptrdiff_t>(done.kept.second));
        inFlightConverters_.pop_front();
    }
}

void ParallelResampler::process(const float* input, std::size_t count, std::vector<float>& output) {
    output.clear();
    if (single_) {
        single_->resampler.process(input, count, output);
        return;
    }
    while (count > 0) {
        // The input of the segment being gathered goes straight into its converter, which
        // no worker uses now: the segment before it was collected.
        Converter& filling = *converters_[nextConverter_];
        if (filling.input.empty()) {
            filling.input = overlap_;
        }
        const std::uint64_t start = nextSegmentStart_;
        const std::uint64_t from = start >= margin_ ? start - margin_ : 0;
        const std::size_t length = static_cast<std::size_t>(start - from) + segment_ + margin_;
        const std::size_t taken = std::min(count, length - filling.input.size());
        filling.input.insert(filling.input.end(), input, input + taken);
        input += taken;
        count -= taken;
        if (filling.input.size() == length) {
            dispatch(false);
            collect(output, false);
            converters_[nextConverter_]->input.clear();
        }
    }
}

void ParallelResampler::flush(std::vector<float>& output) {
    output.clear();
    if (single_) {
        single_->resampler.flush(output);
        return;
    }
    dispatch(true);
    collect(output, true);
}

}  // namespace voxthin
