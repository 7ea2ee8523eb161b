/*
 * Pins the arithmetic between elapsed time and ticks in both directions, then the order of events
 * when a clock waits: the tick count moves on and the hook runs once per wait.
 */
#include "host/tick_clock.h"

#include <gtest/gtest.h>

#include "tests/host/stepping_tick_clock.h"

namespace voxthin {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(TickClock, CountsAbout18TicksASecond) {
    EXPECT_EQ(ticksAfter(nanoseconds(0)), 0u);
    EXPECT_EQ(ticksAfter(nanoseconds(-5)), 0u);
    EXPECT_EQ(ticksAfter(seconds(1)), 18u);
    EXPECT_EQ(ticksAfter(seconds(3600)), 65543u);     // 3600 * 1193182 / 65536
    EXPECT_EQ(ticksAfter(seconds(86400)), 1573042u);  // a day, as the BIOS counts it
    // Far beyond the range where nanoseconds times the chip's rate fit 64 bits.
    EXPECT_EQ(ticksAfter(seconds(5'000'000'000)), 91032562255u);
}

TEST(TickClock, EachTickStartsAtTheFirstNanosecondThatCountsIt) {
    for (const std::uint64_t tick :
         {1ull, 2ull, 18ull, 19ull, 1000ull, 1573042ull, 10000000000ull}) {
        // The start must be rounded up to a whole nanosecond. Tick 1 begins after 65536 / 1193182
        // s, about 54925401.15 ns, so 54925402 is the first that counts it.
        const nanoseconds start = startOfTick(tick);
        EXPECT_EQ(ticksAfter(start), tick) << tick;
        EXPECT_EQ(ticksAfter(start - nanoseconds(1)), tick - 1) << tick;
    }
}

TEST(TickClock, WaitingEndsOnANewTickAfterTheHookRan) {
    int hookRuns = 0;
    MonotonicTickClock clock([&hookRuns] { ++hookRuns; });
    const std::uint32_t before = clock.tickCount();
    clock.waitForNextTick();
    EXPECT_NE(clock.tickCount(), before);
    EXPECT_EQ(hookRuns, 1);
}

TEST(TickClock, SteppingClockAdvancesOneTickPerWait) {
    int seen = 0;
    // The hook reads the clock it belongs to, so the final 2 shows that it runs after the count
    // has advanced.
    SteppingTickClock clock([&] { seen = static_cast<int>(clock.tickCount()); });
    clock.waitForNextTick();
    clock.waitForNextTick();
    EXPECT_EQ(clock.tickCount(), 2u);
    EXPECT_EQ(clock.waits(), 2);
    EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace voxthin
