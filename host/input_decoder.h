#pragma once
// The terminal's input bytes as PC keys and mouse events. The decoder knows the byte
// sequences that terminals in use send, whatever TERM says: CSI sequences read by their
// grammar (ESC [, parameters, a final byte from 0x40 to 0x7E), SS3 (ESC O x), the Linux
// console's ESC [ [ A.., xterm's modifier parameters, rxvt's ^ $ @ finals, the keypad in
// application mode, SGR and X10 mouse reports and bracketed paste. Key strings of the
// terminal description can be added for whatever it sends beyond these.
//
// Only a complete sequence leaves the decoder, as one event: a sequence it does not know
// is swallowed whole and becomes UnknownKey, never ESC followed by its characters. ESC
// followed by a key within EscapeDelay is that key with Alt (the PC's Alt scan code),
// which keeps the key that followed ESC (InputEvent::afterEscape) for the places where
// ESC must not be lost; ESC with nothing after it for EscapeDelay is the Escape key.
// ESC ESC is ESC twice, unless a sequence follows the second ESC (ESC ESC [ A is
// Alt+Up, as rxvt sends it).
//
// Pure: time comes in with the bytes and with each request, so tests need no terminal.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_source.h"

namespace voxthin {

// ESC alone acts after this long without a following byte.
constexpr std::chrono::milliseconds EscapeDelay{25};
// A paste whose end marker did not come within this long is taken as ended.
constexpr std::chrono::milliseconds PasteTimeout{500};

// A key string of the terminal description (terminfo) and the key it stands for.
struct KeyString {
    std::string bytes;
    Key key;
};

class InputDecoder {
  public:
    using Clock = std::chrono::steady_clock;

    // `utf8`: the terminal sends UTF-8; otherwise bytes 128 to 255 are Latin-1.
    explicit InputDecoder(bool utf8 = true) : utf8_(utf8) {}

    // Adds `keyString` unless it starts with no ESC, is ESC alone, or the decoder gives
    // a known key for it already. Gives back whether it was added.
    bool addKeyString(const KeyString& keyString);

    // Bytes that were read at `arrival`.
    void feed(std::string_view bytes, Clock::time_point arrival);
    // The next event, or nothing. `now` decides whether an incomplete sequence has
    // waited long enough to be taken as it stands.
    InputEvent next(Clock::time_point now);
    // When bytes held back now would be taken as they stand; nothing when none are held.
    std::optional<Clock::time_point> deadline() const;
    // True while the start of a sequence waits for its rest (or for EscapeDelay).
    bool holdsBytes() const { return !waiting_.empty(); }

  private:
    enum class Outcome : std::uint8_t { Incomplete, Complete };
    struct Parsed {
        Outcome outcome = Outcome::Incomplete;
        std::size_t length = 0;  // bytes taken, when complete
        InputEvent event{};      // nothing: the bytes are dropped
    };

    void decodeWaiting();
    void takeAsTheyStand();
    Parsed parse(std::string_view bytes, bool timedOut);
    Parsed parseEscape(std::string_view bytes, bool timedOut);
    Parsed parseCsi(std::string_view bytes, bool timedOut);
    Parsed parseSs3(std::string_view bytes, bool timedOut);
    Parsed parseCharacter(std::string_view bytes, bool timedOut) const;
    Parsed parsePaste(std::string_view bytes, bool timedOut);
    std::optional<Parsed> parseKeyString(std::string_view bytes, bool timedOut) const;
    InputEvent mouseEvent(int button, int column, int row, bool released);

    bool utf8_;
    std::vector<KeyString> keyStrings_;
    std::string waiting_;
    std::deque<InputEvent> ready_;
    Clock::time_point lastArrival_{};
    bool inPaste_ = false;
    bool leftButtonDown_ = false;
};

// Every event that `bytes`, arriving at once, give, with the pause of a terminal after
// them (a lone ESC at the end is the Escape key).
std::vector<InputEvent> decodeInput(std::string_view bytes, bool utf8 = true);

}  // namespace voxthin
