/*
 * Checks the sound effects and the tick waiting without hardware or real time. A stepping clock is
 * handed both to the code under test and to a recording speaker, so each switch of the speaker is
 * stored with the tick at which it happened. The tests compare that record with the expected
 * notes, and the clock's count of waits with the expected duration.
 */
#include "control/closing_tone.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/host/stepping_tick_clock.h"

namespace voxthin {
namespace {

// Notes as the speaker heard them: the divisor and the tick at which it started; 0 for
// the speaker switched off.
struct Heard {
    std::uint16_t divisor;
    std::uint32_t atTick;
    bool operator==(const Heard& other) const {
        return divisor == other.divisor && atTick == other.atTick;
    }
};

// Keeps a reference to the clock, so the clock must be declared first and be the same one that
// playEffect waits on; with another clock the recorded ticks would mean nothing.
class RecordingSpeaker final : public Speaker {
  public:
    explicit RecordingSpeaker(TickClock& clock) : clock_(clock) {}
    void toneOn(std::uint16_t divisor) override { heard.push_back({divisor, clock_.tickCount()}); }
    void toneOff() override { heard.push_back({0, clock_.tickCount()}); }
    std::vector<Heard> heard;

  private:
    TickClock& clock_;
};

TEST(ClosingTone, EffectNineIsSixRisingNotesOfOneTickEach) {
    SteppingTickClock clock;
    RecordingSpeaker speaker(clock);
    playEffect(ClosingEffect, speaker, clock);
    // Divisors are whole quotients with the fraction cut off: half of 2975 would be 1487.5, and
    // 1487 is expected.
    const std::vector<Heard> expected = {{5950, 1}, {2975, 2}, {1487, 3}, {743, 4},
                                         {371, 5},  {185, 6},  {0, 7}};
    EXPECT_EQ(speaker.heard, expected);
    EXPECT_EQ(clock.waits(), 7);  // the first tick boundary, then one tick per note
}

TEST(ClosingTone, EveryEffectPlaysItsNotes) {
    struct Effect {
        std::int16_t number;
        std::vector<std::int16_t> frequencies;
        std::int16_t ticksPerNote;
    };
    const Effect effects[] = {
        {1, {100}, 5},
        {2, {200}, 5},
        {3, {400}, 5},
        {4, {800}, 5},
        {5, {1600}, 5},
        {6, {659, 523, 659, 523}, 1},
        {7, {300, 350, 400, 450, 500, 550, 600, 650, 700, 750}, 1},
        {8, {1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700}, 1},
        {9, {200, 400, 800, 1600, 3200, 6400}, 1},
        {10, {220, 330, 440, 660, 880, 1319, 1760}, 1},
    };
    for (const Effect& effect : effects) {
        SCOPED_TRACE(effect.number);
        SteppingTickClock clock;
        RecordingSpeaker speaker(clock);
        playEffect(effect.number, speaker, clock);
        std::vector<Heard> expected;
        // Notes start at tick 1, not 0, because playEffect first waits for a tick boundary.
        std::uint32_t tick = 1;
        for (std::int16_t frequency : effect.frequencies) {
            expected.push_back({static_cast<std::uint16_t>(SpeakerClock / frequency), tick});
            tick += static_cast<std::uint32_t>(effect.ticksPerNote);
        }
        // The speaker is switched off once, after the last note, with no gap between notes. Effect
        // 1 sounds from tick 1 to 1 + 5 = 6, effect 7 with its ten notes from 1 to 11.
        expected.push_back({0, tick});
        EXPECT_EQ(speaker.heard, expected);
    }
}

TEST(ClosingTone, NumbersOutsideTheTableWaitOneTickInSilence) {
    // The table runs from 1 to 10, so 0 and 11 are its nearest neighbours; -9 must not be taken
    // for effect 9.
    for (int effect : {0, 11, -1, -9, 32767}) {
        SCOPED_TRACE(effect);
        SteppingTickClock clock;
        RecordingSpeaker speaker(clock);
        playEffect(static_cast<std::int16_t>(effect), speaker, clock);
        // Not even toneOff may be called here, as it would be recorded too.
        EXPECT_TRUE(speaker.heard.empty());
        EXPECT_EQ(clock.waits(), 1);
    }
}

TEST(ClosingTone, WaitTicksCountsChangesAndIgnoresNonPositiveCounts) {
    // 300 does not fit in eight bits, so a count narrowed to a byte would wait 44 ticks and fail.
    for (int ticks : {-5, 0, 1, 3, 300}) {
        SteppingTickClock clock;
        waitTicks(static_cast<std::int16_t>(ticks), clock);
        EXPECT_EQ(clock.waits(), ticks > 0 ? ticks : 0);
    }
}

}  // namespace
}  // namespace voxthin
