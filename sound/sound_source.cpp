/*
 * Shapes sound on its way to a reader: fits frames to the channel count the reader asked for, and
 * builds the refusal for a rate that is not converted.
 */
#include "sound/sound_source.h"

#include <algorithm>

namespace voxthin {

Failure rateRefusal(double rate, SoundFileFormat format) {
    Failure failure = soundRefusal(SoundProblem::RateNotConverted);
    failure.first = rate;
    failure.problemCode = static_cast<std::uint32_t>(format);
    return failure;
}

void SoundSource::giveFrames(const float* frames, std::size_t count, unsigned channelsHeld,
                             float* samples) const {
    const unsigned given = channelsGiven();
    if (given == channelsHeld) {
        std::copy(frames, frames + count * channelsHeld, samples);
    } else if (given == 1) {
        for (std::size_t frame = 0; frame < count; ++frame) {
            // Channels of 0.5 and -0.25 give 0.125. Halving the sum keeps two full-scale channels
            // within -1 and 1.
            samples[frame] = 0.5f * (frames[2 * frame] + frames[2 * frame + 1]);
        }
    } else {
        for (std::size_t frame = 0; frame < count; ++frame) {
            samples[2 * frame] = samples[2 * frame + 1] = frames[frame];
        }
    }
}

}  // namespace voxthin
