/*
 * Shows the question once, then polls the key source until a Y, an N or a Stop event decides the
 * answer. Mouse events and other keys are read and dropped, and the question stays open.
 */
#include "screen/abort_confirmation.h"

#include <chrono>

namespace voxthin {
namespace {

// Waiting for the answer sleeps between polls instead of spinning the processor.
constexpr std::chrono::milliseconds AnswerPollInterval{20};

std::uint8_t upperCase(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

}  // namespace

KeepAnswer confirmKeepFile(ScreenLayout& layout, KeySource& keys) {
    layout.showMessageLine(KeepFileQuestion);
    for (;;) {
        const InputEvent event = keys.pollInput();
        if (event.isStop()) {
            return KeepAnswer::Stopped;
        }
        if (event.isNothing()) {
            // Sleeps just when nothing was waiting; a dropped event goes straight to the next
            // poll.
            keys.waitForInput(AnswerPollInterval);
            continue;
        }
        if (!event.isKey()) {
            continue;
        }
        const std::uint8_t answer = upperCase(event.key.character);
        if (answer == 'Y') {
            return KeepAnswer::Keep;
        }
        if (answer == 'N') {
            return KeepAnswer::Delete;
        }
    }
}

}  // namespace voxthin
