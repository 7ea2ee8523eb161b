// Any bytes from the terminal, in any pieces and with any pauses between them: the
// decoder never crashes or stalls, gives no more events than bytes, each key (and each
// key that followed an ESC) has either a character or a scan code, and after a long enough pause it holds nothing back.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/input_decoder.h"
#include "tests/fuzz/fuzz_require.h"

namespace {

using voxthin::fuzzing::require;

// A byte of this value in the input, and the byte after it, stand for a pause of that
// many milliseconds instead of bytes from the terminal.
constexpr std::uint8_t PauseMark = 0xFE;

std::size_t takeEvents(voxthin::InputDecoder& decoder,
                       voxthin::InputDecoder::Clock::time_point now) {
    std::size_t count = 0;
    for (voxthin::InputEvent event = decoder.next(now); !event.isNothing();
         event = decoder.next(now)) {
        if (event.isKey()) {
            require((event.key.character == 0) != (event.key.scanCode == 0));
            const voxthin::Key follower = event.afterEscape;
            require(!event.cameAfterEscape() ||
                    (follower.character == 0) != (follower.scanCode == 0));
        } else {
            require(event.isMouse() && event.mouse.column >= 0 && event.mouse.row >= 0);
        }
        ++count;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    using Clock = voxthin::InputDecoder::Clock;
    voxthin::InputDecoder decoder((data[0] & 1) != 0);
    Clock::time_point now{};
    std::size_t bytesFed = 0;
    std::size_t events = 0;
    std::size_t start = 1;
    for (std::size_t i = 1; i <= size; ++i) {
        const bool pause = i < size && data[i] == PauseMark;
        if (i == size || pause) {
            const std::string_view piece(reinterpret_cast<const char*>(data + start), i - start);
            decoder.feed(piece, now);
            bytesFed += piece.size();
            events += takeEvents(decoder, now);
            if (pause && i + 1 < size) {
                now += std::chrono::milliseconds(data[i + 1]);
                ++i;
            }
            start = i + 1;
        }
    }
    events += takeEvents(decoder, now + voxthin::PasteTimeout + voxthin::EscapeDelay);
    require(events <= bytesFed);
    require(!decoder.holdsBytes());
    require(!decoder.deadline().has_value());
    return 0;
}
