/*
 * Checks which key and mouse events the input decoder gives for the bytes that terminals send.
 * Most tests are tables: checkAll passes the bytes of each row to decodeInput and compares the
 * whole list of events, so an extra event fails a row just as a wrong one does. The last tests
 * feed an InputDecoder themselves, because their subject is time, added key strings or bytes split
 * between reads. They pass made-up time points to feed and next, so nothing here sleeps.
 */
#include "host/input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace voxthin {
namespace {

using Events = std::vector<InputEvent>;
using Clock = InputDecoder::Clock;

// Characters are bytes of the PC's code page, not Unicode: é is expected as 0x82, although its
// code point is 0xE9.
InputEvent key(std::uint8_t character) {
    return InputEvent::ofKey(Key::ofCharacter(character));
}
InputEvent scan(std::uint8_t code) {
    return InputEvent::ofKey(Key::ofScanCode(code));
}
// Column and row count from 0, while the terminals' reports count from 1.
InputEvent mouse(MouseAction action, int column, int row) {
    return InputEvent::ofMouse(MouseEvent{action, column, row});
}
// One such event stands for a whole sequence that has no key, however many bytes the sequence had.
const InputEvent Unknown = scan(ScanCode::UnknownKey);
const InputEvent Escape = key(KeyCharacter::Escape);
// Alt with a key as ESC and that key together: the PC's Alt key, which still knows the
// character that followed ESC.
InputEvent alt(std::uint8_t code, std::uint8_t follower) {
    // Alt+a and Alt+A share one scan code, so it is the follower that tells them apart.
    return InputEvent::ofEscapeAnd(Key::ofScanCode(code), Key::ofCharacter(follower));
}

// Gives the numbers in decimal, so the scan code 0x3F of F5 appears as 63 in a failure message.
std::string describe(const Events& events) {
    std::string text;
    for (const InputEvent& e : events) {
        if (e.isKey()) {
            text += "key(" + std::to_string(e.key.character) + "," +
                    std::to_string(e.key.scanCode);
            if (e.cameAfterEscape()) {
                text += " after ESC: " + std::to_string(e.afterEscape.character) + "," +
                        std::to_string(e.afterEscape.scanCode);
            }
            text += ") ";
        } else if (e.isMouse()) {
            text += "mouse(" + std::to_string(static_cast<int>(e.mouse.action)) + "," +
                    std::to_string(e.mouse.column) + "," + std::to_string(e.mouse.row) + ") ";
        } else {
            // Reached by an event that is neither key nor mouse, so that it still shows in the
            // message.
            text += "nothing ";
        }
    }
    return text;
}

// Makes the control bytes of a row visible, since a raw ESC in a failure message would be acted on
// by the terminal that shows it.
std::string printable(const std::string& bytes) {
    std::string text;
    for (char c : bytes) {
        if (c == '\033') {
            text += "ESC ";
        } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            text += "\\x" + std::to_string(static_cast<unsigned char>(c)) + " ";
        } else {
            text += c;
        }
    }
    return text;
}

// An empty expected list means that the bytes have to vanish without an event. Literals become
// strings up to their first NUL, so a row with a NUL byte would need a string built with its
// length.
struct DecodingCase {
    std::string bytes;  // arriving at once, then a pause
    Events expected;
};

// EXPECT_EQ lets the loop go on after a failure, so one run reports all wrong rows of a table. The
// terminal's name serves as a label in the message and does not influence the decoding.
void checkAll(const char* terminal, const std::vector<DecodingCase>& cases) {
    for (const DecodingCase& c : cases) {
        const Events decoded = decodeInput(c.bytes);
        EXPECT_EQ(decoded, c.expected)
            << terminal << ": " << printable(c.bytes) << " gave " << describe(decoded);
    }
}

