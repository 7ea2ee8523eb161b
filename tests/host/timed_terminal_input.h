#pragma once
// A terminal's bytes at chosen moments, read through the program's decoder on a clock of
// the double's own, so that keys that come together and keys that come apart can be
// told without sleeping. Every poll moves the clock on by PollStep and a wait by its
// limit (no further than the next write); a poll that finds the start of a sequence
// waits, as the terminal does, until its rest comes or the short delay has passed.
//
// The bytes given at the start arrive at once. The moments of the later writes count
// from the first poll that finds everything before them read: for a run, the first
// look at the keyboard after the last key of the form and the rate prompt.
#include <chrono>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "host/input_decoder.h"
#include "host/key_source.h"

namespace voxthin::testing {

class TimedTerminalInput final : public KeySource {
  public:
    using Clock = InputDecoder::Clock;
    static constexpr std::chrono::milliseconds PollStep{1};

    explicit TimedTerminalInput(std::string_view atStart) { decoder_.feed(atStart, now_); }

    // `bytes` in one read, `at` after the first poll that finds the keys before them read.
    TimedTerminalInput& write(std::chrono::milliseconds at, std::string bytes) {
        writes_.emplace_back(at, std::move(bytes));
        return *this;
    }

    InputEvent pollInput() override {
        now_ += PollStep;
        deliverDue();
        InputEvent event = decoder_.next(now_);
        if (event.isNothing() && !start_ && !decoder_.holdsBytes()) {
            start_ = now_;
            deliverDue();
            event = decoder_.next(now_);
        }
        while (event.isNothing() && decoder_.holdsBytes()) {
            now_ = std::min(*decoder_.deadline(), nextWrite().value_or(Clock::time_point::max()));
            deliverDue();
            event = decoder_.next(now_);
        }
        if (event.isNothing() && writes_.empty() && ++idlePolls_ > MostIdlePolls) {
            throw std::runtime_error("the program waits for a key that never comes");
        }
        return event;
    }

    void waitForInput(std::chrono::milliseconds limit) override {
        now_ = std::min(now_ + limit, nextWrite().value_or(Clock::time_point::max()));
    }

    // Every write has arrived and every key of it has been read.
    bool allRead() const { return writes_.empty() && !decoder_.deadline().has_value(); }

  private:
    static constexpr int MostIdlePolls = 100000;

    std::optional<Clock::time_point> nextWrite() const {
        if (!start_ || writes_.empty()) {
            return std::nullopt;
        }
        return *start_ + writes_.front().first;
    }

    void deliverDue() {
        while (nextWrite() && *nextWrite() <= now_) {
            decoder_.feed(writes_.front().second, *nextWrite());
            writes_.pop_front();
        }
    }

    InputDecoder decoder_;
    Clock::time_point now_{};
    std::optional<Clock::time_point> start_;
    std::deque<std::pair<std::chrono::milliseconds, std::string>> writes_;
    int idlePolls_ = 0;
};

}  // namespace voxthin::testing
