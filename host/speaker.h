#pragma once
// The PC speaker as the closing tone uses it: a square wave from the timer chip's
// channel 2, set by its divisor (1193182 Hz divided by the divisor), switched on and off.
#include <cstdint>

namespace voxthin {

class Speaker {
  public:
    virtual ~Speaker() = default;
    // Starts the tone of `divisor`, or changes to it when a tone sounds already.
    virtual void toneOn(std::uint16_t divisor) = 0;
    virtual void toneOff() = 0;
};

// For hosts without a speaker: the tone's timing stays, the sound is left out.
class SilentSpeaker final : public Speaker {
  public:
    void toneOn(std::uint16_t) override {}
    void toneOff() override {}
};

}  // namespace voxthin
