#include "host/tick_clock.h"

#include <thread>
#include <utility>

namespace voxthin {

namespace {

constexpr unsigned __int128 NanosecondsPerSecond = 1000000000u;

std::chrono::nanoseconds sinceClockStart() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

std::uint64_t ticksAfter(std::chrono::nanoseconds elapsed) {
    if (elapsed.count() <= 0) {
        return 0;
    }
    // 128 bits: nanoseconds times the chip frequency overflow 64 bits after 4 hours.
    const unsigned __int128 periods =
        static_cast<unsigned __int128>(elapsed.count()) * TimerChipHz / NanosecondsPerSecond;
    return static_cast<std::uint64_t>(periods / TimerPeriodsPerTick);
}

std::chrono::nanoseconds startOfTick(std::uint64_t tick) {
    // The smallest n with floor(n * Hz / 1e9) >= tick * 65536, that is the ceiling of
    // tick * 65536 * 1e9 / Hz.
    const unsigned __int128 scaled =
        static_cast<unsigned __int128>(tick) * TimerPeriodsPerTick * NanosecondsPerSecond;
    const unsigned __int128 nanoseconds = (scaled + TimerChipHz - 1) / TimerChipHz;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(nanoseconds));
}

MonotonicTickClock::MonotonicTickClock(std::function<void()> beforeSleep)
    : beforeSleep_(std::move(beforeSleep)) {}

std::uint32_t MonotonicTickClock::tickCount() {
    return static_cast<std::uint32_t>(ticksAfter(sinceClockStart()));
}

void MonotonicTickClock::waitForNextTick() {
    const std::uint64_t current = ticksAfter(sinceClockStart());
    if (beforeSleep_) {
        beforeSleep_();
    }
    const std::chrono::steady_clock::time_point next(startOfTick(current + 1));
    // sleep_until may wake early after a signal; the loop makes the tick change certain.
    while (ticksAfter(sinceClockStart()) <= current) {
        std::this_thread::sleep_until(next);
    }
}

}  // namespace voxthin
