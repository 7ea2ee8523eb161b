#pragma once
// The keyboard as every wait of the run reads it, with one addition: once a termination
// signal has arrived, the next poll hands it to `onSignal`, which ends the program.
// Every wait of the run polls the keyboard (the form, the rate prompt, the engine between
// chunks, the question after ESC), so none of them can outlast a signal.
#include <functional>
#include <utility>

#include "host/key_source.h"

namespace voxthin {

class InterruptingKeys final : public KeySource {
  public:
    // `arrivedSignal` gives the signal's number, 0 while none has arrived; `onSignal`
    // must not return.
    InterruptingKeys(KeySource& keys, std::function<int()> arrivedSignal,
                     std::function<void(int)> onSignal)
        : keys_(keys), arrivedSignal_(std::move(arrivedSignal)), onSignal_(std::move(onSignal)) {}

    InputEvent pollInput() override {
        if (const int signalNumber = arrivedSignal_(); signalNumber != 0) {
            onSignal_(signalNumber);
        }
        return keys_.pollInput();
    }
    void waitForInput(std::chrono::milliseconds limit) override { keys_.waitForInput(limit); }

  private:
    KeySource& keys_;
    std::function<int()> arrivedSignal_;
    std::function<void(int)> onSignal_;
};

}  // namespace voxthin
