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

KeepAnswer confirmKeepFile(ConversionJob& job, ScreenLayout& layout, KeySource& keys,
                           FileAccess& files, const HostFiles& host) {
    layout.showMessageLine(KeepFileQuestion);
    for (;;) {
        const InputEvent event = keys.pollInput();
        if (event.kind == InputEvent::Kind::Nothing) {
            keys.waitForInput(AnswerPollInterval);
            continue;
        }
        if (event.kind != InputEvent::Kind::Key) {
            continue;
        }
        const std::uint8_t answer = upperCase(event.key.character);
        if (answer == 'Y') {
            return {KeepChoice::Keep, 0};
        }
        if (answer == 'N') {
            break;
        }
    }
    files.fileClose(job.targetHandle);
    job.targetHandle = NoFileHandle;
    if (const int error = host.deleteFile(job.targetName); error != 0) {
        return {KeepChoice::DeleteFailed, error};
    }
    job.targetCreated = false;
    layout.showMessageLine(FileDeletedNotice);
    return {KeepChoice::Deleted, 0};
}

}  // namespace voxthin
