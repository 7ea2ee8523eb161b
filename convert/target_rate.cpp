/*
 * Works out the rate a target plays at from a requested rate or a time constant. The below and
 * nearest rules first pick a time constant and derive the rest from it, while the exact rule keeps
 * the request itself as the rate.
 */
#include "convert/target_rate.h"

#include <cmath>

namespace voxthin {

bool ruleTakesRate(RateRule rule, std::int32_t requested) {
    const std::int32_t highest = rule == RateRule::Below ? HighestBelowRate : HighestRequestedRate;
    return requested >= LowestRequestedRate && requested <= highest;
}

TargetRate targetRateOfTimeConstant(TimeConstant tc) {
    TargetRate target;
    target.timeConstant = tc;
    target.rate = rateFromTimeConstant(tc);
    target.exactRate = exactRateOfTimeConstant(tc);
    target.block = TargetSoundBlock::ofTimeConstant(tc);
    return target;
}

std::optional<TimeConstant> timeConstantOfWholeRate(std::int32_t wholeHertz) {
    // The rates of two time constants lie more than a hertz apart: one rounds to it at most.
    for (int tc = 0; tc <= 255; ++tc) {
        if (std::llround(exactRateOfTimeConstant(static_cast<TimeConstant>(tc))) == wholeHertz) {
            return static_cast<TimeConstant>(tc);
        }
    }
    return std::nullopt;
}

TargetRate targetRateFor(RateRule rule, std::int32_t requested) {
    switch (rule) {
        case RateRule::Below:
            // For 11025 this rule gives 252 - 90 = 162, about 10638 Hz, where the nearest rule
            // gives 165, about 10989 Hz.
            return targetRateOfTimeConstant(timeConstantForRate(static_cast<float>(requested)));
        case RateRule::Nearest:
            return targetRateOfTimeConstant(nearestTimeConstant(requested));
        case RateRule::Exact:
            break;
    }
    TargetRate target;
    // Silence blocks still need a time constant: a request of 11000 stays the rate of the sound,
    // but takes 165 here.
    target.timeConstant = nearestTimeConstant(requested);
    target.rate = static_cast<float>(requested);
    target.exactRate = requested;
    target.block = TargetSoundBlock::ofRate(static_cast<std::uint32_t>(requested), 8, 1);
    return target;
}

}  // namespace voxthin
