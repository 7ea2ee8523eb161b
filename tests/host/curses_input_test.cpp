/*
 * Feeds raw terminal bytes through curses and compares the key and mouse events that come out with
 * those a PC program expects. Most cases name a terminal type, the bytes and the events, and
 * KeyDecoding::check runs them through decodeTerminalBytes under a UTF-8 locale. The last test
 * needs neither a terminal nor that locale, as it hands single values straight to
 * keyOfCursesInput. Because the terminal descriptions come from the system, the same key may have
 * different bytes from one type to the next.
 */
#include "host/curses_input.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

// Curses keeps the record it made for a terminal type it could not set up (newterm
// fails without freeing it); that is the library's, not ours, so the leak checker of
// the sanitizer build is told to let it be.
extern "C" const char* __lsan_default_suppressions() {
    // The sanitizer runtime finds this function by its name, which is why it has C linkage and
    // stands outside the namespaces. The text is a list of rules, one to a line.
    return "leak:new_prescr\n";
}

namespace voxthin {
namespace {

InputEvent key(std::uint8_t character) {
    return InputEvent::ofKey(Key::ofCharacter(character));
}
InputEvent scan(std::uint8_t code) {
    return InputEvent::ofKey(Key::ofScanCode(code));
}
InputEvent mouse(MouseAction action, int column, int row) {
    return InputEvent::ofMouse(MouseEvent{action, column, row});
}

// Turns events into text for failure messages. Characters are given as numbers so that control
// keys stay readable: a typed x reads key(120,0).
std::string describe(const std::vector<InputEvent>& events) {
    std::string text;
    for (const InputEvent& e : events) {
        if (e.isKey()) {
            text += "key(" + std::to_string(e.key.character) + "," +
                    std::to_string(e.key.scanCode) + ") ";
        } else if (e.isMouse()) {
            text += "mouse(" + std::to_string(static_cast<int>(e.mouse.action)) + "," +
                    std::to_string(e.mouse.column) + "," + std::to_string(e.mouse.row) + ") ";
        } else {
            text += "nothing ";
        }
    }
    return text;
}

struct DecodingCase {
    const char* terminal;
    std::string bytes;
    std::vector<InputEvent> expected;
};

class KeyDecoding : public ::testing::Test {
  protected:
    // Curses turns UTF-8 input into characters only under a UTF-8 locale, as the
    // terminal backend sets it from the environment.
    void SetUp() override {
        // Without this locale the multi-byte cases could not pass whatever the decoder did, so the
        // tests are skipped instead of failed.
        if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
            GTEST_SKIP() << "no C.UTF-8 locale";
        }
    }
    // The locale belongs to the whole process, so it goes back to "C", the one a program starts
    // with, before another test runs.
    void TearDown() override { std::setlocale(LC_CTYPE, "C"); }