// PC scan codes the tables below expect, named as the keyboard names them.
namespace Pc {
constexpr std::uint8_t F5 = 0x3F;
constexpr std::uint8_t ShiftF1 = 0x54;
constexpr std::uint8_t CtrlF1 = 0x5E;
constexpr std::uint8_t AltF1 = 0x68;
// F1 to F10 have consecutive codes under each modifier: Alt+F1 is 0x68, and nine further on is
// 0x71.
constexpr std::uint8_t AltF10 = 0x71;
// With Alt, the cursor keys have their plain code plus 0x50: Up is 0x48 and gives 0x98, End is
// 0x4F and gives 0x9F. The Ctrl codes below follow no such rule.
constexpr std::uint8_t AltUp = 0x98;
constexpr std::uint8_t AltLeft = 0x9B;
constexpr std::uint8_t AltEnd = 0x9F;
constexpr std::uint8_t CtrlUp = 0x8D;
constexpr std::uint8_t CtrlDown = 0x91;
constexpr std::uint8_t CtrlIns = 0x92;
constexpr std::uint8_t ShiftF11 = 0x87;
constexpr std::uint8_t Centre = 0x4C;
// The codes of letters follow the place of the key on the keyboard, not the alphabet: the row of Q
// starts at 0x10, that of A at 0x1E and that of Z at 0x2C.
constexpr std::uint8_t AltA = 0x1E;
constexpr std::uint8_t AltM = 0x32;
constexpr std::uint8_t AltN = 0x31;
constexpr std::uint8_t AltQ = 0x10;
constexpr std::uint8_t AltP = 0x19;
constexpr std::uint8_t AltX = 0x2D;
constexpr std::uint8_t AltZ = 0x2C;
constexpr std::uint8_t AltO = 0x18;
constexpr std::uint8_t AltLeftBracket = 0x1A;
// The top row counts on from 1 as the keys lie, so 0 comes after 9: 0x78 + 8 is Alt+9, then 0x81
// is Alt+0, 0x82 minus and 0x83 equals.
constexpr std::uint8_t Alt1 = 0x78;
constexpr std::uint8_t Alt9 = 0x80;
constexpr std::uint8_t Alt0 = 0x81;
constexpr std::uint8_t AltMinus = 0x82;
constexpr std::uint8_t AltEquals = 0x83;
constexpr std::uint8_t AltSlash = 0x35;
constexpr std::uint8_t AltBackspace = 0x0E;
constexpr std::uint8_t AltEnter = 0x1C;
constexpr std::uint8_t AltTab = 0xA5;
}  // namespace Pc

