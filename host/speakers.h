#pragma once
// The speaker backends, chosen when the program starts: the Linux console's own
// speaker when the program runs on a virtual console that lets it sound; else a square
// wave of the same notes on the default sound device; else silence. None of them ever
// fails the program or blocks it for longer than a few milliseconds.
#include <memory>

#include "host/speaker.h"

namespace voxthin {

// `terminalFd` is the descriptor of the program's terminal (standard output, say).
std::unique_ptr<Speaker> makeSpeaker(int terminalFd);

// The backends by themselves; each gives nullptr where it cannot sound.
std::unique_ptr<Speaker> makeConsoleSpeaker(int terminalFd);
std::unique_ptr<Speaker> makeSoundDeviceSpeaker();

}  // namespace voxthin
