#include "sound/sound_source.h"

namespace voxthin {

Failure rateRefusal(double rate, SoundFileFormat format) {
    Failure failure = soundRefusal(SoundProblem::RateNotConverted);
    failure.first = rate;
    failure.problemCode = static_cast<std::uint32_t>(format);
    return failure;
}

}  // namespace voxthin
