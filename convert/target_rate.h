#pragma once
// The rate a target gets for the rate asked for, by one of three rules: below, the rule of
// the full-screen program (the time constant 252 - 1,000,000 div the rate, whose rate lies
// below the one asked for); nearest, the time constant whose rate lies nearest; exact, a
// new-format block (type 9) that holds the rate itself, to the hertz. Or a time constant
// given outright.
#include <cstdint>
#include <optional>

#include "convert/target_blocks.h"
#include "voc/voc_format.h"

namespace voxthin {

enum class RateRule { Below, Nearest, Exact };

// The rates each rule takes, in samples per second.
constexpr std::int32_t LowestRequestedRate = 4000;
constexpr std::int32_t HighestBelowRate = 23000;
constexpr std::int32_t HighestRequestedRate = 48000;

// Whether `rule` takes `requested`.
bool ruleTakesRate(RateRule rule, std::int32_t requested);

struct TargetRate {
    // The sound data block's time constant; of a new-format block, the nearest one, which
    // its silence blocks take.
    TimeConstant timeConstant = 0;
    float rate = 0.0f;       // the rate the target plays at, as the engine steps to it
    double exactRate = 0.0;  // the same in double precision, which the filter converts to
    TargetSoundBlock block;  // how its sound blocks begin
    bool newFormat() const { return !block.hasTimeConstant(); }
};

// `requested` within what `rule` takes.
TargetRate targetRateFor(RateRule rule, std::int32_t requested);
// A time constant given outright.
TargetRate targetRateOfTimeConstant(TimeConstant tc);
// The time constant whose rate is `wholeHertz` to the hertz, as a file that holds its rate
// in whole hertz keeps a time constant's (10989 for 165, whose rate is 10989.01); none
// where no time constant's rate rounds to it.
std::optional<TimeConstant> timeConstantOfWholeRate(std::int32_t wholeHertz);

}  // namespace voxthin
