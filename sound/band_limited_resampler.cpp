#include "sound/band_limited_resampler.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "sound/memory_at_hand.h"
#include "sound/soxr_library.h"

namespace voxthin {

namespace {

// The recipes, both linear phase with the pass band flat to 91 % of the lower Nyquist
// frequency and the stop band beginning at it, as SoX converts by default:
// - for targets of 16 bits, SOXR_HQ: 20-bit precision, about 120 dB of stop-band
//   rejection, below the 16-bit target's own noise;
// - for targets of 8 bits, SOXR_MQ: 16-bit precision, about 96 dB of rejection. The 8-bit
//   target's dithered noise lies about 50 dB below full scale, so every alias and image
//   ends far below that floor either way: measured with bench/quality_bench.py, the worst
//   alias and image of 8-bit targets and their pass band are within 1 dB of SOXR_HQ's
//   (aliases 77.1 against 76.9 dB down, images 81.8 against 79.1), for less of libsoxr's
//   time. SOXR_LQ would end the pass band at 68 %.
// Linear phase: every frequency is delayed alike, so a transient keeps its shape; its
// pre-ringing lies just below the Nyquist frequency, where the 8-bit noise hides it.
// Minimum or intermediate phase would trade that for the phase distortion that the
// attack of a sound effect shows (and libsoxr runs them slower for these ratios).
soxr_quality_spec_t qualityRecipe(const SoxrLibrary& soxr, unsigned targetBits) {
    return soxr.qualitySpec(targetBits <= 8 ? SOXR_MQ : SOXR_HQ, SOXR_LINEAR_PHASE);
}

// libsoxr writes through the null pointer of an allocation the system refused, in
// soxr_create, soxr_clear and soxr_process alike. So much must be at hand before each of
// them: four times what an instance holds at the most (measured: 230 KiB made, under
// 600 KiB after processing pieces of PieceSamples, over the ratios 1/768 to 23).
constexpr std::size_t StateBytes = 4 << 20;
// Input samples, and output samples at the most, of one call of soxr_process: what
// libsoxr buffers of a call stays the same whatever the ratio.
constexpr std::size_t PieceSamples = 16384;
// Output room beyond what a piece's input gives, for what the filter held back.
constexpr std::size_t SpareRoom = 256;

// The check and the libsoxr call that allocates after it, one thread at a time: the check
// of one thread (which holds the memory for a moment) must not take what another thread's
// libsoxr is allocating. The turn is held until that call has returned.
std::unique_lock<std::mutex> checkedAllocation() {
    static std::mutex inTurn;
    std::unique_lock<std::mutex> turn(inTurn);
    if (!memoryAtHand(StateBytes)) {
        throw std::bad_alloc();
    }
    return turn;
}

void check(soxr_error_t problem) {
    if (problem != nullptr) {
        throw FilterFailure(problem);
    }
}

}  // namespace

std::size_t inputPieceSamples(double outputsPerInput) {
    return static_cast<std::size_t>(std::clamp(static_cast<double>(PieceSamples) / outputsPerInput,
                                               1.0, static_cast<double>(PieceSamples)));
}

BandLimitedResampler::BandLimitedResampler(double inputRate, double outputRate, unsigned targetBits)
    : ratio_(outputRate / inputRate), piece_(inputPieceSamples(ratio_)) {
    std::string unloadable;
    soxr_ = soxrLibrary(unloadable);
    if (soxr_ == nullptr) {
        unloadable_ = true;
        error_ = unloadable;
        return;
    }
    const soxr_io_spec_t io = soxr_->ioSpec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = qualityRecipe(*soxr_, targetBits);
    // One thread: the conversion runs on the caller's.
    const soxr_runtime_spec_t runtime = soxr_->runtimeSpec(1);
    soxr_error_t problem = nullptr;
    soxr_t made = nullptr;
    {
        const std::unique_lock<std::mutex> allocating = checkedAllocation();
        made = soxr_->create(inputRate, outputRate, 1, &problem, &io, &quality, &runtime);
    }
    if (problem != nullptr) {
        error_ = problem;
        soxr_->destroy(made);
        return;
    }
    instance_ = made;
}

BandLimitedResampler::~BandLimitedResampler() {
    if (instance_ != nullptr) {
        soxr_->destroy(static_cast<soxr_t>(instance_));
    }
}

void BandLimitedResampler::run(const float* input, std::size_t count, std::vector<float>& output) {
    // libsoxr's buffers grow in the first piece after it was made or cleared, and in the
    // flush; the pieces between reuse them.
    std::unique_lock<std::mutex> allocating;
    if (fresh_ || input == nullptr) {
        allocating = checkedAllocation();
        fresh_ = false;
    }
    std::size_t taken = 0;
    do {
        const std::size_t piece = std::min(piece_, count - taken);
        // Room for what the piece gives, and some of what the filter held back; after the
        // last input, a piece's worth at a time.
        const std::size_t room =
            input == nullptr
                ? PieceSamples
                : static_cast<std::size_t>(std::ceil(static_cast<double>(piece) * ratio_)) +
                      SpareRoom;
        std::size_t pieceTaken = 0;
        for (;;) {
            const std::size_t start = output.size();
            output.resize(start + room);
            std::size_t used = 0;
            std::size_t made = 0;
            const soxr_error_t problem =
                soxr_->process(static_cast<soxr_t>(instance_),
                               input == nullptr ? nullptr : input + taken + pieceTaken,
                               piece - pieceTaken, &used, output.data() + start, room, &made);
            output.resize(start + made);
            check(problem);
            pieceTaken += used;
            // Done when the piece is in and the output had room to spare: nothing waits.
            if (pieceTaken >= piece && made < room) {
                break;
            }
        }
        taken += piece;
        if (allocating.owns_lock()) {
            allocating.unlock();
        }
    } while (taken < count);
}

void BandLimitedResampler::process(const float* input, std::size_t count,
                                   std::vector<float>& output) {
    run(input, count, output);
}

void BandLimitedResampler::flush(std::vector<float>& output) {
    run(nullptr, 0, output);
}

void BandLimitedResampler::clear() {
    soxr_error_t problem = nullptr;
    {
        const std::unique_lock<std::mutex> allocating = checkedAllocation();
        problem = soxr_->clear(static_cast<soxr_t>(instance_));
    }
    check(problem);
    fresh_ = true;
}

}  // namespace voxthin