// In a mouse report, 32 added to the button means movement: 32 is a drag with the left button, and
// 35 is 32 + 3, movement with no button, which gives no event. In SGR reports the final letter
// tells a press (M) from a release (m). An X10 release carries 3 instead of a button, so it counts
// only after a press. Its bytes have 32 added: the column byte 052 is 42, less 32 is 10, and
// counted from 0 is 9.
TEST(InputDecoder, Xterm) {
    // The paste row shows that ESC inside a paste does not turn the following b into Alt+b, and
    // that the x after the closing sequence is an ordinary key again.
    checkAll("xterm", {
                          {"\033[A", {scan(ScanCode::Up)}},
                          {"\033[B", {scan(ScanCode::Down)}},
                          {"\033[C", {scan(ScanCode::Right)}},
                          {"\033[D", {scan(ScanCode::Left)}},
                          {"\033OA", {scan(ScanCode::Up)}},  // cursor keys in application mode
                          {"\033OD", {scan(ScanCode::Left)}},
                          {"\033[H", {scan(ScanCode::Home)}},
                          {"\033[F", {scan(ScanCode::End)}},
                          {"\033OH", {scan(ScanCode::Home)}},
                          {"\033OF", {scan(ScanCode::End)}},
                          {"\033[2~", {scan(ScanCode::Ins)}},
                          {"\033[3~", {scan(ScanCode::Del)}},
                          {"\033[5~", {scan(ScanCode::PgUp)}},
                          {"\033[6~", {scan(ScanCode::PgDn)}},
                          {"\033OP", {scan(ScanCode::F1)}},
                          {"\033OS", {scan(0x3E)}},  // F4
                          {"\033[15~", {scan(Pc::F5)}},
                          {"\033[21~", {scan(ScanCode::F10)}},
                          {"\033[23~", {scan(ScanCode::F11)}},
                          {"\033[24~", {scan(ScanCode::F12)}},
                          {"\033[Z", {scan(ScanCode::ShiftTab)}},
                          {"\177", {key(KeyCharacter::Backspace)}},
                          {"\b", {key(KeyCharacter::Backspace)}},
                          {"\r", {key(KeyCharacter::Enter)}},
                          {"\t", {key(KeyCharacter::Tab)}},
                          {"\001", {key(1)}},  // Ctrl+A, as the PC gives it
                          {"a~ Z", {key('a'), key('~'), key(' '), key('Z')}},
                          {"x\033OD", {key('x'), scan(ScanCode::Left)}},
                          // SGR mouse reports: button;column;row, 1-based.
                          {"\033[<0;10;5M", {mouse(MouseAction::Press, 9, 4)}},
                          {"\033[<0;10;5M\033[<32;12;5M\033[<0;12;5m",
                           {mouse(MouseAction::Press, 9, 4), mouse(MouseAction::Drag, 11, 4),
                            mouse(MouseAction::Release, 11, 4)}},
                          {"\033[<2;10;5M\033[<2;10;5m\033[<64;3;3M", {}},  // right button, wheel
                          {"\033[<35;10;5M", {}},  // moving without a button
                          // X10 reports: ESC [ M, then button, column and row + 32.
                          {"\033[M\040\052\045\033[M\100\054\045\033[M\043\054\045",
                           {mouse(MouseAction::Press, 9, 4), mouse(MouseAction::Drag, 11, 4),
                            mouse(MouseAction::Release, 11, 4)}},
                          {"\033[M\043\054\045", {}},  // a release without a press
                          // A paste is typed; its line breaks and ESC are left out.
                          {"\033[200~a.voc\r\n\033b\033[201~x",
                           {key('a'), key('.'), key('v'), key('o'), key('c'), key('b'), key('x')}},
                      });
}

// The parameter after the semicolon is 1 plus a sum of modifiers: Shift 1, Alt 2, Ctrl 4, Meta 8.
// So 5 is Ctrl, 3 is Alt, 9 is Meta, and 7 is 1 + 2 + 4, Alt with Ctrl, where Alt wins. Keys that
// end in a letter have 1 as their first parameter; those that end in a tilde have their own number
// there, as 21 for F10.
TEST(InputDecoder, XtermWithModifiers) {
    checkAll("xterm",
             {
                 {"\033[1;5D", {scan(ScanCode::CtrlLeft)}},
                 {"\033[1;5C", {scan(ScanCode::CtrlRight)}},
                 {"\033[1;5F", {scan(ScanCode::CtrlEnd)}},
                 {"\033[1;5H", {scan(ScanCode::CtrlHome)}},
                 {"\033[5;5~", {scan(ScanCode::CtrlPgUp)}},
                 {"\033[6;5~", {scan(ScanCode::CtrlPgDn)}},
                 {"\033[1;5A", {scan(Pc::CtrlUp)}},
                 {"\033[1;5B", {scan(Pc::CtrlDown)}},
                 {"\033[2;5~", {scan(Pc::CtrlIns)}},
                 {"\033[1;2P", {scan(Pc::ShiftF1)}},
                 {"\033[1;5P", {scan(Pc::CtrlF1)}},
                 {"\033[1;3P", {scan(Pc::AltF1)}},
                 {"\033[21;3~", {scan(Pc::AltF10)}},
                 {"\033[23;2~", {scan(Pc::ShiftF11)}},
                 {"\033[1;2D", {scan(ScanCode::Left)}},  // Shift leaves the arrows as they are
                 {"\033[1;3A", {scan(Pc::AltUp)}},
                 {"\033[1;9D", {scan(Pc::AltLeft)}},  // Meta counts as Alt
                 {"\033[1;7F", {scan(Pc::AltEnd)}},   // Ctrl+Alt: Alt
                 {"\033[1;3E", {Unknown}},            // Alt+keypad 5 has no PC code
             });
}

