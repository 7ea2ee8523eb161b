#pragma once
// What the conversion needs from whoever drives it: a place to show its figures and the
// keyboard's ESC. The full-screen program draws them on the panel; the batch converter
// has its own.
#include <cstdint>

namespace voxthin {

class ConversionDisplay {
  public:
    virtual ~ConversionDisplay() = default;
    virtual void showSourceRate(std::int32_t rate) = 0;
    virtual void showFileSize(std::int32_t size) = 0;
    virtual void showCompleted(std::int32_t count) = 0;
};

// What a look at the keyboard between chunks found.
enum class ConversionKeys {
    None,    // go on
    Escape,  // the user stopped the conversion
    Stop,    // the program is to end (a termination signal, a lost terminal)
};

class EscapePoll {
  public:
    virtual ~EscapePoll() = default;
    // Reads and removes at most `keysAtMost` waiting keys, stopping after ESC. Must be
    // nearly free when no key waits.
    virtual ConversionKeys pollKeys(std::int32_t keysAtMost) = 0;
};

class NoEscape final : public EscapePoll {
  public:
    ConversionKeys pollKeys(std::int32_t) override { return ConversionKeys::None; }
};

}  // namespace voxthin