    static void check(const DecodingCase& c) {
        const std::vector<InputEvent> decoded = decodeTerminalBytes(c.bytes, c.terminal);
        EXPECT_EQ(decoded, c.expected)
            << c.terminal << " bytes \"" << c.bytes << "\" gave " << describe(decoded);
    }
};

TEST_F(KeyDecoding, XtermSequencesBecomePcKeys) {
    const char* xterm = "xterm-256color";
    // The lone "\033" counts as the Escape key because nothing follows it, while the same byte in
    // front of "OD" is part of the Left key. Both "\177" and "\b" have to give Backspace, since
    // terminals differ in what that key sends. In sequences like "\033[1;5D" the 5 is xterm's mark
    // for Ctrl.
    const DecodingCase cases[] = {
        {xterm, "\033OD", {scan(ScanCode::Left)}},
        {xterm, "\033OC", {scan(ScanCode::Right)}},
        {xterm, "\033OA", {scan(ScanCode::Up)}},
        {xterm, "\033OB", {scan(ScanCode::Down)}},
        {xterm, "\033OH", {scan(ScanCode::Home)}},
        {xterm, "\033OF", {scan(ScanCode::End)}},
        {xterm, "\033[2~", {scan(ScanCode::Ins)}},
        {xterm, "\033[3~", {scan(ScanCode::Del)}},
        {xterm, "\033[5~", {scan(ScanCode::PgUp)}},
        {xterm, "\033[6~", {scan(ScanCode::PgDn)}},
        {xterm, "\033OP", {scan(ScanCode::F1)}},
        {xterm, "\033[15~", {scan(0x3F)}},  // F5
        {xterm, "\033[21~", {scan(ScanCode::F10)}},
        {xterm, "\033[Z", {scan(ScanCode::ShiftTab)}},
        {xterm, "\033[1;5D", {scan(ScanCode::CtrlLeft)}},
        {xterm, "\033[1;5C", {scan(ScanCode::CtrlRight)}},
        {xterm, "\033[1;5F", {scan(ScanCode::CtrlEnd)}},
        {xterm, "\177", {key(KeyCharacter::Backspace)}},
        {xterm, "\b", {key(KeyCharacter::Backspace)}},
        {xterm, "\r", {key(KeyCharacter::Enter)}},
        {xterm, "\t", {key(KeyCharacter::Tab)}},
        {xterm, "\033", {key(KeyCharacter::Escape)}},
        {xterm, "a~ ", {key('a'), key('~'), key(' ')}},
        // ESC and a byte that starts no key sequence: the two keys, as typed.
        {xterm, "x\033OD\033x", {key('x'), scan(ScanCode::Left), key(27), key('x')}},
    };
    for (const DecodingCase& c : cases) {
        check(c);
    }
}

TEST_F(KeyDecoding, Utf8CharactersBecomeCodePage437Bytes) {
    const char* xterm = "xterm-256color";
    // The euro sign and the A are separate literals because A is a hex digit: written together,
    // "\xACA" would be read as one escape. That case also shows that a character without a byte is
    // dropped alone and the key after it still arrives.
    const DecodingCase cases[] = {
        {xterm, "\xC3\xA9", {key(0x82)}},  // é
        {xterm,
         "\xC3\x9C"
         "\xC3\xB1",
         {key(0x9A), key(0xA4)}},     // Ü ñ
        {xterm, "\xE2\x82\xAC", {}},  // € has no byte: nothing
        {xterm,
         "\xE2\x82\xAC"
         "A",
         {key('A')}},
    };
    for (const DecodingCase& c : cases) {
        check(c);
    }
}

TEST_F(KeyDecoding, OtherTerminalsUseTheirOwnDescriptions) {
    // Left is "\033[D" here on linux but "\033OD" on xterm, and Home is "\033[1~" instead of
    // "\033OH", so no single table of sequences would do.
    const DecodingCase cases[] = {
        {"linux", "\033[D", {scan(ScanCode::Left)}},
        {"linux", "\033[1~", {scan(ScanCode::Home)}},
        {"linux", "\033[4~", {scan(ScanCode::End)}},
        {"linux", "\033[[A", {scan(ScanCode::F1)}},
        {"tmux-256color", "\033[1~", {scan(ScanCode::Home)}},
        {"tmux-256color", "\033[4~", {scan(ScanCode::End)}},
        {"tmux-256color", "\033[1;5D", {scan(ScanCode::CtrlLeft)}},
        // screen's description lacks the modified keys; xterm's form is accepted.
        {"screen", "\033[1;5C", {scan(ScanCode::CtrlRight)}},
        {"screen", "\033[1;5F", {scan(ScanCode::CtrlEnd)}},
    };
    for (const DecodingCase& c : cases) {
        check(c);
    }
}

TEST_F(KeyDecoding, MouseReportsBecomeScreenCells) {
    const char* xterm = "xterm-256color";  // SGR reports: button;column;row, 1-based
    // Reports count from 1 and events from 0, so 10;5 becomes column 9, row 4. Adding 32 to the
    // button number marks movement with the button held, hence Drag, and a final small m in place
    // of M means release.
    const DecodingCase cases[] = {
        {xterm, "\033[<0;10;5M", {mouse(MouseAction::Press, 9, 4)}},
        {xterm,
         "\033[<0;10;5M\033[<32;12;5M\033[<0;12;5m",
         {mouse(MouseAction::Press, 9, 4), mouse(MouseAction::Drag, 11, 4),
          mouse(MouseAction::Release, 11, 4)}},
    };
    for (const DecodingCase& c : cases) {
        check(c);
    }
}

TEST_F(KeyDecoding, UnknownTerminalTypeGivesNothing) {
    // Here curses cannot set up the terminal, the situation that the leak rule above is meant for.
    // The result must be an empty list even though the byte is an ordinary letter.
    EXPECT_TRUE(decodeTerminalBytes("a", "no-such-terminal-type").empty());
}

TEST(KeyOfCursesInput, CharactersWithoutAKeyCode) {
    const ModifiedKeyCodes none;
    // The smiley does have a picture in the code page, at byte 1, but giving that byte would turn
    // a typed character into a control key, so the answer is nothing. Enter passes through as 13,
    // while 127 is changed to the PC's Backspace.
    const std::pair<std::uint32_t, InputEvent> cases[] = {
        {'a', key('a')},
        {13, key(13)},
        {127, key(KeyCharacter::Backspace)},
        {0, InputEvent::nothing()},
        {0xE9, key(0x82)},  // é from a Latin-1 terminal, or as a code point
        {0x263A, InputEvent::nothing()},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(keyOfCursesInput(false, value, none), expected) << value;
    }
}

}  // namespace
}  // namespace voxthin
