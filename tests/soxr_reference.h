#pragma once
// What libsoxr itself gives for a whole stream in one call and its flush, at the quality
// the converter's band-limited filter is documented to use for a target of `targetBits`
// (SOXR_MQ for 8 bits, SOXR_HQ for 16; linear phase, one thread): the independent
// computation that its samples are checked against. Called through the functions that
// the program loads (sound/soxr_library.h), so that no test program links libsoxr, whose
// OpenMP runtime does not start under ThreadSanitizer.
#include <soxr.h>

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "sound/soxr_library.h"

namespace voxthin::testing {

inline std::vector<float> libsoxrWhole(double in, double out, const float* input,
                                       std::size_t length, unsigned targetBits) {
    std::string unloadable;
    const SoxrLibrary* soxr = soxrLibrary(unloadable);
    if (soxr == nullptr) {
        throw std::runtime_error(unloadable);
    }
    const soxr_io_spec_t io = soxr->ioSpec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality =
        soxr->qualitySpec(targetBits <= 8 ? SOXR_MQ : SOXR_HQ, SOXR_LINEAR_PHASE);
    const soxr_runtime_spec_t runtime = soxr->runtimeSpec(1);
    soxr_error_t problem = nullptr;
    soxr_t whole = soxr->create(in, out, 1, &problem, &io, &quality, &runtime);
    if (problem != nullptr) {
        throw std::runtime_error(problem);
    }
    std::vector<float> all(
        static_cast<std::size_t>(std::ceil(static_cast<double>(length) * out / in)) + 4096);
    std::size_t made = 0;
    std::size_t used = 0;
    problem = soxr->process(whole, input, length, &used, all.data(), all.size(), &made);
    while (problem == nullptr) {
        std::size_t more = 0;
        problem =
            soxr->process(whole, nullptr, 0, nullptr, all.data() + made, all.size() - made, &more);
        made += more;
        if (more == 0) {
            break;
        }
    }
    soxr->destroy(whole);
    if (problem != nullptr || used != length) {
        throw std::runtime_error("libsoxr did not take the whole stream");
    }
    all.resize(made);
    return all;
}

}  // namespace voxthin::testing
