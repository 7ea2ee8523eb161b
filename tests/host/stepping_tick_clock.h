#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "host/tick_clock.h"

namespace voxthin {

// A clock for tests: every wait advances the count by exactly one tick, at once, and
// then runs `onWait` so that a test can look at the screen at each step.
class SteppingTickClock final : public TickClock {
  public:
    explicit SteppingTickClock(std::function<void()> onWait = {}) : onWait_(std::move(onWait)) {}

    std::uint32_t tickCount() override { return count_; }
    void waitForNextTick() override {
        ++count_;
        ++waits_;
        if (onWait_) {
            onWait_();
        }
    }
    int waits() const { return waits_; }

  private:
    std::function<void()> onWait_;
    std::uint32_t count_ = 0;
    int waits_ = 0;
};

}  // namespace voxthin
