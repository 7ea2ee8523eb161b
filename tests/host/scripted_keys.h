#pragma once
// A key source that hands out a prepared list of events, for the tests of the dialogs
// and of the run.
#include <cstddef>
#include <deque>
#include <functional>
#include <string_view>
#include <utility>

#include "host/key_source.h"

namespace voxthin {

class ScriptedKeys final : public KeySource {
  public:
    ScriptedKeys& key(Key k) { return push(InputEvent::ofKey(k)); }
    ScriptedKeys& character(std::uint8_t c) { return key(Key::ofCharacter(c)); }
    ScriptedKeys& scan(std::uint8_t s) { return key(Key::ofScanCode(s)); }
    // One key per byte of `text`.
    ScriptedKeys& text(std::string_view text) {
        for (char c : text) {
            character(static_cast<std::uint8_t>(c));
        }
        return *this;
    }
    ScriptedKeys& mouse(MouseAction action, int column, int row) {
        return push(InputEvent::ofMouse(MouseEvent{action, column, row}));
    }
    // One poll that finds no key waiting, between the events around it.
    ScriptedKeys& pause() { return push(InputEvent::nothing()); }
    ScriptedKeys& push(InputEvent event) {
        events_.push_back(event);
        return *this;
    }

    // Called each time a poll finds the list empty (a test may throw from it to stop
    // a loop that would otherwise wait for ever).
    void whenExhausted(std::function<void()> action) { whenExhausted_ = std::move(action); }
    // From now on a poll that finds the list empty gives a Stop event, as the terminal
    // does once a signal has arrived.
    void stopWhenEmpty() { stopWhenEmpty_ = true; }

    InputEvent pollInput() override {
        ++polls_;
        if (events_.empty()) {
            ++exhaustedPolls_;
            if (whenExhausted_) {
                whenExhausted_();
            }
            return stopWhenEmpty_ ? InputEvent::stop() : InputEvent::nothing();
        }
        InputEvent next = events_.front();
        events_.pop_front();
        return next;
    }

    bool empty() const { return events_.empty(); }
    std::size_t polls() const { return polls_; }
    std::size_t exhaustedPolls() const { return exhaustedPolls_; }

  private:
    std::deque<InputEvent> events_;
    std::function<void()> whenExhausted_;
    bool stopWhenEmpty_ = false;
    std::size_t polls_ = 0;
    std::size_t exhaustedPolls_ = 0;
};

}  // namespace voxthin
