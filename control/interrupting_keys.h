#pragma once
// The keyboard as every wait of the run reads it, with one addition: before each poll
// `endIfStopped` looks whether the run cannot go on (a termination signal has arrived,
// or the terminal could not be used) and, if so, ends the program. Every wait of the run
// polls the keyboard (the form, the rate prompt, the engine between chunks, the question
// after ESC), so none of them can outlast a signal or wait for keys that cannot come.
#include <functional>
#include <utility>

#include "host/key_source.h"

namespace voxthin {

class InterruptingKeys final : public KeySource {
  public:
    // `endIfStopped` returns when the run may go on and does not return otherwise.
    InterruptingKeys(KeySource& keys, std::function<void()> endIfStopped)
        : keys_(keys), endIfStopped_(std::move(endIfStopped)) {}

    InputEvent pollInput() override {
        endIfStopped_();
        return keys_.pollInput();
    }
    void waitForInput(std::chrono::milliseconds limit) override { keys_.waitForInput(limit); }

  private:
    KeySource& keys_;
    std::function<void()> endIfStopped_;
};

}  // namespace voxthin