// The console sends F1 to F5 with a second bracket. That bracket must not end the sequence, or the
// letter after it would arrive as a typed character; the last row checks that this also holds for
// a letter without a key.
TEST(InputDecoder, LinuxConsole) {
    checkAll("linux", {
                          {"\033[[A", {scan(ScanCode::F1)}},
                          {"\033[[E", {scan(Pc::F5)}},
                          {"\033[17~", {scan(0x40)}},  // F6
                          {"\033[1~", {scan(ScanCode::Home)}},
                          {"\033[4~", {scan(ScanCode::End)}},
                          {"\033[G", {scan(Pc::Centre)}},
                          {"\033[D", {scan(ScanCode::Left)}},
                          {"\033[[Z", {Unknown}},
                      });
}

// F1 to F4 come here as numbers from 11 on, so 14 is F4, while xterm sends them as ESC O and a
// letter.
TEST(InputDecoder, PuttyDefaults) {
    checkAll("PuTTY", {
                          {"\033[1~", {scan(ScanCode::Home)}},
                          {"\033[4~", {scan(ScanCode::End)}},
                          {"\033[11~", {scan(ScanCode::F1)}},
                          {"\033[14~", {scan(0x3E)}},  // F4
                          {"\033OD", {scan(ScanCode::Left)}},
                          {"\033[3~", {scan(ScanCode::Del)}},
                          {"\177", {key(KeyCharacter::Backspace)}},
                      });
}

// The modifier is in the last byte instead of a parameter: ^ is Ctrl, $ is Shift, and a small
// letter is a Ctrl arrow after ESC O but a Shift arrow after ESC [. With two ESC in a row the
// decoder has to see what follows the second before it can tell Alt with a sequence from an Escape
// key.
TEST(InputDecoder, Rxvt) {
    checkAll("rxvt", {
                         {"\033[7~", {scan(ScanCode::Home)}},
                         {"\033[8~", {scan(ScanCode::End)}},
                         {"\033[7^", {scan(ScanCode::CtrlHome)}},
                         {"\033[8^", {scan(ScanCode::CtrlEnd)}},
                         {"\033[5^", {scan(ScanCode::CtrlPgUp)}},
                         {"\033[2$", {scan(ScanCode::Ins)}},  // Shift+Ins
                         {"\033[11^", {scan(Pc::CtrlF1)}},
                         {"\033Od", {scan(ScanCode::CtrlLeft)}},
                         {"\033Oc", {scan(ScanCode::CtrlRight)}},
                         {"\033[d", {scan(ScanCode::Left)}},  // Shift+Left
                         {"\033\033[A", {scan(Pc::AltUp)}},   // Alt is ESC before the sequence
                         {"\033\033[8~", {scan(Pc::AltEnd)}},
                         {"\033\033OP", {scan(Pc::AltF1)}},
                     });
}

// The forms are mixed here: a lone 1 before the tilde means Home, while the 1 in the Ctrl+Left
// sequence names no key.
TEST(InputDecoder, TmuxAndScreen) {
    checkAll("tmux, screen", {
                                 {"\033[1~", {scan(ScanCode::Home)}},
                                 {"\033[4~", {scan(ScanCode::End)}},
                                 {"\033OA", {scan(ScanCode::Up)}},
                                 {"\033[1;5D", {scan(ScanCode::CtrlLeft)}},
                                 {"\033OP", {scan(ScanCode::F1)}},
                                 {"\033[15~", {scan(Pc::F5)}},
                             });
}

