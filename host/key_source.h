#pragma once
// Keyboard and mouse input in PC terms: a key is a character, or a zero character and
// the PC scan code of a key that has no character (the arrows, F1, ...).
#include <chrono>
#include <cstdint>
#include <string>

namespace voxthin {

// PC scan codes of the keys without a character.
namespace ScanCode {
constexpr std::uint8_t ShiftTab = 0x0F;
constexpr std::uint8_t F1 = 0x3B;  // F1 to F10 are 0x3B to 0x44
constexpr std::uint8_t F10 = 0x44;
constexpr std::uint8_t Home = 0x47;
constexpr std::uint8_t Up = 0x48;
constexpr std::uint8_t PgUp = 0x49;
constexpr std::uint8_t Left = 0x4B;
constexpr std::uint8_t Right = 0x4D;
constexpr std::uint8_t End = 0x4F;
constexpr std::uint8_t Down = 0x50;
constexpr std::uint8_t PgDn = 0x51;
constexpr std::uint8_t Ins = 0x52;
constexpr std::uint8_t Del = 0x53;
constexpr std::uint8_t CtrlLeft = 0x73;
constexpr std::uint8_t CtrlRight = 0x74;
constexpr std::uint8_t CtrlEnd = 0x75;
constexpr std::uint8_t CtrlPgDn = 0x76;
constexpr std::uint8_t CtrlHome = 0x77;
constexpr std::uint8_t CtrlPgUp = 0x84;
constexpr std::uint8_t F11 = 0x85;
constexpr std::uint8_t F12 = 0x86;
// A key sequence that the terminal sent and the program does not know. No PC key has
// this code, so no dialog gives it a meaning of its own.
constexpr std::uint8_t UnknownKey = 0xFF;
}  // namespace ScanCode

// Characters of keys that the dialogs treat specially.
namespace KeyCharacter {
constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t Tab = 9;
constexpr std::uint8_t Enter = 13;
constexpr std::uint8_t Escape = 27;
}  // namespace KeyCharacter

struct Key {
    // The key's code page 437 character; 0 for a key without one.
    std::uint8_t character = 0;
    // For a key without a character its PC scan code; 0 for a key with a character.
    std::uint8_t scanCode = 0;

    static constexpr Key ofCharacter(std::uint8_t c) { return Key{c, 0}; }
    static constexpr Key ofScanCode(std::uint8_t s) { return Key{0, s}; }

    constexpr bool hasCharacter() const { return character != 0; }
    // The field editor's key word: the character, or the scan code times 256.
    constexpr std::uint16_t code() const {
        return hasCharacter() ? character : static_cast<std::uint16_t>(scanCode * 256);
    }
    // The key as the keyboard read that does not wait gives it: one character, or two
    // (a zero byte, then the scan code).
    std::string text() const {
        return hasCharacter() ? std::string(1, static_cast<char>(character))
                              : std::string{'\0', static_cast<char>(scanCode)};
    }

    friend constexpr bool operator==(Key a, Key b) {
        return a.character == b.character && a.scanCode == b.scanCode;
    }
    friend constexpr bool operator!=(Key a, Key b) { return !(a == b); }
};

// The left mouse button: pressed, moved while held, released.
enum class MouseAction : std::uint8_t { Press, Drag, Release };

struct MouseEvent {
    MouseAction action = MouseAction::Press;
    int column = 0;  // 0-based screen cell
    int row = 0;

    friend bool operator==(const MouseEvent& a, const MouseEvent& b) {
        return a.action == b.action && a.column == b.column && a.row == b.row;
    }
};

struct InputEvent {
    // Stop: the program is to end (a termination signal arrived, or the terminal cannot
    // be used). Every poll gives it from then on; a dialog or loop that sees it returns.
    enum class Kind : std::uint8_t { Nothing, Key, Mouse, Stop };

    Kind kind = Kind::Nothing;
    Key key{};           // when kind is Key
    MouseEvent mouse{};  // when kind is Mouse
    // For a key that came as ESC and another key together, as terminals send Alt with a
    // key: that other key, while `key` is the Alt key they stand for. Key{} otherwise.
    // Where a lost ESC would cost the user, the two are taken apart again
    // (EscapeFirstKeys); elsewhere the Alt key counts.
    Key afterEscape{};

    static InputEvent nothing() { return InputEvent{}; }
    static InputEvent ofKey(Key k) { return InputEvent{Kind::Key, k, MouseEvent{}, Key{}}; }
    // Alt with a key, read from ESC and `follower` together.
    static InputEvent ofEscapeAnd(Key alt, Key follower) {
        return InputEvent{Kind::Key, alt, MouseEvent{}, follower};
    }
    static InputEvent ofMouse(MouseEvent m) { return InputEvent{Kind::Mouse, Key{}, m, Key{}}; }
    static InputEvent stop() { return InputEvent{Kind::Stop, Key{}, MouseEvent{}, Key{}}; }

    bool isNothing() const { return kind == Kind::Nothing; }
    bool isKey() const { return kind == Kind::Key; }
    bool isMouse() const { return kind == Kind::Mouse; }
    bool isStop() const { return kind == Kind::Stop; }
    bool cameAfterEscape() const { return isKey() && afterEscape != Key{}; }

    friend bool operator==(const InputEvent& a, const InputEvent& b) {
        return a.kind == b.kind &&
               (a.kind != Kind::Key || (a.key == b.key && a.afterEscape == b.afterEscape)) &&
               (a.kind != Kind::Mouse || a.mouse == b.mouse);
    }
};

class KeySource {
  public:
    virtual ~KeySource() = default;
    // The next waiting key or mouse event, or nothing; never waits.
    virtual InputEvent pollInput() = 0;
    // Sleeps until input may be waiting, or for about `limit` at most, so that a polling
    // loop does not spin the processor. It may return early; it consumes nothing.
    virtual void waitForInput(std::chrono::milliseconds limit) { (void)limit; }
};

// The keys of another source with ESC never lost in a burst: a key that came as ESC and
// another key together is given as ESC, then that key, as a PC's keyboard buffer would
// hold them. For where ESC must act however fast the next key follows it (the conversion
// and the question after it); there Alt with a character means nothing anyway. Alt keys
// that terminals send as one sequence (Alt+Up as ESC [ 1 ; 3 A or ESC ESC [ A) stay.
class EscapeFirstKeys final : public KeySource {
  public:
    // `keys` must outlive this source.
    explicit EscapeFirstKeys(KeySource& keys) : keys_(keys) {}

    InputEvent pollInput() override {
        if (held_ != Key{}) {
            const Key next = held_;
            held_ = Key{};
            return InputEvent::ofKey(next);
        }
        const InputEvent event = keys_.pollInput();
        if (!event.cameAfterEscape()) {
            return event;
        }
        held_ = event.afterEscape;
        return InputEvent::ofKey(Key::ofCharacter(KeyCharacter::Escape));
    }
    void waitForInput(std::chrono::milliseconds limit) override {
        if (held_ == Key{}) {
            keys_.waitForInput(limit);
        }
    }

  private:
    KeySource& keys_;
    Key held_{};  // the key that followed a given ESC; Key{} when none waits
};

}  // namespace voxthin
