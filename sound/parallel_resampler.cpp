#include "sound/parallel_resampler.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>

#include "sound/band_limited_resampler.h"

namespace voxthin {

namespace {

// A ratio whose period is longer than this is converted by one instance.
constexpr std::uint64_t LargestPeriod = 1 << 18;
// A segment's own part, in samples of the higher of the two rates, about: so its input and
// its output are both within this and one period, whatever the ratio.
constexpr double SegmentSamples = 1 << 18;
// The margin either side, in samples of the lower rate: libsoxr's filter reaches about
// 105 of them either way (measured, over the ratios of the rates converted), the margin
// more than twice that.
constexpr double MarginSamples = 256;
// Segments in flight at the most, whatever the threads: each holds a segment's input and
// output.
constexpr unsigned MostSegmentsInFlight = 4;

// At least one whole period, and whole periods covering `samples`.
std::size_t wholePeriods(double samples, std::uint64_t period) {
    const auto periods =
        static_cast<std::uint64_t>(std::ceil(samples / static_cast<double>(period)));
    return static_cast<std::size_t>(std::max<std::uint64_t>(1, periods) * period);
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

ParallelResampler::ParallelResampler(double inputRate, double outputRate, unsigned threads) {
    std::uint64_t p = 0;
    std::uint64_t q = 0;
    if (ratePeriod(inputRate, outputRate, LargestPeriod, p, q)) {
        period_ = p;
        outputPeriod_ = q;
        const double inputsPerOutput = static_cast<double>(p) / static_cast<double>(q);
        margin_ = wholePeriods(MarginSamples * std::max(1.0, inputsPerOutput), p);
        // The next segment's input begins with this one's last two margins.
        segment_ =
            std::max(margin_, wholePeriods(SegmentSamples * std::min(1.0, inputsPerOutput), p));
        const unsigned inFlight = std::clamp(threads, 1u, MostSegmentsInFlight);
        for (unsigned at = 0; at < inFlight; ++at) {
            converters_.push_back(std::make_unique<Converter>(inputRate, outputRate));
        }
    } else {
        single_ = std::make_unique<Converter>(inputRate, outputRate);
    }
    const Converter& first = single_ ? *single_ : *converters_.front();
    if (!first.resampler.ok()) {
        ok_ = false;
        unloadable_ = first.resampler.unloadable();
        error_ = first.resampler.error();
    }
}

ParallelResampler::~ParallelResampler() {
    // Every worker ends before the converters it uses go; what was left for this thread
    // is not converted.
    for (Pending& pending : inFlight_) {
        if (pending.onWorker && pending.done.valid()) {
            pending.done.wait();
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
        converter.resampler.process(converter.input.data(), converter.input.size(), output);
        converter.resampler.flush(output);
        converter.kept.first =
            static_cast<std::size_t>(std::min<std::uint64_t>(skip, output.size()));
        converter.kept.second = static_cast<std::size_t>(
            std::min<std::uint64_t>(output.size() - converter.kept.first, keep));
    };
    // One segment in flight is this thread's to convert; each of the others has a worker.
    if (workersInFlight_ + 1 < converters_.size()) {
        try {
            inFlight_.push_back({std::async(std::launch::async, convert), &converter, true});
            ++workersInFlight_;
            return;
        } catch (const std::system_error&) {
            // No thread to be had: converted when collected, on this one.
        }
    }
    inFlight_.push_back({std::async(std::launch::deferred, std::move(convert)), &converter, false});
}

void ParallelResampler::collect(std::vector<float>& output, bool all) {
    // A converter is used again as many segments later as there are converters: its
    // segment must be collected before the next one is gathered into it.
    while (!inFlight_.empty() && (all || inFlight_.size() >= converters_.size())) {
        Pending& oldest = inFlight_.front();
        if (oldest.onWorker) {
            --workersInFlight_;
            oldest.onWorker = false;  // waited for here, even when it failed
        }
        std::future<void> done = std::move(oldest.done);
        const Converter& converter = *oldest.converter;
        inFlight_.pop_front();
        done.get();
        const auto first =
            converter.output.begin() + static_cast<std::ptrdiff_t>(converter.kept.first);
        output.insert(output.end(), first,
                      first + static_cast<std::ptrdiff_t>(converter.kept.second));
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
            // Free now; it holds the shared input from the start, even when no more comes.
            converters_[nextConverter_]->input = overlap_;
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
