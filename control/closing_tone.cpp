/*
 * Plays a numbered effect by searching one flat list for its marker and sounding the notes behind
 * it, each held for its duration by waitTicks, which watches the clock's count change.
 */
#include "control/closing_tone.h"

namespace voxthin {

// clang-format off
const std::array<std::int16_t, 100> EffectTable = {
    -1, 1, 100, 5,
    -2, 1, 200, 5,
    -3, 1, 400, 5,
    -4, 1, 800, 5,
    -5, 1, 1600, 5,
    -6, 4, 659, 1, 523, 1, 659, 1, 523, 1,
    -7, 10, 300, 1, 350, 1, 400, 1, 450, 1, 500, 1, 550, 1, 600, 1, 650, 1, 700, 1, 750, 1,
    -8, 8, 1000, 1, 1100, 1, 1200, 1, 1300, 1, 1400, 1, 1500, 1, 1600, 1, 1700, 1,
    -9, 6, 200, 1, 400, 1, 800, 1, 1600, 1, 3200, 1, 6400, 1,
    -10, 7, 220, 1, 330, 1, 440, 1, 660, 1, 880, 1, 1319, 1, 1760, 1,
};
// clang-format on

void waitTicks(std::int16_t ticks, TickClock& clock) {
    // The first round ends at the next change, however near, so a wait begun in mid-tick is
    // shorter than its number says.
    for (std::int16_t waited = 0; waited < ticks; ++waited) {
        // Only the low byte of the count is looked at, as the BIOS count was read.
        const std::uint8_t start = static_cast<std::uint8_t>(clock.tickCount() & 0xFFu);
        while (static_cast<std::uint8_t>(clock.tickCount() & 0xFFu) == start) {
            clock.waitForNextTick();
        }
    }
}

void playEffect(std::int16_t effect, Speaker& speaker, TickClock& clock) {
    // The first note starts on a tick boundary, whatever the effect.
    waitTicks(1, clock);
    const auto number = static_cast<std::uint16_t>(effect);
    // Unsigned, -1 becomes 65535, so the upper limit refuses negative numbers too.
    if (number == 0 || number > static_cast<std::uint16_t>(EffectCount)) {
        return;
    }
    // The search can step through single elements because only markers are negative: effect 9 is
    // found at 70, its count 6 at 71 and its notes from 72 to 83.
    std::size_t at = 0;
    while (at < EffectTable.size() && EffectTable[at] != -effect) {
        ++at;
    }
    if (at + 1 >= EffectTable.size()) {
        return;
    }
    const std::int16_t notes = EffectTable[at + 1];
    std::size_t note = at + 2;
    for (std::int16_t played = 0; played < notes && note + 1 < EffectTable.size(); ++played) {
        const std::int16_t frequency = EffectTable[note];
        const std::int16_t duration = EffectTable[note + 1];
        // The table's lowest frequency, 100 Hz, gives 11900, well inside 16 bits.
        speaker.toneOn(static_cast<std::uint16_t>(SpeakerClock / frequency));
        waitTicks(duration, clock);
        note += 2;
    }
    speaker.toneOff();
}

}  // namespace voxthin
