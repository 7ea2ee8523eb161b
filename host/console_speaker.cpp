// The Linux virtual console's speaker: its tone ioctl takes the timer divisor itself.
#include <linux/kd.h>
#include <sys/ioctl.h>

#include "host/speakers.h"

namespace voxthin {
namespace {

class ConsoleSpeaker final : public Speaker {
  public:
    explicit ConsoleSpeaker(int fd) : fd_(fd) {}
    ~ConsoleSpeaker() override { toneOff(); }
    // A failing ioctl only means no sound; the timing of the notes stays.
    void toneOn(std::uint16_t divisor) override {
        (void)ioctl(fd_, KIOCSOUND, static_cast<unsigned long>(divisor));
    }
    void toneOff() override { (void)ioctl(fd_, KIOCSOUND, 0UL); }

  private:
    int fd_;
};

}  // namespace

std::unique_ptr<Speaker> makeConsoleSpeaker(int terminalFd) {
    // Only a virtual console answers KDGETMODE; and only a user it lets sound gets
    // KIOCSOUND through (the owner of the console, or one with the capability).
    int mode = 0;
    if (ioctl(terminalFd, KDGETMODE, &mode) != 0) {
        return nullptr;
    }
    if (ioctl(terminalFd, KIOCSOUND, 0UL) != 0) {
        return nullptr;
    }
    return std::make_unique<ConsoleSpeaker>(terminalFd);
}

std::unique_ptr<Speaker> makeSpeaker(int terminalFd) {
    if (auto console = makeConsoleSpeaker(terminalFd)) {
        return console;
    }
    if (auto device = makeSoundDeviceSpeaker()) {
        return device;
    }
    return std::make_unique<SilentSpeaker>();
}

}  // namespace voxthin
