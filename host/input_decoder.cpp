#include "host/input_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/code_page_437.h"

namespace voxthin {

namespace {

constexpr char Esc = '\033';
// A CSI or SS3 sequence longer than this is no key: what came of it is swallowed as an
// unknown one, which also bounds the bytes held back.
constexpr std::size_t LongestSequence = 4096;
constexpr std::string_view PasteEnd = "\033[201~";
constexpr int PasteStartNumber = 200;
constexpr int PasteEndNumber = 201;

InputEvent scan(std::uint8_t code) {
    return InputEvent::ofKey(Key::ofScanCode(code));
}
InputEvent character(std::uint8_t c) {
    return InputEvent::ofKey(Key::ofCharacter(c));
}
const InputEvent Unknown = scan(ScanCode::UnknownKey);

// A key without a character as the PC keyboard gives it alone and with Shift, Ctrl or
// Alt held (Shift leaves these keys as they are).
struct PcKey {
    std::uint8_t plain;
    std::uint8_t ctrl;
    std::uint8_t alt;  // 0: the PC gives nothing for it
    std::uint8_t shift;
};

// clang-format off
constexpr PcKey HomeKey{ScanCode::Home, ScanCode::CtrlHome, 0x97, ScanCode::Home};
constexpr PcKey UpKey{ScanCode::Up, 0x8D, 0x98, ScanCode::Up};
constexpr PcKey PgUpKey{ScanCode::PgUp, ScanCode::CtrlPgUp, 0x99, ScanCode::PgUp};
constexpr PcKey LeftKey{ScanCode::Left, ScanCode::CtrlLeft, 0x9B, ScanCode::Left};
constexpr PcKey CentreKey{0x4C, 0x8F, 0, 0x4C};  // keypad 5 without Num Lock
constexpr PcKey RightKey{ScanCode::Right, ScanCode::CtrlRight, 0x9D, ScanCode::Right};
constexpr PcKey EndKey{ScanCode::End, ScanCode::CtrlEnd, 0x9F, ScanCode::End};
constexpr PcKey DownKey{ScanCode::Down, 0x91, 0xA0, ScanCode::Down};
constexpr PcKey PgDnKey{ScanCode::PgDn, ScanCode::CtrlPgDn, 0xA1, ScanCode::PgDn};
constexpr PcKey InsKey{ScanCode::Ins, 0x92, 0xA2, ScanCode::Ins};
constexpr PcKey DelKey{ScanCode::Del, 0x93, 0xA3, ScanCode::Del};
constexpr PcKey ShiftTabKey{ScanCode::ShiftTab, 0x94, 0xA5, ScanCode::ShiftTab};
// F1..F10 are consecutive in each of the four sets.
constexpr PcKey functionKey(int number) {
    if (number == 11) {
        return PcKey{ScanCode::F11, 0x89, 0x8B, 0x87};
    }
    if (number == 12) {
        return PcKey{ScanCode::F12, 0x8A, 0x8C, 0x88};
    }
    const auto offset = static_cast<std::uint8_t>(number - 1);
    return PcKey{static_cast<std::uint8_t>(ScanCode::F1 + offset),
                 static_cast<std::uint8_t>(0x5E + offset), static_cast<std::uint8_t>(0x68 + offset),
                 static_cast<std::uint8_t>(0x54 + offset)};
}
// clang-format on

constexpr PcKey AltForms[] = {HomeKey, UpKey,   PgUpKey, LeftKey, RightKey,
                              EndKey,  DownKey, PgDnKey, InsKey,  DelKey};

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
struct Modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

Modifiers modifiersOfParameter(int parameter) {
    const int bits = parameter > 1 ? parameter - 1 : 0;
    return Modifiers{(bits & 1) != 0, (bits & (2 | 8)) != 0, (bits & 4) != 0};
}

InputEvent pcKeyWith(const PcKey& key, Modifiers held) {
    std::uint8_t code = key.plain;
    if (held.alt) {
        code = key.alt;
    } else if (held.ctrl) {
        code = key.ctrl;
    } else if (held.shift) {
        code = key.shift;
    }
    return code != 0 ? scan(code) : Unknown;
}

// The PC's Alt scan codes of the keys of the main block, by their unshifted US character.
std::uint8_t altScanCodeOf(std::uint8_t c) {
    constexpr std::string_view Rows[] = {"qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    constexpr std::uint8_t RowStarts[] = {0x10, 0x1E, 0x2B};
    // The shifted characters stand for the key that gives them.
    constexpr std::string_view Shifted = "!@#$%^&*()_+{}:\"~|<>?";
    constexpr std::string_view Unshifted = "1234567890-=[];'`\\,./";
    if (c >= 'A' && c <= 'Z') {
        c = static_cast<std::uint8_t>(c - 'A' + 'a');
    }
    if (const std::size_t at = Shifted.find(static_cast<char>(c)); at != std::string_view::npos) {
        c = static_cast<std::uint8_t>(Unshifted[at]);
    }
    if (c >= '1' && c <= '9') {
        return static_cast<std::uint8_t>(0x78 + (c - '1'));
    }
    switch (c) {
        case '0':
            return 0x81;
        case '-':
            return 0x82;
        case '=':
            return 0x83;
        default:
            break;
    }
    for (std::size_t row = 0; row < std::size(Rows); ++row) {
        if (const std::size_t at = Rows[row].find(static_cast<char>(c));
            at != std::string_view::npos) {
            return static_cast<std::uint8_t>(RowStarts[row] + at);
        }
    }
    return 0;
}

// Alt held with a key that gives `c` (ESC, then c), the PC's key for it alone.
InputEvent pcAltKeyOf(std::uint8_t c) {
    switch (c) {
        case KeyCharacter::Backspace:
        case 127:
            return scan(0x0E);
        case KeyCharacter::Tab:
            return scan(0xA5);
        case KeyCharacter::Enter:
            return scan(0x1C);
        case ' ':
            return character(' ');  // the PC gives Alt+Space as a blank
        default:
            break;
    }
    if (c >= 1 && c <= 26) {  // Ctrl+Alt+letter: the letter's Alt code
        return scan(altScanCodeOf(static_cast<std::uint8_t>('a' + c - 1)));
    }
    const std::uint8_t code = c < 0x80 ? altScanCodeOf(c) : 0;
    return code != 0 ? scan(code) : Unknown;
}

// The key that an ASCII byte after ESC gives alone.
Key keyOfByteAfterEscape(std::uint8_t c) {
    return Key::ofCharacter(c == 127 ? KeyCharacter::Backspace : c);
}

// ESC and `c` together: Alt with that key, which still knows the key that followed ESC.
InputEvent altKeyOf(std::uint8_t c) {
    const InputEvent alt = pcAltKeyOf(c);
    return c != 0 ? InputEvent::ofEscapeAnd(alt.key, keyOfByteAfterEscape(c)) : alt;
}

// The Alt form of an event that a sequence after ESC gave (ESC ESC [ A: Alt+Up).
std::optional<InputEvent> altFormOf(const InputEvent& event) {
    if (!event.isKey() || event.key.hasCharacter()) {
        return std::nullopt;
    }
    for (const PcKey& key : AltForms) {
        if (event.key.scanCode == key.plain) {
            return scan(key.alt);
        }
    }
    for (int number = 1; number <= 12; ++number) {
        if (event.key.scanCode == functionKey(number).plain) {
            return scan(functionKey(number).alt);
        }
    }
    return std::nullopt;
}

bool isParameterByte(char c) {
    return c >= 0x30 && c <= 0x3F;
}
bool isIntermediateByte(char c) {
    return c >= 0x20 && c <= 0x2F;
}
bool isFinalByte(char c) {
    return c >= 0x40 && c <= 0x7E;
}

// The numbers of "1;5" (an empty one is 0); nothing when something else stands there.
std::optional<std::vector<int>> numbersOf(std::string_view parameters) {
    constexpr int Largest = 100000;
    std::vector<int> numbers{0};
    for (char c : parameters) {
        if (c == ';') {
            numbers.push_back(0);
        } else if (c >= '0' && c <= '9') {
            numbers.back() = std::min(numbers.back() * 10 + (c - '0'), Largest);
        } else {
            return std::nullopt;
        }
    }
    return numbers;
}

// The key of ESC [ n ~ (and of rxvt's ESC [ n ^, $ and @).
std::optional<PcKey> keyOfNumber(int number) {
    switch (number) {
        case 1:
        case 7:
            return HomeKey;
        case 2:
            return InsKey;
        case 3:
            return DelKey;
        case 4:
        case 8:
            return EndKey;
        case 5:
            return PgUpKey;
        case 6:
            return PgDnKey;
        case 23:
            return functionKey(11);
        case 24:
            return functionKey(12);
        default:
            break;
    }
    if (number >= 11 && number <= 15) {
        return functionKey(number - 10);
    }
    if (number >= 17 && number <= 21) {
        return functionKey(number - 11);
    }
    return std::nullopt;
}

// The key of a final letter of CSI or SS3 (ESC [ A, ESC O P, ...).
std::optional<PcKey> keyOfLetter(char letter) {
    switch (letter) {
        case 'A':
            return UpKey;
        case 'B':
            return DownKey;
        case 'C':
            return RightKey;
        case 'D':
            return LeftKey;
        case 'H':
            return HomeKey;
        case 'F':
            return EndKey;
        case 'E':
        case 'G':
            return CentreKey;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return functionKey(letter - 'P' + 1);
        case 'Z':
            return ShiftTabKey;
        default:
            return std::nullopt;
    }
}

// rxvt's lower-case arrows: ESC [ a .. d with Shift, ESC O a .. d with Ctrl.
std::optional<PcKey> arrowOfSmallLetter(char letter) {
    if (letter < 'a' || letter > 'd') {
        return std::nullopt;
    }
    return keyOfLetter(static_cast<char>(letter - 'a' + 'A'));
}

// The keypad in application mode: ESC O p .. y are the digits, ESC O M is Enter.
std::optional<std::uint8_t> keypadCharacterOf(char letter) {
    constexpr std::string_view Letters = "pqrstuvwxyMjklmnoXI";
    constexpr std::string_view Characters = "0123456789\r*+,-./=\t";
    const std::size_t at = Letters.find(letter);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(Characters[at]);
}

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

bool InputDecoder::addKeyString(const KeyString& keyString) {
    const std::string& bytes = keyString.bytes;
    if (bytes.size() < 2 || bytes[0] != Esc) {
        return false;
    }
    // A sequence of the families above that gives a key already keeps its meaning; ESC
    // and a character would be Alt with that character, which the description overrules.
    if (bytes[1] == '[' || bytes[1] == 'O') {
        InputDecoder plain(utf8_);
        const Parsed parsed = plain.parse(bytes, true);
        if (parsed.length == bytes.size() && !parsed.event.isNothing() &&
            !(parsed.event == Unknown)) {
            return false;
        }
    }
    keyStrings_.push_back(keyString);
    return true;
}

void InputDecoder::feed(std::string_view bytes, Clock::time_point arrival) {
    if (inPaste_ && arrival - lastArrival_ >= PasteTimeout) {
        inPaste_ = false;
    }
    // Bytes held back before a pause are taken as they stand: ESC, pause, x is ESC and
    // x, not Alt+X.
    if (!waiting_.empty() && arrival - lastArrival_ >= EscapeDelay) {
        takeAsTheyStand();
    }
    waiting_.append(bytes);
    lastArrival_ = arrival;
    decodeWaiting();
}

InputEvent InputDecoder::next(Clock::time_point now) {
    if (ready_.empty()) {
        if (inPaste_ && now - lastArrival_ >= PasteTimeout) {
            inPaste_ = false;
            decodeWaiting();
        }
        if (!waiting_.empty() && now - lastArrival_ >= EscapeDelay) {
            takeAsTheyStand();
        }
    }
    if (ready_.empty()) {
        return InputEvent::nothing();
    }
    const InputEvent event = ready_.front();
    ready_.pop_front();
    return event;
}

std::optional<InputDecoder::Clock::time_point> InputDecoder::deadline() const {
    if (!ready_.empty()) {
        return lastArrival_;
    }
    if (!waiting_.empty()) {
        return lastArrival_ + EscapeDelay;
    }
    if (inPaste_) {
        return lastArrival_ + PasteTimeout;
    }
    return std::nullopt;
}

void InputDecoder::decodeWaiting() {
    while (!waiting_.empty()) {
        const Parsed parsed = parse(waiting_, false);
        if (parsed.outcome == Outcome::Incomplete) {
            return;
        }
        if (!parsed.event.isNothing()) {
            ready_.push_back(parsed.event);
        }
        waiting_.erase(0, std::max<std::size_t>(parsed.length, 1));
    }
}

void InputDecoder::takeAsTheyStand() {
    while (!waiting_.empty()) {
        const Parsed parsed = parse(waiting_, true);
        if (parsed.outcome == Outcome::Complete && !parsed.event.isNothing()) {
            ready_.push_back(parsed.event);
        }
        waiting_.erase(0, std::max<std::size_t>(parsed.length, 1));
    }
}

InputDecoder::Parsed InputDecoder::parse(std::string_view bytes, bool timedOut) {
    if (inPaste_) {
        return parsePaste(bytes, timedOut);
    }
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first == static_cast<unsigned char>(Esc)) {
        return parseEscape(bytes, timedOut);
    }
    if (first == 127 || first == KeyCharacter::Backspace) {  // DEL is what terminals send
        return {Outcome::Complete, 1, character(KeyCharacter::Backspace)};
    }
    if (first == 0) {
        return {Outcome::Complete, 1, InputEvent::nothing()};
    }
    if (first < 0x20) {
        return {Outcome::Complete, 1, character(first)};
    }
    return parseCharacter(bytes, timedOut);
}

std::optional<InputDecoder::Parsed> InputDecoder::parseKeyString(std::string_view bytes,
                                                                 bool timedOut) const {
    const KeyString* longest = nullptr;
    for (const KeyString& keyString : keyStrings_) {
        const std::string_view candidate = keyString.bytes;
        if (bytes.substr(0, candidate.size()) == candidate) {
            if (longest == nullptr || candidate.size() > longest->bytes.size()) {
                longest = &keyString;
            }
        } else if (!timedOut && candidate.size() > bytes.size() &&
                   candidate.substr(0, bytes.size()) == bytes) {
            return Parsed{};  // the rest may still come
        }
    }
    if (longest == nullptr) {
        return std::nullopt;
    }
    return Parsed{Outcome::Complete, longest->bytes.size(), InputEvent::ofKey(longest->key)};
}

InputDecoder::Parsed InputDecoder::parseEscape(std::string_view bytes, bool timedOut) {
    if (std::optional<Parsed> described = parseKeyString(bytes, timedOut)) {
        return *described;
    }
    if (bytes.size() == 1) {
        if (timedOut) {
            return {Outcome::Complete, 1, character(KeyCharacter::Escape)};
        }
        return {};
    }
    switch (bytes[1]) {
        case '[':
            return parseCsi(bytes, timedOut);
        case 'O':
            return parseSs3(bytes, timedOut);
        case Esc: {
            // ESC ESC: Alt with the key of a sequence that follows, else ESC twice.
            const std::string_view rest = bytes.substr(1);
            if (rest.size() == 1) {
                return timedOut ? Parsed{Outcome::Complete, 1, character(KeyCharacter::Escape)}
                                : Parsed{};
            }
            if (rest[1] == '[' || rest[1] == 'O') {
                // Only a key is taken here; a paste marker or a mouse report after the
                // first ESC is read again on its own.
                const bool wasInPaste = inPaste_;
                const bool wasButtonDown = leftButtonDown_;
                const Parsed inner = parseEscape(rest, timedOut);
                if (inner.outcome == Outcome::Incomplete) {
                    return inner;
                }
                if (const std::optional<InputEvent> alt = altFormOf(inner.event)) {
                    return {Outcome::Complete, inner.length + 1, *alt};
                }
                inPaste_ = wasInPaste;
                leftButtonDown_ = wasButtonDown;
            }
            return {Outcome::Complete, 1, character(KeyCharacter::Escape)};
        }
        default:
            break;
    }
    // Alt and a key with a character.
    const auto second = static_cast<unsigned char>(bytes[1]);
    if (second < 0x80) {
        return {Outcome::Complete, 2, altKeyOf(second)};
    }
    const Parsed typed = parseCharacter(bytes.substr(1), timedOut);
    if (typed.outcome == Outcome::Incomplete) {
        return typed;
    }
    // The PC has no Alt code for letters beyond the US keyboard.
    const InputEvent alt =
        typed.event.isKey() ? InputEvent::ofEscapeAnd(Unknown.key, typed.event.key) : Unknown;
    return {Outcome::Complete, typed.length + 1, alt};
}

InputDecoder::Parsed InputDecoder::parseCsi(std::string_view bytes, bool timedOut) {
    // What a sequence cut short by a pause is: ESC [ alone is Alt+[.
    const auto cutShort = [&]() -> Parsed {
        if (!timedOut) {
            return {};
        }
        if (bytes.size() == 2) {
            return {Outcome::Complete, 2, altKeyOf('[')};
        }
        return {Outcome::Complete, bytes.size(), Unknown};
    };
    if (bytes.size() < 3) {
        return cutShort();
    }
    if (bytes[2] == '[') {  // the Linux console's F1..F5: ESC [ [ A .. E
        if (bytes.size() < 4) {
            return cutShort();
        }
        const char letter = bytes[3];
        if (letter >= 'A' && letter <= 'E') {
            return {Outcome::Complete, 4, scan(functionKey(letter - 'A' + 1).plain)};
        }
        return {Outcome::Complete, isFinalByte(letter) ? 4u : 3u, Unknown};
    }
    if (bytes[2] == 'M') {  // X10 mouse report: ESC [ M, then button, column, row + 32
        constexpr std::size_t Length = 6;
        if (bytes.size() < Length) {
            return cutShort();
        }
        const int button = static_cast<unsigned char>(bytes[3]) - 32;
        const int column = static_cast<unsigned char>(bytes[4]) - 32;
        const int row = static_cast<unsigned char>(bytes[5]) - 32;
        return {Outcome::Complete, Length, mouseEvent(button, column, row, (button & 3) == 3)};
    }
    std::size_t end = 2;
    while (end < bytes.size() && end < LongestSequence && isParameterByte(bytes[end])) {
        ++end;
    }
    const std::string_view parameters = bytes.substr(2, end - 2);
    // rxvt ends its Shift keys with "$", which is an intermediate byte otherwise.
    const bool rxvtShift = end < bytes.size() && bytes[end] == '$' && !parameters.empty();
    std::size_t intermediates = end;
    while (!rxvtShift && end < bytes.size() && end < LongestSequence &&
           isIntermediateByte(bytes[end])) {
        ++end;
    }
    if (end >= LongestSequence) {
        return {Outcome::Complete, end, Unknown};
    }
    if (end == bytes.size()) {
        return cutShort();
    }
    const char final = bytes[end];
    if (!rxvtShift && !isFinalByte(final)) {
        // A byte that belongs to no sequence ends it: what came before is swallowed; the
        // cancelling CAN and SUB go with it.
        const bool cancels = final == 0x18 || final == 0x1A;
        return {Outcome::Complete, cancels ? end + 1 : end, Unknown};
    }
    const std::size_t length = end + 1;
    const bool hasIntermediates = end > intermediates;
    if (!parameters.empty() && parameters[0] == '<' && (final == 'M' || final == 'm') &&
        !hasIntermediates) {
        const std::optional<std::vector<int>> numbers = numbersOf(parameters.substr(1));
        if (!numbers || numbers->size() != 3) {
            return {Outcome::Complete, length, Unknown};
        }
        const std::vector<int>& n = *numbers;
        if (final == 'm' && (n[0] & 3) != 0) {
            return {Outcome::Complete, length, InputEvent::nothing()};  // another button
        }
        return {Outcome::Complete, length, mouseEvent(n[0], n[1], n[2], final == 'm')};
    }
    const std::optional<std::vector<int>> numbers = numbersOf(parameters);
    if (!numbers || hasIntermediates) {
        return {Outcome::Complete, length, Unknown};
    }
    const std::vector<int>& n = *numbers;
    const Modifiers held = modifiersOfParameter(n.size() >= 2 ? n[1] : 1);
    if (final == '~' || final == '^' || final == '$' || final == '@') {
        if (final == '~' && n[0] == PasteStartNumber) {
            inPaste_ = true;
            return {Outcome::Complete, length, InputEvent::nothing()};
        }
        if (final == '~' && n[0] == PasteEndNumber) {
            return {Outcome::Complete, length, InputEvent::nothing()};
        }
        const std::optional<PcKey> key = keyOfNumber(n[0]);
        if (!key) {
            return {Outcome::Complete, length, Unknown};
        }
        Modifiers rxvtHeld = held;
        rxvtHeld.ctrl = rxvtHeld.ctrl || final == '^' || final == '@';
        rxvtHeld.shift = rxvtHeld.shift || final == '$' || final == '@';
        return {Outcome::Complete, length, pcKeyWith(*key, rxvtHeld)};
    }
    if (const std::optional<PcKey> key = keyOfLetter(final)) {
        return {Outcome::Complete, length, pcKeyWith(*key, held)};
    }
    if (const std::optional<PcKey> arrow = arrowOfSmallLetter(final)) {
        return {Outcome::Complete, length, pcKeyWith(*arrow, Modifiers{true, false, false})};
    }
    return {Outcome::Complete, length, Unknown};
}

InputDecoder::Parsed InputDecoder::parseSs3(std::string_view bytes, bool timedOut) {
    std::size_t end = 2;
    // Some terminals put a modifier between O and the letter (ESC O 5 D).
    while (end < bytes.size() && end < LongestSequence && isParameterByte(bytes[end])) {
        ++end;
    }
    if (end == bytes.size()) {
        if (!timedOut) {
            return {};
        }
        return {Outcome::Complete, bytes.size(), bytes.size() == 2 ? altKeyOf('O') : Unknown};
    }
    const char final = bytes[end];
    if (!isFinalByte(final)) {
        return {Outcome::Complete, end, Unknown};
    }
    const std::size_t length = end + 1;
    const std::optional<std::vector<int>> numbers = numbersOf(bytes.substr(2, end - 2));
    if (!numbers) {
        return {Outcome::Complete, length, Unknown};
    }
    const Modifiers held = modifiersOfParameter(numbers->back());
    if (const std::optional<std::uint8_t> keypad = keypadCharacterOf(final)) {
        return {Outcome::Complete, length, character(*keypad)};
    }
    if (const std::optional<PcKey> key = keyOfLetter(final)) {
        return {Outcome::Complete, length, pcKeyWith(*key, held)};
    }
    if (const std::optional<PcKey> arrow = arrowOfSmallLetter(final)) {
        return {Outcome::Complete, length, pcKeyWith(*arrow, Modifiers{false, false, true})};
    }
    return {Outcome::Complete, length, Unknown};
}

InputDecoder::Parsed InputDecoder::parseCharacter(std::string_view bytes, bool timedOut) const {
    const auto first = static_cast<unsigned char>(bytes[0]);
    const auto typed = [](char32_t codePoint, std::size_t length) {
        const int byte = cp437OfUnicode(codePoint);
        return Parsed{
            Outcome::Complete, length,
            byte < 0 ? InputEvent::nothing() : character(static_cast<std::uint8_t>(byte))};
    };
    if (first < 0x80 || !utf8_) {
        return typed(first, 1);
    }
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        codePoint = first & 0x1F;
        smallest = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        codePoint = first & 0x0F;
        smallest = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        codePoint = first & 0x07;
        smallest = 0x10000;
    } else {
        return {Outcome::Complete, 1, InputEvent::nothing()};  // not UTF-8: dropped
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) {
            return timedOut ? Parsed{Outcome::Complete, 1, InputEvent::nothing()} : Parsed{};
        }
        const auto next = static_cast<unsigned char>(bytes[i]);
        if (!isContinuation(next)) {
            return {Outcome::Complete, 1, InputEvent::nothing()};
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < smallest || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return {Outcome::Complete, length, InputEvent::nothing()};
    }
    return typed(codePoint, length);
}

InputDecoder::Parsed InputDecoder::parsePaste(std::string_view bytes, bool timedOut) {
    // Pasted text is typed, character by character; line breaks and other control bytes
    // are left out, so that a paste neither ends a field nor the form.
    if (bytes.substr(0, PasteEnd.size()) == PasteEnd) {
        inPaste_ = false;
        return {Outcome::Complete, PasteEnd.size(), InputEvent::nothing()};
    }
    if (bytes.size() < PasteEnd.size() && PasteEnd.substr(0, bytes.size()) == bytes) {
        if (!timedOut) {
            return {};
        }
        return {Outcome::Complete, bytes.size(), InputEvent::nothing()};
    }
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first < 0x20 || first == 127) {
        return {Outcome::Complete, 1, InputEvent::nothing()};
    }
    return parseCharacter(bytes, timedOut);
}

