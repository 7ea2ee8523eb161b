#pragma once
// The closing tone: sound effects of square-wave notes on the speaker, timed in BIOS
// timer ticks.
#include <array>
#include <cstdint>

#include "host/speaker.h"
#include "host/tick_clock.h"

namespace voxthin {

constexpr std::int16_t ClosingEffect = 9;
// Divided by a note's frequency in Hz, gives the timer divisor of the note.
constexpr std::int32_t SpeakerClock = 1190000;
constexpr std::int16_t EffectCount = 10;

// Ten effects in one list: for each, its marker (the effect number negated), its number
// of notes, then the notes as pairs of frequency (Hz) and duration (ticks).
extern const std::array<std::int16_t, 100> EffectTable;

// Returns after `ticks` changes of the tick count; at once for 0 or less.
void waitTicks(std::int16_t ticks, TickClock& clock);

// Waits for the next tick, then plays effect `effect` (1 to 10; any other number, negative
// ones included, sounds nothing) and switches the speaker off.
void playEffect(std::int16_t effect, Speaker& speaker, TickClock& clock);

}  // namespace voxthin
