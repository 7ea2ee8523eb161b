/*
 * Checks the UTF-8 decoder against fixed bytes, then the encoder against the decoder. The table
 * gives decodeUtf8 byte sequences with known answers, so it does not depend on appendUtf8. The
 * second test sends characters through appendUtf8 and back through decodeUtf8; it relies on the
 * table, since an error shared by both functions would cancel out there. A decoded length of 0
 * marks a malformed sequence.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace voxthin {
namespace {

struct DecodeCase {
    const char* what;
    // A std::string, not a C string, so that the NUL row can hold its one zero byte.
    std::string bytes;
    char32_t character;  // 0 with a length of 0: not well formed
    std::size_t length;
};

// Each sequence length at its limits, and what is not UTF-8 beside them.
TEST(Utf8, DecodesWellFormedSequencesOnly) {
    const DecodeCase cases[] = {
        {"ASCII", "A", U'A', 1},
        {"NUL", std::string(1, '\0'), 0, 1},
        {"the last of one byte", "\x7f", 0x7F, 1},
        {"the first of two", "\xc2\x80", 0x80, 2},
        {"the last of two", "\xdf\xbf", 0x7FF, 2},
        {"the first of three", "\xe0\xa0\x80", 0x800, 3},
        {"the last before the surrogates", "\xed\x9f\xbf", 0xD7FF, 3},
        {"the last of three", "\xef\xbf\xbf", 0xFFFF, 3},
        {"the first of four", "\xf0\x90\x80\x80", 0x10000, 4},
        {"the last code point", "\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
        {"an overlong two", "\xc1\xbf", 0, 0},
        {"an overlong three", "\xe0\x9f\xbf", 0, 0},
        {"an overlong four", "\xf0\x8f\xbf\xbf", 0, 0},
        {"a surrogate", "\xed\xa0\x80", 0, 0},
        {"past U+10FFFF", "\xf4\x90\x80\x80", 0, 0},
        {"a lead of five", "\xf8\x88\x80\x80\x80", 0, 0},
        {"a continuation alone", "\x80", 0, 0},
        {"cut short", "\xe2\x82", 0, 0},
        {"a continuation that is not", "\xc3\x28", 0, 0},
    };
    for (const DecodeCase& c : cases) {
        const DecodedCharacter decoded = decodeUtf8(c.bytes, 0);
        EXPECT_EQ(decoded.length, c.length) << c.what;
        EXPECT_EQ(static_cast<std::uint32_t>(decoded.character),
                  static_cast<std::uint32_t>(c.character))
            << c.what;
    }
}

// What appendUtf8 writes, decodeUtf8 reads back, at every length's limits.
TEST(Utf8, AppendsWhatItDecodes) {
    for (const char32_t c : {U'\0', U'\x7f', U'\x80', U'\x7ff', U'\x800', U'\xd7ff', U'\xe000',
                             U'\xffff', U'\x10000', U'\x10ffff'}) {
        // The leading character shows that appending keeps what is there and that decoding can
        // start at an offset. U+10FFFF makes 5 bytes in all, of which 4 are decoded.
        std::string bytes = "x";
        appendUtf8(c, bytes);
        const DecodedCharacter decoded = decodeUtf8(bytes, 1);
        EXPECT_EQ(decoded.length, bytes.size() - 1) << static_cast<std::uint32_t>(c);
        EXPECT_EQ(decoded.character, c);
    }
}

}  // namespace
}  // namespace voxthin
