#include "sound/band_limited_resampler.h"

#include <soxr.h>

#include <cmath>

namespace voxthin {

namespace {

// The recipe: SOXR_HQ, 20-bit precision (about 120 dB of stop-band rejection) with the
// pass band flat to 91 % of the lower Nyquist frequency and the stop band beginning at
// it, as SoX converts by default. The 8-bit target's dithered noise lies about 50 dB
// below full scale, so every alias and image ends far below that floor. The cheaper
// recipes (16-bit, medium, low) cost libsoxr nearly the same time per sample for the
// ratios here (measured: within 15 %) and give up pass band or rejection, so they buy
// nothing.
// Linear phase: every frequency is delayed alike, so a transient keeps its shape; its
// pre-ringing lies just below the Nyquist frequency, where the 8-bit noise hides it.
// Minimum or intermediate phase would trade that for the phase distortion that the
// attack of a sound effect shows (and libsoxr runs them slower for these ratios).
soxr_quality_spec_t qualityRecipe() {
    return soxr_quality_spec(SOXR_HQ, SOXR_LINEAR_PHASE);
}

}  // namespace

BandLimitedResampler::BandLimitedResampler(double inputRate, double outputRate)
    : ratio_(outputRate / inputRate) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = qualityRecipe();
    // One thread: the conversion runs on the caller's.
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t problem = nullptr;
    soxr_t made = soxr_create(inputRate, outputRate, 1, &problem, &io, &quality, &runtime);
    if (problem != nullptr) {
        error_ = problem;
        soxr_delete(made);
        return;
    }
    soxr_ = made;
}

BandLimitedResampler::~BandLimitedResampler() {
    soxr_delete(static_cast<soxr_t>(soxr_));
}

void BandLimitedResampler::run(const float* input, std::size_t count, std::vector<float>& output) {
    // Room for what `count` inputs give, and some of what the filter held back.
    const std::size_t room =
        static_cast<std::size_t>(std::ceil(static_cast<double>(count) * ratio_)) + 256;
    std::size_t taken = 0;
    for (;;) {
        const std::size_t start = output.size();
        output.resize(start + room);
        std::size_t used = 0;
        std::size_t made = 0;
        soxr_process(static_cast<soxr_t>(soxr_), input == nullptr ? nullptr : input + taken,
                     count - taken, &used, output.data() + start, room, &made);
        output.resize(start + made);
        taken += used;
        // Done when the input is in and the output had room to spare: nothing waits.
        if (taken >= count && made < room) {
            return;
        }
    }
}

void BandLimitedResampler::process(const float* input, std::size_t count,
                                   std::vector<float>& output) {
    run(input, count, output);
}

void BandLimitedResampler::flush(std::vector<float>& output) {
    run(nullptr, 0, output);
}

void BandLimitedResampler::clear() {
    soxr_clear(static_cast<soxr_t>(soxr_));
}

}  // namespace voxthin