InputEvent InputDecoder::mouseEvent(int button, int column, int row, bool released) {
    // Only the left button counts; the wheel and the other buttons are swallowed.
    constexpr int ModifierBits = 4 | 8 | 16;
    constexpr int Motion = 32;
    constexpr int Wheel = 64;
    const int pressed = button & ~ModifierBits;
    const MouseEvent at{MouseAction::Press, std::max(column - 1, 0), std::max(row - 1, 0)};
    if ((pressed & Wheel) != 0) {
        return InputEvent::nothing();
    }
    if (released) {
        // X10 reports do not say which button went up: a release counts only while the
        // left button is down.
        if (!leftButtonDown_ && (pressed & 3) == 3) {
            return InputEvent::nothing();
        }
        leftButtonDown_ = false;
        return InputEvent::ofMouse(MouseEvent{MouseAction::Release, at.column, at.row});
    }
    if ((pressed & 3) != 0) {
        return InputEvent::nothing();
    }
    if ((pressed & Motion) != 0) {
        if (!leftButtonDown_) {
            return InputEvent::nothing();
        }
        return InputEvent::ofMouse(MouseEvent{MouseAction::Drag, at.column, at.row});
    }
    leftButtonDown_ = true;
    return InputEvent::ofMouse(at);
}

std::vector<InputEvent> decodeInput(std::string_view bytes, bool utf8) {
    InputDecoder decoder(utf8);
    const InputDecoder::Clock::time_point start{};
    decoder.feed(bytes, start);
    std::vector<InputEvent> events;
    const InputDecoder::Clock::time_point afterPause = start + PasteTimeout;
    for (InputEvent event = decoder.next(afterPause); !event.isNothing();
         event = decoder.next(afterPause)) {
        events.push_back(event);
    }
    return events;
}

}  // namespace voxthin
