#pragma once
// The BIOS timer tick count: the PC's timer chip runs at 1193182 Hz and the BIOS counts
// one tick every 65536 of its periods, about 18.2 ticks per second (about 55 ms each).
#include <chrono>
#include <cstdint>
#include <functional>

namespace voxthin {

constexpr std::uint64_t TimerChipHz = 1193182;
constexpr std::uint64_t TimerPeriodsPerTick = 65536;

// Whole ticks that have passed after `elapsed` (negative durations count as 0).
std::uint64_t ticksAfter(std::chrono::nanoseconds elapsed);
// The first instant, counted like `elapsed` above, at which `tick` ticks have passed.
std::chrono::nanoseconds startOfTick(std::uint64_t tick);

class TickClock {
  public:
    virtual ~TickClock() = default;
    // The tick count; only its changes mean anything.
    virtual std::uint32_t tickCount() = 0;
    // Returns once the tick count has changed.
    virtual void waitForNextTick() = 0;
};

// Ticks of the host's monotonic clock; waiting sleeps until the next tick begins.
class MonotonicTickClock final : public TickClock {
  public:
    // `beforeSleep`, when given, runs each time before the clock sleeps (the terminal
    // uses it to show what was drawn before the wait).
    explicit MonotonicTickClock(std::function<void()> beforeSleep = {});

    std::uint32_t tickCount() override;
    void waitForNextTick() override;

  private:
    std::function<void()> beforeSleep_;
};

}  // namespace voxthin
