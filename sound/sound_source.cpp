/*
 * Words the refusals of sound that is not converted: a rate out of range becomes text naming the
 * rate and the limits, and such text is wrapped as a decoding failure.
 */
#include "sound/sound_source.h"

#include <cmath>
#include <cstdio>

namespace voxthin {

std::string sourceRateRefusal(double rate) {
    // Both limits are accepted; NaN fails both comparisons and so reaches the wording below.
    if (rate >= LowestSourceRate && rate <= HighestSourceRate) {
        return {};
    }
    std::string declared;
    if (std::isnan(rate) || rate == 0.0) {
        declared = "no rate";
    } else if (std::isinf(rate)) {
        declared = rate > 0 ? "an infinite rate" : "a rate of minus infinity";
    } else {
        // As the file has it: whole rates without a fraction, others to 6 digits.
        char text[64];
        std::snprintf(text, sizeof text, "%.6g", rate);
        declared = std::string("a rate of ") + text + " samples per second";
    }
    return declared + "; rates from 1000 to 768000 are converted";
}

Failure soundRefusal(std::string why) {
    Failure failure = ownFailure(FailedStep::Decode, {}, FailureReason::SoundRefused);
    failure.detail = std::move(why);
    return failure;
}

}  // namespace voxthin