// Each letter that gives a character lies 0x40 above it: p is 0x70 and gives 0, which is 0x30; k
// is 0x6B and gives +, which is 0x2B; M is 0x4D and gives 0x0D, Enter. The E of the centre key is
// an exception, as it gives a scan code.
TEST(InputDecoder, KeypadInApplicationMode) {
    checkAll("keypad", {
                           {"\033Op\033Oq\033Or\033Os\033Ot\033Ou\033Ov\033Ow\033Ox\033Oy",
                            {key('0'), key('1'), key('2'), key('3'), key('4'), key('5'), key('6'),
                             key('7'), key('8'), key('9')}},
                           {"\033OM", {key(KeyCharacter::Enter)}},
                           {"\033Ok\033Om\033Oj\033On\033Oo",
                            {key('+'), key('-'), key('*'), key('.'), key('/')}},
                           {"\033Ox\033Op\033Op\033Op\033OM",
                            {key('8'), key('0'), key('0'), key('0'), key(KeyCharacter::Enter)}},
                           {"\033OE", {scan(Pc::Centre)}},
                       });
}

// The bytes ESC O and ESC [ also begin longer sequences, so they become Alt keys only once a pause
// shows that nothing follows. The two bytes of é are joined into one character first, and that
// character is the follower. Ctrl+X is byte 030, which is 0x18; with ESC before it the scan code
// is that of Alt+X, and the follower stays the control character.
TEST(InputDecoder, AltKeysAreThePcsAltScanCodes) {
    // An octal escape takes three digits at most, so "\0331" is ESC and the character 1.
    checkAll("Alt",
             {
                 {"\033a", {alt(Pc::AltA, 'a')}},
                 {"\033A", {alt(Pc::AltA, 'A')}},
                 {"\033x", {alt(Pc::AltX, 'x')}},
                 {"\033X", {alt(Pc::AltX, 'X')}},
                 {"\033n", {alt(Pc::AltN, 'n')}},
                 {"\033q\033p\033z\033m",
                  {alt(Pc::AltQ, 'q'), alt(Pc::AltP, 'p'), alt(Pc::AltZ, 'z'), alt(Pc::AltM, 'm')}},
                 {"\0331", {alt(Pc::Alt1, '1')}},
                 {"\0339", {alt(Pc::Alt9, '9')}},
                 {"\0330", {alt(Pc::Alt0, '0')}},
                 {"\033!", {alt(Pc::Alt1, '!')}},  // Alt+Shift+1
                 {"\033-\033=\033/",
                  {alt(Pc::AltMinus, '-'), alt(Pc::AltEquals, '='), alt(Pc::AltSlash, '/')}},
                 {"\033\177", {alt(Pc::AltBackspace, KeyCharacter::Backspace)}},
                 {"\033\r", {alt(Pc::AltEnter, KeyCharacter::Enter)}},
                 {"\033\t", {alt(Pc::AltTab, KeyCharacter::Tab)}},
                 {"\033\030", {alt(Pc::AltX, 0x18)}},  // Ctrl+Alt+X
                 // The PC gives Alt+Space as a blank.
                 {"\033 ", {InputEvent::ofEscapeAnd(Key::ofCharacter(' '), Key::ofCharacter(' '))}},
                 // Alt+é: no PC code.
                 {"\033\xC3\xA9", {InputEvent::ofEscapeAnd(Unknown.key, Key::ofCharacter(0x82))}},
                 {"\033O", {alt(Pc::AltO, 'O')}},  // then a pause
                 {"\033[", {alt(Pc::AltLeftBracket, '[')}},
             });
}

// Alt with a key that terminals send as one sequence is a key of its own, with no key
// after an ESC to take apart.
TEST(InputDecoder, AltInASequenceKeepsNoKeyAfterEscape) {
    for (const char* bytes : {"\033[1;3A", "\033\033[A", "\033\033OP", "\033[21;3~"}) {
        const Events decoded = decodeInput(bytes);
        // ASSERT and not EXPECT, because the lines below read decoded[0], which an empty list does
        // not have.
        ASSERT_EQ(decoded.size(), 1u) << printable(bytes);
        EXPECT_TRUE(decoded[0].isKey()) << printable(bytes);
        EXPECT_FALSE(decoded[0].cameAfterEscape()) << printable(bytes);
    }
}

