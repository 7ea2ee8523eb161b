#pragma once
// What the conversion needs from whoever drives it: a place to show its figures, the
// new-rate prompt and the keyboard's ESC. The full-screen program draws them on the
// panel; the batch converter has its own.
#include <cstdint>

namespace voxthin {

class ConversionDisplay {
  public:
    virtual ~ConversionDisplay() = default;
    virtual void showSourceRate(std::int32_t rate) = 0;
    virtual void showFileSize(std::int32_t size) = 0;
    virtual void showCompleted(std::int32_t count) = 0;
};

class RatePrompt {
  public:
    virtual ~RatePrompt() = default;
    // A whole number from 4000 to 23000, as a float.
    virtual float askNewRate() = 0;
};

class EscapePoll {
  public:
    virtual ~EscapePoll() = default;
    // Reads and removes at most `keysAtMost` waiting keys, stopping after ESC; true when
    // one of them was ESC. Must be nearly free when no key waits.
    virtual bool escapePressed(std::int32_t keysAtMost) = 0;
};

class NoEscape final : public EscapePoll {
  public:
    bool escapePressed(std::int32_t) override { return false; }
};

}  // namespace voxthin