// An ESC joins what follows it only if that makes a key. Of ESC ESC x, the first is Escape and the
// second makes Alt+x. Before the start of a paste, which is no key, ESC remains a key of its own.
TEST(InputDecoder, EscapeAloneAndTwice) {
    checkAll("ESC", {
                        {"\033", {Escape}},
                        {"\033\033", {Escape, Escape}},
                        {"\033\033x", {Escape, alt(Pc::AltX, 'x')}},
                        {"\033\033[200~", {Escape}},
                        {"x\033", {key('x'), Escape}},
                    });
}

// If the decoder gave up in the middle of a sequence, its remaining bytes would arrive as typed
// characters. So a sequence without a key is read to its final byte and gives one Unknown; CAN or
// a new ESC ends it early, and what comes after is decoded afresh. The row with a hundred digits
// holds a number larger than any built-in integer type can take.
TEST(InputDecoder, UnknownSequencesAreSwallowedWhole) {
    checkAll("unknown", {
                            {"\033[99~", {Unknown}},
                            {"\033[1;5X", {Unknown}},
                            {"\033[?1;2c", {Unknown}},
                            {"\033[38;5;1;2;3;4;5;6;7q", {Unknown}},
                            {"\033[ q", {Unknown}},
                            {"\033Oz", {Unknown}},
                            {"\033[1;5", {Unknown}},                 // cut short by a pause
                            {"\033[1;5\030x", {Unknown, key('x')}},  // CAN cancels
                            {"\033[12\033[A", {Unknown, scan(ScanCode::Up)}},
                            {"\033[" + std::string(100, '1') + "~", {Unknown}},
                            {"\033[99~a", {Unknown, key('a')}},
                        });
}

// C3 A9 carries the bits of 0xE9, é, which is 0x82 on the PC. The A that breaks off a sequence is
// itself kept. Some literals are split before the A because a hex escape takes in all hex digits
// that follow, and A is one.
TEST(InputDecoder, Utf8AndLatin1) {
    checkAll("UTF-8", {
                          {"\xC3\xA9", {key(0x82)}},                     // é
                          {"\xC3\x9C\xC3\xB1", {key(0x9A), key(0xA4)}},  // Ü ñ
                          {"\xE2\x82\xAC", {}},                          // € has no byte
                          {"\xE2\x82\xAC"
                           "A",
                           {key('A')}},
                          {"\xC3"
                           "A",
                           {key('A')}},      // a broken sequence is dropped
                          {"\xC0\x80", {}},  // an overlong NUL
                          {"\xC3", {}},
                      });
    // With false, each byte is a character by itself; read as UTF-8, 0xE9 would open a sequence of
    // three bytes.
    EXPECT_EQ(decodeInput("\xE9", false), Events{key(0x82)});  // é from a Latin-1 terminal
}

TEST(InputDecoder, EscapeWaitsForTheShortDelayOnly) {
    InputDecoder decoder;
    const Clock::time_point start{};
    decoder.feed("\033", start);
    EXPECT_TRUE(decoder.next(start).isNothing());
    // One millisecond before the limit ESC is still held back; at exactly EscapeDelay, below, it
    // is given out.
    EXPECT_TRUE(decoder.next(start + EscapeDelay - std::chrono::milliseconds(1)).isNothing());
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(decoder.deadline().has_value());
    // The deadline counts from the arrival of the ESC; the two calls of next in between have not
    // moved it.
    EXPECT_EQ(*decoder.deadline(), start + EscapeDelay);
    EXPECT_EQ(decoder.next(start + EscapeDelay), Escape);
    EXPECT_FALSE(decoder.deadline().has_value());

    // The rest of a sequence that comes within the delay completes it.
    decoder.feed("\033", start);
    // The gaps of 10 ms have to stay shorter than EscapeDelay, or the ESC would be given out as a
    // key.
    decoder.feed("[1;5", start + std::chrono::milliseconds(10));
    decoder.feed("D", start + std::chrono::milliseconds(20));
    EXPECT_EQ(decoder.next(start + std::chrono::milliseconds(20)), scan(ScanCode::CtrlLeft));

    // ESC, a pause, x: ESC and x, even when the x is read before the ESC is asked for.
    const Clock::time_point later = start + std::chrono::seconds(1);
    decoder.feed("\033", later);
    // Here the 100 ms have to be at least EscapeDelay. Both bytes are waiting when next is called,
    // so the decoder must go by their times of arrival; by their order alone they would be Alt+x.
    decoder.feed("x", later + std::chrono::milliseconds(100));
    EXPECT_EQ(decoder.next(later + std::chrono::milliseconds(100)), Escape);
    EXPECT_EQ(decoder.next(later + std::chrono::milliseconds(100)), key('x'));
    EXPECT_TRUE(decoder.next(later + std::chrono::seconds(1)).isNothing());
}

TEST(InputDecoder, KeyStringsOfTheDescriptionAddWhatItDoesNotKnow) {
    InputDecoder decoder;
    // Known already: kept as they are.
    EXPECT_FALSE(decoder.addKeyString({"\033[1~", Key::ofScanCode(ScanCode::End)}));
    // The result is true only if the string was added. The first string above is offered as End,
    // yet further down it still decodes as Home.
    EXPECT_FALSE(decoder.addKeyString({"\033OP", Key::ofScanCode(ScanCode::F1)}));
    EXPECT_FALSE(decoder.addKeyString({"\177", Key::ofCharacter(KeyCharacter::Backspace)}));
    // A vt52's cursor keys would be Alt+letters; a private sequence would be unknown.
    EXPECT_TRUE(decoder.addKeyString({"\033A", Key::ofScanCode(ScanCode::Up)}));
    EXPECT_TRUE(decoder.addKeyString({"\033[30~", Key::ofScanCode(ScanCode::F12)}));
    EXPECT_TRUE(decoder.addKeyString({"\033[30;2~", Key::ofScanCode(ScanCode::F11)}));
    const Clock::time_point start{};
    // The string for Up takes ESC A away from Alt+A but leaves ESC B as Alt+B. The last sequence
    // is the beginning of two added strings and matches neither, so after the delay it is Unknown
    // and not F12.
    decoder.feed("\033A\033[1~\033[30~\033[30;2~\033B\033[30", start);
    const Events expected = {scan(ScanCode::Up),
                             scan(ScanCode::Home),
                             scan(ScanCode::F12),
                             scan(ScanCode::F11),
                             alt(0x30, 'B'),  // Alt+B
                             Unknown};
    Events decoded;
    // Asking at the end of the delay settles the unfinished sequence too; asked at start, it would
    // still be waiting.
    for (InputEvent e = decoder.next(start + EscapeDelay); !e.isNothing();
         e = decoder.next(start + EscapeDelay)) {
        decoded.push_back(e);
    }
    EXPECT_EQ(decoded, expected) << describe(decoded);
}

TEST(InputDecoder, ASequenceSplitAcrossReadsIsOneKey) {
    // Holds one of each kind: a sequence with parameters, a plain character, a mouse report, a
    // character of two bytes and a keypad key.
    const std::string bytes = "\033[1;5Dx\033[<0;3;4M\xC3\xA9\033OM";
    const Events expected = {scan(ScanCode::CtrlLeft), key('x'), mouse(MouseAction::Press, 2, 3),
                             key(0x82), key(KeyCharacter::Enter)};
    // The 21 bytes give the cuts 1 to 20, so neither part is ever empty.
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        // A new decoder for each cut, so that nothing left over from one cut can reach the next.
        InputDecoder decoder;
        const Clock::time_point start{};
        decoder.feed(bytes.substr(0, cut), start);
        decoder.feed(bytes.substr(cut), start + std::chrono::milliseconds(5));
        Events decoded;
        // The events are asked for long after both reads. ESC alone in the first read must still
        // join the rest, because that came 5 ms later, within the delay.
        for (InputEvent e = decoder.next(start + EscapeDelay * 2); !e.isNothing();
             e = decoder.next(start + EscapeDelay * 2)) {
            decoded.push_back(e);
        }
        EXPECT_EQ(decoded, expected) << "cut at " << cut << ": " << describe(decoded);
    }
}

}  // namespace
}  // namespace voxthin
